#pragma once

// The serial ports this computer has, and what the system says of the adapter behind each:
// what the window's tool tips, co2ctl's `ports`, `scan` and `doctor` show.
//
// On Linux from sysfs: every tty with a device behind it (a /dev/ttyS node only when a UART
// answers there: its type is not 0), and for a USB adapter the attributes of the USB device
// it hangs from (product, manufacturer, serial, idVendor, idProduct). On Windows from SetupAPI
// (the Ports and Modem classes) and the registry's list of serial devices
// (system_ports_win.cpp).

#include <QList>
#include <QString>

#include <optional>

namespace ports {

struct SerialPortInfo
{
    QString name;           // "ttyUSB0"; on Windows "COM5"
    QString systemLocation; // "/dev/ttyUSB0"; on Windows "COM5"
    QString description;    // "FT232R USB UART"; on Windows the friendly name
    QString manufacturer;   // "FTDI"
    QString serialNumber;   // "A50285BI"
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;

    // "0403:6001", or empty when either is unknown.
    QString vidPidText() const;
};

// The ports the system lists now.
QList<SerialPortInfo> systemSerialPorts();

// The ports in the order people count them: COM2 before COM10, ttyUSB2 before ttyUSB10.
void sortByName(QList<SerialPortInfo> &ports);

// Linux: the ports under sysRoot ("/sys"; tests give a small tree of their own), their device
// nodes under /dev.
QList<SerialPortInfo> serialPortsInSysfs(const QString &sysRoot);

} // namespace ports
