/*
 * Decides from samples, limits and the time passed in which alarms are active, and returns each
 * change of state as an event. AlarmRules hands readings, limits and ticks to a ProbeAlarms per
 * probe, which turns them into a raise and a clear condition for the latch of each kind. The latch
 * keeps the state and the delay, and an event is made only when it reports a change. The no-data
 * alarm has a latch of its own, driven by the time since m_dataSince. Delays are differences
 * between the times passed in, so these must come from one clock.
 */
#include "AlarmRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rounds to the nearest millisecond, so 0.0004 s becomes 0 and means no delay.
std::int64_t toMs(double seconds) {
    return std::llround(seconds * 1000);
}

} // namespace

const char* alarmKindName(AlarmKind kind) {
    switch (kind) {
    case AlarmKind::High:
        return "high";
    case AlarmKind::Low:
        return "low";
    case AlarmKind::HighHigh:
        return "high_high";
    case AlarmKind::LowLow:
        return "low_low";
    case AlarmKind::ProbeFault:
        return "probe_fault";
    case AlarmKind::NoData:
        return "no_data";
    }
    return "";
}

bool isCritical(AlarmKind kind) {
    return kind == AlarmKind::HighHigh || kind == AlarmKind::LowLow ||
           kind == AlarmKind::ProbeFault;
}

const char* alarmStateName(AlarmState state) {
    switch (state) {
    case AlarmState::Normal:
        return "normal";
    case AlarmState::Active:
        return "active";
    case AlarmState::Acknowledged:
        return "acknowledged";
    case AlarmState::Returned:
        return "returned";
    }
    return "";
}

// The delay counts from the first call in which the raise condition holds, and starts over once a
// call finds it false. With a delay of 5000, a condition first seen at 1000 raises the alarm at
// 6000; if it is false at 4000 and holds again from 4500, the alarm waits until 9500.
bool AlarmLatch::change(bool raise, bool clear, std::int64_t nowMs, std::int64_t delayMs) {
    if (!raise)
        m_raisedSince.reset();
    else if (!m_raisedSince)
        m_raisedSince = nowMs;
    const AlarmState before = m_state;
    if (active()) {
        // An acknowledged alarm goes straight to Normal. One that nobody has acknowledged stays
        // visible as Returned until someone does.
        if (clear)
            m_state =
                m_state == AlarmState::Acknowledged ? AlarmState::Normal : AlarmState::Returned;
    } else if (raise && nowMs - *m_raisedSince >= delayMs) {
        // Also reached from Returned: an alarm that comes back before it was acknowledged is
        // Active again. With no delay this happens in the same call that set m_raisedSince, as 0
        // >= 0.
        m_state = AlarmState::Active;
    }
    return m_state != before;
}

// Normal and Acknowledged give false, so acknowledging twice makes no second event.
bool AlarmLatch::acknowledge() {
    if (m_state == AlarmState::Active)
        m_state = AlarmState::Acknowledged;
    else if (m_state == AlarmState::Returned)
        m_state = AlarmState::Normal;
    else
        return false;
    return true;
}

std::optional<double> ProbeAlarms::limit(AlarmKind kind) const {
    switch (kind) {
    case AlarmKind::High:
        return m_limits.high;
    case AlarmKind::Low:
        return m_limits.low;
    case AlarmKind::HighHigh:
        return m_limits.highHigh;
    case AlarmKind::LowLow:
        return m_limits.lowLow;
    default:
        return std::nullopt;
    }
}

