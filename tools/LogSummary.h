#pragma once

#include "LogReader.h"
#include "ProbeSetup.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One probe's temperatures over a run: min, mean and max over the samples whose temperature
// is a number (a zero calibration span gives NaN), out-of-range samples included.
struct ProbeSummary {
    bool read = false;         // the probe has a channel and a settings file gave its calibration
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

// Accumulates samples run by run, in memory that grows with the number of runs only.
class SummaryBuilder {
public:
    explicit SummaryBuilder(const ProbeSetup* setup)
        : m_setup(setup) {}
    void add(const LogSample& sample);
    const std::vector<RunSummary>& runs() const { return m_runs; }

private:
    const ProbeSetup* m_setup;
    std::vector<RunSummary> m_runs;
};

// Plain text in aligned columns, one block per run.
std::string formatSummaryText(const std::vector<RunSummary>& runs);
// The same as a JSON array of runs; a probe that is not read has null statistics.
std::string formatSummaryJson(const std::vector<RunSummary>& runs);
