/*
 * Sends one desktop notification when an alarm becomes active and another when it stops being
 * active. m_active holds the alarms now active, which tells these changes from acknowledgements.
 * Each notification stands on its own: replaces_id is 0 for raises and clears alike, and the reply
 * is looked at only for an error.
 */
#include "AlarmNotifier.h"

#include "AlarmEventLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>

namespace {

constexpr unsigned char kNormalUrgency = 1;
constexpr unsigned char kCriticalUrgency = 2;

// One number per alarm for the set: the kinds run from 0 to 5, so eight per probe keeps them
// apart. A probe fault is 4 for probe 0 and 12 for probe 1; no data is -3.
int key(AlarmId id) {
    return id.probe * 8 + int(id.kind);
}

} // namespace

AlarmNotification alarmNotification(const AlarmEvent& event, bool raised) {
    const AlarmEventFields fields = alarmEventFields(event);
    const std::string alarm = (fields.probe.empty() ? "" : "P" + fields.probe + " ") + fields.kind;
    // Only a raise can be critical; the clear of a high_high alarm goes out with normal urgency.
    const bool critical = raised && isCritical(event.id.kind);
    return {"Vemo: " + alarm + (raised ? " alarm raised" : " alarm cleared"), alarmEventText(event),
            critical ? kCriticalUrgency : kNormalUrgency};
}

std::optional<QDBusConnection> AlarmNotifier::sessionBus() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFileInfo::exists(runtime + "/bus")))
        return std::nullopt;
    return QDBusConnection::sessionBus();
}

AlarmNotifier::AlarmNotifier(Report unavailable, Connect connect)
    : m_report(std::move(unavailable))
    , m_connect(std::move(connect)) {}

void AlarmNotifier::alarmEvent(const AlarmEvent& event) {
    const bool active = isActive(event.state);
    const bool wasActive = m_active.contains(key(event.id));
    if (active == wasActive) return; // acknowledged, or acknowledged after it returned
    // The set follows the alarm, whether or not the notification gets through, so an
    // acknowledgement after a failed send does not count as a new raise.
    if (active)
        m_active.insert(key(event.id));
    else
        m_active.erase(key(event.id));
    send(alarmNotification(event, active));
}

void AlarmNotifier::send(const AlarmNotification& notification) {
    if (!m_connected) m_bus = m_connect();
    m_connected = true;
    if (!m_bus || !m_bus->isConnected()) return unavailable("no D-Bus session bus");
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    const QVariantMap hints{{"urgency", QVariant::fromValue(notification.urgency)}};
    call << QString("Vemo") << 0u << QString() << QString::fromStdString(notification.summary)
         << QString::fromStdString(notification.body) << QStringList() << hints << -1;
    // Parent and context are the notifier, so the watcher and its callback end with it.
    // deleteLater() frees the watcher only after its own signal has been handled.
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                if (finished->isError()) unavailable(finished->error().message());
                finished->deleteLater();
            });
}

void AlarmNotifier::unavailable(const QString& reason) {
    if (m_told) return;
    m_told = true;
    m_report("no desktop notifications: " + reason.toStdString());
}
