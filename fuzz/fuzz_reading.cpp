// Any bytes as the reply to any read request, through what the recording makes of it: the
// reading, its CSV line and its JSON line. A reading without an error must come from a reply
// of exactly the answer's length whose CRC is right, and a row has as many cells as there
// are columns whatever the reply held.

#include "modbus/frame.h"
#include "record/reading.h"
#include "record/reply_reading.h"
#include "record/table_rows.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const auto station = in.ConsumeIntegral<quint8>();
    const auto function = in.ConsumeIntegral<quint8>();
    const auto start = in.ConsumeIntegralInRange<quint16>(0, 12);
    const auto count = in.ConsumeIntegralInRange<quint16>(0, 10);
    const auto request = modbus::makeFrame(station, function, start, count);
    const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
    // A heap buffer of exactly the reply's size: a read past it is reported.
    auto *exact = new char[bytes.size() + 1];
    std::copy(bytes.begin(), bytes.end(), exact);
    const auto reply = QByteArray::fromRawData(exact, qsizetype(bytes.size()));

    static const QDateTime time(QDate(2026, 12, 16), QTime(9, 15, 2, 125), QTimeZone(3600));
    const record::Reading reading
        = record::readingOfReply(reply, request, time, QStringLiteral("COM4"));
    if (!reading.error
        && (reply.size() != 2 * count + 5 || !modbus::hasValidCrc(reply, reply.size())
            || quint8(reply[0]) != station || quint8(reply[1]) != function
            || quint8(reply[2]) != 2 * count))
        __builtin_trap();
    const record::Row row = record::readingRow(reading);
    if (row.size() != record::readingColumns().size())
        __builtin_trap();
    (void)record::csvRow(row);
    (void)record::jsonLine(record::readingColumns(), row);
    delete[] exact;
    return 0;
}
