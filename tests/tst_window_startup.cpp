#include "file_size_limit.h"
#include "window_rig.h"

#include <QDir>
#include <QSignalSpy>

// Start-up, port selection and "保存设置" in the real window over the fake port.
class tst_window_startup : public QObject
{
    Q_OBJECT

    enum class Failure { Directory, DiskFull, FolderBlocked };

private slots:
    // COM4 is a link beside the tool, as an installer sets it up for a USB adapter (on
    // Windows, the system's COM4).
    void startsOnTheStoredPort()
    {
        WindowRig rig(QByteArray("4,19200\r\n"));
#ifdef Q_OS_WIN
        const QString com4 = QStringLiteral("COM4");
#else
        const QString com4 = rig.dir.filePath(QStringLiteral("COM4"));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), com4));
#endif
        app::frmMain &window = rig.open();

        QCOMPARE(rig.w<QComboBox>("Combo1")->currentText(), QStringLiteral("COM4"));
        QCOMPARE(rig.w<QComboBox>("Combo1")->currentIndex(), 3);
        QCOMPARE(rig.w<QComboBox>("Combo2")->currentIndex(), 3);
        QCOMPARE(rig.port.device(), com4);
        QVERIFY(rig.port.isOpen());
        QCOMPARE(rig.port.baudRate(), 19200);
        QCOMPARE(window.control().settings(), QStringLiteral("19200,N,8,1"));
        QCOMPARE(window.control().rThreshold(), 1);
        QVERIFY(window.link().commOpened());
        QCOMPARE(window.commNum(), qint16(4));
        QCOMPARE(window.commRate(), qint16(19200));
        QCOMPARE(rig.text("txtStationID"), QStringLiteral("1"));
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    void startUp_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("commSet");
        QTest::addColumn<int>("portEntry"); // -1: none
        QTest::addColumn<int>("lineRate");
        QTest::addColumn<int>("rateEntry"); // -1: none

        QTest::newRow("rate 0 runs at 9600")
            << std::optional<QByteArray>("4,0\r\n") << 3 << 9600 << 1;
        QTest::newRow("rate not in the list")
            << std::optional<QByteArray>("4,2400\r\n") << 3 << 2400 << -1;
        QTest::newRow("rate the line refuses")
            << std::optional<QByteArray>("4,-1\r\n") << 3 << 9600 << -1;
        QTest::newRow("COM16") << std::optional<QByteArray>("16,4800\r\n") << 15 << 4800 << 0;
        QTest::newRow("port with no entry")
            << std::optional<QByteArray>("20,9600\r\n") << -1 << 9600 << 1;
        QTest::newRow("port 0") << std::optional<QByteArray>("0,14400\r\n") << -1 << 14400 << 2;
        QTest::newRow("missing: the first start") << std::optional<QByteArray>() << -1 << 9600 << 1;
        QTest::newRow("garbage") << std::optional<QByteArray>("COM4\r\n") << -1 << 9600 << 1;
        QTest::newRow("rate past 16 bits")
            << std::optional<QByteArray>("4,38400\r\n") << -1 << 9600 << 1;
    }
    // What start-up leaves: the port open on the stored entry, or closed with CommOpened
    // false (polling idles) when there is none; station "1"; no message; comm.set untouched.
    void startUp()
    {
        QFETCH(std::optional<QByteArray>, commSet);
        QFETCH(int, portEntry);
        QFETCH(int, lineRate);
        QFETCH(int, rateEntry);

        WindowRig rig(commSet);
        app::frmMain &window = rig.open();

        QCOMPARE(rig.w<QComboBox>("Combo1")->currentIndex(), portEntry);
        QCOMPARE(rig.w<QComboBox>("Combo2")->currentIndex(), rateEntry);
        QCOMPARE(window.control().baudRate(), lineRate);
        QCOMPARE(rig.port.isOpen(), portEntry >= 0);
        QCOMPARE(window.link().commOpened(), portEntry >= 0);
        if (portEntry >= 0)
            QCOMPARE(rig.port.baudRate(), lineRate);
        QCOMPARE(rig.text("txtStationID"), QStringLiteral("1"));
        QVERIFY(rig.notifier.notices.isEmpty());
        QCOMPARE(rig.commSetBytes(), commSet.value_or("<missing>"));
    }

    // The rate list only takes effect with "保存设置": a port reopens at CommRate.
    void choosingAnotherPortReopensAtTheStoredRate()
    {
        WindowRig rig(QByteArray("4,19200\r\n"));
        app::frmMain &window = rig.open();
        rig.choose("Combo2", 0); // 4800
        rig.choose("Combo1", 6); // COM7
        QCOMPARE(rig.port.device(), window.control().mapping().devicePath(7));
        QVERIFY(rig.port.isOpen());
        QCOMPARE(rig.port.openCount(), 2);
        QCOMPARE(rig.port.baudRate(), 19200);
        QCOMPARE(window.commNum(), qint16(7));
        QCOMPARE(window.commRate(), qint16(19200));
        QVERIFY(rig.notifier.notices.isEmpty());
        QCOMPARE(rig.commSetBytes(), QByteArray("4,19200\r\n"));
    }

    // A port that does not close keeps its number: CommNum is what the control took.
    void choosingWhileThePortWillNotClose()
    {
        WindowRig rig(QByteArray("4,19200\r\n"));
        app::frmMain &window = rig.open();
        const QString com4 = rig.port.device();
        rig.port.setCloseFails(true);
        rig.choose("Combo1", 6);
        QCOMPARE(rig.port.device(), com4);
        QCOMPARE(rig.port.openCount(), 1);
        QCOMPARE(window.commNum(), qint16(4));
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    void saveAppliesAndWritesTheFile()
    {
        WindowRig rig(QByteArray("4,19200\r\n"));
        app::frmMain &window = rig.open();
        rig.choose("Combo1", 9); // COM10
        rig.choose("Combo2", 1); // 9600
        rig.click("cmdCom");
        QCOMPARE(rig.commSetBytes(), QByteArray("10,9600\r\n"));
        QCOMPARE(rig.notifier.texts(), QStringList{QStringLiteral("串口设置保存成功")});
        QCOMPARE(rig.notifier.notices.first().title, QStringLiteral("系统提示"));
        QCOMPARE(rig.notifier.notices.first().icon, app::NoticeIcon::None);
        QCOMPARE(rig.port.device(), window.control().mapping().devicePath(10));
        QVERIFY(rig.port.isOpen());
        QCOMPARE(rig.port.baudRate(), 9600);
        QCOMPARE(window.commNum(), qint16(10));
        QCOMPARE(window.commRate(), qint16(9600));
        QVERIFY(window.link().commOpened());
    }

    void saveWithTypedPortText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("a port the list lacks") << QStringLiteral("COM20");
        // Typed, even as an entry reads: the operator did not pick it.
        QTest::newRow("the entry's own name") << QStringLiteral("COM4");
    }
    void saveWithTypedPortText()
    {
        QFETCH(QString, typed);
        WindowRig rig(QByteArray("4,19200\r\n"));
        app::frmMain &window = rig.open();
        rig.type("Combo1", typed);
        QCOMPARE(rig.w<QComboBox>("Combo1")->currentText(), typed);
        rig.click("cmdCom");
        QCOMPARE(rig.notifier.texts(), QStringList{QStringLiteral("请选择端口")});
        QCOMPARE(rig.notifier.notices.first().title, QString()); // the application's
        QCOMPARE(rig.notifier.notices.first().icon, app::NoticeIcon::None);
        QCOMPARE(rig.commSetBytes(), QByteArray("4,19200\r\n"));
        QVERIFY(!rig.port.isOpen());
        // CommOpened keeps its value: the next request reports the closed port.
        QVERIFY(window.link().commOpened());
        rig.click("comDoOnce");
        QCOMPARE(rig.notifier.texts().last(),
                 QStringLiteral("打开串口出错，请确定串口是否已被占用"));
        QVERIFY(!window.link().commOpened());
    }

    // Picking the entry that is already current, after typing, is a choice like any other.
    void pickingAgainAfterTyping()
    {
        WindowRig rig(QByteArray("4,19200\r\n"));
        rig.open();
        rig.type("Combo1", QStringLiteral("COM4x"));
        rig.choose("Combo1", 3);
        QCOMPARE(rig.port.openCount(), 2);
        QVERIFY(rig.port.isOpen());
        rig.click("cmdCom");
        QCOMPARE(rig.notifier.texts(), QStringList{QStringLiteral("串口设置保存成功")});
        QCOMPARE(rig.commSetBytes(), QByteArray("4,19200\r\n"));
    }

    // Typing a port's name and pressing Enter picks that entry.
    void typingANameAndEnterPicksIt()
    {
        WindowRig rig(QByteArray("4,19200\r\n"));
        app::frmMain &window = rig.open();
        rig.type("Combo1", QStringLiteral("com7"));
        QTest::keyClick(rig.w<QComboBox>("Combo1")->lineEdit(), Qt::Key_Return);
        QCOMPARE(rig.port.device(), window.control().mapping().devicePath(7));
        QCOMPARE(window.commNum(), qint16(7));
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    void saveWithTypedRateText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rate"); // 0: refused

        QTest::newRow("a rate of the list") << QStringLiteral("9600") << 9600;
        QTest::newRow("the first entry") << QStringLiteral("4800") << 4800;
        QTest::newRow("letters") << QStringLiteral("abc") << 0;
        QTest::newRow("a rate the list lacks") << QStringLiteral("2400") << 0;
        QTest::newRow("nothing") << QString() << 0;
    }
    void saveWithTypedRateText()
    {
        QFETCH(QString, typed);
        QFETCH(int, rate);
        WindowRig rig(QByteArray("4,19200\r\n"));
        app::frmMain &window = rig.open();
        rig.type("Combo2", typed);
        rig.click("cmdCom");
        if (rate) {
            QCOMPARE(rig.notifier.texts(), QStringList{QStringLiteral("串口设置保存成功")});
            QCOMPARE(rig.commSetBytes(), QStringLiteral("4,%1\r\n").arg(rate).toLatin1());
            QCOMPARE(rig.port.baudRate(), rate);
            QVERIFY(rig.port.isOpen());
            QCOMPARE(window.commRate(), qint16(rate));
        } else {
            QCOMPARE(rig.notifier.texts(), QStringList{QStringLiteral("请选择波特率")});
            QCOMPARE(rig.notifier.notices.first().title, QString());
            QCOMPARE(rig.notifier.notices.first().icon, app::NoticeIcon::None);
            QCOMPARE(rig.commSetBytes(), QByteArray("4,19200\r\n"));
            QVERIFY(!rig.port.isOpen());
            QCOMPARE(window.commRate(), qint16(19200));
        }
    }

    // A stored rate that is no entry leaves the rate list unselected; a save then takes the
    // rate the list shows, not its first entry.
    void saveAfterAStoredRateNotInTheList()
    {
        WindowRig rig(QByteArray("4,2400\r\n"));
        app::frmMain &window = rig.open();
        QCOMPARE(rig.port.baudRate(), 2400);
        auto *rates = rig.w<QComboBox>("Combo2");
        QCOMPARE(rates->currentIndex(), -1);
        rates->setEditText(QStringLiteral("14400")); // what the list shows, from the program
        rig.click("cmdCom");
        QCOMPARE(rig.commSetBytes(), QByteArray("4,14400\r\n"));
        QCOMPARE(rig.port.baudRate(), 14400);
        QCOMPARE(window.commRate(), qint16(14400));
    }

    void saveWhileThePortWillNotClose()
    {
        WindowRig rig(QByteArray("4,19200\r\n"));
        rig.open();
        rig.port.setCloseFails(true);
        rig.choose("Combo2", 1);
        rig.click("cmdCom");
        QCOMPARE(rig.notifier.texts(),
                 QStringList{QStringLiteral("所选的串行端口已被其他设备所使用!")});
        QCOMPARE(rig.notifier.notices.first().title, QStringLiteral("系统信息"));
        QCOMPARE(rig.notifier.notices.first().icon, app::NoticeIcon::Exclamation);
        QCOMPARE(rig.commSetBytes(), QByteArray("4,19200\r\n"));
        QCOMPARE(rig.port.openCount(), 1);
    }

    // Another program holds the chosen port: the settings are saved all the same and the
    // next request reports the closed port.
    void saveOnAPortHeldElsewhere()
    {
        WindowRig rig(QByteArray("4,19200\r\n"));
        app::frmMain &window = rig.open();
        rig.port.holdDevice(window.control().mapping().devicePath(7));
        rig.choose("Combo1", 6);
        QVERIFY(!rig.port.isOpen());
        rig.click("cmdCom");
        QCOMPARE(rig.notifier.texts(), QStringList{QStringLiteral("串口设置保存成功")});
        QCOMPARE(rig.commSetBytes(), QByteArray("7,19200\r\n"));
        QVERIFY(window.link().commOpened());
        rig.click("comDoOnce");
        QCOMPARE(rig.notifier.texts().last(),
                 QStringLiteral("打开串口出错，请确定串口是否已被占用"));
        QVERIFY(!window.link().commOpened());
        QVERIFY(rig.port.writes().isEmpty());
    }

    // A port that did not open says why in its entry's tool tip, the place a person looks
    // after the message box; once it opens, the reason goes.
    void aPortThatDidNotOpenSaysWhy()
    {
        WindowRig rig(QByteArray("4,19200\r\n"));
        app::frmMain &window = rig.open();
        auto *ports = rig.w<QComboBox>("Combo1");
        const auto tip = [&] { return ports->itemData(6, Qt::ToolTipRole).toString(); };
        rig.port.holdDevice(window.control().mapping().devicePath(7));
        rig.choose("Combo1", 6);
        QVERIFY(!rig.port.isOpen());
        QTRY_VERIFY2(tip().endsWith(QStringLiteral("\n上次打开失败：in use by another program")),
                     qPrintable(tip()));
        QVERIFY(tip().startsWith(QStringLiteral("COM7 ")));

        rig.port.releaseDevice(window.control().mapping().devicePath(7));
        rig.choose("Combo1", 6);
        QVERIFY(rig.port.isOpen());
        QVERIFY2(!tip().contains(QStringLiteral("上次打开失败")), qPrintable(tip()));
    }

    // An installed tool's settings folder (~/.config/co2tool) does not exist before the first
    // save: the tool starts as on a first start, and the save makes the folder.
    void firstSaveMakesTheSettingsFolder()
    {
        WindowRig rig(std::nullopt);
        const QString folder = rig.dir.filePath(QStringLiteral("config/co2tool"));
        rig.window = std::make_unique<app::frmMain>(folder, rig.port.lineMaker(), rig.notifier);
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!rig.port.isOpen());
        rig.choose("Combo1", 9);
        rig.click("cmdCom");
        QCOMPARE(rig.notifier.texts(), QStringList{QStringLiteral("串口设置保存成功")});
        QFile file(QDir(folder).filePath(QStringLiteral("comm.set")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("10,9600\r\n"));
    }

    // A save that cannot write says so, keeps the port applied and the old file as it was.
    // (A comm.set that is writable in a directory that is not still saves, in place; that
    // cannot be shown here, where the tests run as root.)
    void saveThatCannotWrite_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::newRow("comm.set is a directory") << Failure::Directory;
