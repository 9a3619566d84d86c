#pragma once

// --trace: every request and reply on the line in hex on stderr, in the window's trace form
// (two uppercase digits and a blank a byte), after a timestamp and ">" (sent) or "<"
// (received).
//
// Qt Serial Bus keeps the bytes it reads to itself and drops a reply with a bad CRC or from
// another station before anyone sees it. What it does tell, through its logging categories
// once they are switched on, is every request it writes ("Sent Serial ADU"), the bytes in
// its receive buffer as they arrive ("Response buffer") and every frame it cuts from them
// ("Received ADU"). FrameTap turns those reports into trace lines: each frame as it is cut,
// and bytes that never made a frame (noise, a reply cut short) once the exchange is over.
//
// The reports are Qt's debug texts, read here and nowhere else; tests of --trace check them
// end to end against each Qt this builds with.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

enum class TraceDirection { Sent, Received };

// "2026-12-16T09:15:02.125+01:00 > 01 03 00 00 00 04 44 09 "
QString traceLine(const QDateTime &time, TraceDirection direction, const QByteArray &bytes);

// What one report of the client says, read by the pure rule below.
struct ClientReport
{
    enum class Kind { None, Sent, Buffer, Frame };
    Kind kind = Kind::None;
    QByteArray bytes;
};
ClientReport readClientReport(const QString &message);

// Follows the client's reports for one line at a time and gives the frames in order.
class FrameTap
{
public:
    using Sink = std::function<void(TraceDirection, const QByteArray &)>;

    explicit FrameTap(Sink sink);
    void take(const ClientReport &report);
    // The exchange is over: bytes still unframed are what arrived and was never a reply.
    void flush();

private:
    Sink m_sink;
    QByteArray m_buffer; // the client's receive buffer as last reported
};

// Switches the client's logging off (its warnings would go to stderr between co2ctl's own
// lines) or, with a tap, on into the tap. Call before the first client is made; the tap
// must outlive every client.
void routeClientLogging(FrameTap *tap);
