/*
 * Turns the signal-driven byte line into one blocking call by running a local event loop twice:
 * until the line opens or refuses, then until time runs out or the line fails. Bytes received
 * before a failure are returned along with its text.
 */
#include "echo_probe.h"

#include "line/byte_line.h"
#include "modbus/frame.h"
#include "module/registers.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace diagnosis {

QByteArray unansweredRequest()
{
    const quint16 first = module::registerOf(module::kQuantities.front()).address;
    return modbus::toBytes(modbus::makeFrame(0, module::kReadHoldingRegisters, first, 1));
}

ProbeResult sendAndListen(const QString &device, int baud, const QByteArray &bytes, int waitMs)
{
    ProbeResult result;
    const std::unique_ptr<line::ByteLine> port = line::makeByteLine(device);
    QEventLoop loop;
    QObject::connect(port.get(), &line::ByteLine::opened, &loop, &QEventLoop::quit);
    QObject::connect(port.get(), &line::ByteLine::openFailed, &loop, [&](const QString &why) {
        result.failure = why;
        loop.quit();
    });
    port->open(line::LineOptions{baud});
    loop.exec();
    if (result.failure)
        return result;
    // Input from before the request must not count as an answer to it.
    port->discardInput();

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(port.get(), &line::ByteLine::bytesArrived, &loop,
                     [&] { result.received += port->readAll(); });
    QObject::connect(port.get(), &line::ByteLine::failed, &loop, [&](const QString &why) {
        result.failure = why;
        loop.quit();
    });
    // For 8 bytes at 9600 baud the sending time is 80000 / 9600, cut to 8 ms, and waitMs is added;
    // qMax keeps a baud of 0 from dividing by zero.
    port->write(bytes);
    // Ten bits a character on the wire, then the while.
    timer.start(int(bytes.size() * 10 * 1000 / qMax(baud, 1)) + waitMs);
    loop.exec();
    result.received += port->readAll();
    port->close();
    return result;
}

} // namespace diagnosis
