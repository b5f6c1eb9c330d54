/*
 * Checks that old log samples are converted with the calibration in force when they were taken.
 * CalibrationTimeline joins the settings file's setup with a record of changes and answers for a
 * given time; SummaryBuilder asks it while samples pass through and hands each run to a callback.
 * The second test follows one such record through to the text and JSON summaries. Both tests share
 * the same setup and record, so a changed number there moves expected values in both.
 */
#include "LogCalibrations.h"
#include "LogSummary.h"

#include <gtest/gtest.h>

namespace {

// Probe 1 on channel 0 and probe 2 on channel 1, both 0 to 1000 counts for 0 to 100 degrees.
const ProbeSetup kSettings = {{{{100, 0, 0, 1000, 0}, {100, 0, 0, 1000, 0}}}, {0, 1}};

// A change of probe 1, whose index is 0. The values run min counts, full scale counts, min
// temperature, full scale temperature, offset, unlike kSettings, where the full scale temperature
// comes first.
CalibrationChange change(std::int64_t time, const char* channel, float fullScaleTempBefore,
                         float fullScaleTemp, float offset = 0) {
    CalibrationChange c;
    c.time = time;
    c.probe = 0;
    c.channel = channel;
    c.source = kCalibrationSetup;
    c.before = {0, 1000, 0, fullScaleTempBefore, 0};
    c.after = {0, 1000, 0, fullScaleTemp, offset};
    return c;
}

// Probe 1 recalibrated at 1000 s and twice at 2000 s (the later row of the file holds), the
// rows out of time order in the file; probe 2 has none.
std::vector<CalibrationChange> record() {
    CalibrationChange guided = change(2000, "1", 100, 200);
    guided.source = kCalibrationGuided;
    // The first row loses to the guided one at the same second, so a full scale of 300 or channel
    // 2 in a result means the wrong row was taken.
    return {change(2000, "2", 100, 300), change(1000, "0", 50, 100, 10), guided};
}

TEST(CalibrationTimeline, EachTimeHasTheLastRowAtOrBeforeItAndEarlierTimesTheFirstRowsBefore) {
    CalibrationTimeline timeline(kSettings, record());
    EXPECT_TRUE(timeline.recorded());
    const struct {
        std::int64_t time;
        float fullScaleTemp, offset;
        int channel;
        CalibrationOrigin origin;
    } cases[] = {
        {999, 50, 0, 0, {1000, "setup", true}},
        {1000, 100, 10, 0, {1000, "setup", false}}, // a row in the sample's second is in force
        {1999, 100, 10, 0, {1000, "setup", false}},
        {2000, 200, 0, 1, {2000, "calibrate", false}},
        {90000, 200, 0, 1, {2000, "calibrate", false}},
        {1500, 100, 10, 0, {1000, "setup", false}}, // back in time: looked up again
        {-5, 50, 0, 0, {1000, "setup", true}},
        {2000, 200, 0, 1, {2000, "calibrate", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const ProbeSetup& setup = timeline.at(c.time);
        // Compares addresses: current() must be the very setup that at() returned, so code reading
        // it later sees the calibration of the last lookup.
        EXPECT_EQ(&setup, &timeline.current());
        EXPECT_EQ(setup.calibrations[0].fullScaleTemp, c.fullScaleTemp);
        EXPECT_EQ(setup.calibrations[0].offset, c.offset);
        EXPECT_EQ(setup.channels[0], c.channel);
        EXPECT_EQ(timeline.origin(0), c.origin);
        // The probe without rows keeps the settings file's calibration.
        EXPECT_EQ(setup.calibrations[1].fullScaleTemp, 100);
        EXPECT_EQ(setup.channels[1], 1);
        EXPECT_EQ(timeline.origin(1), CalibrationOrigin{});
    }

    // With no rows the settings file's calibration holds at any time.
    CalibrationTimeline settingsOnly(kSettings, {});
    EXPECT_FALSE(settingsOnly.recorded());
    EXPECT_EQ(settingsOnly.at(1500).calibrations[0].fullScaleTemp, 100);
}

// A run across the recalibration at 2000 s: each sample converted with its own calibration,
// the episode raised by the converted temperature, and the calibrations listed in order.
TEST(CalibrationTimeline, ASummaryTellsTheCalibrationsOfEachRun) {
    // The builder gets a pointer to the timeline, so the timeline is declared first and outlives
    // it.
    CalibrationTimeline timeline(kSettings, record());
    ProbeLimits high;
    high.high = 150;
    std::vector<RunSummary> runs;
    SummaryBuilder builder(
        &timeline, [&](const RunSummary& run) { runs.push_back(run); },
        std::array<ProbeLimits, 2>{high, {}});
    // Channel 0 reads 1000 counts before the change, channel 1 reads 900 after it.
    for (const LogSample& sample : std::vector<LogSample>{{1, 1998, 0, {1000, 500, 0}},
                                                          {1, 1999, 0, {1000, 500, 0}},
                                                          {1, 2000, 0, {0, 900, 0}},
                                                          {1, 2001, 0, {0, 900, 0}},
                                                          {2, 500, 0, {1000, 500, 0}}})
        builder.add(sample);
    // No sample follows run 2 to mark its end, so the runs are read only after this call.
    builder.finish();
    ASSERT_EQ(runs.size(), 2u);
    const RunSummary& across = runs[0];
    EXPECT_EQ(across.probes[0].min, 110.0f);
    EXPECT_EQ(across.probes[0].max, 180.0f);
    EXPECT_EQ(across.probes[1].max, 90.0f); // channel 1 throughout for probe 2
    ASSERT_EQ(across.episodes.size(), 1u);
    EXPECT_EQ(across.episodes[0].start, 2000);
    EXPECT_EQ(across.episodes[0].extreme, 180.0f);
    EXPECT_EQ(runs[1].probes[0].max, 50.0f); // before the first row

    const std::string text = formatSummaryText(runs);
    // The calibration table is the last block, after the last blank line. "From" is the run's
    // first sample under a calibration, 1998 s or 00:33:18, while the next column tells when the
    // calibration was made, 1000 s or 00:16:40. Probe 1 gets a second row in run 1 at 2000 s;
    // probe 2, unchanged, does not. The literals break after \xB0 because a C right behind it
    // would be read as another hex digit.
    EXPECT_EQ(text.substr(text.rfind("\n\n") + 2),
              "run  probe                  from                            calibration  channel  "
              "min counts  full scale counts  min \xC2\xB0"
              "C  full scale \xC2\xB0"
              "C  offset \xC2\xB0"
              "C\n"
              "  1      1  1970-01-01T00:33:18Z             1970-01-01T00:16:40Z setup        0  "
              "         0               1000       0            100         10\n"
              "  1      2  1970-01-01T00:33:18Z                          settings file        1  "
              "         0               1000       0            100          0\n"
              "  1      1  1970-01-01T00:33:20Z         1970-01-01T00:33:20Z calibrate        1  "
              "         0               1000       0            200          0\n"
              "  2      1  1970-01-01T00:08:20Z      before 1970-01-01T00:16:40Z setup        0  "
              "         0               1000       0             50          0\n"
              "  2      2  1970-01-01T00:08:20Z                          settings file        1  "
              "         0               1000       0            100          0\n");
    const std::string json = formatSummaryJson(runs);
    // The episode's end is null because probe 1 is still at 180 degrees at the run's last sample.
    // Probe 2 has null for both change time and source, where the text says "settings file".
    EXPECT_NE(json.find("\"episodes\": [{\"probe\": 1, \"kind\": \"high\", \"start\": "
                        "\"1970-01-01T00:33:20Z\", \"end\": null, \"extreme_c\": 180, \"limit_c\": "
                        "150}],\n   \"calibrations\": [{\"probe\": 1, \"from\": "
                        "\"1970-01-01T00:33:18Z\", \"changed\": \"1970-01-01T00:16:40Z\", "
                        "\"source\": \"setup\", \"before\": false, \"channel\": 0, \"min_counts\": "
                        "0, \"full_scale_counts\": 1000, \"min_temp_c\": 0, \"full_scale_temp_c\": "
                        "100, \"offset_c\": 10},\n    {\"probe\": 2, \"from\": "
                        "\"1970-01-01T00:33:18Z\", \"changed\": null, \"source\": null, "
                        "\"before\": false, \"channel\": 1,"),
              std::string::npos)
        << json;
}

} // namespace
