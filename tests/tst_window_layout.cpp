#include "window_rig.h"

#include <QGroupBox>
#include <QRawFont>
#include <QRegularExpression>
#include <QScreen>

// Catches a control nudged, resized, renamed, added or put in another container in Designer.
// The window's layout: every control at its place and size in its container, a client area
// that keeps its size, and captions that fit their boxes in the faces the window uses.
class tst_window_layout : public QObject
{
    Q_OBJECT

    WindowRig m_rig;

    // A place is measured from the client area for controls of the window, from the outer
    // corner (caption band included) for controls of a frame, and from the inside of the
    // border for controls of a picture box.
    static QPoint placeIn(const QWidget *control)
    {
        const QWidget *container = control->parentWidget();
        QPoint origin;
        if (!container->isWindow() && !qobject_cast<const QGroupBox *>(container))
            origin = container->contentsRect().topLeft();
        return control->pos() - origin;
    }

    // The form's table of places, which is not the .ui's geometry restated: a picture box's
    // children are placed from the inside of its border, where the .ui counts from its corner.
    struct Place
    {
        const char *name;
        const char *container;
        QRect box;
    };

    static QList<Place> places()
    {
        return {
            {"Frame10", "frmMain", {8, 8, 401, 49}},
            {"Frame5", "frmMain", {424, 8, 397, 60}},
            {"Frame2", "frmMain", {8, 72, 409, 329}},
            {"PictureShow", "frmMain", {16, 88, 393, 297}},
            {"Frame6", "frmMain", {424, 72, 401, 41}},
            {"Frame7", "frmMain", {424, 120, 401, 169}},
            {"Frame12", "frmMain", {424, 296, 401, 105}},
            {"Frame11", "frmMain", {8, 408, 809, 81}},
            {"Frame1", "frmMain", {8, 504, 809, 113}},
            {"Label4", "frmMain", {8, 632, 825, 17}},

            {"Label8_0", "Frame10", {8, 24, 57, 17}},
            {"txtStationID", "Frame10", {56, 24, 33, 18}},
            {"Label8_3", "Frame10", {104, 24, 57, 17}},
            {"txtFunID", "Frame10", {152, 24, 33, 18}},
            {"Label8_1", "Frame10", {192, 24, 57, 17}},
            {"txtStartID", "Frame10", {240, 24, 33, 18}},
            {"Label8_2", "Frame10", {288, 24, 49, 17}},
            {"txtDataLength", "Frame10", {336, 24, 33, 18}},

            {"lblDanWei_2", "PictureShow", {8, 16, 241, 33}},
            {"txtValue_0", "PictureShow", {128, 8, 169, 50}},
            {"lblDanWei_0", "PictureShow", {312, 24, 49, 33}},
            {"lblDanWei_1", "PictureShow", {16, 80, 169, 33}},
            {"txtValue_1", "PictureShow", {128, 72, 169, 52}},
            {"lblDanWei_3", "PictureShow", {312, 96, 33, 33}},
            {"lblDanWei_5", "PictureShow", {16, 144, 105, 41}},
            {"txtValue_2", "PictureShow", {128, 136, 169, 52}},
            {"lblDanWei_10", "PictureShow", {312, 160, 57, 33}},
            {"lblDanWei_7", "PictureShow", {16, 216, 105, 49}},
            {"txtValue_3", "PictureShow", {128, 200, 169, 52}},
            {"lblDanWei_6", "PictureShow", {312, 216, 57, 33}},

            {"Picture2", "Frame6", {8, 16, 60, 17}},
            {"imgNotConnected", "Picture2", {24, 0, 15, 16}},
            {"ImgYellow", "Picture2", {24, 0, 16, 16}},
            {"imgConnected", "Picture2", {24, 0, 16, 16}},
            {"lblErrCounter", "Frame6", {80, 16, 57, 17}},
            // The line from (144, 16) to (136, 32) fills this box from corner to corner.
            {"Line1", "Frame6", {136, 16, 9, 17}},
            {"lblCounter", "Frame6", {152, 16, 49, 17}},

            {"Label3", "Frame5", {8, 16, 41, 17}},
            {"Combo1", "Frame5", {48, 16, 73, 20}},
            {"Label5_2", "Frame5", {136, 16, 41, 17}},
            {"Combo2", "Frame5", {176, 16, 73, 20}},
            {"cmdCom", "Frame5", {272, 16, 73, 33}},

            {"lblsetValue_0", "Frame7", {16, 24, 105, 17}},
            {"txtsetValue_0", "Frame7", {136, 24, 65, 18}},
            {"cmdREADS_0", "Frame7", {216, 16, 81, 33}},
            {"cmdSet_0", "Frame7", {312, 16, 81, 33}},
            {"Label2_1", "Frame7", {16, 48, 145, 17}},
            {"lblsetValue_1", "Frame7", {16, 72, 41, 17}},
            {"txtsetValue_1", "Frame7", {136, 64, 65, 18}},
            {"cmdREADS_1", "Frame7", {216, 64, 81, 33}},
            {"cmdSet_1", "Frame7", {312, 64, 81, 33}},
            {"Label2_3", "Frame7", {16, 96, 169, 17}},
            {"lblsetValue_2", "Frame7", {16, 120, 41, 17}},
            {"txtsetValue_2", "Frame7", {136, 120, 65, 18}},
            {"cmdREADS_2", "Frame7", {216, 112, 81, 33}},
            {"cmdSet_2", "Frame7", {312, 112, 81, 33}},

            {"Label2_7", "Frame12", {24, 32, 105, 17}},
            {"txtSetID_0", "Frame12", {64, 32, 29, 18}},
            {"txtSetID_1", "Frame12", {152, 32, 37, 18}},
            {"cmdChangeID", "Frame12", {272, 16, 81, 33}},
            {"cmdReadAdd", "Frame12", {272, 56, 81, 33}},
            {"Label2_13", "Frame12", {24, 64, 225, 33}},

            {"Label8_4", "Frame11", {64, 32, 81, 17}},
            {"txtTimerSet", "Frame11", {160, 32, 41, 18}},
            {"comDoOnce", "Frame11", {288, 24, 112, 40}},
            {"cmdOneM", "Frame11", {464, 24, 128, 40}},
            {"cmdStopOnce", "Frame11", {656, 24, 120, 40}},

            {"Label1", "Frame1", {8, 16, 57, 17}},
            {"txtCommand", "Frame1", {64, 16, 305, 21}},
            {"Label7", "Frame1", {8, 40, 57, 17}},
            {"txtState", "Frame1", {64, 40, 729, 57}},
        };
    }

