/*
 * Runs samples through SummaryBuilder and checks the figures for each run, the alarm episodes and
 * their text and JSON forms. summarise() drives the builder: samples go in by add(), finished runs
 * come back through a callback, and finish() closes the last one. Temperatures need a probe setup
 * and episodes need limits as well; without a setup just the times are summarised. The episode
 * tests use a second setup in which a count is ten times the temperature, so that cases can be
 * written in degrees.
 */
#include "LogSummary.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Probe 1: 0 to 1000 counts for 0 to 100 degrees on channel 0; probe 2 on channel 1 with a
// zero span at 5 counts, so its minimum count gives NaN and others an infinity.
const ProbeSetup kSetup = {{{{100, 0, 0, 1000, 0}, {10, 0, 0, 5, 5}}}, {0, 1}};

// A null setup stands for a log read without settings, and limits left out mean that no alarm
// rules are replayed.
std::vector<RunSummary> summarise(const std::vector<LogSample>& samples, const ProbeSetup* setup,
                                  std::optional<std::array<ProbeLimits, 2>> limits = {}) {
    std::vector<RunSummary> runs;
    // Declared before the builder, which gets a pointer to it, so that it lives as long as the
    // builder does. It stays empty without a setup, and the builder then gets null.
    std::optional<CalibrationTimeline> calibrations;
    // The empty list means that the setup holds unchanged for the whole log.
    if (setup) calibrations.emplace(*setup, std::vector<CalibrationChange>{});
    SummaryBuilder builder(
        calibrations ? &*calibrations : nullptr,
        [&](const RunSummary& run) { runs.push_back(run); }, limits);
    for (const LogSample& s : samples)
        builder.add(s);
    // No sample of a further run follows the last run to close it, so without this call it would
    // be missing from the result.
    builder.finish();
    return runs;
}

// Run numbers need not follow each other: 1 and 3 give two summaries, and the time between the two
// runs is in neither one's longest gap.
TEST(LogSummary, PerRunTimesGapsAndTemperatures) {
    const auto runs = summarise({{1, 1000, 0, {100, 5, 0}},
                                 {1, 1001, 0, {300, 5, 0}},
                                 {1, 1031, 0, {2000, 5, 0}}, // out of range; a 30 s gap
                                 {1, 1032, 0, {200, 5, 0}},
                                 {3, 5000, 0, {0, 6, 0}}},
                                &kSetup);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].run, 1);
    EXPECT_EQ(runs[0].first, 1000);
    EXPECT_EQ(runs[0].last, 1032);
    EXPECT_EQ(runs[0].samples, 4u);
    // From 1001 to 1031; the other steps are one second.
    EXPECT_EQ(runs[0].longestGap, 30);
    const ProbeSummary& p1 = runs[0].probes[0];
    EXPECT_EQ(p1.min, 10.0f);
    EXPECT_EQ(p1.max, 200.0f); // out-of-range samples count in the temperatures
    // 100, 300, 2000 and 200 counts are 10, 30, 200 and 20 degrees: 260 / 4 = 65.
    EXPECT_EQ(p1.mean(), 65.0);
    EXPECT_EQ(p1.outOfRange, 1u);
    // Each sample of run 1 has 5 counts on probe 2, which is 0 / 0 with the zero span. NaN is left
    // out of the numbers, so the text shows "-" for it.
    EXPECT_EQ(runs[0].probes[1].numbers, 0u); // only NaN
    EXPECT_EQ(runs[1].longestGap, 0);
    // 6 counts are 1 / 0, an infinity. Unlike NaN it is kept and counts as out of range, and the
    // text says "zero span".
    EXPECT_EQ(runs[1].probes[1].max, INFINITY);

    // \xC2\xB0 is the degree sign in UTF-8. The literal is split after it because C is a hex digit
    // and would otherwise be read as part of the escape.
    EXPECT_EQ(formatSummaryText(runs),
              "run                 first                  last  samples  longest gap (s)\n"
              "  1  1970-01-01T00:16:40Z  1970-01-01T00:17:12Z        4               30\n"
              "  3  1970-01-01T01:23:20Z  1970-01-01T01:23:20Z        1                0\n"
              "\n"
              "run  probe  min \xC2\xB0"
              "C  mean \xC2\xB0"
              "C  max \xC2\xB0"
              "C  out of range\n"
              "  1      1    10.0     65.0   200.0             1\n"
              "  1      2       -        -       -             0\n"
              "  3      1     0.0      0.0     0.0             0\n"
              "  3      2  zero span  zero span  zero span             1\n");
    // JSON has no NaN and no infinity, so both become null; here out_of_range, 0 or 1, still tells
    // them apart.
    EXPECT_EQ(formatSummaryJson(runs),
              "{\"runs\": [\n"
              "  {\"run\": 1, \"first\": \"1970-01-01T00:16:40Z\", \"last\": "
              "\"1970-01-01T00:17:12Z\", \"samples\": 4, \"longest_gap_s\": 30,\n"
              "   \"probes\": [{\"probe\": 1, \"min_c\": 10, \"mean_c\": 65, \"max_c\": 200, "
              "\"out_of_range\": 1}, {\"probe\": 2, \"min_c\": null, \"mean_c\": null, \"max_c\": "
              "null, \"out_of_range\": 0}],\n   \"episodes\": []},\n"
              "  {\"run\": 3, \"first\": \"1970-01-01T01:23:20Z\", \"last\": "
              "\"1970-01-01T01:23:20Z\", \"samples\": 1, \"longest_gap_s\": 0,\n"
              "   \"probes\": [{\"probe\": 1, \"min_c\": 0, \"mean_c\": 0, \"max_c\": 0, "
              "\"out_of_range\": 0}, {\"probe\": 2, \"min_c\": null, \"mean_c\": null, \"max_c\": "
              "null, \"out_of_range\": 1}],\n   \"episodes\": []}\n"
              "]}\n");
}

