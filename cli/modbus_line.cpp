#include "modbus_line.h"

#include "frame_trace.h"
#include "module_client.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QModbusReply>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

bool deviceAccessible(const QString &device)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
#else
    Q_UNUSED(device);
    return true;
#endif
}

bool deviceExists(const QString &device)
{
#ifdef Q_OS_WIN
    Q_UNUSED(device);
    return true; // COMn names no file
#else
    return QFileInfo::exists(device);
#endif
}

ReplyFacts factsOf(const QModbusReply &reply)
{
    ReplyFacts facts;
    facts.error = reply.error();
    facts.intermediate = reply.intermediateErrors();
    facts.errorText = reply.errorString();
    const QByteArray pdu = pduBytes(reply.rawResult());
    facts.exception = !pdu.isEmpty() && (quint8(pdu[0]) & QModbusPdu::ExceptionByte) != 0;
    facts.pduData = pdu.mid(1);
    facts.exceptionCode
        = facts.exception && !facts.pduData.isEmpty() ? quint8(facts.pduData[0]) : 0;
    return facts;
}

QtMessageHandler g_nextHandler = nullptr;

void dropClosedPortWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // "bool QSerialPort::clear(Directions): device not open", "QIODevice::write (QSerialPort,
    // "/dev/ttyUSB0"): device not open"
    if (type == QtWarningMsg && text.contains(QLatin1String("QSerialPort"))
        && text.endsWith(QLatin1String("device not open")))
        return;
    if (g_nextHandler)
        g_nextHandler(type, context, text);
}

} // namespace

void dropClosedPortWarnings()
{
    static const bool installed = [] {
        g_nextHandler = qInstallMessageHandler(dropClosedPortWarning);
        return true;
    }();
    Q_UNUSED(installed);
}

QString openFailureText(bool exists, bool accessible, QSerialPort::SerialPortError portError,
                        const QString &qtReason)
{
    if (!exists || portError == QSerialPort::DeviceNotFoundError)
        return QStringLiteral("no such device");
    if (!accessible)
        return QStringLiteral("permission denied (is the user in the dialout group?)");
    if (portError == QSerialPort::PermissionError)
        return QStringLiteral("in use by another program (%1)").arg(qtReason);
    return qtReason;
}

ModbusLine::ModbusLine(const LineSettings &settings, FrameTap *trace, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_trace(trace)
    , m_client(new ModuleClient(this))
{
    m_client->setConnectionParameter(QModbusDevice::SerialPortNameParameter, m_settings.device);
    m_client->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, m_settings.baud);
    m_client->setConnectionParameter(QModbusDevice::SerialDataBitsParameter, QSerialPort::Data8);
    m_client->setConnectionParameter(QModbusDevice::SerialParityParameter, QSerialPort::NoParity);
    m_client->setConnectionParameter(QModbusDevice::SerialStopBitsParameter, QSerialPort::OneStop);
    m_client->setTimeout(m_settings.timeoutMs);
    m_client->setNumberOfRetries(m_settings.retries);
    connect(m_client, &QModbusDevice::errorOccurred, this, &ModbusLine::onClientError);
}

ModbusLine::~ModbusLine()
{
    close();
}

std::optional<QString> ModbusLine::open()
{
    m_failure.clear();
    if (m_client->connectDevice() && m_client->state() == QModbusDevice::ConnectedState)
        return std::nullopt;
    const QString qtReason = m_client->errorString();
    // The client opens a QSerialPort of its own and keeps only its words; the kind of
    // error is the port's.
    const auto *port = m_client->findChild<QSerialPort *>();
    const QSerialPort::SerialPortError portError = port ? port->error() : QSerialPort::UnknownError;
    m_client->disconnectDevice();
    return openFailureText(deviceExists(m_settings.device), deviceAccessible(m_settings.device),
                           portError, qtReason);
}

void ModbusLine::close()
{
    if (m_client->state() != QModbusDevice::UnconnectedState)
        m_client->disconnectDevice();
}

bool ModbusLine::isOpen() const
{
    return m_client->state() == QModbusDevice::ConnectedState;
}

// A device error while the port is open is the port failing: the client reports it but
// keeps the port open, which then reports the failure over and over.
void ModbusLine::onClientError()
{
    if (!isOpen() || !m_failure.isEmpty())
        return;
    switch (m_client->error()) {
    case QModbusDevice::ConnectionError:
    case QModbusDevice::ReadError:
    case QModbusDevice::WriteError:
    case QModbusDevice::UnknownError:
        break;
    default:
        return;
    }
    m_failure = m_client->errorString();
    m_client->disconnectDevice(); // the exchange under way ends ReplyAbortedError
    emit portFailed(m_failure);
}

void ModbusLine::start(const Request &request, Done done)
{
    Q_ASSERT(!m_busy);
    QElapsedTimer clock;
    clock.start();
    const auto closed = [this] {
        Outcome o;
        o.error = record::ReadError{record::ReadError::Kind::Disconnected, 0};
        o.detail = m_failure.isEmpty() ? QStringLiteral("the port is closed") : m_failure;
        return o;
    };
    QModbusReply *reply = nullptr;
    if (isOpen()) {
        switch (request.kind) {
        case Request::Kind::ReadRegisters:
            reply
                = m_client->sendReadRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters,
                                                            request.registerAddress, request.count),
                                            request.station);
            break;
        case Request::Kind::WriteRegister:
            reply = m_client->sendWriteRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters,
                                                               request.registerAddress,
                                                               QList<quint16>{request.value}),
                                               request.station);
            break;
        case Request::Kind::Address:
            reply = m_client->sendRawRequest(ModuleClient::addressRequest(),
                                             ModuleClient::addressServer());
            break;
        }
    }
    m_busy = true;
    if (!reply) {
        finish(closed(), std::move(done));
        return;
    }
    const auto onFinished = [this, request, reply, clock, closed, done = std::move(done)] {
        Outcome outcome = outcomeOf(request, factsOf(*reply));
        reply->deleteLater();
        if (outcome.portFailed())
            outcome.detail = closed().detail;
        outcome.elapsedMs = double(clock.nsecsElapsed()) / 1e6;
        finish(std::move(outcome), done);
    };
    if (reply->isFinished())
        onFinished();
    else
        connect(reply, &QModbusReply::finished, this, onFinished);
}

// The outcome is handed over from the event loop, after the client has finished with the
// reply and its signals.
void ModbusLine::finish(Outcome outcome, Done done)
{
    if (m_trace)
        m_trace->flush();
    QMetaObject::invokeMethod(
        this,
        [this, outcome = std::move(outcome), done = std::move(done)] {
            m_busy = false;
            done(outcome);
        },
        Qt::QueuedConnection);
}

Outcome ModbusLine::exchange(const Request &request)
{
    std::optional<Outcome> outcome;
    QEventLoop wait;
    start(request, [&](const Outcome &o) {
        outcome = o;
        wait.quit();
    });
    if (!outcome)
        wait.exec();
    return *outcome;
}
