/*
 * Turns the comma-separated lists a user types (numbers, baud rates, serial ports) into typed
 * values, or into a sentence saying what is wrong with them. Each list parser splits at commas,
 * checks items from left to right and returns the first error in place of the list, so a caller
 * gets a whole list or none. Duplicates are dropped and the order typed is kept. The helpers in
 * the unnamed namespace hold the shared rules for digits, ranges and telling addresses and paths
 * from COM names, and numberListText goes the other way, from numbers to text.
 */
#include "list_syntax.h"

#include "line/line_address.h"
#include "ports/com_mapping.h"

#include <QRegularExpression>

#include <algorithm>

namespace cli {

namespace {

std::optional<int> wholeNumber(const QString &text)
{
    // Nine digits at most keep the value under 999,999,999, which fits an int, so toInt cannot
    // overflow. Signs, inner spaces and empty text do not match.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toInt();
}

// An item "N" or "N-M" as its two ends, or what is wrong with it.
std::variant<std::pair<int, int>, QString> range(const QString &item, int low, int high)
{
    const QStringList ends = item.split(QLatin1Char('-'));
    const auto first = wholeNumber(ends.value(0).trimmed());
    // A single number is a range whose ends are equal. A leading minus also splits, so "-5" has an
    // empty first end and is refused as not a number.
    const auto last = ends.size() == 2 ? wholeNumber(ends[1].trimmed()) : first;
    if (item.trimmed().isEmpty())
        return QStringLiteral("an empty item");
    if (ends.size() > 2 || !first || !last)
        return QStringLiteral("\"%1\" is not a number or a range like 1-15").arg(item.trimmed());
    if (*last < *first)
        return QStringLiteral("the range \"%1\" runs backwards, from %2 down to %3: write it "
                              "%3-%2")
            .arg(item.trimmed())
            .arg(*first)
            .arg(*last);
    // The ends are in order by now, so testing the lower one against low and the upper one against
    // high covers everything between.
    if (*first < low || *last > high)
        return QStringLiteral("\"%1\" lies outside %2-%3").arg(item.trimmed()).arg(low).arg(high);
    return std::pair{*first, *last};
}

// Keeps the first occurrence, so "3,1-4" gives 3, 1, 2, 4. The search is linear in the list's
// length.
template<typename T> void appendOnce(QList<T> &list, const T &item)
{
    if (!list.contains(item))
        list.append(item);
}

// "COM5" or "5" as 5.
std::optional<int> comNumber(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        t = t.mid(3);
    return wholeNumber(t);
}

// A network address (it has "://") as the port's name, its port always written; or why it
// is no address, showing the three forms.
std::optional<std::variant<PortName, QString>> networkPort(const QString &text)
{
    if (!line::isNetworkAddress(text))
        return std::nullopt;
    QString error;
    const auto address = line::parseLineAddress(text, &error);
    if (!address)
        return error;
    return PortName::device(address->text());
}

// A slash anywhere is enough, so a network address would pass too: callers must try networkPort
// first.
bool isPath(const QString &text)
{
    return text.contains(QLatin1Char('/')) || text.startsWith(QLatin1String("\\\\.\\"));
}

} // namespace

ListOrError<int> parseNumberList(const QString &text, int low, int high)
{
    QList<int> values;
    // Empty text still splits into one empty item, which range refuses, so a successful result
    // holds at least one number.
    for (const QString &item : text.split(QLatin1Char(','))) {
        const auto r = range(item, low, high);
        if (const auto *error = std::get_if<QString>(&r))
            return *error;
        const auto [first, last] = std::get<std::pair<int, int>>(r);
        for (int v = first; v <= last; ++v)
            appendOnce(values, v);
    }
    return values;
}

QString numberListText(const QList<int> &numbers)
{
    QStringList items;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype end = i + 1;
        // Extends the run while each number is one more than its neighbour. Nothing is sorted, so
        // 3, 1, 2 stays "3,1,2".
        while (end < numbers.size() && numbers[end] == numbers[end - 1] + 1)
            ++end;
        // Only runs of three or more are shortened: 1, 2, 3, 5, 6 becomes "1-3,5,6".
        if (end - i >= 3) {
            items << QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[end - 1]);
        } else {
            for (qsizetype j = i; j < end; ++j)
                items << QString::number(numbers[j]);
        }
        i = end;
    }
    return items.join(QLatin1Char(','));
}

bool isSupportedBaud(int baud)
{
    return std::find(std::begin(kBauds), std::end(kBauds), baud) != std::end(kBauds);
}

ListOrError<int> parseBaudList(const QString &text)
{
    QList<int> bauds;
    for (const QString &item : text.split(QLatin1Char(','))) {
        const auto baud = wholeNumber(item.trimmed());
        // The message spells the rates out, so a change to kBauds has to be made in it as well.
        if (!baud || !isSupportedBaud(*baud))
            return QStringLiteral("\"%1\" is not one of the rates 4800, 9600, 14400, 19200")
                .arg(item.trimmed());
        appendOnce(bauds, *baud);
    }
    return bauds;
}

QString PortName::text() const
{
    return comNumber > 0 ? QStringLiteral("COM%1").arg(comNumber) : path;
}

std::variant<PortName, QString> parsePortName(const QString &text)
{
    const QString t = text.trimmed();
    // Returns either the port or the address error: text with "://" is never retried as a path or
    // COM name.
    if (const auto network = networkPort(t))
        return *network;
    if (isPath(t))
        return PortName::device(t);
    const auto n = comNumber(t);
    if (!n)
        return QStringLiteral("\"%1\" is neither a COM port (COM1-COM%2) nor a device path")
            .arg(t)
            .arg(ports::lastComNumber());
    if (*n < 1 || *n > ports::lastComNumber())
        return QStringLiteral("there is no %1 (COM1-COM%2)")
            .arg(PortName::com(*n).text())
            .arg(ports::lastComNumber());
    return PortName::com(*n);
}

ListOrError<PortName> parsePortList(const QString &text)
{
    QList<PortName> ports;
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QString t = item.trimmed();
        if (t.isEmpty())
            return QStringLiteral("an empty item");
        if (const auto network = networkPort(t)) {
            if (const auto *error = std::get_if<QString>(&*network))
                return *error;
            appendOnce(ports, std::get<PortName>(*network));
            continue;
        }
        // Paths are taken whole before the split at '-', so a hyphen in a device name is not read
        // as a range.
        if (isPath(t)) {
            appendOnce(ports, PortName::device(t));
            continue;
        }
        // "COM1-COM4", "COM1-4", "1-4"
        const QStringList ends = t.split(QLatin1Char('-'));
        // The "COM" prefix is optional at each end separately, which is what lets "COM1-4" and
        // "1-COM4" both mean 1 to 4.
        const auto first = comNumber(ends.value(0));
        const auto last = ends.size() == 2 ? comNumber(ends[1]) : first;
        if (ends.size() > 2 || !first || !last)
            return QStringLiteral("\"%1\" is neither COM ports (COM1-COM4) nor a device path")
                .arg(t);
        if (*last < *first)
            return QStringLiteral("the range \"%1\" runs backwards, from COM%2 down to COM%3: "
                                  "write it COM%3-COM%2")
                .arg(t)
                .arg(*first)
                .arg(*last);
        if (*first < 1 || *last > ports::lastComNumber())
            return QStringLiteral("\"%1\" lies outside COM1-COM%2")
                .arg(t)
                .arg(ports::lastComNumber());
        for (int n = *first; n <= *last; ++n)
            appendOnce(ports, PortName::com(n));
    }
    return ports;
}

} // namespace cli
