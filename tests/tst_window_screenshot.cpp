#include "window_rig.h"

#include <QImage>

// The window as an X server shows it, after start-up, saved as CO2_SCREENSHOT (window.png at
// the top of the build tree) so that anyone can look at it. Run under Xvfb.
class tst_window_screenshot : public QObject
{
    Q_OBJECT

private slots:
    void savesTheWindowAsShown()
    {
        WindowRig rig;
        app::frmMain &window = rig.open();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage shot = window.grab().toImage();
        QCOMPARE(shot.size(), QSize(834, 653));
        // The red lamp shows through the real platform's painting as well.
        const QWidget *red = rig.w("imgNotConnected");
        const QPoint lampCentre = red->mapTo(&window, QPoint(7, 8));
        QCOMPARE(QColor(shot.pixel(lampCentre)), QColor(0xFF0000));
        QVERIFY2(shot.save(QStringLiteral(CO2_SCREENSHOT)), CO2_SCREENSHOT);
        qInfo("window saved as %s", CO2_SCREENSHOT);
    }
};

QTEST_MAIN(tst_window_screenshot)
#include "tst_window_screenshot.moc"
