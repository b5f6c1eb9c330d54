#include "SerialComponent.h"
#include "CCMSCommCtrl.h"
#include "Error.h"
#include "PortLock.h"
#include "Pty.h"
#include "ScratchDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 5000;
constexpr int kFastRetryMs = 20; // the tests' retry interval instead of a second

// What the receive handler saw in one event: the event id, CommEvent, the first read of
// Input and a second read right after it.
struct Received {
    int id;
    std::int16_t commEvent;
    std::string input;
    std::string again;
};

// Takes a component's events as a window's event table would, and hands each to a function
// with its id. An error that escapes the function fails the test.
class EventHost : public HandlerHost {
public:
    EventHost(Component& component, std::function<void(int eventId)> onEvent)
        : m_onEvent(std::move(onEvent)) {
        static_assert(SerialComponent::kOnComm == 1 && SerialComponent::kOnPortState == 2);
        component.setEventHandlers(
            *this, {Handler(), handler<&EventHost::on<1>>(), handler<&EventHost::on<2>>()});
    }
    void reportError(std::exception_ptr) override {
        ADD_FAILURE() << "an error escaped an event handler";
    }

private:
    template <int Id> void on() { m_onEvent(Id); }
    std::function<void(int)> m_onEvent;
};

// Input as the text of the character it holds, empty when none.
std::string taken(SerialComponent& component) {
    const std::optional<char> c = component.input();
    return c ? std::string(1, *c) : std::string();
}

class SerialComponentTest : public ::testing::Test {
protected:
    // No test may reach a real device: the system has no ports as far as these tests go,
    // unless a test names some with systemPorts.
    void SetUp() override {
        SerialComponent::setSystemPorts([this] {
            ++attempts;
            return systemPorts;
        });
        SerialComponent::setIdentifyDevice([this](const QString& path) {
            ++attempts;
            return identify(path);
        });
    }
    void TearDown() override {
        SerialComponent::setSystemPorts([] { return QStringList{}; });
        SerialComponent::setIdentifyDevice({});
    }

    // Waits until the port has been tried at least this many more times. Each open looks up
    // the system's ports while no device is bound, or the identity of the lost device's node
    // while it is awaited, so the count of lookups tells that the retry fired.
    bool waitForAttempts(int more) {
        const int target = attempts + more;
        return waitFor([&] { return attempts >= target; });
    }

    // Records every event the way the window's receive handler reads it.
    void record(SerialComponent& component) {
        recorder.emplace(component, [this, &component](int id) {
            Received r{id, component.commEvent(), taken(component), {}};
            r.again = taken(component);
            received.push_back(r);
        });
    }

    // Opens port 1 with every event recorded and a fast retry, takes its device away, and
    // waits until the component has seen the loss.
    void openThenLose(SerialComponent& component, const std::function<void()>& takeAway) {
        received.clear();
        record(component);
        component.setCommPort(1);
        component.setPortOpen(true);
        ASSERT_TRUE(component.portOpen()) << component.lastOpenError();
        retryTimer(component).setInterval(kFastRetryMs);
        takeAway();
        ASSERT_TRUE(waitFor([&] { return !component.portOpen(); }));
    }

    std::string receivedText() const {
        std::string text;
        for (const auto& r : received)
            text += r.input;
        return text;
    }

    static QSerialPort& port(SerialComponent& component) {
        return *component.findChild<QSerialPort*>();
    }
    static QTimer& retryTimer(SerialComponent& component) {
        return *component.findChild<QTimer*>();
    }

    static bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, kWaitMs);
    }

    ScratchDir dir;
    std::optional<EventHost> recorder;
    std::vector<Received> received;
    QStringList systemPorts;
    IdentifyDevice identify = systemDeviceIdentity;
    int attempts = 0;
};

