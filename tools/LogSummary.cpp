#include "LogSummary.h"

#include "Calibration.h"
#include "LogCsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

void addReading(ProbeSummary& probe, const ProbeReading& reading) {
    if (reading.outOfRange) ++probe.outOfRange;
    if (std::isnan(reading.celsius)) return;
    probe.min = probe.numbers == 0 ? reading.celsius : std::min(probe.min, reading.celsius);
    probe.max = probe.numbers == 0 ? reading.celsius : std::max(probe.max, reading.celsius);
    probe.sum += double(reading.celsius);
    ++probe.numbers;
}

// Characters of a UTF-8 text: the bytes that do not continue a character.
std::size_t displayWidth(const std::string& text) {
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A temperature of the text summary: one decimal, or in words when it is no number.
std::string textTemperature(double value, const ProbeSummary& probe) {
    if (std::isfinite(value)) return formatOneDecimal(value);
    return probe.zeroSpan ? "zero span" : "overflow";
}

std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    return {buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr};
}

std::string jsonFloat(float value) {
    if (!std::isfinite(value)) return "null";
    std::string text;
    appendFloat(text, value);
    return text;
}

std::string jsonProbe(int number, const ProbeSummary& p) {
    const bool stats = p.read && p.numbers > 0;
    return "{\"probe\": " + std::to_string(number) +
           ", \"min_c\": " + (stats ? jsonFloat(p.min) : "null") +
           ", \"mean_c\": " + (stats ? jsonNumber(p.mean()) : "null") +
           ", \"max_c\": " + (stats ? jsonFloat(p.max) : "null") +
           ", \"out_of_range\": " + (p.read ? std::to_string(p.outOfRange) : "null") + "}";
}

} // namespace

void SummaryBuilder::add(const LogSample& sample) {
    if (m_run && m_run->run != sample.run) finish();
    if (!m_run) {
        m_run = RunSummary{sample.run, sample.time, sample.time};
        for (std::size_t probe = 0; probe < 2 && m_setup; ++probe) {
            const Calibration& calibration = m_setup->calibrations[probe];
            m_run->probes[probe].read = m_setup->channels[probe] >= 0;
            m_run->probes[probe].zeroSpan = calibration.fullScaleCounts == calibration.minCounts;
        }
    }
    RunSummary& run = *m_run;
    if (run.samples > 0) run.longestGap = std::max(run.longestGap, sample.time - run.last);
    run.last = sample.time;
    ++run.samples;
    for (int probe = 0; probe < 2; ++probe)
        if (m_setup)
            if (const auto reading = readProbe(*m_setup, probe, sample.counts))
                addReading(run.probes[std::size_t(probe)], *reading);
}

void SummaryBuilder::finish() {
    if (m_run) m_onRun(*m_run);
    m_run.reset();
}

std::string StreamingTable::row(const std::vector<std::string>& cells) {
    m_widths.resize(std::max(m_widths.size(), cells.size()));
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::size_t width = displayWidth(cells[i]);
        m_widths[i] = std::max(m_widths[i], width);
        text += std::string(i == 0 ? 0 : 2, ' ') + std::string(m_widths[i] - width, ' ') + cells[i];
    }
    return text + '\n';
}

std::string SummaryText::timesHeading() {
    return m_times.row({"run", "first", "last", "samples", "longest gap (s)"});
}

std::string SummaryText::probesHeading() {
    return m_probes.row(
        {"run", "probe", "min \u00B0C", "mean \u00B0C", "max \u00B0C", "out of range"});
}

void SummaryText::appendRun(const RunSummary& run, std::string& times, std::string& probes) {
    times += m_times.row({std::to_string(run.run), isoTime(run.first), isoTime(run.last),
                          std::to_string(run.samples), std::to_string(run.longestGap)});
    for (int i = 0; i < 2; ++i) {
        const ProbeSummary& p = run.probes[std::size_t(i)];
        const bool stats = p.read && p.numbers > 0;
        probes += m_probes.row(
            {std::to_string(run.run), std::to_string(i + 1),
             stats ? textTemperature(p.min, p) : "-", stats ? textTemperature(p.mean(), p) : "-",
             stats ? textTemperature(p.max, p) : "-", p.read ? std::to_string(p.outOfRange) : "-"});
    }
}

std::string formatSummaryText(const std::vector<RunSummary>& runs) {
    SummaryText text;
    std::string times = text.timesHeading();
    std::string probes(1, '\n');
    probes += text.probesHeading();
    for (const RunSummary& run : runs)
        text.appendRun(run, times, probes);
    return times + probes;
}

void appendSummaryJsonRun(std::string& json, const RunSummary& run, bool first) {
    json += std::string(first ? "" : ",") + "\n  {\"run\": " + std::to_string(run.run) +
            ", \"first\": \"" + isoTime(run.first) + "\", \"last\": \"" + isoTime(run.last) +
            "\", \"samples\": " + std::to_string(run.samples) +
            ", \"longest_gap_s\": " + std::to_string(run.longestGap) + ",\n   \"probes\": [" +
            jsonProbe(1, run.probes[0]) + ", " + jsonProbe(2, run.probes[1]) + "]}";
}

std::string summaryJsonEnd(bool anyRuns) {
    return anyRuns ? "\n]}\n" : "]}\n";
}

std::string formatSummaryJson(const std::vector<RunSummary>& runs) {
    std::string json = kSummaryJsonStart;
    for (const RunSummary& run : runs)
        appendSummaryJsonRun(json, run, &run == &runs.front());
    return json + summaryJsonEnd(!runs.empty());
}
