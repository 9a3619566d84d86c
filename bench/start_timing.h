#pragma once

// Cold start and resident memory of the real program: co2tool_probe (co2tool's main() and
// a probe that reports the window shown) started as a fresh process, beside a comm.set and
// a COM4 link, as an operator starts co2tool.

#include <QString>

#include <optional>

struct StartFigures
{
    double shownMs = 0;       // process start (before fork) to the window exposed and painted
    qint64 residentBytes = 0; // VmRSS once the window has been idle for a second
};

// One start of the probe in probeDir, which holds its comm.set and COM4. Nothing (with
// *error) when it did not show its window within the time-out.
std::optional<StartFigures> timeOneStart(const QString &probePath, QString *error);
