#pragma once

#include "AlarmCommand.h"
#include "AlarmRules.h"
#include "AlarmSettings.h"
#include "ReceivePipeline.h"
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

// UTC in milliseconds since the epoch: the time of events, and of the delays between them.
using AlarmClock = std::function<std::int64_t()>;
// The system's calendar clock as of its last tick (TickClock.h), read for every sample.
std::int64_t systemAlarmTime();

// Who is told of alarms: the window, vemo-record.
class AlarmListener {
public:
    virtual ~AlarmListener() = default;
    // Every change of an alarm's state, after it went to the event log and the command.
    virtual void alarmEvent(const AlarmEvent&) {}
    // An event could not be written to the event log (the failure; the event is lost, the next
    // one is tried again), or the log was written again after a failure (null).
    virtual void eventLogStateChanged(const DataLog::Failure*) {}
    // The command failed for an event, in one line.
    virtual void commandFailed(const std::string&) {}
};

// The alarm rules on the receive pipeline: a pipeline listener that takes each accepted
// sample, with a timer that raises delayed and no-data alarms while no sample comes (it runs
// only while one of them is watched and not yet raised). Each
// event is appended to the event log, starts the command, and goes to the listeners.
class AlarmMonitor : public PipelineListener {
public:
    static constexpr int kTickMs = 250;

    // The data log path is read from the inputs at each event: the event log goes beside it.
    AlarmMonitor(const AlarmSettings& settings, const PipelineInputs& inputs,
                 AlarmClock clock = systemAlarmTime,
                 std::chrono::milliseconds commandTimeLimit = AlarmCommand::kTimeLimit);

    // Listeners are told in the order they were added; each must outlive the monitor.
    void addListener(AlarmListener& listener) { m_listeners.push_back(&listener); }
    // The port is meant to be open: no data is watched from now on; false stops watching.
    void setPortWanted(bool wanted);
    void acknowledge(AlarmId id);
    void acknowledgeAll();
    // New limits for a probe (0 or 1), at once: on the last reading, an active alarm whose
    // limit went away or that is now inside it returns, and one now beyond it is raised.
    void setLimits(int probe, const ProbeLimits& limits);
    const AlarmRules& rules() const { return m_rules; }

    // PipelineListener
    void sampleAccepted(const LineReadings& readings) override;

private:
    void publish(const AlarmEvents& events);
    void log(const AlarmEvent& event);

    AlarmSettings m_settings;
    const PipelineInputs& m_inputs;
    AlarmClock m_clock;
    AlarmRules m_rules;
    AlarmCommand m_command;
    QTimer m_tick;
    bool m_logFailing = false;
    std::vector<AlarmListener*> m_listeners;
};
