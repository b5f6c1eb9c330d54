#pragma once

#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

// Which device a port number opens: the entry COMn in the working directory when there is
// one (a link such as COM1 -> /dev/serial/by-id/...), otherwise the n-th serial port the
// system reports, USB adapters first (ttyUSB, then ttyACM, each by number), then built-in
// ports (ttyS by number). A link resolves to the device it names.
//
// The COMn entry itself is known by its inode, status change time and link text: removing
// and creating it again, or pointing it elsewhere, changes them, so a new binding made by
// the user (or by the simulator) can be told from a link left as it was.
struct LinkStamp {
    unsigned long long fileSystem = 0, inode = 0;
    long long changedNs = 0;
    QString target; // what the link says; empty for an entry that is not a link
    bool operator==(const LinkStamp&) const = default;
};

struct PortDevice {
    QString path;                  // empty when there is none
    std::string problem;           // why there is none
    bool linked = false;           // found through the COMn entry
    std::optional<LinkStamp> link; // the COMn entry as it was when the path was read
};

using SystemPorts = std::function<QStringList()>; // names such as "ttyUSB0"

PortDevice findPortDevice(int port, const SystemPorts& systemPorts);
// The device the COMn entry names; no path when the working directory has no such entry.
PortDevice linkedPortDevice(int port);
// The system's ports in the order port numbers count them.
QStringList orderSystemPorts(QStringList names);
// The ports that QSerialPortInfo reports as present.
QStringList presentSystemPorts();
// Why QSerialPort could not open a device that exists, in words that say what to do.
// `accessible` tells whether this user may read the device at all: a permission error on
// a device the user may read comes from another program holding it.
std::string openFailureReason(QSerialPort::SerialPortError error, const QString& errorString,
                              bool accessible);

// What tells one device from another where the system can tell: a USB adapter by its vendor,
// product and serial number, on whichever node it comes back; a pseudo-terminal by its node's
// device number and creation time, since a closed one never returns and its name goes to the
// next program that asks for one; any other device by its node.
struct DeviceIdentity {
    std::string key;         // the same key, the same device
    std::string description; // the device in words, for the tool tip
};

// What the system tells of a device node. USB fields are empty for other devices.
struct DeviceFacts {
    QString usbVendor, usbProduct, usbSerial;
    bool pseudoTerminal = false;
    unsigned long long deviceNumber = 0;
    long long createdNs = 0; // the node's status change time
};

DeviceIdentity deviceIdentity(const QString& path, const DeviceFacts& facts);
// The identity of the device at a node; empty when there is no such node.
using IdentifyDevice = std::function<std::optional<DeviceIdentity>(const QString& path)>;
// Reads the node's status and, for a USB adapter, its ids from sysfs.
std::optional<DeviceIdentity> systemDeviceIdentity(const QString& path);
