/*
 * Formats one frame as a line of trace text without a line end, which is left to the caller.
 */
#include "frame_trace.h"

#include "modbus/hex_text.h"
#include "record/table_rows.h"

namespace output {

QString traceLine(const QDateTime &time, TraceDirection direction, const QByteArray &bytes,
                  const QString &note)
{
    QString line
        = record::isoTime(time)
          + (direction == TraceDirection::Sent ? QLatin1String(" > ") : QLatin1String(" < "));
    // The blank after each byte also parts the last one from the note. The cast keeps bytes from
    // 0x80 up from turning negative where char is signed.
    for (const char b : bytes)
        line += modbus::formatHex(quint8(b)) + QLatin1Char(' ');
    if (!note.isEmpty())
        line += QLatin1Char('(') + note + QLatin1Char(')');
    return line;
}

} // namespace output
