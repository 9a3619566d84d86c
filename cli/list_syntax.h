#pragma once

// The lists co2ctl takes on its command line: comma-separated items and ranges, "1,3,5",
// "1-15", "COM1-COM4,/dev/ttyUSB0". Pure functions: a list, or what is wrong with it.

#include <QList>
#include <QString>

#include <variant>

namespace cli {

template<typename T> using ListOrError = std::variant<QList<T>, QString>;

// Whole numbers from low to high, "1,3,5" or "1-15" or both mixed, in the order given, each
// once. Blanks around items are allowed; an empty item or a falling range is not.
ListOrError<int> parseNumberList(const QString &text, int low, int high);

// The numbers as parseNumberList reads them back, runs of three or more as ranges, in the
// order given: "1-3,5,7,8".
QString numberListText(const QList<int> &numbers);

// The rates co2ctl speaks: 4800, 9600, 14400, 19200.
inline constexpr int kBauds[] = {4800, 9600, 14400, 19200};
bool isSupportedBaud(int baud);

// Rates from the supported ones, "9600,19200"; ranges make no sense here and are refused.
ListOrError<int> parseBaudList(const QString &text);

// One port as the user wrote it: a COM number (COM1-COM16 on Linux, any on Windows) or a
// device path.
struct PortName
{
    int comNumber = 0; // 0: a device path
    QString path;

    static PortName com(int n) { return {n, {}}; }
    static PortName device(const QString &p) { return {0, p}; }
    // "COM5" or the path
    QString text() const;

    friend bool operator==(const PortName &, const PortName &) = default;
};

// "COM5", "com5", "5" or a path (anything with a slash, or on Windows a \\.\ name).
std::variant<PortName, QString> parsePortName(const QString &text);

// Ports: "COM1-COM4", "COM1-4", "1-4", "COM7", paths, network addresses (tcp://HOST[:PORT],
// rtu+tcp://HOST:PORT, rfc2217://HOST:PORT, named with their port); in the order given, each
// once.
ListOrError<PortName> parsePortList(const QString &text);

} // namespace cli
