#pragma once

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

struct RunSummary {
    int run = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::uint64_t samples = 0;
    std::int64_t longestGap = 0; // seconds between two samples that follow each other
    std::array<ProbeSummary, 2> probes{};
};

// Accumulates samples run by run and hands each run on once it is complete: when the next
// run begins, and at finish(). Memory does not grow with the log.
class SummaryBuilder {
public:
    using RunHandler = std::function<void(const RunSummary&)>;
    SummaryBuilder(const ProbeSetup* setup, RunHandler onRun)
        : m_setup(setup)
        , m_onRun(std::move(onRun)) {}
    void add(const LogSample& sample);
    void finish();

private:
    const ProbeSetup* m_setup;
    RunHandler m_onRun;
    std::optional<RunSummary> m_run;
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
// formatted run by run. A temperature that is no finite number reads "zero span" when the
// probe's calibration has one (every count then gives an infinity) and "overflow" otherwise.
class SummaryText {
public:
    // The first line of each table.
    std::string timesHeading();
    std::string probesHeading();
    void appendRun(const RunSummary& run, std::string& times, std::string& probes);

private:
    StreamingTable m_times{{0, kTimeWidth, kTimeWidth}};
    StreamingTable m_probes;
    static constexpr std::size_t kTimeWidth = 20; // "2026-03-09T08:00:00Z"
};
std::string formatSummaryText(const std::vector<RunSummary>& runs);

// The same as a JSON object with an array of runs, formatted run by run; a probe that is not
// read, and a temperature that is no finite number, are null.
inline constexpr const char* kSummaryJsonStart = "{\"runs\": [";
void appendSummaryJsonRun(std::string& json, const RunSummary& run, bool first);
std::string summaryJsonEnd(bool anyRuns);
std::string formatSummaryJson(const std::vector<RunSummary>& runs);
