#include "LogSummary.h"

#include <gtest/gtest.h>

namespace {

// Probe 1: 0 to 1000 counts for 0 to 100 degrees on channel 0; probe 2 on channel 1 with a
// zero span at 5 counts, so its minimum count gives NaN and others an infinity.
const ProbeSetup kSetup = {{{{100, 0, 0, 1000, 0}, {10, 0, 0, 5, 5}}}, {0, 1}};

std::vector<RunSummary> summarise(const std::vector<LogSample>& samples, const ProbeSetup* setup) {
    std::vector<RunSummary> runs;
    SummaryBuilder builder(setup, [&](const RunSummary& run) { runs.push_back(run); });
    for (const LogSample& s : samples)
        builder.add(s);
    builder.finish();
    return runs;
}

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
    EXPECT_EQ(runs[0].longestGap, 30);
    const ProbeSummary& p1 = runs[0].probes[0];
    EXPECT_EQ(p1.min, 10.0f);
    EXPECT_EQ(p1.max, 200.0f); // out-of-range samples count in the temperatures
    EXPECT_EQ(p1.mean(), 65.0);
    EXPECT_EQ(p1.outOfRange, 1u);
    EXPECT_EQ(runs[0].probes[1].numbers, 0u); // only NaN
    EXPECT_EQ(runs[1].longestGap, 0);
    EXPECT_EQ(runs[1].probes[1].max, INFINITY);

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
    EXPECT_EQ(formatSummaryJson(runs),
              "{\"runs\": [\n"
              "  {\"run\": 1, \"first\": \"1970-01-01T00:16:40Z\", \"last\": "
              "\"1970-01-01T00:17:12Z\", \"samples\": 4, \"longest_gap_s\": 30,\n"
              "   \"probes\": [{\"probe\": 1, \"min_c\": 10, \"mean_c\": 65, \"max_c\": 200, "
              "\"out_of_range\": 1}, {\"probe\": 2, \"min_c\": null, \"mean_c\": null, \"max_c\": "
              "null, \"out_of_range\": 0}]},\n"
              "  {\"run\": 3, \"first\": \"1970-01-01T01:23:20Z\", \"last\": "
              "\"1970-01-01T01:23:20Z\", \"samples\": 1, \"longest_gap_s\": 0,\n"
              "   \"probes\": [{\"probe\": 1, \"min_c\": 0, \"mean_c\": 0, \"max_c\": 0, "
              "\"out_of_range\": 0}, {\"probe\": 2, \"min_c\": null, \"mean_c\": null, \"max_c\": "
              "null, \"out_of_range\": 1}]}\n"
              "]}\n");
}

TEST(LogSummary, WithoutSettingsOnlyTimesAreGiven) {
    const auto runs = summarise({{0, 10, 0, {1, 2, 3}}, {0, 5, 0, {1, 2, 3}}}, nullptr);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].longestGap, 0); // the clock went back: no gap
    EXPECT_FALSE(runs[0].probes[0].read);
    EXPECT_NE(formatSummaryJson(runs).find("{\"probe\": 1, \"min_c\": null, \"mean_c\": null, "
                                           "\"max_c\": null, \"out_of_range\": null}"),
              std::string::npos);
    EXPECT_EQ(formatSummaryJson({}), "{\"runs\": []}\n");
}

} // namespace
