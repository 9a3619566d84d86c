#pragma once

// What a Windows device instance id tells of a USB serial adapter: its vendor and product ids
// and its serial number. Two forms carry them:
//
//   USB\VID_0403&PID_6001\A50285BI             the USB device; the last part is its serial
//                                              number, or an id Windows made up ("6&2c4a&0&2",
//                                              with '&') when the device has none
//   FTDIBUS\VID_0403+PID_6001+A50285BIA\0000   FTDI's own driver: the serial number with the
//                                              chip's port letter after it (A, B, ...)
//
// Pure: the listing (system_ports_win.cpp) asks Windows for the ids and walks up to the parent
// device when a port's own id names no serial.

#include <QString>

#include <optional>

namespace ports {

struct UsbIdentity
{
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString serialNumber; // empty when the id names none
};

UsbIdentity usbIdentityOf(const QString &instanceId);

} // namespace ports
