#pragma once

// doctor's echo check on the wire: a request that no station answers goes out, and whatever
// comes back within a while is gathered. An adapter that echoes sends the request itself back,
// and so does the RS-485 side of a serial server reached through rtu+tcp:// or rfc2217://.
// The byte line directly, not the exchange layer: the master would take the bytes apart as a
// reply and keep them to itself.

#include <QByteArray>
#include <QString>

#include <optional>

namespace diagnosis {

struct ProbeResult
{
    std::optional<QString> failure; // the line did not open, or failed: why, for people
    QByteArray received;
};

// Opens the line to device (a device path, rtu+tcp:// or rfc2217://) at baud, 8N1, writes
// bytes, gathers what arrives until waitMs after they have had time to go out at that rate,
// and closes the line.
ProbeResult sendAndListen(const QString &device, int baud, const QByteArray &bytes, int waitMs);

// The request no station answers: a read of the first measurement register sent to the
// broadcast station 0, which every module obeys and none answers (a read does nothing).
QByteArray unansweredRequest();

} // namespace diagnosis
