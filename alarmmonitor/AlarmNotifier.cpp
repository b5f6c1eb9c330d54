/*
 * Turns changes of an alarm's state into desktop notifications and makes each clear replace the
 * raise it belongs to. alarmEvent() compares the event with m_raised to tell a raise from a clear.
 * A raise is sent at once and its id comes later through raiseShown(); a clear uses that id if it
 * is known, and is otherwise parked until the answer comes.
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

// Packs an alarm into one map key. A step of eight per probe leaves room for the six kinds, so no
// two alarms share a key: probe 1's high gives 8 + 0 = 8, and no data on probe -1 gives -8 + 5 =
// -3.
int key(AlarmId id) {
    return id.probe * 8 + int(id.kind);
}

} // namespace

AlarmNotification alarmNotification(const AlarmEvent& event, bool raised) {
    const AlarmEventFields fields = alarmEventFields(event);
    const std::string alarm = (fields.probe.empty() ? "" : "P" + fields.probe + " ") + fields.kind;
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
    const int alarm = key(event.id);
    const auto raised = m_raised.find(alarm);
    // An entry with a parked clear counts as cleared although it is still in the map, so the next
    // active event is a new raise.
    const bool wasActive = raised != m_raised.end() && !raised->second.clear;
    const bool active = isActive(event.state);
    if (active == wasActive) return; // acknowledged, or acknowledged after it returned
    if (active)
        raise(alarm, alarmNotification(event, true));
    else
        clear(alarm, alarmNotification(event, false));
}

void AlarmNotifier::raise(int key, const AlarmNotification& notification) {
    // The serial tells the answers to two raises of one alarm apart. Raise 1, its clear and raise
    // 2 may all come before the first answer: the clear then moves to m_waitingClears under 1 and
    // the entry takes serial 2, so answer 1 sends the clear and answer 2 gives the entry its id.
    const std::uint64_t serial = ++m_serial;
    // Raised again before the server answered the last raise: that one's clear still waits
    // for its answer.
    if (const auto last = m_raised.find(key); last != m_raised.end() && last->second.clear)
        m_waitingClears.emplace(last->second.serial, *last->second.clear);
    // Stored before sending, because without a bus send() calls raiseShown() before it returns.
    m_raised[key] = {serial, std::nullopt, std::nullopt};
    send(notification, 0,
         [this, key, serial](std::optional<uint> id) { raiseShown(key, serial, id); });
}

void AlarmNotifier::clear(int key, const AlarmNotification& notification) {
    // at() relies on alarmEvent(), which calls this only for an alarm that has an entry.
    Raised& raised = m_raised.at(key);
    if (!raised.id) {
        raised.clear = notification; // sent once the server answered the raise
        return;
    }
    send(notification, *raised.id);
    m_raised.erase(key);
}

// The server's answer to a raise: its id, or none when the call failed (the clear then shows
// on its own).
void AlarmNotifier::raiseShown(int key, std::uint64_t serial, std::optional<uint> id) {
    // A clear found here means that a newer raise has taken over the alarm's entry, which must
    // stay as it is.
    if (const auto waiting = m_waitingClears.find(serial); waiting != m_waitingClears.end()) {
        send(waiting->second, id.value_or(0));
        m_waitingClears.erase(waiting);
        return;
    }
    const auto raised = m_raised.find(key);
    if (raised == m_raised.end() || raised->second.serial != serial) return;
    if (!raised->second.clear) {
        // A failed raise is kept as id 0, not as no id, so that a later clear is sent at once
        // instead of waiting for an answer. In replaces_id, 0 asks for a new notification.
        raised->second.id = id.value_or(0);
        return;
    }
    send(*raised->second.clear, id.value_or(0));
    m_raised.erase(raised);
}

void AlarmNotifier::send(const AlarmNotification& notification, uint replacesId, Shown shown) {
    if (!m_connected) m_bus = m_connect();
    m_connected = true;
    if (!m_bus || !m_bus->isConnected()) {
        unavailable("no D-Bus session bus");
        if (shown) shown(std::nullopt);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    const QVariantMap hints{{"urgency", QVariant::fromValue(notification.urgency)}};
    call << QString("Vemo") << replacesId << QString()
         << QString::fromStdString(notification.summary)
         << QString::fromStdString(notification.body) << QStringList() << hints << -1;
    // The notifier is both the watcher's parent and the connection's context, so no answer reaches
    // it once it is destroyed. The watcher is emitting the signal when the lambda runs, hence
    // deleteLater() and not delete.
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, shown](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) unavailable(reply.error().message());
                if (shown)
                    shown(reply.isError() ? std::nullopt : std::optional<uint>(reply.value()));
                finished->deleteLater();
            });
}

void AlarmNotifier::unavailable(const QString& reason) {
    if (m_told) return;
    m_told = true;
    m_report("no desktop notifications: " + reason.toStdString());
}
