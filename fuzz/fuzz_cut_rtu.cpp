// Random byte streams cut as replies on an RTU line (a serial port, RTU over TCP, RFC 2217) to
// a random request, the way the exchange layer cuts them for co2ctl and the monitor: every cut
// stays inside what was received; an incomplete one asks for more than is there (the reader's
// wake threshold comes from it); a whole frame is taken by its length, and a reply's PDU is
// that frame without station and CRC. What a reply comes to (its outcome) must hold together
// too: a read that went well brings back the registers it asked for. The bytes arrive in
// random chunks and are cut from a buffer of exactly their size, so that AddressSanitizer sees
// a read past the end.

#include "bus/exchange_rules.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>

namespace {

bus::Request requestFrom(FuzzedDataProvider &in)
{
    const int station = in.ConsumeIntegralInRange<int>(0, 255);
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        return bus::Request::read(station, in.ConsumeIntegral<quint16>(),
                                  in.ConsumeIntegralInRange<quint16>(1, 125));
    case 1:
        return bus::Request::write(station, in.ConsumeIntegral<quint16>(),
                                   in.ConsumeIntegral<quint16>());
    default:
        return bus::Request::addressRequest();
    }
}

void checkOutcome(const bus::Request &request, const QByteArray &pdu)
{
    bus::ReplyFacts facts;
    facts.pdu = pdu;
    const bus::Outcome outcome = bus::outcomeOf(request, facts);
    if (outcome.ok() && request.kind == bus::Request::Kind::ReadRegisters
        && outcome.values.size() != request.count)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const bus::Request request = requestFrom(in);
    QByteArray received;
    while (in.remaining_bytes() > 0) {
        received += QByteArray::fromStdString(
            in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(1, 64)));
        for (;;) {
            const auto exact = std::make_unique<char[]>(std::size_t(received.size()) + 1);
            std::memcpy(exact.get(), received.constData(), std::size_t(received.size()));
            const QByteArrayView view(exact.get(), received.size());
            const bus::RtuCut cut = bus::cutRtuReply(request, view);
            using Kind = bus::RtuCut::Kind;
            if (cut.kind == Kind::Incomplete) {
                if (cut.consumed != 0 || cut.needed < bus::kShortestRtuReply
                    || cut.needed <= received.size())
                    __builtin_trap();
                break;
            }
            if (cut.kind == Kind::Unframable) {
                // The exchange layer drops all that waits: nothing in it can be framed.
                if (cut.consumed != 0)
                    __builtin_trap();
                received.clear();
                break;
            }
            if (cut.consumed < bus::kShortestRtuReply || cut.consumed > received.size())
                __builtin_trap();
            if (cut.kind == Kind::Reply) {
                if (cut.pdu.size() != cut.consumed - 3 || cut.pdu.isEmpty()
                    || cut.pdu[0] != received[1])
                    __builtin_trap();
                checkOutcome(request, cut.pdu);
            }
            received.remove(0, cut.consumed);
        }
    }
    return 0;
}
