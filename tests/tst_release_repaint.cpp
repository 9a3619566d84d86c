#include "release_repaint.h"

#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// A button whose click sends a request reports the click before it draws itself released,
// and is drawn released as soon as the event loop runs, also inside a message box that the
// click opens.
class tst_release_repaint : public QObject
{
    Q_OBJECT

    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    };

private slots:
    void clickBeforeRepaint_data()
    {
        QTest::addColumn<bool>("nestedLoop"); // the handler runs a loop, as a message box does
        QTest::newRow("handler returns") << false;
        QTest::newRow("handler opens a box") << true;
    }
    void clickBeforeRepaint()
    {
        QFETCH(bool, nestedLoop);
        QWidget window;
        auto *button = new QPushButton(QStringLiteral("单次"), &window);
        QObject owner;
        app::repaintReleaseAfterClick(button, &owner);
        PaintCounter counter;
        button->installEventFilter(&counter);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mousePress(button, Qt::LeftButton);
        QTRY_VERIFY(counter.paints > 0);

        int paintsAtClick = -1;
        int paintsInBox = -1;
        QObject::connect(button, &QPushButton::clicked, &window, [&] {
            paintsAtClick = counter.paints;
            if (nestedLoop) {
                QEventLoop box;
                QTimer::singleShot(100, &box, &QEventLoop::quit);
                box.exec();
                paintsInBox = counter.paints;
            }
        });
        counter.paints = 0;
        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(paintsAtClick, 0);
        if (nestedLoop)
            QVERIFY(paintsInBox > 0);
        QTRY_VERIFY(counter.paints > 0);
        QVERIFY(!button->isDown());
        QVERIFY(button->updatesEnabled());
    }
};

QTEST_MAIN(tst_release_repaint)
#include "tst_release_repaint.moc"
