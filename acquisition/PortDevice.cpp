/*
 * Finds the device a port number stands for, words the reason when it cannot be opened, and works
 * out an identity by which it can be recognised later. findPortDevice() tries the COMn entry first
 * and counts through the ordered system ports only when that gives no path. systemDeviceIdentity()
 * gathers facts from the node and sysfs, and deviceIdentity() turns them into a key and a
 * description without asking the system itself.
 */
#include "PortDevice.h"

#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <algorithm>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tuple>

namespace {

// Sort key: family (USB, ACM, built-in, other), then the number, then the name.
std::tuple<int, int, QString> orderKey(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^tty(USB|ACM|S)(\\d+)$"));
    const auto match = pattern.match(name);
    if (!match.hasMatch()) return {3, 0, name};
    const QString family = match.captured(1);
    const int rank = family == QLatin1String("USB") ? 0 : family == QLatin1String("ACM") ? 1 : 2;
    // The number compares as an integer, so ttyUSB2 (0, 2) comes before ttyUSB10 (0, 10); sorting
    // by name would reverse them.
    return {rank, match.captured(2).toInt(), name};
}

// A trimmed one-line sysfs attribute; empty when there is none.
QString sysfsText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

// The USB device a tty belongs to: the first folder above its sysfs device that has vendor
// and product ids (one level up for an adapter's port, two for a modem's interface).
void readUsbIds(const QString& ttyName, DeviceFacts& facts) {
    QDir dir(QStringLiteral("/sys/class/tty/%1/device").arg(ttyName));
    // The sysfs entry is a link; its canonical path leads into the device tree, where one folder
    // up is nearer the parent device. It is empty for a tty without a device, and the loop then
    // does not run.
    QString path = dir.canonicalPath();
    for (int level = 0; level < 4 && !path.isEmpty(); ++level) {
        const QString vendor = sysfsText(path + QStringLiteral("/idVendor"));
        if (!vendor.isEmpty()) {
            facts.usbVendor = vendor;
            facts.usbProduct = sysfsText(path + QStringLiteral("/idProduct"));
            facts.usbSerial = sysfsText(path + QStringLiteral("/serial"));
            return;
        }
        path = QFileInfo(path).path();
    }
}

long long changeTimeNs(const struct stat& status) {
    return status.st_ctim.tv_sec * 1'000'000'000LL + status.st_ctim.tv_nsec;
}

std::optional<LinkStamp> linkStamp(const QString& entry) {
    struct stat status {};
    // lstat() looks at the entry itself; stat() would follow the link and miss one made anew to
    // the same device.
    if (::lstat(QFile::encodeName(entry).constData(), &status) != 0) return std::nullopt;
    return LinkStamp{status.st_dev, status.st_ino, changeTimeNs(status),
                     QFile::symLinkTarget(entry)};
}

// Unix 98 pseudo-terminal slaves have these major device numbers.
bool isPseudoTerminal(dev_t device) {
    return major(device) >= 136 && major(device) <= 143;
}

} // namespace

QStringList orderSystemPorts(QStringList names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return orderKey(a) < orderKey(b); });
    return names;
}

QStringList presentSystemPorts() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names;
}

PortDevice linkedPortDevice(int port) {
    const QString link = QStringLiteral("COM%1").arg(port);
    const QFileInfo entry(QDir::current().absoluteFilePath(link));
    // exists() follows links and is false for a broken one, so isSymLink() is asked too. Without
    // it a broken link would count as missing, and findPortDevice() would fall through to the n-th
    // system port.
    if (!entry.isSymLink() && !entry.exists())
        return {{}, "There is no " + link.toStdString() + " in the working folder", true, {}};
    // The device itself, not the link, so that the port's lock file is the one other
    // programs use for it; a broken link stays as it is and fails to open.
    const QString device = entry.canonicalFilePath();
    return {device.isEmpty() ? entry.absoluteFilePath() : device,
            {},
            true,
            linkStamp(entry.absoluteFilePath())};
}

PortDevice findPortDevice(int port, const SystemPorts& systemPorts) {
    if (PortDevice linked = linkedPortDevice(port); !linked.path.isEmpty()) return linked;
    const QString link = QStringLiteral("COM%1").arg(port);
    const QStringList ports = orderSystemPorts(systemPorts());
    // Port numbers count from 1: with two ports reported, port 2 takes ports[1] and port 3 gets
    // the message below.
    if (port >= 1 && port <= ports.size())
        return {QStringLiteral("/dev/") + ports[port - 1], {}, false, {}};
    const std::string name = link.toStdString();
    return {{},
            "No serial port " + std::to_string(port) + " (the system reports " +
                std::to_string(ports.size()) + "): link one as " + name +
                " in the working folder (ln -s /dev/serial/by-id/... " + name + ")",
            false,
            {}};
}

std::string openFailureReason(QSerialPort::SerialPortError error, const QString& errorString,
                              bool accessible) {
    const std::string text = win1252::fromQString(errorString);
    if (error != QSerialPort::PermissionError) return text;
    if (accessible) return "busy: another program is using the port (" + text + ")";
    return text +
           ": add yourself to the dialout group (sudo adduser $USER dialout) and log in again";
}

DeviceIdentity deviceIdentity(const QString& path, const DeviceFacts& facts) {
    const std::string node = win1252::fromQString(path);
    if (!facts.usbVendor.isEmpty()) {
        const std::string ids = win1252::fromQString(facts.usbVendor + ':' + facts.usbProduct);
        // Without a serial number, two adapters of one model look alike, so the node joins the
        // key; the same adapter at another node then counts as another device.
        if (facts.usbSerial.isEmpty())
            return {"usb " + ids + " " + node, "the USB adapter " + ids + " at " + node};
        // The node stays out of this key, so an adapter that moves from ttyUSB0 to ttyUSB1 keeps
        // its identity.
        const std::string serial = win1252::fromQString(facts.usbSerial);
        return {"usb " + ids + " " + serial,
                "the USB adapter " + ids + " with serial number " + serial};
    }
    if (facts.pseudoTerminal)
        return {"pty " + node + " " + std::to_string(facts.deviceNumber) + " " +
                    std::to_string(facts.createdNs),
                "the pseudo-terminal " + node + " (a new one by that name is another device)"};
    return {"node " + node, node};
}

std::optional<DeviceIdentity> systemDeviceIdentity(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    DeviceFacts facts;
    facts.pseudoTerminal = S_ISCHR(status.st_mode) && isPseudoTerminal(status.st_rdev);
    facts.deviceNumber = status.st_rdev;
    facts.createdNs = changeTimeNs(status);
    // The sysfs lookup goes by the last part of the path, so the path must be the node itself,
    // such as /dev/ttyUSB0. The name of a by-id link matches no tty, and the device would be known
    // by its path alone.
    if (!facts.pseudoTerminal) readUsbIds(QFileInfo(path).fileName(), facts);
    return deviceIdentity(path, facts);
}
