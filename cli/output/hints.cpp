#include "hints.h"

#include "diagnosis/doctor_checks.h"

#include <algorithm>
#include <vector>

using namespace exchange;
using namespace diagnosis;

namespace output {

void ReplyTally::add(const Outcome &outcome)
{
    using Kind = record::ReadError::Kind;
    if (outcome.ok()) {
        ++good;
        return;
    }
    switch (outcome.error->kind) {
    case Kind::Exception:
        ++good;
        break;
    case Kind::Timeout:
        ++silent;
        break;
    case Kind::Crc:
    case Kind::Malformed:
        ++garbled;
        break;
    case Kind::Disconnected:
        break;
    }
}

std::optional<QString> nextStepHint(const ReplyTally &tally, AskedFor asked, const QString &port)
{
    if (tally.good > 0)
        return std::nullopt;
    // The port as a shell word: a device path may hold blanks.
    const QString word = shellWord(port);
    const QString scan = QStringLiteral("co2ctl scan --ports %1 --stations 1-247").arg(word);
    if (tally.garbled > 0 && asked == AskedFor::Address)
        return QStringLiteral("hint: a garbled answer to the address request, as when several "
                              "modules answer at once; --stations finds each: %1")
            .arg(scan);
    if (tally.garbled > 0)
        return QStringLiteral("hint: garbled replies come from an adapter that echoes what it "
                              "sends or from a line that is not right; to check it: co2ctl "
                              "doctor -p %1")
            .arg(word);
    if (tally.silent > 0)
        return QStringLiteral("hint: a wrong rate or station is as silent as a missing module; "
                              "to find the modules on the port at every rate: %1")
            .arg(scan);
    return std::nullopt;
}

namespace {

// Levenshtein's distance: the letters to change, add or drop to make one word the other.
int editDistance(const QString &a, const QString &b)
{
    std::vector<int> row(std::size_t(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[std::size_t(j)];
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[std::size_t(j)]
                = std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row.back();
}

} // namespace

std::optional<QString> nearestName(const QString &typed, const QStringList &names)
{
    const QString t = typed.toLower();
    std::optional<QString> best;
    int bestDistance = 0;
    for (const QString &name : names) {
        // A beginning typed in full ("surv") is near whatever its length.
        const int d = t.size() >= 2 && name.startsWith(t) ? 1 : editDistance(t, name);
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
    if (portGiven || (savedPort >= 1 && savedPort <= 16))
        return std::nullopt;
    return QStringLiteral("(no -p and no comm.set: %1 at %2)").arg(port).arg(baud);
}

} // namespace output
