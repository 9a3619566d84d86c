#pragma once

// Qt Serial Bus's RTU client, taught the module's one request outside the Modbus standard:
// the vendor's address request (function 0x25 to station 250), whose answer the client
// could neither frame nor accept on its own.

#include <QModbusRequest>
#include <QModbusRtuSerialClient>

// A PDU as it went over the line: the function code (with its exception bit), then the data.
// Qt makes a reply's function code from a signed char, so an exception's (0x80 and up) is
// held as a negative number that the enum cannot hold; reading it through QModbusPdu's inline
// accessors is undefined behaviour (the sanitizer build stops on it). Qt's own serializer,
// compiled into its library, writes the byte as it came.
QByteArray pduBytes(const QModbusPdu &pdu);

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
