// The desktop notifications against a real session bus: a D-Bus daemon started for the test
// and a notification server on it that records each Notify call.
#include "AlarmNotifier.h"
#include "WaitFor.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 10000;
constexpr std::int64_t kMarch9th = 1773043200000; // 2026-03-09T08:00:00Z

// A session bus of the test's own, ended with it.
class SessionBus {
public:
    SessionBus() {
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(kWaitMs))
            address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~SessionBus() {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
    QString address;

private:
    QProcess m_daemon;
};

struct NotifyCall {
    QString appName;
    uint replacesId;
    QString summary, body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout;
};

// org.freedesktop.Notifications: records each Notify call and answers with its number, the
// id of the notification it shows.
class NotificationServer : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.Notifications" ||
            message.member() != "Notify" || message.signature() != "susssasa{sv}i")
            return false;
        const QVariantList args = message.arguments();
        calls.push_back({args[0].toString(), args[1].toUInt(), args[3].toString(),
                         args[4].toString(), args[5].toStringList(),
                         qdbus_cast<QVariantMap>(args[6]), args[7].toInt()});
        connection.send(message.createReply(QVariant::fromValue(uint(calls.size()))));
        return true;
    }
    std::vector<NotifyCall> calls;
};

AlarmEvent event(AlarmId id, AlarmState state, double value, std::optional<double> limit) {
    return {kMarch9th, id, state, value, limit};
}

class AlarmNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon gave no address";
        server = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address, "notification-server"));
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address, "notifier"));
        ASSERT_TRUE(server->isConnected() && client->isConnected());
    }
    void TearDown() override {
        server.reset();
        client.reset();
        QDBusConnection::disconnectFromBus("notification-server");
        QDBusConnection::disconnectFromBus("notifier");
    }
    void startServer() {
        ASSERT_TRUE(
            server->registerVirtualObject("/org/freedesktop/Notifications", &notifications));
        ASSERT_TRUE(server->registerService("org.freedesktop.Notifications"));
    }
    SessionBus bus;
    std::unique_ptr<QDBusConnection> server, client;
    NotificationServer notifications;
    std::vector<std::string> reports;
};

