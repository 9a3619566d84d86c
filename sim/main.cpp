// co2sim: the CO2 sensor module on a pseudo-terminal, or behind a serial server or Modbus TCP
// gateway on the network, for demos, tests and for trying the tool without hardware.
// `co2sim --help` lists the options.

#include "module_terminal.h"
#include "net_listener.h"
#include "quit_on_signals.h"
#include "sim_options.h"
#include "simulated_modules.h"

#include "co2_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("co2sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CO2_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The CO2 sensor module (Modbus RTU) on a pseudo-terminal, or on the network as a "
        "serial server or Modbus TCP gateway serves it. Prints the path to open, and each "
        "address it listens on, once it is ready."));
    parser.addHelpOption();
    parser.addVersionOption();
    sim::addSimOptions(parser);
    parser.process(app);

    QString error;
    const auto options = sim::readSimOptions(parser, &error);
    if (!options) {
        std::fprintf(stderr, "co2sim: %s\n", qPrintable(error));
        return 2;
    }

    sim::QuitOnSignals quitOnSignals;
    sim::SimulatedModules modules(*options);
    std::unique_ptr<sim::ModuleTerminal> terminal;
    if (options->hasTerminal()) {
        terminal = sim::makeModuleTerminal(*options, modules, &error);
        if (!terminal) {
            std::fprintf(stderr, "co2sim: %s\n", qPrintable(error));
            return 2;
        }
        QObject::connect(terminal.get(), &sim::ModuleTerminal::finished, &app,
                         &QCoreApplication::quit, Qt::QueuedConnection);
    }
    std::vector<std::unique_ptr<sim::NetListener>> listeners;
    for (const sim::ListenAddress &address : options->listen)
        listeners.push_back(std::make_unique<sim::NetListener>(address, *options, modules));

    bool started = modules.start(&error) && (!terminal || terminal->start(&error));
    for (auto &listener : listeners)
        started = started && listener->start(&error);
    if (!started) {
        std::fprintf(stderr, "co2sim: %s\n", qPrintable(error));
        return 1;
    }
    // Scripts and tests wait for these lines before they open the port or connect.
    if (terminal)
        std::printf("%s\n", qPrintable(terminal->path()));
    for (const auto &listener : listeners)
        std::printf("%s\n", qPrintable(listener->address()));
    std::fflush(stdout);
    return app.exec();
}
