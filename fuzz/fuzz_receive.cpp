// Random byte streams, in random chunks, through the receive path: the serial control's
// threshold, the link's receive handler with its trust check, and the three decoders,
// under a random command kind, start register, parameter index and threshold.
//
// The line hands every read out in a heap buffer of exactly its size: a QByteArray's own
// buffer usually has room to spare (and a terminating zero), where a read past the received
// bytes would go unnoticed. Here AddressSanitizer reports it.

#include "device/address.h"
#include "device/decode_parameter.h"
#include "comlink/serial_control.h"
#include "comlink/serial_link.h"
#include "measure/decode_measurement.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

class ExactBufferLine final : public line::ByteLine
{
public:
    void open(const line::LineOptions &) override { m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool setsRate() const override { return true; }
    bool setBaudRate(int) override { return true; }
    qint64 write(const QByteArray &bytes) override { return bytes.size(); }
    QByteArray readAll() override
    {
        if (m_waiting.empty())
            return {};
        // Lives as long as the line, longer than any reply made from it.
        auto &buffer = m_handedOut.emplace_back(new char[m_waiting.size()]);
        std::memcpy(buffer.get(), m_waiting.data(), m_waiting.size());
        const auto bytes = QByteArray::fromRawData(buffer.get(), qsizetype(m_waiting.size()));
        m_waiting.clear();
        return bytes;
    }
    qint64 bytesAvailable() const override { return qint64(m_waiting.size()); }
    void discardInput() override { m_waiting.clear(); }
    QString describe() const override { return QStringLiteral("fuzz"); }

    void feed(const std::vector<char> &bytes)
    {
        if (!m_open)
            return;
        m_waiting.insert(m_waiting.end(), bytes.begin(), bytes.end());
        emit bytesArrived();
    }

private:
    bool m_open = false;
    std::vector<char> m_waiting;
    std::vector<std::unique_ptr<char[]>> m_handedOut;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    ExactBufferLine *port = nullptr; // owned by the control, which opens it
    comlink::SerialControl control(
        [&port](const QString &) {
            auto line = std::make_unique<ExactBufferLine>();
            port = line.get();
            return line;
        },
        ports::ComMapping(QStringLiteral("/nonexistent")));
    comlink::SerialLink link(control);

    const double start = in.ConsumeFloatingPoint<double>();
    const int paramIndex = in.ConsumeIntegralInRange<int>(-2, 4);
    link.setDecoder(comlink::CmdKind::Measurement, [&](const QByteArray &reply) {
        const measure::MeasurementDisplay d = measure::decodeMeasurement(reply, start);
        if (d.blackBoxes < 0 || d.blackBoxes > int(d.texts.size()))
            __builtin_trap();
    });
    link.setDecoder(comlink::CmdKind::ParameterRead, [&](const QByteArray &reply) {
        (void) device::decodeParameter(reply, paramIndex);
    });
    link.setDecoder(comlink::CmdKind::AddressRead,
                    [&](const QByteArray &reply) { (void) device::decodeAddress(reply); });

    control.setCommPort(1);
    if (!control.setPortOpen(true) || !port)
        return 0;
    link.openOnComm();
    link.resetReceive();
    link.expect(
        {{},
         in.PickValueInArray({comlink::CmdKind::None, comlink::CmdKind::Measurement,
                              comlink::CmdKind::ParameterRead, comlink::CmdKind::ParameterWrite,
                              comlink::CmdKind::AddressRead}),
         in.ConsumeIntegral<qint16>()});
    link.expectReply(in.ConsumeIntegralInRange<int>(0, 40));

    while (in.remaining_bytes() > 0) {
        const auto chunk = in.ConsumeBytes<char>(in.ConsumeIntegralInRange<std::size_t>(1, 32));
        if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
            link.expectReply(in.ConsumeIntegralInRange<int>(0, 40)); // a new command's threshold
        port->feed(chunk);
    }
    return 0;
}