TEST_F(AlarmNotifierTest, RaisedAndClearedAlarmsAreNotifiedWithTheirUrgency) {
    startServer();
    int connections = 0;
    AlarmNotifier notifier([this](const std::string& text) { reports.push_back(text); },
                           [&] {
                               ++connections;
                               return std::optional(*client);
                           });
    // Nothing connects to the bus before there is something to show.
    notifier.alarmEvent(event({1, AlarmKind::Low}, AlarmState::Normal, 5, 4));
    EXPECT_EQ(connections, 0);
    const AlarmId p1High{0, AlarmKind::High}, p2HighHigh{1, AlarmKind::HighHigh};
    const AlarmId p1Fault{0, AlarmKind::ProbeFault}, noData{-1, AlarmKind::NoData};
    // Acknowledging shows nothing: neither of an active alarm nor after it returned.
    const AlarmEvents events = {
        event(p1High, AlarmState::Active, 31.2, 30),
        event(p1High, AlarmState::Acknowledged, 31.2, 30),
        event(p2HighHigh, AlarmState::Active, 90.04, 90),
        event(p1High, AlarmState::Normal, 29.4, 30),
        event(p2HighHigh, AlarmState::Returned, 89.0, 90),
        event(p2HighHigh, AlarmState::Normal, 89.0, 90),
        event(p1Fault, AlarmState::Active, std::nan(""), std::nullopt),
        event(noData, AlarmState::Active, 10, 10),
    };
    for (const AlarmEvent& e : events)
        notifier.alarmEvent(e);

    // A clear replaces the notification its raise showed, whether the server had answered the
    // raise before the clear came or not (here the events come faster than the answers).
    struct Expected {
        const char* summary;
        const char* body;
        uchar urgency;
        const char* replaces; // the summary of the call whose notification it replaces
    };
    const std::vector<Expected> expected = {
        {"Vemo: P1 high alarm raised", "P1 high active: 31.2 °C, limit 30 °C", 1, nullptr},
        {"Vemo: P2 high_high alarm raised", "P2 high_high active: 90.0 °C, limit 90 °C", 2,
         nullptr},
        {"Vemo: P1 high alarm cleared", "P1 high normal: 29.4 °C, limit 30 °C", 1,
         "Vemo: P1 high alarm raised"},
        {"Vemo: P2 high_high alarm cleared", "P2 high_high returned: 89.0 °C, limit 90 °C", 1,
         "Vemo: P2 high_high alarm raised"},
        {"Vemo: P1 probe_fault alarm raised", "P1 probe_fault active: nan °C", 2, nullptr},
        {"Vemo: no_data alarm raised", "no_data active: 10.0 s without a sample, limit 10 s", 1,
         nullptr},
    };
    EXPECT_EVENTUALLY_EQ(notifications.calls.size(), expected.size(), kWaitMs);
    // The server's id for the call with this summary (its number), 0 for none.
    const auto idOf = [&](const char* summary) {
        for (std::size_t i = 0; summary && i < notifications.calls.size(); ++i)
            if (notifications.calls[i].summary == summary) return uint(i + 1);
        return 0u;
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.summary);
        const uint id = idOf(e.summary);
        ASSERT_NE(id, 0u);
        const NotifyCall& call = notifications.calls[id - 1];
        EXPECT_EQ(call.appName, "Vemo");
        EXPECT_EQ(call.body.toStdString(), e.body);
        EXPECT_EQ(call.replacesId, idOf(e.replaces));
        EXPECT_TRUE(call.actions.isEmpty());
        EXPECT_EQ(call.expireTimeout, -1);
        ASSERT_EQ(call.hints.value("urgency").metaType(), QMetaType::fromType<uchar>());
        EXPECT_EQ(call.hints.value("urgency").value<uchar>(), e.urgency);
    }
    // Raised again, the alarm gets a new notification, which its next clear replaces, here
    // once the server has answered the raise (no call is left waiting for its answer).
    notifier.alarmEvent(event(p1High, AlarmState::Active, 31.0, 30));
    EXPECT_EVENTUALLY_EQ(notifier.findChildren<QDBusPendingCallWatcher*>().size(), 0, kWaitMs);
    ASSERT_EQ(notifications.calls.size(), expected.size() + 1);
    EXPECT_EQ(notifications.calls.back().replacesId, 0u);
    notifier.alarmEvent(event(p1High, AlarmState::Returned, 29.0, 30));
    EXPECT_EVENTUALLY_EQ(notifications.calls.size(), expected.size() + 2, kWaitMs);
    EXPECT_EQ(notifications.calls.back().replacesId, uint(expected.size() + 1));
    // Raised, cleared and raised again before any answer: the clear still replaces the first
    // raise, and the second stays shown.
    const AlarmId p2Low{1, AlarmKind::Low};
    notifications.calls.clear();
    for (AlarmState state : {AlarmState::Active, AlarmState::Returned, AlarmState::Active})
        notifier.alarmEvent(event(p2Low, state, -1, 0));
    EXPECT_EVENTUALLY_EQ(notifications.calls.size(), 3u, kWaitMs);
    if (notifications.calls.size() == 3) {
        EXPECT_EQ(notifications.calls[0].replacesId, 0u);
        EXPECT_EQ(notifications.calls[1].replacesId, 0u);
        EXPECT_EQ(notifications.calls[2].summary, "Vemo: P2 low alarm cleared");
        EXPECT_EQ(notifications.calls[2].replacesId, 1u); // the server counts from 1 again
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(connections, 1);
}

// Without a notification service on the bus, or without a bus, each event is still tried and
// the reason is told once.
TEST_F(AlarmNotifierTest, NoServiceOrNoBusIsToldOnce) {
    const QDBusConnection noBus =
        QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus");
    struct Case {
        const char* name;
        std::optional<QDBusConnection> connection;
        const char* report;
    };
    const Case cases[] = {
        {"no service", *client, "no desktop notifications: The name org.freedesktop.Notifications"},
        {"no bus", noBus, "no desktop notifications: no D-Bus session bus"},
        {"none named", std::nullopt, "no desktop notifications: no D-Bus session bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        AlarmNotifier notifier([this](const std::string& text) { reports.push_back(text); },
                               [&] { return c.connection; });
        for (AlarmState state : {AlarmState::Active, AlarmState::Returned, AlarmState::Active})
            notifier.alarmEvent(event({0, AlarmKind::Low}, state, 1, 2));
        // Every call has had its answer once no watcher is left.
        EXPECT_EVENTUALLY_EQ(notifier.findChildren<QDBusPendingCallWatcher*>().size(), 0, kWaitMs);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].rfind(c.report, 0), 0u) << reports[0];
    }
    QDBusConnection::disconnectFromBus("no-bus");
}

// The session bus is connected only where the environment names one, as a desktop session
// does; elsewhere (a service) nothing is connected, and the events tell that there is no bus.
TEST(AlarmNotifierSessionBus, IsConnectedOnlyWhereTheEnvironmentNamesOne) {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir withBus, without;
    QFile socket(withBus.filePath("bus"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    const struct {
        const char* address;
        QString runtime;
        bool named;
    } cases[] = {
        {"", without.path(), false},
        {"", "", false},
        {"", withBus.path(), true},
        {"unix:path=/nonexistent/bus", without.path(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.runtime.toStdString());
        qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
        qputenv("XDG_RUNTIME_DIR", c.runtime.toLocal8Bit());
        EXPECT_EQ(AlarmNotifier::sessionBus().has_value(), c.named);
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_RUNTIME_DIR", runtime);
}

} // namespace
