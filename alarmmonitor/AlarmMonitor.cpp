/*
 * Passes samples, port state, acknowledgements and new limits to the alarm rules together with the
 * clock's time, and sends the events that come back down one path: event log, then command, then
 * listeners. Each of these calls ends in publish(), which also starts or stops the timer that
 * ticks the rules while only the passing of time can change an alarm.
 */
#include "AlarmMonitor.h"

#include "AlarmEventLog.h"
#include "TickClock.h"

#include <QFile>

std::int64_t systemAlarmTime() {
    return tickUtcMs();
}

AlarmMonitor::AlarmMonitor(const AlarmSettings& settings, const PipelineInputs& inputs,
                           AlarmClock clock, std::chrono::milliseconds commandTimeLimit)
    : m_settings(settings)
    , m_inputs(inputs)
    , m_clock(std::move(clock))
    , m_rules(settings.probes, settings.noDataSeconds)
    , m_command(
          [this](const std::string& failure) {
              for (AlarmListener* listener : m_listeners)
                  listener->commandFailed(failure);
          },
          commandTimeLimit) {
    m_command.setCommand(settings.command);
    m_tick.setInterval(kTickMs);
    QObject::connect(&m_tick, &QTimer::timeout, [this] { publish(m_rules.tick(m_clock())); });
}

void AlarmMonitor::setPortWanted(bool wanted) {
    publish(m_rules.setPortWanted(wanted, m_clock()));
}

void AlarmMonitor::acknowledge(AlarmId id) {
    publish(m_rules.acknowledge(id, m_clock()));
}

void AlarmMonitor::acknowledgeAll() {
    publish(m_rules.acknowledgeAll(m_clock()));
}

// The probe indexes both the settings copy and the rules' two probes, so it must be 0 or 1.
void AlarmMonitor::setLimits(int probe, const ProbeLimits& limits) {
    m_settings.probes[std::size_t(probe)] = limits;
    publish(m_rules.setLimits(probe, limits, m_clock()));
}

void AlarmMonitor::sampleAccepted(const LineReadings& readings) {
    publish(m_rules.sample(readings, m_clock()));
}

// After every change of the rules' state: the timer runs only while a tick can change
// something, so that a program with nothing to watch does not wake.
void AlarmMonitor::publish(const AlarmEvents& events) {
    for (const AlarmEvent& event : events) {
        log(event);
        m_command.run(event);
        for (AlarmListener* listener : m_listeners)
            listener->alarmEvent(event);
    }
    const bool needed = m_rules.ticksNeeded();
    // A running timer is left alone: start() would begin its interval anew, and samples coming
    // faster than kTickMs would keep putting the tick off.
    if (needed == m_tick.isActive()) return;
    if (needed)
        m_tick.start();
    else
        m_tick.stop();
}

void AlarmMonitor::log(const AlarmEvent& event) {
    const QByteArray path = eventLogPath(m_settings, m_inputs.logPath());
    const std::string reason = appendAlarmEvent(path, event);
    if (reason.empty() && !m_logFailing) return;
    m_logFailing = !reason.empty();
    // The failure is a local, so the pointer the listeners get is valid only during the call.
    const DataLog::Failure failure{QFile::decodeName(path).toStdString(), reason};
    for (AlarmListener* listener : m_listeners)
        listener->eventLogStateChanged(m_logFailing ? &failure : nullptr);
}
