// co2sim: the CO2 sensor module on a pseudo-terminal, for demos, tests and for trying the
// tool without hardware. `co2sim --help` lists the options.

#include "module_simulator.h"
#include "quit_on_signals.h"
#include "sim_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("co2sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The CO2 sensor module (Modbus RTU) on a pseudo-terminal. Prints the path to open once "
        "it is ready."));
    parser.addHelpOption();
    addSimOptions(parser);
    parser.process(app);

    QString error;
    const auto options = readSimOptions(parser, &error);
    if (!options) {
        std::fprintf(stderr, "co2sim: %s\n", qPrintable(error));
        return 2;
    }

    QuitOnSignals quitOnSignals;
    ModuleSimulator module(*options);
    QObject::connect(&module, &ModuleSimulator::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!module.start(&error)) {
        std::fprintf(stderr, "co2sim: %s\n", qPrintable(error));
        return 1;
    }
    // Scripts and tests wait for this line before they open the port.
    std::printf("%s\n", qPrintable(module.path()));
    std::fflush(stdout);
    return app.exec();
}
