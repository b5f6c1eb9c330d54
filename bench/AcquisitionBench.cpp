// Micro-benchmarks of the receive path's pure parts: line assembly per character, decoding
// and conversion per line, one log append per sample, the clocks a sample reads, the alarm
// rules per sample, the trend history's cost per line and one trend redraw's reduction.
#include "AlarmRules.h"
#include "DataLog.h"
#include "LineAssembler.h"
#include "SampleLine.h"
#include "TickClock.h"
#include "TrendHistory.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

const std::string kLine = "XSMADC,12345,23456,345\n";

void BM_LineAssemblyPerCharacter(benchmark::State& state) {
    LineAssembler assembler;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(assembler.feedChar(kLine[i], false));
        i = (i + 1) % kLine.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineAssemblyPerCharacter);

class NullTarget : public LineTarget {
public:
    void setStatus(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
    void setDisplay(int, float celsius, const Calibration& calibration) override {
        benchmark::DoNotOptimize(formatTemperature(celsius, calibration).data());
    }
    int channel(int probe) const override { return probe; }
    bool loggingOn() const override { return false; }
    const std::string& logPath() const override { return m_path; }
    void showLogFailure(const DataLog::Failure*) override {}
    void plotReadings(const LineReadings& readings) override {
        benchmark::DoNotOptimize(readings.data());
    }

private:
    std::string m_path;
};

void BM_DecodeAndConvertPerLine(benchmark::State& state) {
    NullTarget target;
    DataLog log;
    const std::array<Calibration, 2> probes = {{{100, 0, 0, 32767, 0}, {50, -10, 0.5f, 32767, 0}}};
    for (auto _ : state) {
        std::string line = "xsmadc,12345,23456,345";
        processLine(line, target, log, probes);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAndConvertPerLine);

void BM_LogAppendPerSample(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/bench.log").toStdString();
    DataLog log;
    for (auto _ : state)
        benchmark::DoNotOptimize(log.append(path, {12345, 23456, 345}));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogAppendPerSample);

// The alarm rules' work for one sample of both probes: without limits (0), and with all four
// limits set and the high pair raised (1), as the flood's alarms case weighs its samples.
void BM_AlarmRulesPerSample(benchmark::State& state) {
    ProbeLimits limits;
    if (state.range(0)) limits = {20000, -100, 30000, -200, 1, 0};
    AlarmRules rules({limits, limits});
    std::int64_t now = 0;
    rules.setPortWanted(true, now);
    const LineReadings readings = {ProbeReading{35000, false}, ProbeReading{35000, false}};
    for (auto _ : state)
        benchmark::DoNotOptimize(rules.sample(readings, ++now));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AlarmRulesPerSample)->Arg(0)->Arg(1);

// The clocks read for every sample beside the log's std::time(): the trend's two and the
// alarms' calendar clock, as of the last tick; and the exact clocks they stand in for.
void BM_SampleClocksAtTheTick(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(systemTrendTime());
        benchmark::DoNotOptimize(tickUtcMs());
    }
}
BENCHMARK(BM_SampleClocksAtTheTick);

void BM_SampleClocksExact(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
        benchmark::DoNotOptimize(std::chrono::system_clock::now());
        benchmark::DoNotOptimize(std::chrono::system_clock::now());
    }
}
BENCHMARK(BM_SampleClocksExact);

// Both probes' readings of a line a millisecond, long enough that the detail is full and
// every line folds an old sample into the slots.
void BM_TrendHistoryPerLine(benchmark::State& state) {
    TrendHistory history;
    std::int64_t t = 0;
    for (auto _ : state) {
        history.add(0, t, 20.0f + float(t % 1000) / 100, true);
        history.add(1, t, 30.0f, t % 5000 != 0);
        ++t;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrendHistoryPerLine);

// One probe's line over ten minutes of 200 lines a second, for a plot 700 pixels wide.
void BM_TrendPlotTenMinutes(benchmark::State& state) {
    TrendTrace trace;
    const std::int64_t end = 10 * 60'000;
    for (std::int64_t t = 0; t < end; t += 5)
        trace.add(t, 20.0f + float(t % 7000) / 700, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(trace.plot(0, end, 350, 88));
}
BENCHMARK(BM_TrendPlotTenMinutes)->Unit(benchmark::kMillisecond);

} // namespace
