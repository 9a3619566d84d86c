/*
 * Checks the main window just after it opens, and its status lamps after link states are shown to
 * it. Each test builds a WindowRig of its own and opens the window through it, so nothing one test
 * or data row changes reaches the next. In the table-driven tests for texts, tool tips and
 * colours, the row's name is also the object name of the control: the test reads it back with
 * QTest::currentDataTag() and looks the control up by it. Focus and lamp checks go through two
 * static helpers, which turn the focus widget into a control name and a point of the picture box
 * into a colour.
 */
#include "co2_version.h"
#include "window_rig.h"

#include <QGroupBox>

// The window as it opens: texts and captions, lists, the disabled "执行", the focus order,
// the icon, and the stacked status lamps as they are seen.
class tst_window_state : public QObject
{
    Q_OBJECT

    // The named control that has the focus: an editable list's field counts as the list.
    static QString focusedControl()
    {
        // Focus inside an editable combo box sits on its inner line edit, so the walk climbs from
        // there to the first named ancestor. Names starting with qt_ are Qt's own for inner parts
        // and are passed over.
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"))
                return w->objectName();
        }
        // Nothing has the focus, or nothing named holds it. The empty string matches no entry of
        // the expected order, so the comparison there fails.
        return {};
    }

    // The colour seen at a point of the lamps' picture box.
    static QColor seenInPicture2(const WindowRig &rig, QPoint at)
    {
        // grab() renders the box together with its children in stacking order, so the pixel is the
        // blend a person would see, not the colour of one lamp.
        return rig.w("Picture2")->grab().toImage().pixelColor(at);
    }

