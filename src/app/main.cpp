#include "frmmain.h"
#include "message_box_notifier.h"
#include "ports/settings_dir.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("co2tool"));

    app::MessageBoxNotifier notifier;
    // comm.set and any COMn links: beside the executable, or in the user's configuration
    // folder for a build made for installing (see settings_dir.h). COMn is a device, or a
    // network line when a COMn file in the settings folder says so.
    app::frmMain window(ports::settingsDir(ports::settingsLayoutOfThisBuild()),
                        comlink::systemLines(), notifier);
    notifier.setWindow(&window);
    window.show();
    return application.exec();
}