TEST(LogSummary, WithoutSettingsOnlyTimesAreGiven) {
    const auto runs = summarise({{0, 10, 0, {1, 2, 3}}, {0, 5, 0, {1, 2, 3}}}, nullptr);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].longestGap, 0); // the clock went back: no gap
    // Not read differs from read without a number: out_of_range is null here, where the NaN probe
    // above has 0.
    EXPECT_FALSE(runs[0].probes[0].read);
    EXPECT_NE(formatSummaryJson(runs).find("{\"probe\": 1, \"min_c\": null, \"mean_c\": null, "
                                           "\"max_c\": null, \"out_of_range\": null}"),
              std::string::npos);
    // No runs at all still give a complete JSON object.
    EXPECT_EQ(formatSummaryJson({}), "{\"runs\": []}\n");
}

// Both probes 0 to 100 degrees over 0 to 1000 counts, on channels 0 and 1: a count is ten
// times the temperature.
const ProbeSetup kTwoProbes = {{{{100, 0, 0, 1000, 0}, {100, 0, 0, 1000, 0}}}, {0, 1}};

// A sample of the given run and second with both probes' temperatures.
LogSample at(int run, std::int64_t time, double probe1, double probe2 = 20) {
    // lround keeps a product that falls just below a whole count from being cut to the count
    // beneath it. Temperatures must not be negative, as the cast to unsigned would wrap them to
    // huge counts.
    return {run,
            time,
            0,
            {std::uint32_t(std::lround(probe1 * 10)), std::uint32_t(std::lround(probe2 * 10)), 0}};
}

// Gives one inner list for each run, also when it is empty, so a single run without an episode
// compares equal to {{}}.
std::vector<std::vector<AlarmEpisode>> episodesByRun(const std::vector<LogSample>& samples,
                                                     const std::array<ProbeLimits, 2>& limits) {
    std::vector<std::vector<AlarmEpisode>> episodes;
    for (const RunSummary& run : summarise(samples, &kTwoProbes, limits))
        episodes.push_back(run.episodes);
    return episodes;
}

