#pragma once

#include "Calibration.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// What an alarm watches. The names are those of vemo.conf, the event log and the command's
// environment: "high", "low", "high_high", "low_low", "probe_fault", "no_data".
enum class AlarmKind { High, Low, HighHigh, LowLow, ProbeFault, NoData };
const char* alarmKindName(AlarmKind kind);
// The critical pair and a probe fault; High and Low are warnings.
bool isCritical(AlarmKind kind);

// Normal; active and not yet acknowledged; active and acknowledged; returned to normal but
// not yet acknowledged. Names: "normal", "active", "acknowledged", "returned".
enum class AlarmState { Normal, Active, Acknowledged, Returned };
const char* alarmStateName(AlarmState state);

// The alarm's condition holds, whether or not a person acknowledged it.
inline bool isActive(AlarmState state) {
    return state == AlarmState::Active || state == AlarmState::Acknowledged;
}

// One alarm: a probe's (0 or 1) limit or fault, or the port's no-data alarm (probe -1).
struct AlarmId {
    int probe;
    AlarmKind kind;
    bool operator==(const AlarmId&) const = default;
};

// A change of an alarm's state.
struct AlarmEvent {
    std::int64_t utcMs;
    AlarmId id;
    AlarmState state; // the state it changed to
    // The probe's temperature (NaN for a fault may be), or for no data the seconds without an
    // accepted sample.
    double value;
    std::optional<double> limit; // none for a probe fault
};
using AlarmEvents = std::vector<AlarmEvent>;

// One probe's limits in °C. An alarm is raised once its condition has held for the delay,
// and returns once the value is back inside its limit by the hysteresis: a High alarm at
// value >= high and back at value < high - hysteresis, a Low alarm at value <= low and back at
// value > low + hysteresis; the same for the critical pair. Temperatures are compared as the
// floats the conversion gives, so that a limit typed as the display shows a value holds at it.
struct ProbeLimits {
    std::optional<double> high, low, highHigh, lowLow;
    double hysteresis = 0.5;
    double delaySeconds = 0;
    bool operator==(const ProbeLimits&) const = default;
};

// The state of one alarm and the rule that moves it: raised when its condition has held for
// the delay, returned when the return condition holds (inside the hysteresis band neither
// does, and nothing changes), acknowledged by a person.
class AlarmLatch {
public:
    AlarmState state() const { return m_state; }
    bool active() const { return isActive(m_state); }
    // Whether the state changed; state() is then the new one. Inline, with the common case
    // first: every sample updates every latch, and nearly always nothing changes. A plain
    // bool, not an optional state: built as a flag byte and read back as a whole word, an
    // optional stalled the processor on every update.
    bool update(bool raise, bool clear, std::int64_t nowMs, std::int64_t delayMs) {
        if (!raise && !m_raisedSince && !active()) return false;        // quiet
        if (raise && !clear && m_raisedSince && active()) return false; // still raised
        return change(raise, clear, nowMs, delayMs);
    }
    // Whether the state changed, as update().
    bool acknowledge();
    // Its condition holds and it waits for its delay.
    bool waiting() const { return m_raisedSince && !active(); }

private:
    bool change(bool raise, bool clear, std::int64_t nowMs, std::int64_t delayMs);

    AlarmState m_state = AlarmState::Normal;
    std::optional<std::int64_t> m_raisedSince; // since when the raising condition holds
};

// A probe's alarms: its four limits and its fault. The fault is a count outside the probe's
// calibrated counts or a temperature that is no finite number; it comes and goes with each
// sample, without delay. Such a temperature leaves the limit alarms as they are.
class ProbeAlarms {
public:
    static constexpr std::array<AlarmKind, 5> kKinds = {AlarmKind::High, AlarmKind::Low,
                                                        AlarmKind::HighHigh, AlarmKind::LowLow,
                                                        AlarmKind::ProbeFault};

    explicit ProbeAlarms(int probe)
        : m_probe(probe) {}

