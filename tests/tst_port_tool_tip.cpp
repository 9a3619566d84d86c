/*
 * Checks, word for word, the sentences shown as a port's tool tip, and the device that a COMn file
 * leads to. The first two tests build a ports::PortAccessReport by hand and pass it straight to
 * app::portToolTipText, so no device has to exist. The last one writes a real file into a
 * temporary settings folder and goes through ports::ComMapping and app::portToolTip. Qt Test calls
 * each slot ending in _data first to fill a table, then runs its partner once for each row.
 */
#include "port_tool_tip.h"
#include "ports/com_mapping.h"
#include "ports/port_access.h"

#include <QTemporaryDir>
#include <QTest>

// What the port list's tool tip says for each thing that can stand in the way of an open.
class tst_port_tool_tip : public QObject
{
    Q_OBJECT

private slots:
    // A report's values go by position: the access, the wording of the refusal, the holder's
    // process id (0 when unknown), its name and its lock file.
    void text_data()
    {
        QTest::addColumn<ports::PortAccessReport>("report");
        QTest::addColumn<QString>("linkTarget");
        QTest::addColumn<QString>("tip");
        const QString head = QStringLiteral("COM5 对应 /dev/ttyUSB0");
        const qint64 other = 4242;

        QTest::newRow("present and free")
            << ports::PortAccessReport{ports::PortAccess::Ok, {}, 0, {}, {}} << QString()
            << head + QStringLiteral("，设备存在且空闲");
        // A link target is put in brackets right after the device path; the empty one above leaves
        // no brackets behind.
        QTest::newRow("a link, present and free")
            << ports::PortAccessReport{ports::PortAccess::Ok, {}, 0, {}, {}}
            << QStringLiteral("/dev/pts/3")
            << head + QStringLiteral("（链接到 /dev/pts/3），设备存在且空闲");
        // The system's wording is passed in but does not come back in the tip: a missing device
        // gets advice on a second line instead.
        QTest::newRow("missing") << ports::PortAccessReport{
            ports::PortAccess::Missing,
            QStringLiteral("No such file or directory"),
            0,
            {},
            {}} << QString()
            << head
                   + QStringLiteral("，设备不存在\n插上适配器；sudo dmesg | tail 显示系统是否识别到"
                                    "它，以及它是哪个 tty");
        QTest::newRow("no permission: the dialout group")
            << ports::PortAccessReport{ports::PortAccess::NoPermission,
                                       QStringLiteral("Permission denied"),
                                       0,
                                       {},
                                       {}}
            << QString()
            << head
                   + QStringLiteral("，设备存在，但当前用户无权打开（Permission denied）\n"
                                    "通常的解决办法：把用户加入 dialout 组（sudo usermod -aG "
                                    "dialout 用户名），重新登录后生效");
        // With a name and a process id known, the tip shows these two and leaves out the wording
        // and the lock file's path.
        QTest::newRow("held by another program, by its lock")
            << ports::PortAccessReport{ports::PortAccess::InUse, QStringLiteral("held by minicom"),
                                       other, QStringLiteral("minicom"),
                                       QStringLiteral("/run/lock/LCK..ttyUSB0")}
            << QString()
            << head + QStringLiteral("，设备存在，但已被其他程序占用（minicom，进程 4242）");
        QTest::newRow("held by a program without a name")
            << ports::PortAccessReport{ports::PortAccess::InUse, {}, other, {}, {}} << QString()
            << head + QStringLiteral("，设备存在，但已被其他程序占用（进程 4242）");
        // With process id 0 and no name, the brackets fall back to the system's wording.
        QTest::newRow("held exclusively, holder unknown")
            << ports::PortAccessReport{ports::PortAccess::InUse,
                                       QStringLiteral("Device or resource busy"),
                                       0,
                                       {},
                                       {}}
            << QString()
            << head + QStringLiteral("，设备存在，但已被其他程序占用（Device or resource busy）");
        // The process id equals the one text() passes as the tool's own, so the tip says 本工具 and
        // does not print the name co2tool.
        QTest::newRow("held by this tool")
            << ports::PortAccessReport{ports::PortAccess::InUse,
                                       {},
                                       QCoreApplication::applicationPid(),
                                       QStringLiteral("co2tool"),
                                       {}}
            << QString() << head + QStringLiteral("，设备存在，已由本工具打开");
        QTest::newRow("refused for another reason")
            << ports::PortAccessReport{ports::PortAccess::Failed,
                                       QStringLiteral("Too many open files"),
                                       0,
                                       {},
                                       {}}
            << QString() << head + QStringLiteral("，设备存在，但无法打开（Too many open files）");
    }
    void text()
    {
        QFETCH(ports::PortAccessReport, report);
        QFETCH(QString, linkTarget);
        QFETCH(QString, tip);
        QCOMPARE(app::portToolTipText(QStringLiteral("COM5"), QStringLiteral("/dev/ttyUSB0"),
                                      linkTarget, report, QCoreApplication::applicationPid()),
                 tip);
    }

