// Random byte streams, in random chunks, through the receive path: the serial control's
// threshold, the link's receive handler with its trust check, and the three decoders,
// under a random command kind, start-register text, parameter index and threshold.

#include "device/address.h"
#include "device/decode_parameter.h"
#include "link/fake_serial_port.h"
#include "link/serial_control.h"
#include "link/serial_link.h"
#include "measure/decode_measurement.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

class SilentNotifier final : public Notifier
{
public:
    void notify(const QString &, const QString &, NoticeIcon) override {}
    bool isShowing() const override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    FakeSerialPort port;
    SilentNotifier notifier;
    SerialControl control(port, ComMapping(QStringLiteral("/nonexistent")));
    SerialLink link(control, notifier);

    const QString startText = QString::fromStdString(in.ConsumeRandomLengthString(12));
    const int paramIndex = in.ConsumeIntegralInRange<int>(-2, 4);
    link.setDecoder(CmdKind::Measurement, [&](const QByteArray &reply) {
        const MeasurementDisplay d = DecodeMeasurement(reply, startText);
        if (d.blackBoxes < 0 || d.blackBoxes > int(d.texts.size()))
            __builtin_trap();
    });
    link.setDecoder(CmdKind::ParameterRead,
                    [&](const QByteArray &reply) { (void) DecodeParameter(reply, paramIndex); });
    link.setDecoder(CmdKind::AddressRead,
                    [&](const QByteArray &reply) { (void) DecodeAddress(reply); });

    control.setCommPort(1);
    control.setPortOpen(true);
    link.OpenOnComm();
    link.setCmdKind(static_cast<CmdKind>(in.ConsumeIntegral<qint16>()));
    link.setReplyLen(in.ConsumeIntegral<qint16>());
    link.ResetReceive();
    link.ExpectReply(in.ConsumeIntegralInRange<int>(0, 40));

    while (in.remaining_bytes() > 0) {
        const auto chunk = in.ConsumeBytes<char>(in.ConsumeIntegralInRange<std::size_t>(1, 32));
        if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
            link.ExpectReply(in.ConsumeIntegralInRange<int>(0, 40)); // a new command's threshold
        port.feed(QByteArray(chunk.data(), qsizetype(chunk.size())));
    }
    return 0;
}