    // New limits apply at once to the last reading: an active alarm whose limit went away or
    // that the value is now inside returns.
    void setLimits(const ProbeLimits& limits, std::int64_t nowMs, AlarmEvents& events);
    const ProbeLimits& limits() const { return m_limits; }
    void reading(const ProbeReading& reading, std::int64_t nowMs, AlarmEvents& events);
    // Raises what waited for its delay.
    void tick(std::int64_t nowMs, AlarmEvents& events);
    void acknowledge(AlarmKind kind, std::int64_t nowMs, AlarmEvents& events);
    AlarmState state(AlarmKind kind) const { return m_latches[index(kind)].state(); }
    // An alarm waits for its delay: only time can raise it.
    bool waiting() const;

private:
    // A limit as each sample is weighed against it, made when the limits are set: the value
    // raises the alarm at `at` and clears it beyond `back`, both as floats.
    struct Threshold {
        bool set = false;
        bool above = false; // High and HighHigh: raised at or above
        float at = 0, back = 0;
    };

    static std::size_t index(AlarmKind kind) { return std::size_t(kind); }
    std::optional<double> limit(AlarmKind kind) const;
    void evaluate(std::int64_t nowMs, AlarmEvents& events);
    // The event of the alarm's change to its latch's state now.
    void tell(AlarmKind kind, std::int64_t nowMs, AlarmEvents& events) const;

    int m_probe;
    ProbeLimits m_limits;
    std::array<Threshold, 4> m_thresholds; // High, Low, HighHigh, LowLow
    // False once a finite sample was weighed against limits none of which is set: their
    // latches are then quiet, a later sample cannot change them and is not weighed again.
    bool m_limitsWatched = false;
    std::int64_t m_delayMs = 0;
    std::optional<ProbeReading> m_last;
    std::array<AlarmLatch, kKinds.size()> m_latches;
};

// Every alarm of both probes and the port's no-data alarm. Time is passed in, in UTC
// milliseconds, so that the rules run on any clock. The no-data alarm is raised when no
// sample was accepted for the given seconds while the port is meant to be open (counted from
// the later of the last sample and the moment it was meant to be open), and returns with the
// next sample or once the port is closed on purpose; 0 seconds turns it off.
class AlarmRules {
public:
    explicit AlarmRules(const std::array<ProbeLimits, 2>& limits = {}, double noDataSeconds = 10);

    AlarmEvents sample(const LineReadings& readings, std::int64_t nowMs);
    AlarmEvents setPortWanted(bool wanted, std::int64_t nowMs);
    // Raises what waited for its delay and the no-data alarm; call it often (about every
    // quarter second) while ticksNeeded(), as nothing else happens while no sample comes.
    AlarmEvents tick(std::int64_t nowMs);
    // Whether a tick can change anything: an alarm waits for its delay, or no data is watched
    // and not yet raised.
    bool ticksNeeded() const;
    AlarmEvents setLimits(int probe, const ProbeLimits& limits, std::int64_t nowMs);
    AlarmEvents setNoDataSeconds(double seconds, std::int64_t nowMs);
    AlarmEvents acknowledge(AlarmId id, std::int64_t nowMs);
    AlarmEvents acknowledgeAll(std::int64_t nowMs);

    AlarmState state(AlarmId id) const;
    const ProbeLimits& limits(int probe) const { return m_probes[std::size_t(probe)].limits(); }
    double noDataSeconds() const { return m_noDataSeconds; }
    // The last accepted sample, or when the port was meant to be open if later: since when no
    // data has come.
    std::int64_t dataSince() const { return m_dataSince; }
    // Every alarm, probe 1's first and no data last.
    static std::vector<AlarmId> alarms();

private:
    void evaluateNoData(std::int64_t nowMs, AlarmEvents& events);
    // The event of the no-data alarm's change to its latch's state now; its value is the
    // seconds without a sample since silentSince.
    void tellNoData(std::int64_t nowMs, std::int64_t silentSince, AlarmEvents& events) const;

    std::array<ProbeAlarms, 2> m_probes{ProbeAlarms(0), ProbeAlarms(1)};
    double m_noDataSeconds;
    bool m_portWanted = false;
    std::int64_t m_dataSince = 0; // the last accepted sample, or when the port was wanted
    AlarmLatch m_noData;
};