private slots:
    // After start-up, before any command: start-up has written station "1" over the "2".
    void textsWhenTheWindowOpens_data()
    {
        QTest::addColumn<QString>("text");
        // The first member becomes the row name and so must be the control's exact object name;
        // the second is the text expected in it.
        const QList<std::pair<const char *, const char16_t *>> texts{
            {"Frame10", u"MODBUS设置"},
            {"Label8_0", u"设备地址"},
            {"txtStationID", u"1"},
            {"Label8_3", u"功 能 码"},
            {"txtFunID", u"3"},
            {"Label8_1", u"超始地址"},
            {"txtStartID", u"0"},
            {"Label8_2", u"数据长度"},
            {"txtDataLength", u"4"},
            {"Frame2", u"观察窗"},
            {"lblDanWei_2", u"二氧化碳"},
            {"txtValue_0", u"0"},
            {"lblDanWei_0", u"ppm"},
            {"lblDanWei_1", u"温     度"},
            {"txtValue_1", u"0"},
            {"lblDanWei_3", u"℃"},
            {"lblDanWei_5", u"湿     度"},
            {"txtValue_2", u"0"},
            {"lblDanWei_10", u"%Rh"},
            {"lblDanWei_7", u"光 照 度"},
            {"txtValue_3", u"0"},
            {"lblDanWei_6", u"Lux"},
            {"Frame6", u"运行状态指示"},
            {"lblErrCounter", u"0"},
            {"lblCounter", u"0"},
            {"Frame5", u"串口设置"},
            {"Label3", u"串口号"},
            {"Label5_2", u"波特率"},
            {"cmdCom", u"保存设置"},
            {"Frame7", u"二氧化碳参数"},
            {"lblsetValue_0", u"量程缩放系数"},
            {"txtsetValue_0", u"1.0000"},
            {"cmdREADS_0", u"读出"},
            {"cmdSet_0", u"写入"},
            {"Label2_1", u"值范围为：0.2000-5.0000"},
            {"lblsetValue_1", u"偏移量"},
            {"txtsetValue_1", u"0.00"},
            {"cmdREADS_1", u"读出"},
            {"cmdSet_1", u"设置"},
            {"Label2_3", u"值范围为：0-1400，默认为700"},
            {"lblsetValue_2", u"报警值"},
            {"txtsetValue_2", u"1"},
            {"cmdREADS_2", u"读出"},
            {"cmdSet_2", u"设置"},
            {"Frame12", u"设备地址修改操作"},
            {"Label2_7", u"将地址       改为"},
            {"txtSetID_0", u"1"},
            {"txtSetID_1", u"1"},
            {"cmdChangeID", u"执行"},
            {"cmdReadAdd", u"读地址"},
            {"Label2_13", u"本产品通过设备内部拔码开关设置地址，地址值范围为：1-15"},
            {"Frame11", u"数据查询操作"},
            {"Label8_4", u"定时时长(ms)"},
            {"txtTimerSet", u"1000"},
            {"comDoOnce", u"单次"},
            {"cmdOneM", u"循环"},
            {"cmdStopOnce", u"停止"},
            {"Frame1", u"二次开发命令观察窗口"},
            {"Label1", u"发送命令:"},
            {"txtCommand", u""},
            {"Label7", u"接收命令:"},
            {"txtState", u""},
        };
        for (const auto &[name, text] : texts)
            QTest::newRow(name) << QString::fromUtf16(text);
        // The credit line ends with the build's version.
        QTest::newRow("Label4")
            << u"co2tool · 红外二氧化碳传感器模块 Modbus RTU 调试工具 · MIT 许可 · "_qs
                   + QStringLiteral(CO2_VERSION);
    }

    void textsWhenTheWindowOpens()
    {
        QFETCH(QString, text);
        WindowRig rig;
        rig.open();
        QCOMPARE(shownText(rig.w(QTest::currentDataTag())).value_or(u"(no text)"_qs), text);
    }

    void toolTips_data()
    {
        QTest::addColumn<QString>("tip");
        // The lamps lie over one another and the pointer meets whichever is in front, so all three
        // must carry the same tip.
        for (const char *lamp : {"imgNotConnected", "ImgYellow", "imgConnected"})
            QTest::newRow(lamp) << u"数据采集通讯状态指示"_qs;
        QTest::newRow("lblErrCounter") << u"误码率"_qs;
        QTest::newRow("lblCounter") << u"测试统计"_qs;
    }

    void toolTips()
    {
        QFETCH(QString, tip);
        WindowRig rig;
        rig.open();
        QCOMPARE(rig.w(QTest::currentDataTag())->toolTip(), tip);
    }

    void listsAndTimerWhenTheWindowOpens()
    {
        WindowRig rig(std::nullopt); // no comm.set: start-up finds no port to select
        rig.open();
        const auto *ports = rig.w<QComboBox>("Combo1");
        QStringList portNames;
        for (int n = 1; n <= 16; ++n)
            portNames << QStringLiteral("COM%1").arg(n);
        // The count comes first because the loop below runs to ports->count() and indexes
        // portNames with it; a failed QCOMPARE returns from the test before an index can pass 15.
        QCOMPARE(ports->count(), 16);
        for (int i = 0; i < ports->count(); ++i)
            QCOMPARE(ports->itemText(i), portNames[i]);
        // No entry is selected although the field reads COM4: in an editable combo box the text
        // and the index are separate, so both are checked.
        QCOMPARE(ports->currentIndex(), -1);
        QCOMPARE(ports->currentText(), u"COM4"_qs);

        const auto *rates = rig.w<QComboBox>("Combo2");
        const QStringList rateNames{u"4800"_qs, u"9600"_qs, u"14400"_qs, u"19200"_qs};
        QCOMPARE(rates->count(), rateNames.size());
        for (int i = 0; i < rates->count(); ++i)
            QCOMPARE(rates->itemText(i), rateNames[i]);

        QVERIFY(!rig.w("cmdChangeID")->isEnabled());
        QVERIFY(!rig.window->pollTimer().isActive());
    }

    void hintsInRed_data()
    {
        QTest::addColumn<QColor>("colour");
        const QColor red(0xFF0000);
        const QColor black(Qt::black);
        for (const char *name : {"Label2_1", "Label2_3", "Label2_13", "lblDanWei_0", "lblDanWei_3",
                                 "lblDanWei_10", "lblDanWei_6"})
            QTest::newRow(name) << red;
        // Black rows guard the other direction: a change that turned every label red would pass
        // the rows above.
        for (const char *name : {"lblDanWei_2", "lblDanWei_1", "lblDanWei_5", "lblDanWei_7"})
            QTest::newRow(name) << black;
    }

    void hintsInRed()
    {
        QFETCH(QColor, colour);
        WindowRig rig;
        rig.open();
        QWidget *label = rig.w(QTest::currentDataTag());
        // Style sheet settings reach a widget's palette when it is polished, which Qt may put off
        // until it is first shown. Polishing here makes the colour read next the final one.
        label->ensurePolished();
        QCOMPARE(label->palette().color(QPalette::WindowText), colour);
    }

    void tabWalksTheFocusOrder()
    {
        WindowRig rig;
        app::frmMain &window = rig.open();
        // QApplication::focusWidget() is null while no window of the program is active, and the
        // key clicks below need a widget to go to.
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // cmdChangeID is absent because it is disabled when the window opens, and Tab skips
        // disabled widgets.
        const QStringList order{
            u"Picture2"_qs,     u"txtFunID"_qs,    u"txtDataLength"_qs, u"txtStartID"_qs,
            u"txtStationID"_qs, u"cmdStopOnce"_qs, u"cmdOneM"_qs,       u"comDoOnce"_qs,
            u"txtTimerSet"_qs,  u"Combo2"_qs,      u"cmdCom"_qs,        u"Combo1"_qs,
            u"txtCommand"_qs,   u"txtState"_qs,    u"txtsetValue_0"_qs, u"cmdSet_0"_qs,
            u"cmdSet_1"_qs,     u"cmdSet_2"_qs,    u"txtsetValue_1"_qs, u"txtsetValue_2"_qs,
            u"cmdREADS_0"_qs,   u"cmdREADS_1"_qs,  u"cmdREADS_2"_qs,    u"cmdReadAdd"_qs,
            u"txtSetID_0"_qs,   u"txtSetID_1"_qs,  u"PictureShow"_qs,   u"txtValue_0"_qs,
            u"txtValue_3"_qs,   u"txtValue_2"_qs,  u"txtValue_1"_qs,
        };
        // The window opens on the first; Tab goes round once, back to the first.
        QCOMPARE(focusedControl(), order.first());
        QStringList visited;
        for (qsizetype i = 0; i < order.size(); ++i) {
            // The focus widget is fetched anew for each key, since the previous Tab has moved it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << focusedControl();
        }
        // The names are noted after each Tab, so the expected list is the order rotated by one: it
        // starts at txtFunID and ends with Picture2.
        QCOMPARE(visited, order.mid(1) << order.first());
    }

    void iconAtEverySize()
    {
        WindowRig rig;
        const QList<QSize> sizes = rig.open().windowIcon().availableSizes();
        // Only these sizes are required; further ones in the icon do no harm.
        for (const int size : {16, 24, 32, 48, 256})
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    }

    // What is seen is the lamp brought to the front last; the others keep their order behind
    // it, and the red lamp's transparent corners show the lamp behind it, not the box.
    void lampSeenIsTheLastBroughtToTheFront_data()
    {
        // The states are shown in list order before anything is checked.
        QTest::addColumn<QList<comlink::LinkState>>("shown");
        QTest::addColumn<QStringList>("frontToBack");
        QTest::addColumn<QColor>("centre");

        const QColor red(0xFF0000), yellow(0xFAEE02), green(0x28FA02);
        const QString r = u"imgNotConnected"_qs, y = u"ImgYellow"_qs, g = u"imgConnected"_qs;
        QTest::newRow("as it opens") << QList<comlink::LinkState>{} << QStringList{r, y, g} << red;
        QTest::newRow("yellow") << QList<comlink::LinkState>{comlink::LinkState::Awaiting}
                                << QStringList{y, r, g} << yellow;
        QTest::newRow("green") << QList<comlink::LinkState>{comlink::LinkState::Answered}
                               << QStringList{g, r, y} << green;
        // Traced from the opening order r, y, g: Answered brings green forward, giving g, r, y;
        // PortClosed then brings red forward, giving r, g, y.
        QTest::newRow("red again") << QList<comlink::LinkState>{comlink::LinkState::Answered,
                                                                comlink::LinkState::PortClosed}
                                   << QStringList{r, g, y} << red;
        // Raising the lamp already in front must leave the order behind it alone.
        QTest::newRow("yellow twice")
            << QList<comlink::LinkState>{comlink::LinkState::Awaiting, comlink::LinkState::Awaiting}
            << QStringList{y, r, g} << yellow;
        QTest::newRow("read, reply")
            << QList<comlink::LinkState>{comlink::LinkState::Awaiting, comlink::LinkState::Answered}
            << QStringList{g, y, r} << green;
    }

    void lampSeenIsTheLastBroughtToTheFront()
    {
        QFETCH(QList<comlink::LinkState>, shown);
        QFETCH(QStringList, frontToBack);
        QFETCH(QColor, centre);

        WindowRig rig;
        rig.open();
        for (const comlink::LinkState state : shown)
            rig.window->link().showLinkState(state);

        // Qt keeps child widgets in stacking order with the topmost last, so prepending yields
        // front to back. Any further child of Picture2 would show up in this list and fail the
        // comparison.
        QStringList stack;
        for (const QObject *child : rig.w("Picture2")->children())
            stack.prepend(child->objectName());
        QCOMPARE(stack, frontToBack);

        // Sample points are taken relative to the front lamp's own position, so moving the lamps
        // within the box does not upset them.
        const QPoint lampCorner = rig.w(qPrintable(frontToBack.first()))->pos();
        QCOMPARE(seenInPicture2(rig, lampCorner + QPoint(7, 8)), centre);
        // Outside the disc: the yellow and green lamps' own grey; the red lamp's corners let
        // the grey of the lamp behind it through.
        QCOMPARE(seenInPicture2(rig, lampCorner), QColor(0xD4D0C8));
        // Left of the lamps, the box itself.
        QCOMPARE(seenInPicture2(rig, QPoint(4, 8)), QColor(0xE0E0E0));
    }
};

// QTEST_MAIN creates the QApplication that widgets need and runs the private slots; a slot ending
// in _data only supplies rows to its namesake. The class is declared in a source file, so its moc
// output has to be included after it.
QTEST_MAIN(tst_window_state)
#include "tst_window_state.moc"
