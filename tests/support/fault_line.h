#pragma once

// A byte line that fails on purpose, for the fault-injection tests. A module sits behind it
// (a function from a request to its reply, or to no reply). One FaultPlan is shared by every
// line that a job makes (a scan makes one per rate, a returning read a new one after a
// failure). The plan counts the calls of all those lines and strikes once:
//
// - FailAt N: the Nth call of any kind fails. The line closes, the call returns what a closed
//   line returns (-1, nothing, 0), and failed() follows from the event loop (openFailed()
//   when the call was open()).
// - ShortWriteAt N: the Nth write sends only its first half and returns that count.
// - HangUpAfter N: the far end hangs up just after the Nth call returns, between two calls.
//
// With reportInside, the failure is emitted inside the failing call, and a failed write
// still returns its full size, as a careless line would do. The layers above must survive
// that too. Opens after the strike succeed: the device is back.

#include "line/byte_line.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

struct FaultPlan
{
    enum class Fault { None, FailAt, ShortWriteAt, HangUpAfter };
    Fault fault = Fault::None;
    int at = 0;                // the call (or, for ShortWriteAt, the write) it strikes at, from 1
    bool reportInside = false; // the failure emitted inside the failing call

    // With a path: the fault takes the device away (the file at the path goes) for awayMs,
    // as a pulled adapter is. A returning read then waits for it, and its old exchange layer
    // lives on past the time-out.
    QString awayPath;
    int awayMs = 0;

    int calls = 0;        // calls counted so far, over every line
    int writes = 0;       // writes counted so far
    int replies = 0;      // replies the module gave
    bool struck = false;  // the fault has happened

    // Starts afresh with another fault; the counts go back to 0.
    void reset(Fault f = Fault::None, int n = 0, bool inside = false)
    {
        *this = {};
        fault = f;
        at = n;
        reportInside = inside;
    }

    // Marks the fault as struck; takes the device away for a while when the plan says so.
    void strike();
};

// The module behind the line: its reply to a whole request, or nothing.
using FaultModule = std::function<std::optional<QByteArray>(const QByteArray &request)>;

class FaultLine final : public line::ByteLine
{
    Q_OBJECT

public:
    FaultLine(QString device, std::shared_ptr<FaultPlan> plan, FaultModule module,
              QObject *parent = nullptr);
    ~FaultLine() override;

    void open(const line::LineOptions &options) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool setsRate() const override { return true; }
    bool setBaudRate(int baud) override;

    qint64 write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override;
    void discardInput() override;
    void setReadWakeThreshold(int bytes) override;

    QString describe() const override { return m_device; }

private:
    // Counts a call; true when the plan fails it (the line is then closed).
    bool failsNow();
    void afterCall();
    void goAway(const QString &reason);

    QString m_device;
    std::shared_ptr<FaultPlan> m_plan;
    FaultModule m_module;
    bool m_open = false;
    quint64 m_round = 0; // an open's or a failure's queued report is dropped after a close
    QByteArray m_input;
};

// Makes FaultLines for a plan and a module: the maker a test hands to co2ctl's exchange
// layer or to the window.
std::function<std::unique_ptr<line::ByteLine>(const QString &)>
faultLineMaker(std::shared_ptr<FaultPlan> plan, FaultModule module);
