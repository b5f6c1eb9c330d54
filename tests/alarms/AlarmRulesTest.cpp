/*
 * Drives the alarm rules through scripted steps on a made-up clock and compares the events they
 * return with expected lines of text. Small builder functions pair one call on the rules with the
 * second at which it happens. The test loops turn that second into milliseconds, run the step and,
 * where events matter, turn each one into text with told(). No real timer runs, so a delay passes
 * because the next step carries a later time. Steps share one AlarmRules object and must run in
 * order, as each result depends on the state left by those before it.
 */
#include "AlarmRules.h"
#include "AlarmEventLog.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// One thing that happens to the rules, at a time in seconds.
struct Step {
    double at;
    // Gets at, already converted to milliseconds by the test loop, as its second argument and
    // returns the events that this one call caused.
    std::function<AlarmEvents(AlarmRules&, std::int64_t)> act;
};

std::int64_t ms(double seconds) {
    // A decimal such as 5.9 has no exact binary form, so its product with 1000 may land just under
    // the whole number. Rounding keeps a tick meant for exactly the end of a delay from coming a
    // millisecond early.
    return std::llround(seconds * 1000);
}

// Probe 1 reads celsius (its count in range); an out-of-range count when outOfRange.
Step reading(double at, float celsius, bool outOfRange = false) {
    // Probe 2 gets no reading at all, as from a line without its channel. The values are captured
    // by copy because the step runs long after this function has returned; references would
    // dangle.
    return {at, [=](AlarmRules& rules, std::int64_t now) {
                return rules.sample({ProbeReading{celsius, outOfRange}, std::nullopt}, now);
            }};
}
// Lets time pass without a sample, to show what the clock alone brings about.
Step tick(double at) {
    return {at, [](AlarmRules& rules, std::int64_t now) { return rules.tick(now); }};
}
Step portWanted(double at, bool wanted) {
    return {at,
            [=](AlarmRules& rules, std::int64_t now) { return rules.setPortWanted(wanted, now); }};
}
Step acknowledge(double at, AlarmKind kind) {
    return {at, [=](AlarmRules& rules, std::int64_t now) {
                // No-data belongs to no probe and has the index -1; the other kinds here are those
                // of probe 1, index 0.
                return rules.acknowledge({kind == AlarmKind::NoData ? -1 : 0, kind}, now);
            }};
}
Step acknowledgeAll(double at) {
    return {at, [](AlarmRules& rules, std::int64_t now) { return rules.acknowledgeAll(now); }};
}
Step limits(double at, ProbeLimits limits) {
    // The new limits are judged at once against the last value: with probe 1 at 31.0, a high limit
    // moved from 30 to 35 returns the alarm without a new sample.
    return {at,
            [=](AlarmRules& rules, std::int64_t now) { return rules.setLimits(0, limits, now); }};
}

// "12 high active 31.0/30": the time in seconds, the alarm, its new state, value and limit.
std::string told(const AlarmEvent& event) {
    // Kind, state and numbers are worded by alarmEventFields, so the expected strings also pin its
    // number formats, such as one decimal for the value.
    const AlarmEventFields fields = alarmEventFields(event);
    // %g prints at most six significant digits, so even the longest result, such as -1.23457e-308,
    // fits with its terminator. It also drops trailing zeros: 1000 ms becomes "1" and 2500 ms
    // "2.5".
    char at[16];
    std::snprintf(at, sizeof at, "%g", double(event.utcMs) / 1000);
    // The probe is left out where the event has none, as in "20 no_data active 10.0/10", and the
    // slash where there is no limit, as in "2 P1 probe_fault active nan".
    return std::string(at) + " " + (fields.probe.empty() ? "" : "P" + fields.probe + " ") +
           fields.kind + " " + fields.state + " " + fields.value +
           (event.limit ? "/" + fields.limit : "");
}

