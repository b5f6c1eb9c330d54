#pragma once

#include "AlarmMonitor.h"

#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the alarms window shows and reads, without widgets: the limit fields' texts, the
// alarms' states as rows and the latest events.

// A probe's limit fields, in the order the window shows them.
enum class LimitField { High, Low, HighHigh, LowLow, Hysteresis, Delay };
inline constexpr std::size_t kLimitFieldCount = 6;
using LimitTexts = std::array<std::string, kLimitFieldCount>;

// The fields' texts for limits: an unset limit is empty, numbers as vemo.conf writes them.
LimitTexts limitTexts(const ProbeLimits& limits);

// The limits typed in a probe's fields, or the first field refused with the message to show.
// The limits may be empty (not set) and are numbers otherwise; hysteresis and delay are
// numbers of at least 0. A critical limit must lie beyond its warning limit and low below
// high, as vemo.conf requires.
struct LimitsReading {
    std::optional<ProbeLimits> limits;
    LimitField refused = LimitField::High;
    std::string message;
};
LimitsReading readLimitTexts(const LimitTexts& texts);

// One alarm as the state table lists it.
struct AlarmRow {
    AlarmId id;
    QString probe; // "P1", "P2", or empty for no data
    QString kind;  // alarmKindName
    QString state; // "normal", "active", "acknowledged", "returned, not acknowledged"
    QString limit; // the limit in °C or the no-data seconds; empty when none
    bool operator==(const AlarmRow&) const = default;
};
// Every alarm of the rules, probe 1's first and no data last.
std::vector<AlarmRow> alarmRows(const AlarmRules& rules);

// One event as the event list shows it: UTC time, probe, kind, state, value and limit.
using EventListRow = std::array<QString, 6>;
EventListRow eventListRow(const AlarmEvent& event);

// Everything the alarms window shows beyond the rules' states, kept for the whole run whether
// or not the window is open: the latest events (newest first, at most kMaxEvents), why the
// event log cannot be written, and the command's latest failure. onChange is called after each
// change.
class AlarmJournal : public AlarmListener {
public:
    static constexpr std::size_t kMaxEvents = 200;

    const std::deque<EventListRow>& events() const { return m_events; }
    const std::string& eventLogFailure() const { return m_eventLogFailure; }
    const std::string& commandFailure() const { return m_commandFailure; }
    std::function<void()> onChange;

    // AlarmListener
    void alarmEvent(const AlarmEvent& event) override;
    void eventLogStateChanged(const DataLog::Failure* failure) override;
    void commandFailed(const std::string& failure) override;

private:
    void changed();

    std::deque<EventListRow> m_events;
    std::string m_eventLogFailure;
    std::string m_commandFailure;
};
