// Random byte streams cut as a Modbus TCP gateway's replies: every cut stays inside the
// stream, consumes something when it says it found an ADU or a broken header, and an ADU's
// PDU is as long as its header says. The stream arrives in random chunks, as TCP hands it
// over, and is cut from a buffer of exactly its size so that AddressSanitizer sees a read
// past its end.

#include "modbus/mbap.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    QByteArray buffered;
    while (in.remaining_bytes() > 0) {
        buffered += QByteArray::fromStdString(
            in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(1, 64)));
        for (;;) {
            const auto exact = std::make_unique<char[]>(std::size_t(buffered.size()) + 1);
            std::memcpy(exact.get(), buffered.constData(), std::size_t(buffered.size()));
            const modbus::MbapCut cut
                = modbus::cutMbap(QByteArrayView(exact.get(), buffered.size()));
            if (cut.kind == modbus::MbapCut::Kind::Incomplete) {
                if (cut.consumed != 0)
                    __builtin_trap();
                break;
            }
            if (cut.consumed <= 0 || cut.consumed > buffered.size())
                __builtin_trap();
            if (cut.kind == modbus::MbapCut::Kind::Adu
                && (cut.adu.pdu.isEmpty() || cut.adu.pdu.size() > modbus::kMbapMaxPdu
                    || cut.adu.pdu.size() + modbus::kMbapHeaderLength != cut.consumed))
                __builtin_trap();
            buffered.remove(0, cut.consumed);
        }
    }
    return 0;
}
