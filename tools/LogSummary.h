#pragma once

#include "AlarmRules.h"
#include "LogCalibrations.h"
#include "LogReader.h"
#include "ProbeSetup.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One probe's temperatures over a run: min, mean and max over the samples whose temperature
// is a number (a zero calibration span gives NaN), out-of-range samples included.
struct ProbeSummary {
    bool read = false;         // the probe has a channel and a settings file gave its calibration
    bool zeroSpan = false;     // full-scale counts equal minimum counts: no finite temperature
    std::uint64_t numbers = 0; // samples with a temperature that is a number
    double sum = 0;
    float min = 0;
    float max = 0;
    std::uint64_t outOfRange = 0;
    double mean() const { return numbers ? sum / double(numbers) : 0; }
};

// A stretch of a run in which a probe was beyond one of its limits: from the sample that
// raised the alarm to the one that returned it, or open when the run ended first. The extreme
// is the highest temperature of a high or high_high episode, the lowest of a low or low_low
// one, over its samples.
struct AlarmEpisode {
    int probe = 0; // 0 or 1
    AlarmKind kind = AlarmKind::High;
    std::int64_t start = 0;
    std::optional<std::int64_t> end; // none: still open when the run ended
    float extreme = 0;
    double limit = 0;
    bool operator==(const AlarmEpisode&) const = default;
};

// A calibration that converted a probe's samples in a run, from the first of them on.
struct CalibrationUse {
    int probe = 0; // 0 or 1
    std::int64_t first = 0;
    CalibrationOrigin origin;
    int channel = 0;
    Calibration calibration;
};

struct RunSummary {
    int run = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::uint64_t samples = 0;
    std::int64_t longestGap = 0; // seconds between two samples that follow each other
    std::array<ProbeSummary, 2> probes{};
    std::vector<AlarmEpisode> episodes; // in the order they started
    // Only with a calibration record: each probe's calibrations in the order they were used.
    std::vector<CalibrationUse> calibrations;
};

// Replays a run's samples through the alarm rules with the log's time stamps as the clock,
// as the window would have raised them: the same limits, hysteresis and delay. An alarm waiting
// for its delay is raised at the first sample at which the delay has passed. Keeps only the
// episodes of the run; a fresh run starts with every alarm normal.
class EpisodeReplay {
public:
    explicit EpisodeReplay(const std::array<ProbeLimits, 2>& limits)
        : m_rules(limits, 0) {}
    void add(const LineReadings& readings, std::int64_t time);
    // The run's episodes, those still open without an end.
    std::vector<AlarmEpisode> finish() { return std::move(m_episodes); }

private:
    AlarmRules m_rules;
    std::vector<AlarmEpisode> m_episodes;
    // The open episode's place in the list, at probe * 4 + the limit kind (High to LowLow,
    // which come first among the kinds).
    std::array<std::optional<std::size_t>, 8> m_open;
};

// Whether the limits set any of the four temperature limits of either probe.
bool anyLimit(const std::array<ProbeLimits, 2>& limits);

// Accumulates samples run by run and hands each run on once it is complete: when the next
// run begins, and at finish(). Memory does not grow with the log.
class SummaryBuilder {
public:
    using RunHandler = std::function<void(const RunSummary&)>;
    // Each sample is converted with the calibrations in force at its time (none: no
    // temperatures). With limits, each run's alarm episodes are replayed as well (needing the
    // calibrations).
    SummaryBuilder(CalibrationTimeline* calibrations, RunHandler onRun,
                   std::optional<std::array<ProbeLimits, 2>> limits = std::nullopt)
        : m_calibrations(calibrations)
        , m_onRun(std::move(onRun))
        , m_limits(std::move(limits)) {}
    void add(const LogSample& sample);
    void finish();

private:
    void noteCalibration(int probe, std::int64_t time, const ProbeSetup& setup);

    CalibrationTimeline* m_calibrations;
    RunHandler m_onRun;
    std::optional<std::array<ProbeLimits, 2>> m_limits;
    std::optional<RunSummary> m_run;
    std::optional<EpisodeReplay> m_replay;
};

// Rows of cells right-aligned in columns two blanks apart, formatted as they come: a column
// is as wide as its widest cell so far, so the rows line up until a wider cell comes.
class StreamingTable {
public:
    explicit StreamingTable(std::vector<std::size_t> widths = {})
        : m_widths(std::move(widths)) {}
    std::string row(const std::vector<std::string>& cells);

private:
    std::vector<std::size_t> m_widths;
};

// The plain-text summary as two tables, the runs' times and then each probe's temperatures,
// and with limits a third, the alarm episodes, formatted run by run. A temperature that is no
// finite number reads "zero span" when the probe's calibration has one (every count then gives an
// infinity) and "overflow" otherwise.
class SummaryText {
public:
    // The first line of each table.
    std::string timesHeading();
    std::string probesHeading();
    std::string episodesHeading();
    std::string calibrationsHeading();
    void appendRun(const RunSummary& run, std::string& times, std::string& probes,
                   std::string& episodes);
    // The run's calibrations, for the table that a calibration record adds.
    void appendCalibrations(const RunSummary& run, std::string& calibrations);

private:
    StreamingTable m_times{{0, kTimeWidth, kTimeWidth}};
    StreamingTable m_probes;
    StreamingTable m_episodes{{0, 0, 0, kTimeWidth, kTimeWidth}};
    StreamingTable m_calibrations{{0, 0, kTimeWidth, kCalibrationWidth}};
    static constexpr std::size_t kTimeWidth = 20; // "2026-03-09T08:00:00Z"
    // "before 2026-03-09T08:00:00Z calibrate", the widest a calibration's name gets
    static constexpr std::size_t kCalibrationWidth = 37;
};
std::string formatSummaryText(const std::vector<RunSummary>& runs, bool withEpisodes = false);

// The same as a JSON object with an array of runs, formatted run by run; a probe that is not
// read, and a temperature that is no finite number, are null. Each run lists its episodes,
// none without limits; an open episode's end is null. With a calibration record, each run
// lists its calibrations too.
inline constexpr const char* kSummaryJsonStart = "{\"runs\": [";
void appendSummaryJsonRun(std::string& json, const RunSummary& run, bool first);
std::string summaryJsonEnd(bool anyRuns);
std::string formatSummaryJson(const std::vector<RunSummary>& runs);
