/*
 * Checks how a port number becomes a device path, how a failure to open is worded, and how a
 * device is known again. The lookup tests pass the system's port list in as a function with fixed
 * names, so they do not depend on the machine's hardware; COM links are made in a scratch folder
 * that is the working folder. The identity tests first feed made-up facts to deviceIdentity, then
 * ask systemDeviceIdentity about a live pseudo-terminal.
 */
#include "PortDevice.h"
#include "Pty.h"
#include "ScratchDir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(PortDevice, CountsUsbAdaptersFirstThenBuiltInPortsEachByNumber) {
    struct Case {
        const char* name;
        QStringList present;
        QStringList ordered;
    };
    const Case cases[] = {
        {"one adapter", {"ttyUSB0"}, {"ttyUSB0"}},
        {"USB before ACM before built-in",
         {"ttyS0", "ttyACM0", "ttyUSB0"},
         {"ttyUSB0", "ttyACM0", "ttyS0"}},
        {"numbers compare as numbers, not as text",
         {"ttyUSB10", "ttyUSB2", "ttyS10", "ttyS9", "ttyACM1", "ttyACM0"},
         {"ttyUSB2", "ttyUSB10", "ttyACM0", "ttyACM1", "ttyS9", "ttyS10"}},
        {"other kinds come last, by name",
         {"ttyAMA0", "rfcomm0", "ttyS1"},
         {"ttyS1", "rfcomm0", "ttyAMA0"}},
        {"none", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orderSystemPorts(c.present), c.ordered) << c.name;
}

TEST(PortDevice, PortNumberPicksTheNthSystemPortOrSaysHowToLinkOne) {
    // Gives the test an empty working folder: a COM1 or COM2 link lying there would be taken
    // before the list below.
    ScratchDir dir;
    // Listed with the built-in port first on purpose: the names are ordered before counting, so
    // port 1 is ttyUSB3 and port 2 is ttyS0.
    const SystemPorts two = [] { return QStringList{"ttyS0", "ttyUSB3"}; };
    EXPECT_EQ(findPortDevice(1, two).path, "/dev/ttyUSB3");
    EXPECT_EQ(findPortDevice(2, two).path, "/dev/ttyS0");
    // Ports count from 1, so with two ports 3 is one past the end, and 0 and -1 lie before the
    // start.
    for (int port : {3, 0, -1}) {
        const PortDevice none = findPortDevice(port, two);
        EXPECT_TRUE(none.path.isEmpty()) << port;
        const std::string name = "COM" + std::to_string(port);
        EXPECT_NE(none.problem.find("No serial port " + std::to_string(port)), std::string::npos)
            << none.problem;
        EXPECT_NE(none.problem.find("ln -s /dev/serial/by-id/... " + name), std::string::npos)
            << none.problem;
    }
}

TEST(PortDevice, ComLinkInTheWorkingFolderComesBeforeTheSystemPorts) {
    ScratchDir dir;
    PtyPair pty;
    pty.linkAs("COM2");
    // Turns true once the system's list is asked for, which a linked port must not need.
    bool asked = false;
    const SystemPorts ports = [&] {
        asked = true;
        return QStringList{"ttyUSB0", "ttyUSB1"};
    };
    // The link resolves to the device itself.
    EXPECT_EQ(findPortDevice(2, ports).path, pty.slavePath());
    EXPECT_TRUE(findPortDevice(2, ports).linked);
    // Has to stand before the lookups of port 1: that port has no link, so they call the function
    // and set the flag.
    EXPECT_FALSE(asked);
    EXPECT_EQ(findPortDevice(1, ports).path, "/dev/ttyUSB0");
    EXPECT_FALSE(findPortDevice(1, ports).linked);
    // Asked for the link alone, a port without one has no device, whatever the system has.
    EXPECT_EQ(linkedPortDevice(1).path, "");
    EXPECT_EQ(linkedPortDevice(2).path, pty.slavePath());

    // A broken link still names the port: opening it fails with the system's reason.
    ASSERT_TRUE(QFile::link(dir.path() + "/gone", "COM3"));
    // The target does not exist, so there is nothing to resolve to and the path stays that of the
    // link itself.
    EXPECT_EQ(findPortDevice(3, ports).path, dir.path() + "/COM3");
}