    // The window's own controls: those with a name that Qt did not give them.
    QList<QWidget *> controls() const
    {
        QList<QWidget *> named;
        for (QWidget *w : m_rig.window->findChildren<QWidget *>()) {
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"))
                named << w;
        }
        return named;
    }

private slots:
    void initTestCase()
    {
        m_rig.open();
        m_rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_rig.window.get()));
    }

    void everyControlAtItsPlace_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QRect>("box");
        for (const Place &place : places())
            QTest::newRow(place.name) << QString::fromLatin1(place.container) << place.box;
    }

    void everyControlAtItsPlace()
    {
        QFETCH(QString, container);
        QFETCH(QRect, box);
        const QWidget *control = m_rig.w(QTest::currentDataTag());
        QCOMPARE(control->parentWidget()->objectName(), container);
        QCOMPARE(QRect(placeIn(control), control->size()), box);
    }

    // No control beyond those placed above, and none named differently.
    void noOtherControls()
    {
        QStringList placed;
        for (const Place &place : places())
            placed << QString::fromLatin1(place.name);
        for (const QWidget *control : controls())
            QVERIFY2(placed.contains(control->objectName()), qPrintable(control->objectName()));
    }

    void clientAreaKeepsItsSize()
    {
        app::frmMain &window = *m_rig.window;
        QCOMPARE(window.size(), QSize(834, 653));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

        const QRect before = m_rig.w("txtState")->geometry();
        window.resize(1000, 800);
        QCOMPARE(window.size(), QSize(834, 653));
        window.showMaximized();
        QTRY_COMPARE(window.windowState(), Qt::WindowMaximized);
        QCOMPARE(window.size(), QSize(834, 653));
        QCOMPARE(m_rig.w("txtState")->geometry(), before);
        window.showNormal();
    }

    void opensCentredOnTheScreen()
    {
        WindowRig rig;
        app::frmMain &window = rig.open();
        const QPoint offCentre
            = window.geometry().center() - window.screen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 1, "more than the rounding of a half pixel");
    }

    // A caption cut off by its own box, or hidden under a box that lies over it, is lost to
    // the operator; both depend on the faces the window finds on the machine.
    void captionsFitTheirBoxes_data()
    {
        QTest::addColumn<QWidget *>("control");
        for (QWidget *control : controls()) {
            if (shownText(control) && !shownText(control)->isEmpty())
                QTest::newRow(qPrintable(control->objectName())) << control;
        }
    }

    void captionsFitTheirBoxes()
    {
        QFETCH(QWidget *, control);
        const QString text = *shownText(control);
        const QFontMetrics metrics(control->font());
        // The ink of a line, which is what must not be cut off: faces with tall line spacing
        // (Noto CJK's is nearly one and a half times its size) fit where their lines do not.
        const int inkHeight = metrics.tightBoundingRect(text).height();
        if (auto *label = qobject_cast<QLabel *>(control)) {
            const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            const QRect box = label->contentsRect();
            const QRect needed = metrics.boundingRect(box, flags, text);
            const bool oneLine = metrics.horizontalAdvance(text) <= box.width();
            QVERIFY2(needed.width() <= box.width(),
                     qPrintable(u"needs "_qs + QString::number(needed.width())));
            if (!oneLine) {
                QVERIFY2(needed.height() <= box.height(),
                         qPrintable(u"needs "_qs + QString::number(needed.height())));
                return;
            }
            const QRect ink = metrics.tightBoundingRect(text).translated(
                needed.left(), needed.top() + metrics.ascent());
            QVERIFY2(ink.top() >= box.top() && ink.bottom() <= box.bottom(), "ink cut off");
            // Each word must stay clear of the boxes stacked over the label.
            const QWidget *container = label->parentWidget();
            const QList<QWidget *> siblings
                = container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            static const QRegularExpression word(QStringLiteral("\\S+"));
            for (const QRegularExpressionMatch &match : word.globalMatch(text)) {
                const int left
                    = needed.left() + metrics.horizontalAdvance(text.left(match.capturedStart()));
                const QRect wordBox
                    = QRect(left, ink.top(), metrics.horizontalAdvance(match.captured()),
                            ink.height())
                          .translated(label->pos());
                for (qsizetype i = siblings.indexOf(label) + 1; i < siblings.size(); ++i) {
                    QVERIFY2(
                        !siblings[i]->geometry().intersects(wordBox),
                        qPrintable(match.captured() + u" under "_qs + siblings[i]->objectName()));
                }
            }
        } else if (qobject_cast<QGroupBox *>(control)) {
            QVERIFY(metrics.horizontalAdvance(text) < control->width() - 16);
        } else if (qobject_cast<QLineEdit *>(control)) {
            QVERIFY(inkHeight <= control->height() - 4);
        } else {
            QVERIFY(metrics.horizontalAdvance(text) < control->width() - 8);
            QVERIFY(inkHeight < control->height() - 4);
        }
    }

    // The face that draws a caption has every one of its characters itself: no box for a
    // missing glyph, and no Chinese character borrowed from some other face.
    void captionsDrawnInTheirOwnFace_data() { captionsFitTheirBoxes_data(); }

    void captionsDrawnInTheirOwnFace()
    {
        QFETCH(QWidget *, control);
        const QRawFont face = QRawFont::fromFont(control->font());
        QVERIFY(face.isValid());
        // Held here: a range-for over the inside of a temporary optional reads freed memory.
        const QString caption = shownText(control).value_or(QString());
        for (const QChar c : caption) {
            if (!c.isSpace())
                QVERIFY2(face.supportsCharacter(c),
                         qPrintable(QString(c) + u" missing from "_qs + face.familyName()));
        }
    }

    void facesStandInForTheMissingOnes_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("faces");
        const QStringList song{u"SimSun"_qs, u"宋体"_qs, u"AR PL UMing CN"_qs};
        QTest::newRow("default") << u"Label8_0"_qs << song;
        QTest::newRow("frame") << u"Frame7"_qs << song;
        QTest::newRow("value box") << u"txtValue_2"_qs << song;
        QTest::newRow("query button") << u"comDoOnce"_qs << song;
        QTest::newRow("Arial") << u"lblDanWei_0"_qs
                               << QStringList{u"Arial"_qs, u"Liberation Sans"_qs};
        QTest::newRow("Perpetua") << u"lblDanWei_5"_qs
                                  << QStringList{u"Perpetua Titling MT"_qs,
                                                 u"Noto Serif CJK SC"_qs};
    }

    void facesStandInForTheMissingOnes()
    {
        QFETCH(QString, control);
        QFETCH(QStringList, faces);
        const QString face = QFontInfo(m_rig.w(qPrintable(control))->font()).family();
        QVERIFY2(faces.contains(face, Qt::CaseInsensitive), qPrintable(face));
    }
};

QTEST_MAIN(tst_window_layout)
#include "tst_window_layout.moc"