    // On Windows a missing adapter is looked for in Device Manager; a slot that a
    // COMn-address.txt makes stand for a port above COM16 names its file.
    void windowsText_data()
    {
        QTest::addColumn<ports::PortAccess>("access");
        QTest::addColumn<QString>("via");
        QTest::addColumn<QString>("tip");
        QTest::newRow("missing") << ports::PortAccess::Missing << QString()
                                 << QStringLiteral("COM10 对应 COM20，设备不存在\n插上适配器；Windows "
                                                   "识别到的适配器列在设备管理器的“端口 (COM 和 "
                                                   "LPT)”下，并注明其 COM 号");
        QTest::newRow("named by its file, present")
            << ports::PortAccess::Ok << QStringLiteral("COM10-address.txt")
            << QStringLiteral("COM10 对应 COM20（由设置文件夹中的 COM10-address.txt 指定），设备存在且空闲");
    }
    void windowsText()
    {
        QFETCH(ports::PortAccess, access);
        QFETCH(QString, via);
        QFETCH(QString, tip);
        // Here via serves twice: as the text for the link target argument and, when not empty, as
        // the flag that a file gave the address. The flag changes the words in the brackets from
        // 链接到 to 由设置文件夹中的 … 指定.
        QCOMPARE(app::portToolTipText(QStringLiteral("COM10"), QStringLiteral("COM20"), via,
                                      ports::PortAccessReport{access, {}, 0, {}, {}},
                                      QCoreApplication::applicationPid(),
                                      ports::PortSystem::Windows, !via.isEmpty()),
                 tip);
    }

    // A COMn file in the settings folder: the address it holds, as COMn's device and in the
    // tool tip, or nothing, and the tool tip says why.
    void comFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("tip");
        const QString forms = QStringLiteral(
            "\n应为 tcp://主机[:端口]、rtu+tcp://主机:端口 或 rfc2217://主机:端口");
        // Each refused content gives a tip that starts with none and ends with forms; the brackets
        // in between tell what was found.
        const QString none = QStringLiteral(
            "COM7 在本机没有对应的设备：设置文件夹中的 COM7 文件不是有效的网络地址");

        QTest::newRow("raw serial server, as echo writes it")
            << QByteArray("rtu+tcp://192.0.2.10:4001\n") << "rtu+tcp://192.0.2.10:4001"
            << "COM7 对应网络地址 rtu+tcp://192.0.2.10:4001（透明传输的串口服务器）";
        QTest::newRow("gateway, default port")
            << QByteArray("  tcp://gw.plant.example\r\n") << "tcp://gw.plant.example:502"
            << "COM7 对应网络地址 tcp://gw.plant.example:502（Modbus TCP 网关）";
        QTest::newRow("RFC 2217 on IPv6")
            << QByteArray("rfc2217://[::1]:4002") << "rfc2217://[::1]:4002"
            << "COM7 对应网络地址 rfc2217://[::1]:4002（RFC 2217 串口服务器）";
        QTest::newRow("no port") << QByteArray("rtu+tcp://192.0.2.10") << QString()
                                 << none + "（内容为“rtu+tcp://192.0.2.10”）" + forms;
        QTest::newRow("a device path is not an address")
            << QByteArray("/dev/ttyUSB0\n") << QString()
            << none + "（内容为“/dev/ttyUSB0”）" + forms;
        QTest::newRow("empty") << QByteArray() << QString() << none + "（文件是空的）" + forms;
        // Lower case is accepted, and COM16 leads to /dev/ttyACM3. The row needs that device to be
        // absent on the machine running the test, since its tip says 设备不存在.
        QTest::newRow("a COM port of this computer")
            << QByteArray("com16\r\n") << "/dev/ttyACM3"
            << "COM7 对应 /dev/ttyACM3（由设置文件夹中的 COM7 指定），设备不存在\n插上适配器；"
               "sudo dmesg | tail 显示系统是否识别到它，以及它是哪个 tty";
        QTest::newRow("a COM port Linux does not number")
            << QByteArray("COM20") << QString() << none + "（内容为“COM20”）" + forms;
    }
    void comFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, device);
        QFETCH(QString, tip);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("COM7")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes QFile's buffer, so the mapping finds the whole content on disk.
        file.close();
        const ports::ComMapping mapping(dir.path());
        QCOMPARE(mapping.devicePath(7), device);
        ports::ListedPorts listed;
        QVERIFY(!mapping.isPresent(7, listed)); // nothing connects to find out
        QCOMPARE(app::portToolTip(mapping, 7, listed), tip);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included below it.
QTEST_MAIN(tst_port_tool_tip)
#include "tst_port_tool_tip.moc"