void ProbeAlarms::setLimits(const ProbeLimits& limits, std::int64_t nowMs, AlarmEvents& events) {
    m_limits = limits;
    m_delayMs = toMs(limits.delaySeconds);
    for (AlarmKind kind :
         {AlarmKind::High, AlarmKind::Low, AlarmKind::HighHigh, AlarmKind::LowLow}) {
        Threshold& t = m_thresholds[index(kind)];
        const std::optional<double> at = limit(kind);
        t.set = at.has_value();
        if (!at) continue;
        t.above = kind == AlarmKind::High || kind == AlarmKind::HighHigh;
        t.at = float(*at);
        // With a hysteresis of 0.5, a high limit of 30 clears below 29.5 and a low limit of 5
        // clears above 5.5. The sum is done in double and narrowed last, to be compared with the
        // reading's float.
        t.back = float(t.above ? *at - limits.hysteresis : *at + limits.hysteresis);
    }
    m_limitsWatched = true; // until a finite sample has been weighed against the new limits
    // A limit that was taken away now has its clear condition true, so its active alarm returns
    // here without a new sample, provided the last reading is finite.
    evaluate(nowMs, events);
}

void ProbeAlarms::reading(const ProbeReading& reading, std::int64_t nowMs, AlarmEvents& events) {
    m_last = reading;
    evaluate(nowMs, events);
}

void ProbeAlarms::tick(std::int64_t nowMs, AlarmEvents& events) {
    // Without a delay the latches already moved when the reading or the limits came, and time
    // alone changes nothing.
    if (m_limits.delaySeconds > 0) evaluate(nowMs, events);
}

bool ProbeAlarms::waiting() const {
    if (m_delayMs <= 0) return false;
    return std::any_of(m_latches.begin(), m_latches.end(),
                       [](const AlarmLatch& latch) { return latch.waiting(); });
}

void ProbeAlarms::acknowledge(AlarmKind kind, std::int64_t nowMs, AlarmEvents& events) {
    if (m_latches[index(kind)].acknowledge()) tell(kind, nowMs, events);
}

void ProbeAlarms::evaluate(std::int64_t nowMs, AlarmEvents& events) {
    // The constructor of AlarmRules relies on this: limits set before the first reading make no
    // event.
    if (!m_last) return;
    const float value = m_last->celsius;
    const bool finite = std::isfinite(value);
    const bool fault = m_last->outOfRange || !finite;
    if (m_latches[index(AlarmKind::ProbeFault)].update(fault, !fault, nowMs, 0))
        tell(AlarmKind::ProbeFault, nowMs, events);
    // A reading out of range but finite raises the fault and is still weighed against the limits.
    // NaN stops here: it compares false with every limit and would restart a delay that is
    // running.
    if (!finite || !m_limitsWatched) return;
    bool watched = false;
    for (AlarmKind kind :
         {AlarmKind::High, AlarmKind::Low, AlarmKind::HighHigh, AlarmKind::LowLow}) {
        const Threshold& t = m_thresholds[index(kind)];
        const bool raise = t.set && (t.above ? value >= t.at : value <= t.at);
        // Both comparisons with back are strict. For a high alarm at 30 with back at 29.5, a value
        // of 29.7 or exactly 29.5 leaves it active and 29.4 returns it.
        const bool clear = !t.set || (t.above ? value < t.back : value > t.back);
        if (m_latches[index(kind)].update(raise, clear, nowMs, m_delayMs))
            tell(kind, nowMs, events);
        watched = watched || t.set;
    }
    m_limitsWatched = watched;
}

void ProbeAlarms::tell(AlarmKind kind, std::int64_t nowMs, AlarmEvents& events) const {
    const double value =
        m_last ? double(m_last->celsius) : std::numeric_limits<double>::quiet_NaN();
    events.push_back({nowMs, {m_probe, kind}, m_latches[index(kind)].state(), value, limit(kind)});
}

AlarmRules::AlarmRules(const std::array<ProbeLimits, 2>& limits, double noDataSeconds)
    : m_noDataSeconds(noDataSeconds) {
    AlarmEvents none; // no reading yet, so nothing can change
    for (std::size_t probe = 0; probe < 2; ++probe)
        m_probes[probe].setLimits(limits[probe], 0, none);
}

