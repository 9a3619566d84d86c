#pragma once

// co2sim's pseudo-terminal, where the system has them (Linux: module_simulator.h), made by
// makeModuleTerminal; on Windows co2sim serves the network forms alone
// (module_terminal_win.cpp).

#include <QObject>

#include <memory>

namespace sim {

struct SimOptions;
class SimulatedModules;

class ModuleTerminal : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Opens the terminal and makes the link. False with *error on failure.
    virtual bool start(QString *error) = 0;
    // The path programs open: the link when there is one, else the terminal.
    virtual QString path() const = 0;

signals:
    // The line was hung up as asked: the program is to end.
    void finished();
};

// The terminal, or nothing and *error where the system has none.
std::unique_ptr<ModuleTerminal> makeModuleTerminal(const SimOptions &options,
                                                   SimulatedModules &modules, QString *error);

} // namespace sim