TEST_F(SerialComponentTest, StartsAsPortTwoAt9600EightBitsNoParityOneStop) {
    PtyPair pty;
    pty.linkAs("COM2");
    SerialComponent component;
    EXPECT_EQ(component.commPort(), 2);
    EXPECT_FALSE(component.portOpen());
    EXPECT_EQ(component.commEvent(), 0);
    EXPECT_EQ(taken(component), "");

    component.setPortOpen(true);
    ASSERT_TRUE(component.portOpen()) << component.lastOpenError();
    EXPECT_EQ(component.deviceName(), pty.slavePath());
    EXPECT_EQ(component.lastOpenError(), "");
    const termios t = pty.attributes();
    EXPECT_EQ(cfgetispeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

    component.setPortOpen(false);
    EXPECT_FALSE(component.portOpen());
}

// Linux pseudo-terminals always keep 8 data bits and clear the parity enable bit, so the
// speed, the odd and mark/space parity bits and the stop bits are what a test can see.
TEST_F(SerialComponentTest, SettingsReachTheLine) {
    constexpr tcflag_t kVisible = PARODD | CMSPAR | CSTOPB;
    struct Case {
        const char* text;
        speed_t speed;
        tcflag_t flags; // of kVisible
    };
    const Case cases[] = {
        {"9600,N,8,1", B9600, 0},
        {"19200,e,7,2", B19200, CSTOPB},
        {"300,O,6,1", B300, PARODD},
        {"1200,m,7,1", B1200, PARODD | CMSPAR},
        {"2400,S,8,2", B2400, CMSPAR | CSTOPB},
        {"110,N,5,1.5", B110, CSTOPB},
    };
    PtyPair pty;
    pty.linkAs("COM1");
    SerialComponent component;
    component.setCommPort(1);
    for (const auto& c : cases) {
        component.setSettings(c.text);
        component.setPortOpen(true);
        ASSERT_TRUE(component.portOpen()) << c.text << ": " << component.lastOpenError();
        const termios t = pty.attributes();
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.text;
        EXPECT_EQ(t.c_cflag & kVisible, c.flags) << c.text;
        component.setPortOpen(false);
    }

    // An empty text keeps what was set before.
    component.setSettings("19200,O,7,1");
    component.setSettings("");
    component.setPortOpen(true);
    ASSERT_TRUE(component.portOpen()) << component.lastOpenError();
    const termios t = pty.attributes();
    EXPECT_EQ(cfgetispeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_cflag & kVisible, tcflag_t(PARODD));
}

TEST_F(SerialComponentTest, BurstReachesTheHandlerOneCharacterPerEventInOrder) {
    PtyPair pty;
    pty.linkAs("COM1");
    SerialComponent component;
    record(component);
    component.setCommPort(1);
    component.setPortOpen(true);
    ASSERT_TRUE(component.portOpen()) << component.lastOpenError();

    // Every byte value matters: NUL is passed on, CR and LF are plain characters here.
    QByteArray burst;
    for (int i = 0; i < 200; ++i)
        burst.append(char((i * 77 + 10) % 256));
    burst[0] = '\0';
    pty.write(burst);
    ASSERT_TRUE(waitFor([&] { return received.size() >= 200; })) << received.size();

    EXPECT_EQ(received.size(), 200u);
    EXPECT_EQ(QByteArray::fromStdString(receivedText()), burst);
    for (const auto& r : received) {
        EXPECT_EQ(r.id, SerialComponent::kOnComm);
        EXPECT_EQ(r.commEvent, 2);
        EXPECT_EQ(r.input.size(), 1u);
        EXPECT_EQ(r.again, "");
    }
    EXPECT_EQ(taken(component), "");
}

// A handler that runs an event loop of its own (as a message box does) while more
// characters arrive is not entered again, and the characters still come in order.
TEST_F(SerialComponentTest, HandlerRunningAnEventLoopIsNotReentered) {
    PtyPair pty;
    pty.linkAs("COM1");
    SerialComponent component;
    component.setCommPort(1);
    int depth = 0;
    int deepest = 0;
    std::string text;
    EventHost host(component, [&](int) {
        ++depth;
        deepest = std::max(deepest, depth);
        text += taken(component);
        if (text == "A") {
            pty.write("DEF");
            const bool arrived =
                QTest::qWaitFor([&] { return port(component).bytesAvailable() >= 5; }, kWaitMs);
            EXPECT_TRUE(arrived) << "the nested loop did not read the second burst";
        }
        --depth;
    });
    component.setPortOpen(true);
    ASSERT_TRUE(component.portOpen()) << component.lastOpenError();

    pty.write("ABC");
    ASSERT_TRUE(waitFor([&] { return text.size() >= 6; })) << text;
    EXPECT_EQ(text, "ABCDEF");
    EXPECT_EQ(deepest, 1);
}

// While the handler is busy, at most the in-buffer's worth waits inside the program; the
// rest stays in the line until there is room, and nothing is lost.
TEST_F(SerialComponentTest, WaitingInputStaysBoundedWhileTheHandlerIsBusy) {
    PtyPair pty;
    pty.linkAs("COM1");
    SerialComponent component;
    component.setCommPort(1);
    // More than the program holds; less than that and the terminal's own 4095 bytes together.
    QByteArray flood(SerialComponent::kInBufferSize + 2000, '\0');
    for (int i = 0; i < flood.size(); ++i)
        flood[i] = char('a' + i % 26);
    qint64 heldInside = 0;
    int heldInLine = 0;
    std::string text;
    EventHost host(component, [&](int) {
        text += taken(component);
        if (text != "A") return;
        pty.write(flood);
        QSerialPort& serial = port(component);
        const bool full = QTest::qWaitFor(
            [&] { return serial.bytesAvailable() >= SerialComponent::kInBufferSize; }, kWaitMs);
        EXPECT_TRUE(full);
        // The terminal passes written bytes on to its reader a moment later.
        const qint64 rest = flood.size() - (SerialComponent::kInBufferSize - 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pty.pendingInput() >= rest; }, kWaitMs));
        heldInside = serial.bytesAvailable();
        heldInLine = pty.pendingInput();
    });
    component.setPortOpen(true);
    ASSERT_TRUE(component.portOpen()) << component.lastOpenError();

    pty.write("A");
    ASSERT_TRUE(waitFor([&] { return text.size() >= std::size_t(flood.size()) + 1; }))
        << text.size();
    // The character being handled keeps its place in the buffer until its event returns.
    EXPECT_EQ(heldInside, SerialComponent::kInBufferSize);
    EXPECT_EQ(heldInLine, flood.size() - (SerialComponent::kInBufferSize - 1));
    EXPECT_EQ(QByteArray::fromStdString(text), "A" + flood);
}