AlarmEvents AlarmRules::sample(const LineReadings& readings, std::int64_t nowMs) {
    AlarmEvents events;
    for (std::size_t probe = 0; probe < 2; ++probe)
        if (readings[probe]) m_probes[probe].reading(*readings[probe], nowMs, events);
    // The old start is kept for the event that ends the silence: with the last sample at 1000 and
    // this one at 13000 it reports 12 seconds, where the new m_dataSince would give 0.
    const std::int64_t silentSince = m_dataSince;
    m_dataSince = nowMs;
    if (m_noData.update(false, true, nowMs, 0)) tellNoData(nowMs, silentSince, events);
    return events;
}

AlarmEvents AlarmRules::setPortWanted(bool wanted, std::int64_t nowMs) {
    AlarmEvents events;
    // Only the change from unwanted to wanted restarts the count, so repeating the call with true
    // does not put the no-data alarm off.
    if (wanted && !m_portWanted) m_dataSince = nowMs;
    m_portWanted = wanted;
    evaluateNoData(nowMs, events);
    return events;
}

AlarmEvents AlarmRules::tick(std::int64_t nowMs) {
    AlarmEvents events;
    for (ProbeAlarms& probe : m_probes)
        probe.tick(nowMs, events);
    evaluateNoData(nowMs, events);
    return events;
}

bool AlarmRules::ticksNeeded() const {
    const bool watchingNoData = m_portWanted && m_noDataSeconds > 0 && !m_noData.active();
    return watchingNoData || m_probes[0].waiting() || m_probes[1].waiting();
}

AlarmEvents AlarmRules::setLimits(int probe, const ProbeLimits& limits, std::int64_t nowMs) {
    AlarmEvents events;
    m_probes[std::size_t(probe)].setLimits(limits, nowMs, events);
    return events;
}

AlarmEvents AlarmRules::setNoDataSeconds(double seconds, std::int64_t nowMs) {
    AlarmEvents events;
    m_noDataSeconds = seconds;
    evaluateNoData(nowMs, events);
    return events;
}

AlarmEvents AlarmRules::acknowledge(AlarmId id, std::int64_t nowMs) {
    AlarmEvents events;
    // The no-data alarm has probe -1, so it must be told apart before the probe is used as an
    // index; state() does the same.
    if (id.kind != AlarmKind::NoData)
        m_probes[std::size_t(id.probe)].acknowledge(id.kind, nowMs, events);
    else if (m_noData.acknowledge())
        tellNoData(nowMs, m_dataSince, events);
    return events;
}

AlarmEvents AlarmRules::acknowledgeAll(std::int64_t nowMs) {
    AlarmEvents events;
    // Alarms with nothing to acknowledge add no event, and the others come in the order of
    // alarms().
    for (const AlarmId& id : alarms())
        for (const AlarmEvent& event : acknowledge(id, nowMs))
            events.push_back(event);
    return events;
}

AlarmState AlarmRules::state(AlarmId id) const {
    if (id.kind == AlarmKind::NoData) return m_noData.state();
    return m_probes[std::size_t(id.probe)].state(id.kind);
}

std::vector<AlarmId> AlarmRules::alarms() {
    std::vector<AlarmId> ids;
    for (int probe = 0; probe < 2; ++probe)
        for (AlarmKind kind : ProbeAlarms::kKinds)
            ids.push_back({probe, kind});
    ids.push_back({-1, AlarmKind::NoData});
    return ids;
}

void AlarmRules::evaluateNoData(std::int64_t nowMs, AlarmEvents& events) {
    // With a limit of 10 s and data last seen at 5000, this turns true at 15000. It is false for a
    // port closed on purpose or a limit of 0, which therefore also return an active alarm.
    const bool silent =
        m_portWanted && m_noDataSeconds > 0 && nowMs - m_dataSince >= toMs(m_noDataSeconds);
    if (m_noData.update(silent, !silent, nowMs, 0)) tellNoData(nowMs, m_dataSince, events);
}

void AlarmRules::tellNoData(std::int64_t nowMs, std::int64_t silentSince,
                            AlarmEvents& events) const {
    events.push_back({nowMs,
                      {-1, AlarmKind::NoData},
                      m_noData.state(),
                      double(nowMs - silentSince) / 1000.0,
                      m_noDataSeconds});
}
