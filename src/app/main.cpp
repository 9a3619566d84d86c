#include "frmmain.h"
#include "link/qt_serial_port.h"
#include "message_box_notifier.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("co2tool"));

    QtSerialPort port;
    MessageBoxNotifier notifier;
    // The tool is portable: comm.set and any COMn links live beside the executable.
    frmMain window(QCoreApplication::applicationDirPath(), port, notifier);
    notifier.setWindow(&window);
    window.show();
    return app.exec();
}
