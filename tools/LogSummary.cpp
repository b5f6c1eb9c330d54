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

// Rows of cells as columns two blanks apart, each cell right-aligned in its column.
std::string alignedTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths.resize(std::max(widths.size(), row.size()));
            widths[i] = std::max(widths[i], displayWidth(row[i]));
        }
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            text += std::string(i == 0 ? 0 : 2, ' ') +
                    std::string(widths[i] - displayWidth(row[i]), ' ') + row[i];
        text += '\n';
    }
    return text;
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
    if (m_runs.empty() || m_runs.back().run != sample.run) {
        m_runs.push_back({sample.run, sample.time, sample.time});
        for (int probe = 0; probe < 2; ++probe)
            m_runs.back().probes[std::size_t(probe)].read =
                m_setup && m_setup->channels[std::size_t(probe)] >= 0;
    }
    RunSummary& run = m_runs.back();
    if (run.samples > 0) run.longestGap = std::max(run.longestGap, sample.time - run.last);
    run.last = sample.time;
    ++run.samples;
    for (int probe = 0; probe < 2; ++probe)
        if (m_setup)
            if (const auto reading = readProbe(*m_setup, probe, sample.counts))
                addReading(run.probes[std::size_t(probe)], *reading);
}

std::string formatSummaryText(const std::vector<RunSummary>& runs) {
    std::vector<std::vector<std::string>> times = {
        {"run", "first", "last", "samples", "longest gap (s)"}};
    std::vector<std::vector<std::string>> probes = {
        {"run", "probe", "min \u00B0C", "mean \u00B0C", "max \u00B0C", "out of range"}};
    for (const RunSummary& run : runs) {
        times.push_back({std::to_string(run.run), isoTime(run.first), isoTime(run.last),
                         std::to_string(run.samples), std::to_string(run.longestGap)});
        for (int i = 0; i < 2; ++i) {
            const ProbeSummary& p = run.probes[std::size_t(i)];
            const bool stats = p.read && p.numbers > 0;
            probes.push_back({std::to_string(run.run), std::to_string(i + 1),
                              stats ? formatOneDecimal(p.min) : "-",
                              stats ? formatOneDecimal(p.mean()) : "-",
                              stats ? formatOneDecimal(p.max) : "-",
                              p.read ? std::to_string(p.outOfRange) : "-"});
        }
    }
    return alignedTable(times) + "\n" + alignedTable(probes);
}

std::string formatSummaryJson(const std::vector<RunSummary>& runs) {
    std::string json = "{\"runs\": [";
    for (const RunSummary& run : runs) {
        if (&run != &runs.front()) json += ",";
        json += "\n  {\"run\": " + std::to_string(run.run) + ", \"first\": \"" +
                isoTime(run.first) + "\", \"last\": \"" + isoTime(run.last) +
                "\", \"samples\": " + std::to_string(run.samples) +
                ", \"longest_gap_s\": " + std::to_string(run.longestGap) + ",\n   \"probes\": [" +
                jsonProbe(1, run.probes[0]) + ", " + jsonProbe(2, run.probes[1]) + "]}";
    }
    return json + (runs.empty() ? "]}\n" : "\n]}\n");
}
