#pragma once

// What to try next, after a command's errors: one line that points from the symptom to the
// command that finds the cause, since a wrong rate, a wrong station and a missing module all
// look the same (silence), and an echoing adapter and colliding answers both look like bad
// CRCs. Pure functions, so that every case is checked in a table.

#include "exchange/exchange.h"

#include "ports/com_mapping.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace output {

// What a command's exchanges came to.
struct ReplyTally
{
    int good = 0;    // a reply as asked, or a module's exception (a module is there and answered)
    int silent = 0;  // no reply in time
    int garbled = 0; // a wrong CRC, or a reply of the wrong station, function or length
    // A Modbus TCP gateway's own exceptions, which say that no module answered: 11, it heard
    // nothing from the station; 10, it has no path to it.
    int gatewayHeardNothing = 0;
    int gatewayNoPath = 0;

    void add(const exchange::Outcome &outcome);
};

enum class AskedFor { Registers, Address };

// "hint: ..." when nothing answered well: for silence, the scan that finds the port's
// modules at any rate; for garbled replies, doctor, which finds an echoing adapter; for a
// garbled address answer, the stations to read, since several modules answered at once;
// for a gateway that heard nothing or has no path, what that means there and the scan that
// finds the stations behind it. Nothing when a reply was good, or when the port alone
// failed (that has its own words). behindGateway: the port is a Modbus TCP gateway, where
// silence is also a gateway that waits longer for its bus than co2ctl waits for it.
std::optional<QString> nextStepHint(const ReplyTally &tally, AskedFor asked, const QString &port,
                                    bool behindGateway = false);

// "hint: ..." after a network port that did not open (a connection refused, a name that does
// not resolve, no answer in time): doctor, which checks the port step by step.
QString openFailureHint(const QString &port);

// "hint: ..." after a serial port that did not open, where the reason alone does not say what
// to do. On Windows: for a port that is not there, where Windows shows the adapters it has
// seen (Device Manager) and the listing of co2ctl's ports; for any other refusal, doctor. On
// Linux nothing: its reasons carry their advice (the dialout group, the holder by name).
std::optional<QString> serialOpenHint(const QString &port, bool missing, ports::PortSystem system);

// The name of names nearest to typed (a slip of one or two letters, a missing or an extra
// one), for "did you mean read?"; nothing when none is near.
std::optional<QString> nearestName(const QString &typed, const QStringList &names);

// The note that says which port and rate co2ctl fell back to when neither -p nor comm.set
// named a port: "(no -p and no comm.set: COM1 at 9600)". Nothing when one did.
std::optional<QString> fallbackPortNote(bool portGiven, int savedPort, const QString &port,
                                        int baud);

} // namespace output
