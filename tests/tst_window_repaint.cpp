#include "lamp_pictures.h"
#include "window_rig.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>

// What the X server shows after the window repainted only what changed (a lamp, a counter,
// a trace, a value box) is what it shows once the whole window is drawn again: no part of a
// repaint that the window leaves out, to save work while polling, would have drawn anything.
// Run under Xvfb.
class tst_window_repaint : public QObject
{
    Q_OBJECT

    // What the X server shows of the window once the repaints it has asked for are done. The
    // calls the last step queued run first (a button is repainted after its release from
    // one); then the update request the window posted for what changed paints it and sends
    // it to the X server. The grab is a request on the same connection, which the X server
    // answers only after drawing what came before it.
    static QImage onScreen(QWidget &window)
    {
        bool ran = false;
        QMetaObject::invokeMethod(
            &window, [&ran] { ran = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&ran] { return ran; }, 5000))
            return {};
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        return window.screen()
            ->grabWindow(window.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // What the screen shows now is what it shows once the whole window is drawn again.
    static bool screenMatches(QWidget &window)
    {
        const QImage partly = onScreen(window);
        window.repaint();
        const QImage wholly = onScreen(window);
        if (partly == wholly)
            return true;
        partly.save(QStringLiteral("repaint-partly.png"));
        wholly.save(QStringLiteral("repaint-wholly.png"));
        return false;
    }

private slots:
    void partialRepaintsLeaveTheWindowAsAFullDrawing()
    {
        WindowRig rig;
        app::frmMain &window = rig.open();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(screenMatches(window));

        const QList<QByteArray> replies{
            QByteArray::fromHex("010308019A09C4177000649ADE"), // 410, 25.00, 60.00, 100
            QByteArray::fromHex("010308019A09C4177000649ADE"), // the same again
            modbus::withCrc(QByteArray::fromHex("010308 01C2 0929 1194 012C")),
            modbus::withCrc(QByteArray::fromHex("010308 01C2 0929 1194 0FFF")).chopped(1) + 'x',
        };
        for (const QByteArray &reply : replies) {
            rig.click("comDoOnce"); // yellow lamp, empty trace
            QVERIFY(screenMatches(window));
            rig.port.feed(reply); // green lamp, counter, trace, values
            QVERIFY(screenMatches(window));
        }
        // Polling: the counters as well. The ticks come from the timer's own signal, at the
        // test's pace, so that none falls between two looks at the screen.
        rig.setText("txtTimerSet", QStringLiteral("60000"));
        rig.click("cmdOneM");
        for (int tick = 0; tick < 3; ++tick) {
            QVERIFY(QMetaObject::invokeMethod(&rig.window->pollTimer(), "timeout"));
            QVERIFY(screenMatches(window));
            rig.port.feed(replies[tick % 3]);
            QVERIFY(screenMatches(window));
        }
        rig.click("cmdStopOnce");
        QVERIFY(screenMatches(window));

        // The red lamp, whose corners show the lamp behind it.
        rig.port.unplug();
        rig.click("comDoOnce");
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        QVERIFY(screenMatches(window));
    }

    // The lamps' square on the screen, drawn independently of how the window spares its
    // repaints: an opaque lamp in front shows its own picture alone, the red lamp in front
    // shows the lamp behind it in its corners.
    void lampsOnScreenAreTheirPictures()
    {
        WindowRig rig;
        app::frmMain &window = rig.open();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *red = rig.w<QLabel>("imgNotConnected");
        const QRect square(red->mapTo(&window, QPoint(0, 0)), QSize(16, 16));
        const auto picture = [&](const char *name, app::Lamp lamp) {
            return app::lampPicture(lamp)
                .scaled(rig.w<QLabel>(name)->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .convertToFormat(QImage::Format_ARGB32);
        };
        const auto shown = [&] { return onScreen(window).copy(square); };

        rig.click("comDoOnce");
        QCOMPARE(rig.lampInFront(), QStringLiteral("ImgYellow"));
        QCOMPARE(shown(),
                 picture("ImgYellow", app::Lamp::Yellow).convertToFormat(QImage::Format_RGB32));
        rig.port.feed(QByteArray::fromHex("010308019A09C4177000649ADE"));
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
        const QImage green = picture("imgConnected", app::Lamp::Connected);
        QCOMPARE(shown(), green.convertToFormat(QImage::Format_RGB32));

        rig.port.unplug();
        rig.click("comDoOnce");
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        QImage redOverGreen = green;
        QPainter(&redOverGreen)
            .drawImage(0, 0, picture("imgNotConnected", app::Lamp::NotConnected));
        QCOMPARE(shown(), redOverGreen.convertToFormat(QImage::Format_RGB32));
    }
};

QTEST_MAIN(tst_window_repaint)
#include "tst_window_repaint.moc"