TEST(PortDevice, OpenFailureReasonTellsPermissionFromBusy) {
    // Both cases carry the same PermissionError, so the code alone cannot tell them apart; the
    // last argument says whether the device is busy.
    const std::string denied =
        openFailureReason(QSerialPort::PermissionError, "Permission denied", false);
    EXPECT_NE(denied.find("Permission denied"), std::string::npos) << denied;
    EXPECT_NE(denied.find("dialout group"), std::string::npos) << denied;

    const std::string busy =
        openFailureReason(QSerialPort::PermissionError, "Device or resource busy", true);
    EXPECT_NE(busy.find("busy: another program"), std::string::npos) << busy;
    EXPECT_EQ(busy.find("dialout"), std::string::npos) << busy;

    // Other errors pass the system's words on unchanged, with no advice added.
    EXPECT_EQ(
        openFailureReason(QSerialPort::DeviceNotFoundError, "No such file or directory", false),
        "No such file or directory");
}

// Two nodes hold the same device only where the system can tell: a USB adapter by its ids
// and serial number on any node, a pseudo-terminal only as the very node it was, anything
// else by its node.
TEST(PortDevice, IdentityTellsTheSameDeviceFromAnother) {
    DeviceFacts usb{"0403", "6001", "A1"};
    DeviceFacts pty;
    pty.pseudoTerminal = true;
    pty.deviceNumber = 34816;
    pty.createdNs = 1000;
    const auto key = [](const char* path, const DeviceFacts& facts) {
        return deviceIdentity(path, facts).key;
    };
    // Each copy differs from its source in one fact, so a changed key can be traced to that fact.
    DeviceFacts otherSerial = usb, otherProduct = usb, noSerial = usb, recreated = pty;
    otherSerial.usbSerial = "B2";
    otherProduct.usbProduct = "6015";
    noSerial.usbSerial.clear();
    recreated.createdNs = 2000;

    EXPECT_EQ(key("/dev/ttyUSB0", usb), key("/dev/ttyUSB1", usb));
    EXPECT_NE(key("/dev/ttyUSB0", usb), key("/dev/ttyUSB0", otherSerial));
    EXPECT_NE(key("/dev/ttyUSB0", usb), key("/dev/ttyUSB0", otherProduct));
    // Without a serial number two adapters of one model look alike, so the node becomes part of
    // the key.
    EXPECT_NE(key("/dev/ttyUSB0", noSerial), key("/dev/ttyUSB1", noSerial));
    EXPECT_EQ(key("/dev/pts/3", pty), key("/dev/pts/3", pty));
    // A pseudo-terminal's path can be used again after it is gone; here path and device number
    // match and only the creation time differs.
    EXPECT_NE(key("/dev/pts/3", pty), key("/dev/pts/3", recreated));
    EXPECT_EQ(key("/dev/ttyS0", {}), key("/dev/ttyS0", {}));
    EXPECT_NE(key("/dev/ttyS0", {}), key("/dev/ttyS1", {}));

    EXPECT_EQ(deviceIdentity("/dev/ttyUSB0", usb).description,
              "the USB adapter 0403:6001 with serial number A1");
    EXPECT_EQ(deviceIdentity("/dev/ttyUSB0", noSerial).description,
              "the USB adapter 0403:6001 at /dev/ttyUSB0");
    EXPECT_EQ(deviceIdentity("/dev/ttyS0", {}).description, "/dev/ttyS0");
}

// The system's lookup on a real pseudo-terminal: there while it lives, the same while it
// lives, gone with it.
TEST(PortDevice, SystemIdentityFollowsAPseudoTerminal) {
    // Held by pointer so that the terminal can be destroyed in the middle of the test.
    auto pty = std::make_unique<PtyPair>();
    const QString path = pty->slavePath();
    const auto identity = systemDeviceIdentity(path);
    ASSERT_TRUE(identity.has_value());
    // Finding the text at position 0 means the key starts with it; the blank after the path keeps
    // /dev/pts/3 from matching /dev/pts/31.
    EXPECT_EQ(identity->key.rfind("pty " + path.toStdString() + " ", 0), 0u) << identity->key;
    // Traffic must leave the key alone, or a device in use would pass for another one.
    pty->write("x");
    EXPECT_EQ(systemDeviceIdentity(path)->key, identity->key);
    pty.reset();
    EXPECT_FALSE(systemDeviceIdentity(path).has_value());
}

} // namespace
