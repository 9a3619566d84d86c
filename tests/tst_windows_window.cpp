#include "sim_process.h"
#include "wine_prefix.h"
#include "window_rig.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QByteArray run(const QString &program, const QStringList &arguments, int timeoutMs = 30'000)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.readAllStandardOutput().trimmed();
}

// Copies a folder's files, its subfolders' too.
bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyFolder(entry.filePath(), target)
                          : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// The share of a rectangle's pixels that are not the colour of its first pixel: text drawn in
// a box that was empty.
double drawnShare(const QImage &shot, const QRect &box)
{
    const QRect inner = box.adjusted(4, 4, -4, -4);
    const QRgb ground = shot.pixel(inner.topLeft());
    int drawn = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            drawn += shot.pixel(x, y) != ground;
    return double(drawn) / (inner.width() * inner.height());
}

} // namespace

// co2tool.exe, the portable program as a user unpacks it, under Wine on Xvfb: co2sim's
// pseudo-terminal is Windows' COM1, or COM20, above the window's list, which a
// COM10-address.txt beside the program makes the window's COM10; comm.set beside it names the
// slot at 19200. The port opens at 19200 8N1, a click on "单次" puts the measurement request on
// the wire and the four values in their boxes; the window is saved as CO2_WINDOWS_SCREENSHOT
// for people to look at.
//
// Where the controls are comes from the window itself, built here from the same form: the
// Windows program's client area has them at the same places.
class tst_windows_window : public QObject
{
    Q_OBJECT

private slots:
    void singleQueryUnderWine_data()
    {
        QTest::addColumn<int>("windowsPort"); // the COM number Wine gives co2sim's terminal
        QTest::addColumn<int>("slot");        // the window's entry that reaches it
        QTest::newRow("COM1") << 1 << 1;
        QTest::newRow("COM20 as the window's COM10") << 20 << 10;
    }
    void singleQueryUnderWine()
    {
        QFETCH(int, windowsPort);
        QFETCH(int, slot);
        WinePrefix wine;
        QVERIFY(wine.isValid());
        QTemporaryDir links;
        const QString link = QStringLiteral("winCOM%1").arg(windowsPort);
        QVERIFY(wine.mapComPorts({{windowsPort, links.filePath(link)}}));
        // The module hears 19200 alone: a reply proves the rate.
        SimProcess sim(links.path(), link, {"--fixed", "410,2500,6000,100", "--only-baud", "19200"});
        QVERIFY(sim.start());

        QTemporaryDir folder;
        QVERIFY(copyFolder(QStringLiteral(CO2_WINDOWS_PORTABLE_DIR), folder.path()));
        QFile commSet(QDir(folder.path()).filePath(QStringLiteral("comm.set")));
        QVERIFY(commSet.open(QIODevice::WriteOnly | QIODevice::Truncate));
        commSet.write(QStringLiteral("%1,19200\r\n").arg(slot).toLatin1());
        commSet.close();
        if (slot != windowsPort) {
            // As a user writes it in Notepad.
            QFile addressFile(
                QDir(folder.path()).filePath(QStringLiteral("COM%1-address.txt").arg(slot)));
            QVERIFY(addressFile.open(QIODevice::WriteOnly));
            addressFile.write(QStringLiteral("COM%1\r\n").arg(windowsPort).toLatin1());
            addressFile.close();
        }

        // The places of what the test looks at and clicks, in the client area.
        WindowRig here;
        app::frmMain &form = here.open();
        const auto place = [&](const char *name) {
            const QWidget *w = here.w(name);
            return QRect(w->mapTo(&form, QPoint(0, 0)), w->size());
        };
        const QPoint redLamp = here.w("imgNotConnected")->mapTo(&form, QPoint(7, 8));
        const QPoint click = place("comDoOnce").center();
        const QSize client = form.size();
        const QString title = form.windowTitle();

        QProcess tool;
        wine.start(tool, QDir(folder.path()).filePath(QStringLiteral("co2tool.exe")), {});
        QVERIFY(tool.waitForStarted());
        QByteArray window;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         window = run(QStringLiteral("xdotool"),
                                      {"search", "--onlyvisible", "--name", title})
                                      .split('\n')
                                      .value(0);
                         return !window.isEmpty();
                     },
                     60'000),
                 tool.readAllStandardError().constData());

        // Without a window manager Wine draws the frame in the window: the client area is what
        // is left inside the borders, below the caption.
        QImage shot;
        QPoint origin;
        QVERIFY(QTest::qWaitFor(
            [&] {
                shot = QImage::fromData(run(QStringLiteral("import"),
                                            {"-silent", "-window", QString::fromLatin1(window), "png:-"}));
                if (shot.isNull())
                    return false;
                const int border = (shot.width() - client.width()) / 2;
                origin = QPoint(border, shot.height() - client.height() - border);
                return QColor(shot.pixel(origin + redLamp)) == QColor(0xFF0000);
            },
            30'000));
        const QImage before = shot;

        run(QStringLiteral("xdotool"), {"mousemove", "--window", QString::fromLatin1(window),
                                         QString::number(origin.x() + click.x()),
                                         QString::number(origin.y() + click.y()),
                                         "click", "1"});
        QTRY_COMPARE_WITH_TIMEOUT(sim.loggedRequests(), QStringList{"01 03 00 00 00 04 44 09"},
                                  20'000);
        // The four boxes show values where they showed their start-up texts.
        const char *boxes[] = {"txtValue_0", "txtValue_1", "txtValue_2", "txtValue_3"};
        QVERIFY(QTest::qWaitFor(
            [&] {
                shot = QImage::fromData(run(QStringLiteral("import"),
                                            {"-silent", "-window", QString::fromLatin1(window), "png:-"}));
                if (shot.isNull())
                    return false;
                for (const char *box : boxes) {
                    const QRect r = place(box).translated(origin);
                    if (shot.copy(r) == before.copy(r) || drawnShare(shot, r) == 0)
                        return false;
                }
                return true;
            },
            20'000));
        if (slot == windowsPort) {
            QVERIFY(shot.copy(QRect(origin, client)).save(QStringLiteral(CO2_WINDOWS_SCREENSHOT)));
            qInfo("the Windows window saved as %s", CO2_WINDOWS_SCREENSHOT);
        }

        tool.kill();
        wine.killAll();
    }
};

QTEST_MAIN(tst_windows_window)
#include "tst_windows_window.moc"
