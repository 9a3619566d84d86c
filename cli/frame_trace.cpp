/*
 * Turns the debug messages that Qt Serial Bus logs about its RTU client into the frames that
 * --trace prints. routeClientLogging installs handleMessage, which picks out the qt.modbus
 * categories, has readClientReport parse the text and hands the result to the tap; FrameTap then
 * passes frames and leftover bytes to its sink. The tap and the earlier handler are globals
 * because a Qt message handler is a plain function pointer.
 */
#include "frame_trace.h"

#include "modbus/hex_text.h"
#include "record/table_rows.h"

#include <QLoggingCategory>

namespace {

FrameTap *g_tap = nullptr;
QtMessageHandler g_previousHandler = nullptr;

// The hex digits of a report's tail, "0x0103..." or "\"0103...\"".
QByteArray hexAfter(const QString &message, QLatin1String marker)
{
    const qsizetype at = message.indexOf(marker);
    QString tail = message.mid(at + marker.size()).trimmed();
    tail.remove(QLatin1Char('"'));
    if (tail.startsWith(QLatin1String("0x")))
        tail = tail.mid(2);
    // fromHex skips characters that are not hex digits, so blanks left in the tail do no harm.
    return QByteArray::fromHex(tail.toLatin1());
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QLatin1String category(context.category ? context.category : "");
    if (!category.startsWith(QLatin1String("qt.modbus"))) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        return;
    }
    if (g_tap)
        g_tap->take(readClientReport(message));
}

} // namespace

QString traceLine(const QDateTime &time, TraceDirection direction, const QByteArray &bytes)
{
    QString line
        = record::isoTime(time)
          + (direction == TraceDirection::Sent ? QLatin1String(" > ") : QLatin1String(" < "));
    for (const char b : bytes)
        line += modbus::FormatHex(quint8(b)) + QLatin1Char(' ');
    return line;
}

ClientReport readClientReport(const QString &message)
{
    static const QLatin1String sent("Sent Serial ADU:");
    static const QLatin1String buffer("Response buffer:");
    static const QLatin1String frame("Received ADU:");
    if (!message.startsWith(QLatin1String("(RTU client)")))
        return {};
    if (message.contains(sent))
        return {ClientReport::Kind::Sent, hexAfter(message, sent)};
    if (message.contains(buffer))
        return {ClientReport::Kind::Buffer, hexAfter(message, buffer)};
    if (message.contains(frame))
        return {ClientReport::Kind::Frame, hexAfter(message, frame)};
    return {};
}

FrameTap::FrameTap(Sink sink)
    : m_sink(std::move(sink))
{}

void FrameTap::take(const ClientReport &report)
{
    switch (report.kind) {
    case ClientReport::Kind::None:
        return;
    case ClientReport::Kind::Sent:
        // The client empties its buffer before it writes a request.
        flush();
        m_sink(TraceDirection::Sent, report.bytes);
        return;
    // Each report shows the whole buffer, so it replaces the last one.
    case ClientReport::Kind::Buffer:
        m_buffer = report.bytes;
        return;
    // With 7 bytes in the buffer and a 5-byte frame cut from its front, 2 stay behind for flush()
    // to hand on. If the front does not match, the copy is out of date and is dropped.
    case ClientReport::Kind::Frame:
        // Cut from the front of the buffer.
        if (m_buffer.startsWith(report.bytes))
            m_buffer.remove(0, report.bytes.size());
        else
            m_buffer.clear();
        m_sink(TraceDirection::Received, report.bytes);
        return;
    }
}

void FrameTap::flush()
{
    if (!m_buffer.isEmpty())
        m_sink(TraceDirection::Received, m_buffer);
    m_buffer.clear();
}

void routeClientLogging(FrameTap *tap)
{
    g_tap = tap;
    if (!tap) {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.modbus*=false"));
        return;
    }
    // Later rules win over earlier ones, so the two that switch debug output on must follow the
    // one that turns everything off.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.modbus*=false\n"
                                                    "qt.modbus.debug=true\n"
                                                    "qt.modbus.lowlevel.debug=true"));
    g_previousHandler = qInstallMessageHandler(handleMessage);
}
