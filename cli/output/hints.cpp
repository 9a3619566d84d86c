/*
 * Works out the advice that follows a failure or a mistyped word; nothing is printed here, and an
 * empty optional means there is nothing to say. Outcomes are counted in a ReplyTally, and
 * nextStepHint turns the tally into at most one hint. It takes the first case that fits, so the
 * order of its tests is its ranking. The remaining functions stand alone and share only the
 * wording of the doctor hint.
 */
#include "hints.h"

#include "diagnosis/doctor_checks.h"

#include <algorithm>
#include <vector>

using namespace exchange;
using namespace diagnosis;

namespace output {

void ReplyTally::add(const Outcome &outcome)
{
    using Kind = modbus::ExchangeError::Kind;
    if (outcome.ok()) {
        ++good;
        return;
    }
    switch (outcome.error->kind) {
    // Codes 10 and 11 come from a gateway that did not reach the station. Another exception counts
    // as good: something answered, even if it refused the request.
    case Kind::Exception:
        if (outcome.error->exceptionCode == 11)
            ++gatewayHeardNothing;
        else if (outcome.error->exceptionCode == 10)
            ++gatewayNoPath;
        else
            ++good;
        break;
    case Kind::Timeout:
        ++silent;
        break;
    case Kind::Crc:
    case Kind::Malformed:
        ++garbled;
        break;
    // Counted nowhere, so a run of nothing but lost ports leaves the tally empty and brings no
    // hint about stations or rates.
    case Kind::Disconnected:
        break;
    }
}

std::optional<QString> nextStepHint(const ReplyTally &tally, AskedFor asked, const QString &port,
                                    bool behindGateway)
{
    // One answer is enough to show that port and rate work, so a few failures beside it bring no
    // hint.
    if (tally.good > 0)
        return std::nullopt;
    // The port as a shell word: a device path may hold blanks.
    const QString word = shellWord(port);
    const QString scan = QStringLiteral("co2ctl scan --ports %1 --stations 1-247").arg(word);
    // The address request comes before the general case for the same count, here and for the
    // gateway's exceptions below; the other way round, its own hints would never be reached.
    // Garbled replies outrank silence: one garbled and five silent still give a garbled hint.
    if (tally.garbled > 0 && asked == AskedFor::Address)
        return QStringLiteral("hint: a garbled answer to the address request, as when several "
                              "modules answer at once; --stations finds each: %1")
            .arg(scan);
    if (tally.garbled > 0)
        return QStringLiteral("hint: garbled replies come from an adapter that echoes what it "
                              "sends or from a line that is not right; to check it: co2ctl "
                              "doctor -p %1")
            .arg(word);
    // Through a gateway the address request reaches every module of the bus at once.
    if (tally.gatewayNoPath > 0 && asked == AskedFor::Address)
        return QStringLiteral("hint: the gateway routes no unit 250, where the address request "
                              "goes, to its bus; --stations finds the modules behind it: %1")
            .arg(scan);
    if (tally.gatewayHeardNothing > 0 && asked == AskedFor::Address)
        return QStringLiteral("hint: through a gateway the address request is answered only on "
                              "a bus of one module (several answer at once, their answers "
                              "collide, and the gateway hears none); --stations finds each: %1")
            .arg(scan);
    // From here on a gateway's exception belongs to a request other than the address request,
    // which has already returned.
    if (tally.gatewayNoPath > 0)
        return QStringLiteral("hint: the gateway routes no such unit to its bus (which units it "
                              "passes on is set in the gateway); to find the stations behind "
                              "it: %1")
            .arg(scan);
    if (tally.gatewayHeardNothing > 0)
        return QStringLiteral("hint: the gateway heard nothing from the station: a wrong station, "
                              "or a gateway set to another rate than its modules, is as silent as "
                              "a missing module; to find the stations behind it: %1")
            .arg(scan);
    // Has to come before plain silence, whose advice to try every rate concerns a port with the
    // modules directly on it.
    if (tally.silent > 0 && behindGateway)
        return QStringLiteral("hint: behind a gateway, silence is a gateway that waits longer for "
                              "its bus than co2ctl waits for it (set its response time-out below "
                              "--timeout) or a station that does not answer; to find the stations "
                              "behind it: %1")
            .arg(scan);
    if (tally.silent > 0)
        return QStringLiteral("hint: a wrong rate or station is as silent as a missing module; "
                              "to find the modules on the port at every rate: %1")
            .arg(scan);
    // Left for a tally with no counts at all.
    return std::nullopt;
}

QString openFailureHint(const QString &port)
{
    return QStringLiteral("hint: doctor checks the port step by step and says what to do: "
                          "co2ctl doctor -p %1")
        .arg(shellWord(port));
}

// Has advice for Windows only; there a missing port gets words on finding it, and one that is
// present but won't open is sent to doctor.
std::optional<QString> serialOpenHint(const QString &port, bool missing, ports::PortSystem system)
{
    if (system != ports::PortSystem::Windows)
        return std::nullopt;
    if (missing)
        return QStringLiteral("hint: plug the adapter in, or name the port it is: Device Manager "
                              "lists it under Ports (COM & LPT) once Windows has seen it, with "
                              "its COM number, and co2ctl ports lists the ports there are");
    return openFailureHint(port);
}

namespace {

// Levenshtein's distance: the letters to change, add or drop to make one word the other.
int editDistance(const QString &a, const QString &b)
{
    // One row of the distance table is enough. Before round i, row[j] is the distance from the
    // first i - 1 letters of a to the first j of b; the starting row is j, for j letters added to
    // an empty word.
    std::vector<int> row(std::size_t(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value one place to the left, which the inner loop overwrites
        // before it is needed.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[std::size_t(j)];
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The cheapest of dropping a letter of a, adding one of b, or going on from the
            // diagonal, free when the letters match. Swapped letters cost two: "scna" to "scan" is
            // 2.
            row[std::size_t(j)]
                = std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row.back();
}

} // namespace

// Only the typed word is put in lower case, so the names have to be in lower case already.
std::optional<QString> nearestName(const QString &typed, const QStringList &names)
{
    const QString t = typed.toLower();
    std::optional<QString> best;
    int bestDistance = 0;
    // "su" is four letters short of "survey" and would fail the limit below; as a beginning it
    // counts as 1. A single letter gets no such help, as it could begin many names.
    for (const QString &name : names) {
        // A beginning typed in full ("surv") is near whatever its length.
        const int d = t.size() >= 2 && name.startsWith(t) ? 1 : editDistance(t, name);
        // Strictly less, so the earlier name in the list wins a tie.
        if (!best || d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    // Two slips at most, and fewer than the word has letters: "x" is near nothing.
    if (!best || bestDistance > 2 || bestDistance >= t.size())
        return std::nullopt;
    return best;
}

std::optional<QString> fallbackPortNote(bool portGiven, int savedPort, const QString &port,
                                        int baud)
{
    // A saved port counts only from 1 to 16; 0 or 17 is treated as none saved, and the note then
    // says which port and rate were taken instead.
    if (portGiven || (savedPort >= 1 && savedPort <= 16))
        return std::nullopt;
    return QStringLiteral("(no -p and no comm.set: %1 at %2)").arg(port).arg(baud);
}

} // namespace output
