#pragma once

#include "AlarmMonitor.h"

#include <QDBusConnection>
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

// What a desktop notification says of an event: the summary names the alarm and whether it
// was raised or cleared, the body gives the value and the limit. Urgency is the hint's byte:
// 2 (critical) for a critical alarm or probe fault raised, 1 (normal) otherwise.
struct AlarmNotification {
    std::string summary;
    std::string body;
    unsigned char urgency;
};
AlarmNotification alarmNotification(const AlarmEvent& event, bool raised);

// Shows each alarm raised and cleared as a desktop notification through
// org.freedesktop.Notifications on the session bus. Acknowledging one shows nothing. A clear
// replaces its alarm's raise (the id the server gave the raise goes in replaces_id), so a
// cleared alarm does not stay on screen as raised. The call is sent without waiting for the
// reply, so the receive path never waits for the bus; a clear that comes before the server has
// answered its raise is sent with the answer. No bus,
// or no notification service on it, is no error: it is reported once, in one line, and the
// next events are still sent, in case a service comes.
// The bus is connected at the first notification, not before, and only when the environment
// names one: a connection starts Qt's bus thread and loads the D-Bus library's code, which a
// run that raises no alarm, or that has no bus to reach (a service), never needs.
class AlarmNotifier : public QObject, public AlarmListener {
public:
    using Report = std::function<void(const std::string&)>;
    // The bus to send to; none when there is none.
    using Connect = std::function<std::optional<QDBusConnection>()>;

    // The session bus, when DBUS_SESSION_BUS_ADDRESS names one or $XDG_RUNTIME_DIR/bus is
    // there, as a desktop session sets up; no bus is started for the program.
    static std::optional<QDBusConnection> sessionBus();

    explicit AlarmNotifier(Report unavailable, Connect connect = sessionBus);

    // AlarmListener
    void alarmEvent(const AlarmEvent& event) override;

private:
    // A raised alarm's notification: the server's id for it once it answered, and the clear
    // waiting for that answer.
    struct Raised {
        std::uint64_t serial; // which raise of the alarm
        std::optional<uint> id;
        std::optional<AlarmNotification> clear;
    };
    using Shown = std::function<void(std::optional<uint> id)>; // none: the call failed

    void raise(int key, const AlarmNotification& notification);
    void clear(int key, const AlarmNotification& notification);
    void raiseShown(int key, std::uint64_t serial, std::optional<uint> id);
    void send(const AlarmNotification& notification, uint replacesId, Shown shown = {});
    void unavailable(const QString& reason);

    Report m_report;
    Connect m_connect;
    bool m_connected = false;             // the first notification tried to connect
    std::optional<QDBusConnection> m_bus; // what it found
    // The alarms raised whose clear has not been sent, by alarm.
    std::map<int, Raised> m_raised;
    // Clears of raises that were replaced by a newer raise of their alarm before the server
    // answered them, by the raise's serial.
    std::map<std::uint64_t, AlarmNotification> m_waitingClears;
    std::uint64_t m_serial = 0;
    bool m_told = false;
};
