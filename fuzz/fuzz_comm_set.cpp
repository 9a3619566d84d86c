// Any bytes as comm.set: start-up either takes two 16-bit numbers from it or falls back to
// the first-start settings, and never reads past what is there.

#include "ports/comm_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // libFuzzer's own buffer, exactly the input's size: a read past its end is reported (a
    // copy into a QByteArray would have a terminating zero behind it).
    const auto content
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto settings = ports::parseCommSet(content)) {
        // What was read must survive a save and a new start unchanged.
        if (ports::parseCommSet(ports::formatCommSet(*settings)) != settings)
            __builtin_trap();
    }
    return 0;
}