// The log replayed through the alarm rules on its own time stamps.
TEST(LogSummary, EpisodesReplayTheAlarmRules) {
    // Reaching 50 starts an episode, and with the hysteresis of 2 it ends below 48: 48.5 keeps it
    // open and 47.9 ends it.
    ProbeLimits high;
    high.high = 50;
    high.hysteresis = 2;
    // The condition must hold for 3 s. The 49 at second 13 breaks the first attempt, the next
    // begins at 14, and the alarm is raised at 17. Its extreme is 53, as the 60 at second 16 came
    // before it was raised.
    ProbeLimits delayed = high;
    delayed.delaySeconds = 3;
    // Low and LowLow are separate episodes that can be open together: 9 degrees opens the first
    // and 4 the second, and both then reach the extreme 3.
    ProbeLimits low;
    low.low = 10;
    low.lowLow = 5;
    const struct {
        const char* name;
        std::array<ProbeLimits, 2> limits;
        std::vector<LogSample> samples;
        // The outer list is by run. An episode holds the probe from 0, kind, start, end, extreme
        // and limit; the end is nullopt if the run stops first.
        std::vector<std::vector<AlarmEpisode>> episodes;
    } cases[] = {
        {"inside the hysteresis band the episode goes on; below it, it ends",
         {high, {}},
         {at(1, 0, 49), at(1, 1, 50), at(1, 2, 55), at(1, 3, 48.5), at(1, 4, 51), at(1, 5, 47.9),
          at(1, 6, 49)},
         {{AlarmEpisode{0, AlarmKind::High, 1, 5, 55, 50}}}},
        {"a limit on probe 2 watches probe 2 only",
         {ProbeLimits{}, high},
         {at(1, 0, 60, 40), at(1, 1, 60, 52), at(1, 2, 60, 40)},
         {{AlarmEpisode{1, AlarmKind::High, 1, 2, 52, 50}}}},
        {"raised once the condition held for the delay, which a dip starts over",
         {delayed, {}},
         {at(1, 10, 51), at(1, 12, 52), at(1, 13, 49), at(1, 14, 51), at(1, 16, 60), at(1, 17, 53),
          at(1, 18, 40)},
         {{AlarmEpisode{0, AlarmKind::High, 17, 18, 53, 50}}}},
        {"shorter than the delay: no episode",
         {delayed, {}},
         {at(1, 0, 60), at(1, 2, 60), at(1, 3, 0)},
         {{}}},
        {"open at the end of a run; the next run starts normal",
         {ProbeLimits{}, low},
         {at(1, 0, 20, 12), at(1, 1, 20, 9), at(1, 2, 20, 4), at(1, 3, 20, 3), at(2, 9, 20, 20),
          at(2, 10, 20, 9)},
         {{{1, AlarmKind::Low, 1, std::nullopt, 3, 10},
           {1, AlarmKind::LowLow, 2, std::nullopt, 3, 5}},
          {{1, AlarmKind::Low, 10, std::nullopt, 9, 10}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(episodesByRun(c.samples, c.limits), c.episodes) << c.name;
}

TEST(LogSummary, EpisodesInTextAndJson) {
    ProbeLimits limits;
    // Probe 1 alone has a limit. 60 and 70 make one episode that ends at the 20, and the 51 opens
    // another that the log leaves open.
    limits.high = 50;
    const auto runs = summarise({at(1, 0, 60), at(1, 1, 70), at(1, 2, 20), at(1, 3, 51)},
                                &kTwoProbes, std::array<ProbeLimits, 2>{limits, {}});
    // The episodes table follows the probes table, which alone is as without limits.
    EXPECT_EQ(
        formatSummaryText(runs, true),
        formatSummaryText(runs) +
            "\nrun  probe  kind                 start                   end  extreme \xC2\xB0"
            "C  limit \xC2\xB0"
            "C\n"
            "  1      1  high  1970-01-01T00:00:00Z  1970-01-01T00:00:02Z        70.0      50.0\n"
            "  1      1  high  1970-01-01T00:00:03Z                  open        51.0      50.0\n");
    // JSON needs no flag for the episodes, while the text lists them when its second argument is
    // true. An open end is null here and "open" in the text, and probes are numbered from 1 in
    // both.
    const std::string json = formatSummaryJson(runs);
    EXPECT_NE(json.find("\"episodes\": [{\"probe\": 1, \"kind\": \"high\", \"start\": "
                        "\"1970-01-01T00:00:00Z\", \"end\": \"1970-01-01T00:00:02Z\", "
                        "\"extreme_c\": 70, \"limit_c\": 50}, {\"probe\": 1, \"kind\": "
                        "\"high\", \"start\": \"1970-01-01T00:00:03Z\", \"end\": null, "
                        "\"extreme_c\": 51, \"limit_c\": 50}]}"),
              std::string::npos)
        << json;
}

} // namespace
