#pragma once

// Qt Serial Bus's RTU client, taught the module's one request outside the Modbus standard:
// the vendor's address request (function 0x25 to station 250), whose answer the client
// could neither frame nor accept on its own.

#include <QModbusRequest>
#include <QModbusRtuSerialClient>

class ModuleClient : public QModbusRtuSerialClient
{
    Q_OBJECT

public:
    explicit ModuleClient(QObject *parent = nullptr);

    // The address request as the client sends it: this PDU to addressServer(). On the wire
    // it is module::kAddressRequest.
    static QModbusRequest addressRequest();
    static int addressServer();

protected:
    // Takes a well-formed address answer; the station is read from the raw result.
    bool processPrivateResponse(const QModbusResponse &response, QModbusDataUnit *data) override;
};