#ifdef Q_OS_UNIX
        QTest::newRow("the disk takes no more") << Failure::DiskFull;
#endif
        QTest::newRow("a file where the settings folder goes") << Failure::FolderBlocked;
    }
    void saveThatCannotWrite()
    {
        QFETCH(Failure, failure);
        WindowRig rig(QByteArray("4,19200\r\n"));
        const QString path = rig.dir.filePath(QStringLiteral("comm.set"));
        if (failure == Failure::Directory) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir(rig.dir.path()).mkdir(QStringLiteral("comm.set")));
        }
        // The settings folder config/co2tool, not yet made, below a file named config.
        const QString blocked = rig.dir.filePath(QStringLiteral("config"));
        if (failure == Failure::FolderBlocked) {
            QVERIFY(QFile::copy(path, blocked));
            rig.window = std::make_unique<app::frmMain>(blocked + QStringLiteral("/co2tool"),
                                                        rig.port.lineMaker(), rig.notifier);
        } else {
            rig.open();
        }
        app::frmMain &window = *rig.window;
        rig.choose("Combo1", 9);
        rig.choose("Combo2", 1);
        {
#ifdef Q_OS_UNIX
            std::optional<FileSizeLimit> limit;
            if (failure == Failure::DiskFull)
                limit.emplace(4);
#endif
            rig.click("cmdCom");
        }
        QCOMPARE(rig.notifier.notices.size(), 1);
        const auto notice = rig.notifier.notices.first();
        qDebug() << notice.text;
        const QString lead = QStringLiteral("串口设置已应用，但未能保存：");
        QVERIFY(notice.text.startsWith(lead));
        QVERIFY(notice.text.size() > lead.size());
        QCOMPARE(notice.title, QStringLiteral("系统信息"));
        QCOMPARE(notice.icon, app::NoticeIcon::Exclamation);
        QVERIFY(rig.port.isOpen());
        QCOMPARE(rig.port.baudRate(), 9600);
        QCOMPARE(window.commNum(), qint16(10));
        QVERIFY(window.link().commOpened());
        if (failure == Failure::Directory)
            QVERIFY(QFileInfo(path).isDir());
        else
            QCOMPARE(rig.commSetBytes(), QByteArray("4,19200\r\n"));
        if (failure == Failure::FolderBlocked)
            QVERIFY(QFileInfo(blocked).isFile());
    }

    // Each port entry names its device and whether it is there; the entry pointed at in the
    // open list is looked up again.
    void portToolTips()
    {
#ifdef Q_OS_WIN
        QSKIP("COMn links and /dev names are Linux's; Windows names its own COMn");
#endif
        WindowRig rig(QByteArray("4,19200\r\n"));
        const QString com7 = rig.dir.filePath(QStringLiteral("COM7"));
        const QString com8 = rig.dir.filePath(QStringLiteral("COM8"));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), com7));
        QVERIFY(QFile::link(rig.dir.filePath(QStringLiteral("gone")), com8));
        rig.open();
        auto *ports = rig.w<QComboBox>("Combo1");
        const auto tip
            = [&](int entry) { return ports->itemData(entry, Qt::ToolTipRole).toString(); };

        QVERIFY(tip(4).contains(QStringLiteral("/dev/ttyUSB0")));
        QVERIFY(tip(6).contains(com7));
        QVERIFY(tip(6).contains(QStringLiteral("/dev/null")));
        QVERIFY(tip(6).endsWith(QStringLiteral("设备存在且空闲")));
        QVERIFY(tip(7).contains(com8));
        QVERIFY(tip(7).contains(QStringLiteral("，设备不存在\n插上适配器")));
        for (int entry = 0; entry < ports->count(); ++entry)
            QVERIFY2(tip(entry).startsWith(ports->itemText(entry) + QLatin1Char(' ')),
                     qPrintable(tip(entry)));

        // A link made while the tool runs shows once the operator points at the entry.
        const QString com9 = rig.dir.filePath(QStringLiteral("COM9"));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), com9));
        QVERIFY(!tip(8).contains(com9));
        QSignalSpy highlighted(ports, &QComboBox::highlighted);
        ports->showPopup();
        QAbstractItemView *view = ports->view();
        const QModelIndex com9Entry = view->model()->index(8, 0);
        view->scrollTo(com9Entry);
        QTest::mouseMove(view->viewport(), view->visualRect(com9Entry).center());
        QTRY_VERIFY(!highlighted.isEmpty());
        QVERIFY(tip(8).contains(com9));
        ports->hidePopup();
    }
};

QTEST_MAIN(tst_window_startup)
#include "tst_window_startup.moc"
