#pragma once

// One measurement query timed from end to end, by the tool's window and by libmodbus, on
// the same line.
//
// The tool's exchange runs from the click on "单次" to the values shown: the reply decoded
// into the boxes and the first box repainted with its new text. The boxes are emptied (and
// repainted) before each click, so every exchange ends in a repaint.

#include "window_rig.h"

#include <QElapsedTimer>

#include <optional>

struct ExchangeTime
{
    double decodedMs = 0; // the values in the boxes
    double shownMs = 0;   // the first box repainted with them
};

class ToolExchange : public QObject
{
public:
    explicit ToolExchange(BasicWindowRig<SystemLines> &rig);

    // Nothing when no sound reply came within timeoutMs.
    std::optional<ExchangeTime> once(int timeoutMs = 2000);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BasicWindowRig<SystemLines> &m_rig;
    QElapsedTimer m_clock;
    qint64 m_decodedNs = -1;
    qint64 m_shownNs = -1;
    QEventLoop *m_waiting = nullptr;
};

// modbus_read_registers of the same four registers through libmodbus's RTU back end.
class LibmodbusExchange
{
public:
    LibmodbusExchange(const QString &device, int baud);
    ~LibmodbusExchange();
    LibmodbusExchange(const LibmodbusExchange &) = delete;
    LibmodbusExchange &operator=(const LibmodbusExchange &) = delete;

    bool connect();
    void close();
    // Milliseconds for one read; nothing when it failed.
    std::optional<double> once();
    QString lastError() const { return m_error; }

private:
    struct Context;
    Context *m_context = nullptr;
    QString m_error;
};
