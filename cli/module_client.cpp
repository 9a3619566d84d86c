#include "module_client.h"

#include "module/registers.h"

#include <QDataStream>

QByteArray pduBytes(const QModbusPdu &pdu)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << pdu;
    return bytes;
}

namespace {

bool isException(const QByteArray &pdu)
{
    return !pdu.isEmpty() && (quint8(pdu[0]) & QModbusPdu::ExceptionByte) != 0;
}

// The address answer is station, function, two data bytes and the CRC; an exception to it,
// like any, one data byte. The client frames replies by this count: without it, it cannot
// tell where the answer ends and waits for more until its time runs out.
int addressAnswerDataSize(const QModbusResponse &response)
{
    if (isException(pduBytes(response)))
        return 1;
    return module::kAddressAnswerLength - 4;
}

void registerAddressAnswerSize()
{
    static const bool registered = [] {
        QModbusResponse::registerDataSizeCalculator(
            QModbusPdu::FunctionCode(module::kAddressFunction), &addressAnswerDataSize);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

ModuleClient::ModuleClient(QObject *parent)
    : QModbusRtuSerialClient(parent)
{
    registerAddressAnswerSize();
}

QModbusRequest ModuleClient::addressRequest()
{
    const auto &r = module::kAddressRequest;
    // After station and function, before the CRC, which the client adds.
    const QByteArray data(reinterpret_cast<const char *>(r.data()) + 2, qsizetype(r.size()) - 4);
    return QModbusRequest(QModbusPdu::FunctionCode(r[1]), data);
}

int ModuleClient::addressServer()
{
    return module::kAddressRequest[0];
}

bool ModuleClient::processPrivateResponse(const QModbusResponse &response, QModbusDataUnit *data)
{
    Q_UNUSED(data);
    const QByteArray pdu = pduBytes(response);
    return !pdu.isEmpty() && quint8(pdu[0]) == module::kAddressFunction
           && pdu.size() - 1 == addressAnswerDataSize(response);
}