// Leaves both critical limits unset. With the default delay of 0 a sample at the limit raises the
// alarm itself, without a tick.
ProbeLimits warn(std::optional<double> high, std::optional<double> low, double hysteresis = 0.5,
                 double delay = 0) {
    ProbeLimits limits;
    limits.high = high;
    limits.low = low;
    limits.hysteresis = hysteresis;
    limits.delaySeconds = delay;
    return limits;
}

ProbeLimits critical(double high, double highHigh) {
    // The hysteresis of 0.5 applies to both limits: with 30 and 40, a fall to 35.0 is below 39.5
    // and returns high_high, while high stays active until the value is below 29.5.
    ProbeLimits limits = warn(high, std::nullopt);
    limits.highHigh = highHigh;
    return limits;
}

// The limits are those of probe 1. The events are the complete list in order, so an extra event
// fails a case just as a missing one does.
struct RulesCase {
    const char* name;
    ProbeLimits limits;
    // 0 turns the no-data alarm off, which keeps it out of the cases about limits.
    double noDataSeconds;
    std::vector<Step> steps;
    std::vector<std::string> events;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(AlarmRules, ChangeStateAsTheTableSays) {
    // A limit is reached at equality, but a return needs the value strictly past the hysteresis:
    // for high 30 with 0.5, 29.6 and 29.5 hold the alarm and 29.4 returns it. A delay of 5 begun
    // at 1 ends at 6, and the event carries the latest value, 32.0. A dip to 29.9 restarts the
    // delay although it is inside the hysteresis, since the alarm is not yet raised. The no-data
    // value is the silence in seconds: last sample at 5, closed at 16, hence 11.0.
    const RulesCase cases[] = {
        {"high: raised at the limit, held inside the hysteresis, back below it",
         warn(30, std::nullopt),
         0,
         {reading(1, 29.9f), reading(2, 30.0f), reading(3, 29.6f), reading(4, 29.5f),
          reading(5, 29.4f)},
         {"2 P1 high active 30.0/30", "5 P1 high returned 29.4/30"}},
        {"low: the hysteresis the other way",
         warn(std::nullopt, 10, 1),
         0,
         {reading(1, 10.1f), reading(2, 9.0f), reading(3, 10.9f), reading(4, 11.0f),
          reading(5, 11.1f)},
         {"2 P1 low active 9.0/10", "5 P1 low returned 11.1/10"}},
        {"no hysteresis: back as soon as the value is below the limit",
         warn(30, std::nullopt, 0),
         0,
         {reading(1, 30.0f), reading(2, 29.9f)},
         {"1 P1 high active 30.0/30", "2 P1 high returned 29.9/30"}},
        {"delay: raised once the condition held for it, by a tick between samples",
         warn(30, std::nullopt, 0.5, 5),
         0,
         {reading(1, 31.0f), reading(3, 32.0f), tick(5.9), tick(6)},
         {"6 P1 high active 32.0/30"}},
        {"delay: a dip below the limit starts it again",
         warn(30, std::nullopt, 0.5, 5),
         0,
         {reading(1, 31.0f), reading(4, 29.9f), reading(5, 31.0f), tick(9.9), tick(10),
          reading(11, 29.0f)},
         {"10 P1 high active 31.0/30", "11 P1 high returned 29.0/30"}},
        {"critical above warning: both raised, the critical one back first",
         critical(30, 40),
         0,
         {reading(1, 41.0f), reading(2, 35.0f), reading(3, 20.0f)},
         {"1 P1 high active 41.0/30", "1 P1 high_high active 41.0/40",
          "2 P1 high_high returned 35.0/40", "3 P1 high returned 20.0/30"}},
        {"NaN or an infinity: a probe fault that leaves the limit alarms as they are",
         warn(30, std::nullopt),
         0,
         {reading(1, 31.0f), reading(2, kNaN), reading(2.5, -kInf, true), reading(3, 31.0f),
          reading(4, 20.0f)},
         {"1 P1 high active 31.0/30", "2 P1 probe_fault active nan",
          "3 P1 probe_fault returned 31.0", "4 P1 high returned 20.0/30"}},
        {"count out of range: a probe fault, the limits still watched",
         warn(30, std::nullopt),
         0,
         {reading(1, 120.0f, true), reading(2, 25.0f)},
         {"1 P1 probe_fault active 120.0", "1 P1 high active 120.0/30",
          "2 P1 probe_fault returned 25.0", "2 P1 high returned 25.0/30"}},
        {"acknowledged while active: back to normal at the return",
         warn(30, std::nullopt),
         0,
         {reading(1, 31.0f), acknowledge(2, AlarmKind::High), acknowledge(2.5, AlarmKind::High),
          reading(3, 20.0f)},
         {"1 P1 high active 31.0/30", "2 P1 high acknowledged 31.0/30",
          "3 P1 high normal 20.0/30"}},
        {"acknowledged after the return: returned, then normal",
         warn(30, std::nullopt),
         0,
         {reading(1, 31.0f), reading(2, 20.0f), acknowledge(3, AlarmKind::High),
          acknowledge(4, AlarmKind::High)},
         {"1 P1 high active 31.0/30", "2 P1 high returned 20.0/30", "3 P1 high normal 20.0/30"}},
        {"raised again before it was acknowledged",
         warn(30, std::nullopt),
         0,
         {reading(1, 31.0f), reading(2, 20.0f), reading(3, 32.0f), acknowledgeAll(4)},
         {"1 P1 high active 31.0/30", "2 P1 high returned 20.0/30", "3 P1 high active 32.0/30",
          "4 P1 high acknowledged 32.0/30"}},
        {"limits changed while active: a higher one returns it, a lower one raises again",
         warn(30, std::nullopt),
         0,
         {reading(1, 31.0f), limits(2, warn(35, std::nullopt)), limits(3, warn(31, std::nullopt))},
         {"1 P1 high active 31.0/30", "2 P1 high returned 31.0/35", "3 P1 high active 31.0/31"}},
        {"a limit taken away while active returns it",
         warn(30, std::nullopt),
         0,
         {reading(1, 31.0f), limits(2, warn(std::nullopt, std::nullopt))},
         {"1 P1 high active 31.0/30", "2 P1 high returned 31.0"}},
        {"a limit taken away while the value is no number: returned by the next number",
         warn(30, std::nullopt),
         0,
         {reading(1, 31.0f), reading(2, kNaN), limits(3, warn(std::nullopt, std::nullopt)),
          reading(4, 31.0f)},
         {"1 P1 high active 31.0/30", "2 P1 probe_fault active nan",
          "4 P1 probe_fault returned 31.0", "4 P1 high returned 31.0"}},
        {"no data: from when the port is wanted, back with the next sample",
         ProbeLimits{},
         10,
         {tick(5), portWanted(10, true), tick(19.9), tick(20), tick(25), reading(26, 20.0f)},
         {"20 no_data active 10.0/10", "26 no_data returned 16.0/10"}},
        {"no data: counted from the last sample, ended by closing the port on purpose",
         ProbeLimits{},
         10,
         {portWanted(0, true), reading(5, 20.0f), tick(14.9), tick(15), portWanted(16, false),
          tick(40), acknowledge(41, AlarmKind::NoData)},
         {"15 no_data active 10.0/10", "16 no_data returned 11.0/10", "41 no_data normal 36.0/10"}},
        {"no data: 0 seconds is off", ProbeLimits{}, 0, {portWanted(0, true), tick(1000)}, {}},
    };
    for (const RulesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Probe 2 has no limits and never gets a reading, so whatever is told comes from probe 1
        // or from no-data.
        AlarmRules rules({c.limits, ProbeLimits{}}, c.noDataSeconds);
        std::vector<std::string> events;
        for (const Step& step : c.steps)
            for (const AlarmEvent& event : step.act(rules, ms(step.at)))
                events.push_back(told(event));
        EXPECT_EQ(events, c.events);
    }
}

// The monitor's timer runs only while ticksNeeded(): a tick is needed exactly while time alone
// can raise an alarm, and never after it was raised, so an idle program does not wake.
TEST(AlarmRules, NeedTicksOnlyWhileTimeAloneCanRaiseAnAlarm) {
    struct Case {
        const char* name;
        ProbeLimits limits;
        double noDataSeconds;
        std::vector<std::pair<Step, bool>> steps; // each step and whether ticks are needed after it
    };
    // In the delay case the value passes the limit at 1, so ticks are needed until the one at 6
    // raises the alarm (1 + 5). From 8 on the wait begins again, and the reading of 20 at 9 ends
    // it without an alarm. Without a delay the sample raises the alarm at once and leaves nothing
    // to wait for.
    const Case cases[] = {
        {"no data",
         warn(std::nullopt, std::nullopt),
         10,
         {{reading(0, 20), false}, // the port is not meant to be open
          {portWanted(1, true), true},
          {tick(5), true},
          {tick(11), false}, // raised: nothing more to wait for
          {reading(12, 20), true},
          {portWanted(13, false), false}}},
        {"delay",
         warn(30, std::nullopt, 0.5, 5),
         0,
         {{reading(0, 20), false},
          {reading(1, 31), true}, // waits for its delay
          {tick(3), true},
          {tick(6), false}, // raised
          {reading(7, 20), false},
          {reading(8, 31), true},
          {reading(9, 20), false}}}, // below again before the delay passed
        {"no delay", warn(30, std::nullopt), 0, {{reading(0, 31), false}}},
    };
    for (const Case& c : cases) {
        AlarmRules rules({c.limits, ProbeLimits{}}, c.noDataSeconds);
        // Before the first step the port is not wanted and no value is waiting for its delay, so
        // no time needs watching.
        EXPECT_FALSE(rules.ticksNeeded()) << c.name;
        for (const auto& [step, needed] : c.steps) {
            // The returned events are dropped, as the table above checks them; here the step
            // matters for the state it leaves.
            step.act(rules, ms(step.at));
            EXPECT_EQ(rules.ticksNeeded(), needed) << c.name << " at " << step.at;
        }
    }
}

// One sample can raise alarms on both probes, and the events come in probe order.
TEST(AlarmRules, KeepEachProbesAlarmsApartAndAcknowledgeAllOfThem) {
    ProbeLimits second = warn(std::nullopt, 0);
    AlarmRules rules({warn(30, std::nullopt), second}, 0);
    // Times are given straight in milliseconds here, so 1000 reads as "1" in the told text.
    const AlarmEvents raised =
        rules.sample({ProbeReading{31.0f, false}, ProbeReading{-1.0f, false}}, 1000);
    // Stops the test on a wrong count, because the lines below index into the events.
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(told(raised[0]), "1 P1 high active 31.0/30");
    EXPECT_EQ(told(raised[1]), "1 P2 low active -1.0/0");
    // A line without probe 2's channel leaves its alarm alone.
    EXPECT_EQ(rules.sample({ProbeReading{20.0f, false}, std::nullopt}, 2000).size(), 1u);
    // Indexes count from 0, so this is the alarm told as P2.
    EXPECT_EQ(rules.state({1, AlarmKind::Low}), AlarmState::Active);
    EXPECT_EQ(rules.state({0, AlarmKind::High}), AlarmState::Returned);
    // One call has two outcomes: P1 has already returned and goes to normal, while P2 is still
    // below its limit and becomes acknowledged. Each event carries its probe's last value, so P2
    // still tells the -1.0 from the first sample.
    const AlarmEvents acknowledged = rules.acknowledgeAll(3000);
    ASSERT_EQ(acknowledged.size(), 2u);
    EXPECT_EQ(told(acknowledged[0]), "3 P1 high normal 20.0/30");
    EXPECT_EQ(told(acknowledged[1]), "3 P2 low acknowledged -1.0/0");
}

} // namespace
