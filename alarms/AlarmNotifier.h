#pragma once

#include "AlarmMonitor.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <optional>
#include <set>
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
// org.freedesktop.Notifications on the session bus. Acknowledging one shows nothing. The call
// is sent without waiting for the reply, so the receive path never waits for the bus. No bus,
// or no notification service on it, is no error: it is reported once, in one line, and the
// next events are still sent, in case a service comes.
// The bus is connected at the first notification, not before: a connection starts Qt's bus
// thread and loads the D-Bus library's code, which a run that raises no alarm never needs.
class AlarmNotifier : public QObject, public AlarmListener {
public:
    using Report = std::function<void(const std::string&)>;
    using Connect = std::function<QDBusConnection()>;

    static QDBusConnection sessionBus() { return QDBusConnection::sessionBus(); }

    explicit AlarmNotifier(Report unavailable, Connect connect = sessionBus);

    // AlarmListener
    void alarmEvent(const AlarmEvent& event) override;

private:
    void send(const AlarmNotification& notification);
    void unavailable(const QString& reason);

    Report m_report;
    Connect m_connect;
    std::optional<QDBusConnection> m_bus; // once the first notification is sent
    std::set<int> m_active;               // the alarms raised and not yet cleared
    bool m_told = false;
};
