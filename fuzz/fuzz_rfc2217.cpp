// Random bytes from an RFC 2217 server, in random chunks, through the Telnet codec: whatever
// a broken or hostile server sends, the codec neither reads out of bounds nor holds more
// than it was given, and its answers stay short. Then the other way round: data escaped for
// the server and read back as the server would send it is the same data.

#include "line/telnet_codec.h"

#include <fuzzer/FuzzedDataProvider.h>

using line::telnet::Rfc2217Codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    Rfc2217Codec codec;
    if (in.ConsumeBool())
        (void) codec.start();
    qsizetype given = 0;
    qsizetype carried = 0;
    qsizetype answered = 0;
    std::size_t events = 0;
    const std::string roundTrip = in.ConsumeRandomLengthString(64);
    while (in.remaining_bytes() > 0) {
        const auto chunk = in.ConsumeBytes<char>(in.ConsumeIntegralInRange<std::size_t>(1, 64));
        const QByteArray bytes(chunk.data(), qsizetype(chunk.size()));
        given += bytes.size();
        const auto received = codec.receive(bytes);
        carried += received.data.size();
        answered += received.answer.size();
        events += received.events.size();
        // An answer is three bytes to a command of three bytes (which chunks may split).
        if (carried > given || answered > given || events > std::size_t(given))
            __builtin_trap();
    }

    Rfc2217Codec fresh;
    const QByteArray original(roundTrip.data(), qsizetype(roundTrip.size()));
    if (fresh.receive(Rfc2217Codec::escape(original)).data != original)
        __builtin_trap();
    return 0;
}