TEST_F(SerialComponentTest, HandlerClosingThePortEndsTheBatch) {
    PtyPair pty;
    pty.linkAs("COM1");
    SerialComponent component;
    component.setCommPort(1);
    std::string text;
    EventHost host(component, [&](int) {
        text += taken(component);
        if (text.size() == 3) component.setPortOpen(false);
    });
    component.setPortOpen(true);
    ASSERT_TRUE(component.portOpen()) << component.lastOpenError();

    pty.write("ABCDEF");
    ASSERT_TRUE(waitFor([&] { return !component.portOpen(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(text, "ABC");
    EXPECT_EQ(component.lastOpenError(), "");
}

TEST_F(SerialComponentTest, FailedOpenReadsClosedAndKeepsTheReason) {
    PtyPair pty;
    pty.linkAs("COM1");
    ASSERT_TRUE(QFile::link(dir.path() + "/nothing-here", "COM4"));
    struct Case {
        const char* name;
        std::int16_t port;
        std::string settings;
        std::string reason; // part of the reason kept
    };
    const Case cases[] = {
        {"no link and no system port", 3, "9600,N,8,1",
         "No serial port 3 (the system reports 0): link one as COM3 in the working folder"},
        {"port number 0", 0, "9600,N,8,1", "link one as COM0"},
        {"link to a missing device", 4, "9600,N,8,1",
         "COM4 (" + dir.path().toStdString() + "/COM4)"},
        {"4 data bits", 1, "9600,N,4,1",
         "COM1: Unusable line settings \"9600,N,4,1\": Linux has no 4 data bits"},
        {"1.5 stop bits with 7 data bits", 1, "9600,N,7,1.5", "1.5 stop bits need 5 data bits"},
        {"no speed", 1, "fast,N,8,1", "the speed must be a positive whole number"},
    };
    for (const auto& c : cases) {
        SerialComponent component;
        record(component);
        component.setCommPort(c.port);
        EXPECT_NO_THROW(component.setSettings(c.settings)) << c.name;
        EXPECT_NO_THROW(component.setPortOpen(true)) << c.name;
        EXPECT_FALSE(component.portOpen()) << c.name;
        EXPECT_NE(component.lastOpenError().find(c.reason), std::string::npos)
            << c.name << ": " << component.lastOpenError();
        EXPECT_TRUE(received.empty()) << c.name;
    }
}

TEST_F(SerialComponentTest, PortHeldByAnotherIsReportedBusy) {
    PtyPair pty;
    pty.linkAs("COM1");
    SerialComponent first;
    first.setCommPort(1);
    first.setPortOpen(true);
    ASSERT_TRUE(first.portOpen()) << first.lastOpenError();

    SerialComponent second;
    second.setCommPort(1);
    second.setPortOpen(true);
    EXPECT_FALSE(second.portOpen());
    EXPECT_NE(second.lastOpenError().find("busy"), std::string::npos) << second.lastOpenError();

    // Once the first lets go, the second opens by itself and forgets the old reason.
    retryTimer(second).setInterval(kFastRetryMs);
    first.setPortOpen(false);
    ASSERT_TRUE(waitFor([&] { return second.portOpen(); })) << second.lastOpenError();
    EXPECT_EQ(second.lastOpenError(), "");
}

// A lock file whose process is gone, or lives on without the port open (its number reused,
// as in a container), does not block the port; one whose process has the port open does, and
// so does a new one or one that names no process. Qt alone takes the first three as busy.
TEST_F(SerialComponentTest, StaleLockIsClearedAndALiveOneStillReadsBusy) {
    // A live program without the port: started before the port exists, so that it cannot
    // inherit the test's own descriptor for it.
    QProcess sleeper;
    sleeper.start("sleep", {"60"});
    ASSERT_TRUE(sleeper.waitForStarted());
    const pid_t other = pid_t(sleeper.processId());
    PtyPair pty;
    pty.linkAs("COM1");
    const QString device = QFileInfo(pty.slavePath()).canonicalFilePath();
    const QString lockFile = portLockFile(device);
    ASSERT_TRUE(lockFile.endsWith("/LCK.." + device.mid(5).replace('/', '_')))
        << lockFile.toStdString();
    const std::string host = QSysInfo::machineHostName().toStdString();

    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const pid_t zombie = fork();
    if (zombie == 0) _exit(0);
    const std::string self = QCoreApplication::applicationName().toStdString();

    struct Case {
        const char* name;
        std::string content;
        int ageSeconds;
        bool opens;
    };
    const Case cases[] = {
        {"its process is gone", std::to_string(gone) + "\nvemo\nelsewhere\n", 0, true},
        {"its process is a zombie", std::to_string(zombie) + "\nvemo\n" + host + "\n", 5, true},
        {"its number belongs to a program without the port",
         std::to_string(other) + "\nsleep\n" + host + "\n", 5, true},
        {"just taken by a program that has not opened the port yet",
         std::to_string(other) + "\nsleep\n" + host + "\n", 0, false},
        {"its process has the port open",
         std::to_string(getpid()) + "\n" + self + "\n" + host + "\n", 5, false},
        {"it names no process", "garbage\n", 5, false},
    };
    for (const auto& c : cases) {
        {
            QFile lock(lockFile);
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly)) << lock.errorString().toStdString();
            lock.write(QByteArray::fromStdString(c.content));
        }
        const struct timeval then[2] = {{time(nullptr) - c.ageSeconds, 0},
                                        {time(nullptr) - c.ageSeconds, 0}};
        ASSERT_EQ(utimes(QFile::encodeName(lockFile).constData(), then), 0);
        SerialComponent component;
        component.setCommPort(1);
        component.setPortOpen(true);
        EXPECT_EQ(component.portOpen(), c.opens) << c.name << ": " << component.lastOpenError();
        if (c.opens) { // the lock is now this process's own, in the same file
            QFile lock(lockFile);
            ASSERT_TRUE(lock.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(lock.readLine().trimmed().toLong(), long(getpid())) << c.name;
        } else {
            EXPECT_NE(component.lastOpenError().find("busy"), std::string::npos)
                << c.name << ": " << component.lastOpenError();
        }
        component.setPortOpen(false);
        QFile::remove(lockFile);
    }
    waitpid(zombie, nullptr, 0);
    sleeper.kill();
    sleeper.waitForFinished();
}

TEST_F(SerialComponentTest, ReopensWithNewPortAndSettings) {
    PtyPair one;
    one.linkAs("COM1");
    PtyPair two;
    two.linkAs("COM2");
    SerialComponent component;
    record(component);
    component.setCommPort(1);
    component.setPortOpen(true);
    ASSERT_TRUE(component.portOpen()) << component.lastOpenError();
    EXPECT_EQ(component.deviceName(), one.slavePath());
    EXPECT_THROW(component.setCommPort(2), Error);
    EXPECT_EQ(component.commPort(), 1);

    component.setPortOpen(false);
    component.setCommPort(2);
    component.setSettings("19200,E,7,1");
    component.setPortOpen(true);
    ASSERT_TRUE(component.portOpen()) << component.lastOpenError();
    EXPECT_EQ(component.deviceName(), two.slavePath());
    const termios t = two.attributes();
    EXPECT_EQ(cfgetispeed(&t), speed_t(B19200));

    two.write("xy");
    ASSERT_TRUE(waitFor([&] { return received.size() >= 2; }));
    EXPECT_EQ(receivedText(), "xy");
}

// A lost pseudo-terminal makes QSerialPort report a read error over and over until the
// port is closed: the component closes it on the first one, raises no receive event for it
// and tells the loss once, with what it waits for.
TEST_F(SerialComponentTest, LostDeviceClosesThePortAtOnceAndTellsWhatItWaitsFor) {
    auto pty = std::make_unique<PtyPair>();
    pty->linkAs("COM1");
    SerialComponent component;
    record(component);
    component.setCommPort(1);
    component.setPortOpen(true);
    ASSERT_TRUE(component.portOpen()) << component.lastOpenError();
    QSignalSpy errors(&port(component), &QSerialPort::errorOccurred);
    EXPECT_EQ(retryTimer(component).interval(), 1000);
    retryTimer(component).setInterval(kFastRetryMs);

    pty->write("ok");
    ASSERT_TRUE(waitFor([&] { return received.size() >= 2; }));
    received.clear();

    const std::string slave = pty->slavePath().toStdString();
    pty->closeMaster();
    ASSERT_TRUE(waitFor([&] { return !component.portOpen(); }));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, SerialComponent::kOnPortState);
    EXPECT_GE(errors.count(), 1);
    EXPECT_LE(errors.count(), 2);
    EXPECT_EQ(component.lastOpenError(),
              "COM1 (" + slave +
                  ") was lost: the device is gone (unplugged, or closed at its other end).\n"
                  "Waiting for the pseudo-terminal " +
                  slave +
                  " (a new one by that name is another device) to come back, trying every "
                  "second; to use another device, link COM1 anew or change the port number in "
                  "Setup.");
}

// After a loss, the COM1 link left as it was opens only the same device: a USB adapter by its
// serial number on whatever node its by-id name leads to now, never another device behind
// it, whether the by-id name now leads to another pseudo-terminal or the old name went to
// another program. A COM1 link made anew is the user's new binding and opens what it names.
TEST_F(SerialComponentTest, LostDeviceUnderAnUntouchedLinkOpensOnlyWhenTheSameDeviceReturns) {
    enum class Next {
        BehindTheLink, // COM1 -> by-id stays; by-id is pointed at the next device
        LinkedAnew,    // COM1 is removed and linked to the next device
        TakesTheName,  // COM1 -> the old node stays, and the next device gets that node
    };
    struct Case {
        const char* name;
        // The serial number the stand-in lookup gives the first and the next device; none
        // uses the system's own lookup.
        std::optional<std::string> firstSerial, nextSerial;
        Next next;
        const char* refusal; // empty when the next device opens
    };
    const Case cases[] = {
        {"the same adapter on another node", "A1", "A1", Next::BehindTheLink, ""},
        {"another adapter behind the link", "A1", "B2", Next::BehindTheLink,
         "is now another device, the USB adapter 0403:6001 with serial number B2."},
        {"a new pseudo-terminal behind the link",
         {},
         {},
         Next::BehindTheLink,
         "is now another device, the pseudo-terminal"},
        {"link re-created to a new pseudo-terminal", {}, {}, Next::LinkedAnew, ""},
        {"link re-created to another adapter", "A1", "B2", Next::LinkedAnew, ""},
        // Last: it is skipped when another program takes the old node first.
        {"the old name taken by another program",
         {},
         {},
         Next::TakesTheName,
         "is now another device, the pseudo-terminal"},
    };
    const QString byId = dir.path() + "/by-id";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> serial = c.firstSerial;
        auto first = std::make_unique<PtyPair>();
        const QString oldNode = first->slavePath();
        // The stand-in adapter is at the node this test made last; a node that another
        // program on the machine takes meanwhile is no adapter of the test's.
        QString adapterNode = oldNode;
        if (serial)
            identify = [&](const QString& path) {
                if (path != adapterNode || !QFileInfo::exists(path))
                    return std::optional<DeviceIdentity>();
                return std::optional(
                    deviceIdentity(path, {"0403", "6001", QString::fromStdString(*serial)}));
            };
        // Left behind when the device goes, as links made by a user are.
        if (c.next == Next::BehindTheLink) {
            ASSERT_TRUE(QFile::link(oldNode, byId));
            ASSERT_TRUE(QFile::link(byId, "COM1"));
        } else {
            ASSERT_TRUE(QFile::link(oldNode, "COM1"));
        }
        SerialComponent component;
        ASSERT_NO_FATAL_FAILURE(openThenLose(component, [&] { first.reset(); }));
        const std::string loss = component.lastOpenError();
        ASSERT_TRUE(waitForAttempts(5)); // tried while away; a later node comes next

        serial = c.nextSerial;
        auto next = std::make_unique<PtyPair>();
        adapterNode = next->slavePath();
        if (c.next == Next::TakesTheName && next->slavePath() != oldNode)
            GTEST_SKIP() << "another program took " << oldNode.toStdString();
        if (c.next == Next::BehindTheLink) {
            QFile::remove(byId);
            ASSERT_TRUE(QFile::link(next->slavePath(), byId));
        } else if (c.next == Next::LinkedAnew) {
            QFile::remove("COM1");
            next->linkAs("COM1");
        }
        if (*c.refusal == '\0') {
            ASSERT_TRUE(waitFor([&] { return component.portOpen(); })) << component.lastOpenError();
            EXPECT_EQ(component.deviceName(), next->slavePath());
            next->write("z");
            ASSERT_TRUE(waitFor([&] { return receivedText() == "z"; }));
        } else {
            ASSERT_TRUE(waitFor([&] {
                return component.lastOpenError().find(c.refusal) != std::string::npos;
            })) << component.lastOpenError();
            ASSERT_TRUE(waitForAttempts(5));
            EXPECT_FALSE(component.portOpen());
            EXPECT_EQ(component.lastOpenError().rfind(loss + "\nNot opened: ", 0), 0u)
                << component.lastOpenError();
        }
        component.setPortOpen(false);
        QFile::remove("COM1");
        QFile::remove(byId);
        identify = systemDeviceIdentity; // it refers to this case's variables
    }
}

// Port 1 found as the first system port: after a loss only that device node is tried, not
// the device that is the first port by then, also after closing and opening again. A new
// port number ends the binding.
TEST_F(SerialComponentTest, LostSystemPortStaysBoundUntilThePortNumberChanges) {
    PtyPair first;
    PtyPair second;
    const auto name = [](const PtyPair& pty) { return pty.slavePath().mid(5); }; // "pts/N"
    systemPorts = {name(first)};
    SerialComponent component;
    ASSERT_NO_FATAL_FAILURE(openThenLose(component, [&] { first.closeMaster(); }));
    systemPorts = {name(second)};
    ASSERT_TRUE(waitForAttempts(5));
    EXPECT_FALSE(component.portOpen());
    const std::string lost = "COM1 (" + first.slavePath().toStdString() + ") was lost";
    EXPECT_EQ(component.lastOpenError().rfind(lost, 0), 0u) << component.lastOpenError();

    component.setPortOpen(false);
    EXPECT_FALSE(retryTimer(component).isActive());
    component.setCommPort(1);
    component.setPortOpen(true);
    EXPECT_FALSE(component.portOpen());
    EXPECT_EQ(component.lastOpenError().rfind(lost, 0), 0u) << component.lastOpenError();
    EXPECT_TRUE(retryTimer(component).isActive());

    component.setPortOpen(false);
    component.setCommPort(2);
    component.setCommPort(1);
    component.setPortOpen(true);
    ASSERT_TRUE(component.portOpen()) << component.lastOpenError();
    EXPECT_EQ(component.deviceName(), second.slavePath());
}

// Port 1 found as a system port whose node goes away with its device and comes back, as
// /dev/ttyUSB0 does when an adapter is pulled and plugged in again: the retry opens the node
// once the same adapter is back at it, and never while another adapter is. The node is a
// link in the scratch folder, named to the component as a system port through /dev/.., so
// that the test can take it away and bring it back.
TEST_F(SerialComponentTest, LostSystemPortOpensWhenTheSameAdapterComesBackOnItsNode) {
    struct Case {
        const char* name;
        const char* nextSerial;
        bool opens;
    };
    const Case cases[] = {{"the same adapter", "A1", true}, {"another adapter", "B2", false}};
    const QString node = dir.path() + "/ttyVemoTest";
    systemPorts = {"../" + node.mid(1)};
    std::string serial;
    identify = [&](const QString& path) {
        if (!QFileInfo::exists(path)) return std::optional<DeviceIdentity>();
        return std::optional(
            deviceIdentity(path, {"0403", "6001", QString::fromStdString(serial)}));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serial = "A1";
        auto first = std::make_unique<PtyPair>();
        ASSERT_TRUE(QFile::link(first->slavePath(), node));
        SerialComponent component;
        ASSERT_NO_FATAL_FAILURE(openThenLose(component, [&] { first.reset(); }));
        QFile::remove(node);
        ASSERT_TRUE(waitForAttempts(5));
        EXPECT_FALSE(component.portOpen());

        serial = c.nextSerial;
        PtyPair next;
        ASSERT_TRUE(QFile::link(next.slavePath(), node));
        if (c.opens) {
            ASSERT_TRUE(waitFor([&] { return component.portOpen(); })) << component.lastOpenError();
            next.write("z");
            ASSERT_TRUE(waitFor([&] { return receivedText() == "z"; }));
        } else {
            ASSERT_TRUE(waitForAttempts(5));
            EXPECT_FALSE(component.portOpen());
            EXPECT_NE(component.lastOpenError().find("is now another device, the USB adapter "
                                                     "0403:6001 with serial number B2."),
                      std::string::npos)
                << component.lastOpenError();
        }
        component.setPortOpen(false);
        QFile::remove(node);
    }
}

// A device that goes while the port is closed (Setup is open) is lost all the same: its link
// gone, port 1 does not fall back to the first system port, and the link back on the same
// device opens it.
TEST_F(SerialComponentTest, DeviceGoneWhileThePortWasClosedIsLost) {
    PtyPair device;
    PtyPair systemPort;
    systemPorts = {systemPort.slavePath().mid(5)};
    device.linkAs("COM1");
    SerialComponent component;
    record(component);
    component.setCommPort(1);
    component.setPortOpen(true);
    ASSERT_EQ(component.deviceName(), device.slavePath()) << component.lastOpenError();

    component.setPortOpen(false);
    QFile::remove("COM1");
    component.setCommPort(1);
    component.setPortOpen(true);
    EXPECT_FALSE(component.portOpen());
    EXPECT_EQ(component.lastOpenError().rfind("COM1 (" + device.slavePath().toStdString() +
                                                  ") was lost while the port was closed: its "
                                                  "COM1 entry is gone.\nWaiting for ",
                                              0),
              0u)
        << component.lastOpenError();

    retryTimer(component).setInterval(kFastRetryMs);
    ASSERT_TRUE(QFile::link(device.slavePath(), "COM1"));
    ASSERT_TRUE(waitFor([&] { return component.portOpen(); }));
    EXPECT_EQ(component.deviceName(), device.slavePath());
    component.setPortOpen(false);
    QFile::remove("COM1");
}

// A port missing at start opens once its device appears; settings the line cannot use are
// not tried again, and closing on request ends the trying.
TEST_F(SerialComponentTest, FailedOpenIsTriedAgainUntilClosedOnRequest) {
    SerialComponent component;
    record(component);
    component.setCommPort(1);
    component.setPortOpen(true);
    ASSERT_FALSE(component.portOpen());
    const std::string missing = component.lastOpenError();
    EXPECT_NE(missing.find("No serial port 1"), std::string::npos) << missing;
    ASSERT_TRUE(retryTimer(component).isActive());
    retryTimer(component).setInterval(kFastRetryMs);
    ASSERT_TRUE(waitForAttempts(5));
    EXPECT_TRUE(received.empty()) << "the same reason was told again";

    PtyPair pty;
    pty.linkAs("COM1");
    ASSERT_TRUE(waitFor([&] { return component.portOpen(); }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, SerialComponent::kOnPortState);
    EXPECT_EQ(component.lastOpenError(), "");

    component.setPortOpen(false);
    component.setSettings("9600,N,4,1");
    component.setPortOpen(true);
    EXPECT_FALSE(component.portOpen());
    EXPECT_FALSE(retryTimer(component).isActive());

    component.setSettings("9600,N,8,1");
    component.setCommPort(2);
    component.setPortOpen(true);
    EXPECT_TRUE(retryTimer(component).isActive());
    component.setPortOpen(false);
    EXPECT_FALSE(retryTimer(component).isActive());
}

TEST_F(SerialComponentTest, RegistryCreatesTheComponentOnlyWhileHostingIsOn) {
    registerSerialComponent();
    ComponentRegistry::enableHosting();
    std::unique_ptr<Component> created(ComponentRegistry::create(kSerialClassId, nullptr));
    ComponentRegistry::disableHosting();
    auto* serial = qobject_cast<SerialComponent*>(created.get());
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->commPort(), 2);
    EXPECT_FALSE(serial->portOpen());
    EXPECT_EQ(ComponentRegistry::create(kSerialClassId, nullptr), nullptr);
}

TEST_F(SerialComponentTest, WrapperWithoutComponentRefusesEveryRequest) {
    CCMSCommCtrl comm;
    const std::function<void()> requests[] = {
        [&] { comm.SetCommPort(1); },
        [&] { comm.GetCommPort(); },
        [&] { comm.SetSettings("9600,N,8,1"); },
        [&] { comm.SetPortOpen(true); },
        [&] { comm.GetPortOpen(); },
        [&] { comm.GetCommEvent(); },
        [&] { comm.GetInput(); },
        [&] { comm.GetLastOpenError(); },
        [&] { comm.GetDeviceName(); },
    };
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        try {
            requests[i]();
            ADD_FAILURE() << "request " << i << " did not throw";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "The serial control is not available.") << i;
        }
    }
}

