#include "echo_probe.h"

#include "line/serial_line.h"

#include "modbus/frame.h"
#include "module/registers.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QSerialPort>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <unistd.h>

namespace diagnosis {
#endif

QByteArray unansweredRequest()
{
    const quint16 first = module::registerOf(module::kQuantities.front()).address;
    return modbus::toBytes(modbus::makeFrame(0, module::kReadHoldingRegisters, first, 1));
}

ProbeResult sendAndListen(const QString &device, int baud, const QByteArray &bytes, int waitMs)
{
    ProbeResult result;
    QSerialPort port(device);
    port.setBaudRate(baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite)) {
#ifdef Q_OS_UNIX
        const bool accessible = ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
#else
        const bool accessible = true;
#endif
        result.failure = line::serialOpenFailureText(QFileInfo::exists(device), accessible,
                                                     port.error(), port.errorString());
        return result;
    }
    port.clear();

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&port, &QSerialPort::readyRead, &loop,
                     [&] { result.received += port.readAll(); });
    QObject::connect(&port, &QSerialPort::errorOccurred, &loop,
                     [&](QSerialPort::SerialPortError e) {
                         if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError)
                             return;
                         result.failure = port.errorString();
                         loop.quit();
                     });
    port.write(bytes);
    // Ten bits a character on the wire, then the while.
    timer.start(int(bytes.size() * 10 * 1000 / qMax(baud, 1)) + waitMs);
    loop.exec();
    result.received += port.readAll();
    port.close();
    return result;
}

} // namespace diagnosis
