#include "ports/comm_settings.h"
#include "ports/port_access.h"
#include "sim_bench.h"

#include <QScopeGuard>
#include <QSysInfo>

// Start-up and "保存设置" end to end: the real window and its serial line against co2sim
// modules linked as COMn in the window's directory, as an installer links USB adapters.
class tst_e2e_startup : public QObject
{
    Q_OBJECT

    static constexpr char kQuery[] = "01 03 00 00 00 04 44 09";

    static QStringList fixed(const char *values)
    {
        return {QStringLiteral("--fixed"), QLatin1String(values)};
    }

private slots:
    // The tool comes up on the stored port at the stored rate, and "单次" needs nothing else.
    void startsOnTheStoredPortAndQueriesAtOnce()
    {
        FixedModuleBench bench;
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        app::frmMain &window = *rig.window;
        QCOMPARE(rig.w<QComboBox>("Combo1")->currentText(), QStringLiteral("COM4"));
        QCOMPARE(rig.w<QComboBox>("Combo2")->currentText(), QStringLiteral("19200"));
        QCOMPARE(window.control().settings(), QStringLiteral("19200,N,8,1"));
        QVERIFY(window.link().commOpened());

        rig.click("comDoOnce");
        QTRY_COMPARE(rig.text("txtValue_0"), QStringLiteral("410"));
        QCOMPARE(rig.text("txtValue_1"), QStringLiteral("25.00"));
        QCOMPARE(rig.text("txtValue_2"), QStringLiteral("60.00"));
        QCOMPARE(rig.text("txtValue_3"), QStringLiteral("100"));
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
        QCOMPARE(bench.sim.loggedRequests(), QStringList{QLatin1String(kQuery)});
        QVERIFY(rig.notifier.notices.isEmpty());
        QCOMPARE(rig.commSetBytes(), QByteArray("4,19200\r\n"));
    }

    // "保存设置" on another port and rate: comm.set holds exactly that, the queries go to the
    // module behind the new port, and the next start opens it again.
    void saveMovesToAnotherModule()
    {
        FixedModuleBench bench;
        SimProcess second(bench.rig.dir.path(), QStringLiteral("COM7"), fixed("1234,2000,5000,50"));
        QVERIFY(second.start());
        QVERIFY(bench.open());
        auto &rig = bench.rig;

        rig.choose("Combo1", 6); // COM7
        rig.choose("Combo2", 1); // 9600
        rig.click("cmdCom");
        QCOMPARE(rig.notifier.texts(), QStringList{QStringLiteral("串口设置保存成功")});
        QCOMPARE(rig.commSetBytes(), QByteArray("7,9600\r\n"));
        QCOMPARE(rig.window->commNum(), qint16(7));
        QCOMPARE(rig.window->control().settings(), QStringLiteral("9600,N,8,1"));
        QVERIFY(rig.window->control().portOpen());

        rig.click("comDoOnce");
        QTRY_COMPARE(rig.text("txtValue_0"), QStringLiteral("1234"));
        QCOMPARE(rig.text("txtValue_3"), QStringLiteral("50"));
        QCOMPARE(second.loggedRequests(), QStringList{QLatin1String(kQuery)});
        QVERIFY(bench.sim.loggedRequests().isEmpty());

        // The tool closed and started again (its port closes as the process ends).
        rig.window.reset();
        rig.open();
        QCOMPARE(rig.w<QComboBox>("Combo1")->currentText(), QStringLiteral("COM7"));
        QCOMPARE(rig.w<QComboBox>("Combo2")->currentText(), QStringLiteral("9600"));
        QVERIFY(rig.window->control().portOpen());
        rig.setText("txtValue_0", QString());
        rig.click("comDoOnce");
        QTRY_COMPARE(rig.text("txtValue_0"), QStringLiteral("1234"));
        QCOMPARE(second.loggedRequests().size(), 2);
        QVERIFY(bench.sim.loggedRequests().isEmpty());
        QCOMPARE(rig.notifier.notices.size(), 1);
    }

    // The port list's tool tips against the real backend: the port the window opened at
    // start-up is its own; a port another program holds (its lock file names a running
    // co2sim) says so, and the window's own open of it fails as the tool tip said it would.
    void toolTipsSayWhoHoldsThePort()
    {
        FixedModuleBench bench;
        SimProcess other(bench.rig.dir.path(), QStringLiteral("COM7"), fixed("1234,2000,5000,50"));
        QVERIFY(other.start());
        QFile lock(ports::serialPortLockFile(other.linkPath()));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(other.process().processId()) + "\nco2sim\n"
                   + QSysInfo::machineHostName().toLocal8Bit() + "\n");
        lock.close();
        const auto removeLock = qScopeGuard([&] { lock.remove(); });
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        auto *ports = rig.w<QComboBox>("Combo1");
        const auto tipWhenPointedAt = [&](int entry) {
            emit ports->highlighted(entry);
            return ports->itemData(entry, Qt::ToolTipRole).toString();
        };

        QVERIFY2(tipWhenPointedAt(3).endsWith(QStringLiteral("已由本工具打开")),
                 qPrintable(tipWhenPointedAt(3)));
        const QString com7 = tipWhenPointedAt(6);
        QVERIFY2(com7.contains(QStringLiteral("已被其他程序占用（co2sim，进程 %1）")
                                   .arg(other.process().processId())),
                 qPrintable(com7));

        rig.choose("Combo1", 6);
        QVERIFY(!rig.window->control().portOpen());
        rig.click("comDoOnce");
        QCOMPARE(rig.notifier.texts(),
                 QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QVERIFY(other.loggedRequests().isEmpty());
    }
};

QTEST_MAIN(tst_e2e_startup)
#include "tst_e2e_startup.moc"