TEST_F(SerialComponentTest, WrapperReachesTheComponent) {
    PtyPair pty;
    pty.linkAs("COM3");
    SerialComponent component;
    CCMSCommCtrl comm;
    comm.attach(&component);
    std::string text;
    EventHost host(component, [&](int) {
        if (comm.GetCommEvent() == 2) text += comm.GetInput().value_or('?');
    });

    comm.SetSettings("4800,N,8,1");
    comm.SetCommPort(3);
    comm.SetPortOpen(true);
    ASSERT_TRUE(comm.GetPortOpen()) << comm.GetLastOpenError();
    EXPECT_EQ(comm.GetCommPort(), 3);
    EXPECT_EQ(comm.GetDeviceName(), pty.slavePath());
    const termios t = pty.attributes();
    EXPECT_EQ(cfgetispeed(&t), speed_t(B4800));
    pty.write("hi");
    ASSERT_TRUE(waitFor([&] { return text.size() >= 2; }));
    EXPECT_EQ(text, "hi");

    comm.SetPortOpen(false);
    comm.SetCommPort(4);
    comm.SetPortOpen(true);
    EXPECT_FALSE(comm.GetPortOpen());
    EXPECT_NE(comm.GetLastOpenError().find("COM4"), std::string::npos);
}

} // namespace
