/*
 * Condenses a stream of samples into one summary per logging run and writes the summaries as text
 * tables or JSON. SummaryBuilder::add() converts each sample with the calibrations of its time,
 * updates the run's statistics and feeds the readings of both probes to EpisodeReplay, which turns
 * alarm events into episodes. A change of run number, or finish(), hands the summary to the run
 * handler, so the caller must call finish() after the last sample. The formatters work on finished
 * summaries and can append run by run; the text tables keep their column widths between rows.
 */
#include "LogSummary.h"

#include "Calibration.h"
#include "LogCsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The out-of-range count comes before the NaN test, so it includes samples without a number. An
// infinity passes the test and enters min, max and sum; the formatters deal with it later.
void addReading(ProbeSummary& probe, const ProbeReading& reading) {
    if (reading.outOfRange) ++probe.outOfRange;
    if (std::isnan(reading.celsius)) return;
    // The first number sets both ends. Compared with the initial 0 instead, a run between 20 and
    // 25 degrees would get a minimum of 0.
    probe.min = probe.numbers == 0 ? reading.celsius : std::min(probe.min, reading.celsius);
    probe.max = probe.numbers == 0 ? reading.celsius : std::max(probe.max, reading.celsius);
    probe.sum += double(reading.celsius);
    ++probe.numbers;
}

// Characters of a UTF-8 text: the bytes that do not continue a character.
std::size_t displayWidth(const std::string& text) {
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
        // Continuation bytes have the bits 10xxxxxx. The degree sign takes two bytes, so "min °C"
        // has 7 bytes but counts as 6.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A temperature of the text summary: one decimal, or in words when it is no number.
std::string textTemperature(double value, const ProbeSummary& probe) {
    if (std::isfinite(value)) return formatOneDecimal(value);
    return probe.zeroSpan ? "zero span" : "overflow";
}

// JSON has no notation for infinity or NaN, hence null. std::to_chars() writes no terminating
// zero, so the text must end at the pointer it returns.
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
    // Without this test a probe that gave no number would show the initial 0 as a real
    // temperature. Its out-of-range count is still written as long as the probe was read.
    const bool stats = p.read && p.numbers > 0;
    return "{\"probe\": " + std::to_string(number) +
           ", \"min_c\": " + (stats ? jsonFloat(p.min) : "null") +
           ", \"mean_c\": " + (stats ? jsonNumber(p.mean()) : "null") +
           ", \"max_c\": " + (stats ? jsonFloat(p.max) : "null") +
           ", \"out_of_range\": " + (p.read ? std::to_string(p.outOfRange) : "null") + "}";
}

bool isHighKind(AlarmKind kind) {
    return kind == AlarmKind::High || kind == AlarmKind::HighHigh;
}

// A JSON string of text that needs no escapes (a time stamp).
std::string jsonString(const std::string& text) {
    std::string out(1, '"');
    out.append(text).push_back('"');
    return out;
}

// Probes count from 0 in memory and from 1 in the output. The end gets its quotes from
// jsonString(), not from the text around it, so that an open episode yields a bare null.
std::string jsonEpisode(const AlarmEpisode& e) {
    return "{\"probe\": " + std::to_string(e.probe + 1) + ", \"kind\": \"" + alarmKindName(e.kind) +
           "\", \"start\": \"" + isoTime(e.start) +
           "\", \"end\": " + (e.end ? jsonString(isoTime(*e.end)) : std::string("null")) +
           ", \"extreme_c\": " + jsonFloat(e.extreme) + ", \"limit_c\": " + jsonNumber(e.limit) +
           "}";
}

// "settings file", "2026-03-09T08:00:00Z setup" or "before 2026-03-09T08:00:00Z setup".
std::string calibrationName(const CalibrationOrigin& origin) {
    if (!origin.changed) return "settings file";
    std::string name(origin.before ? "before " : "");
    name.append(isoTime(*origin.changed)).append(1, ' ').append(origin.source);
    return name;
}

std::string floatText(float value) {
    std::string text;
    appendFloat(text, value);
    return text;
}

// Without a time of change the calibration is the settings file's own, so both "changed" and
// "source" are null.
std::string jsonCalibration(const CalibrationUse& use) {
    const Calibration& c = use.calibration;
    const CalibrationOrigin& o = use.origin;
    return "{\"probe\": " + std::to_string(use.probe + 1) + ", \"from\": \"" + isoTime(use.first) +
           "\", \"changed\": " + (o.changed ? jsonString(isoTime(*o.changed)) : "null") +
           ", \"source\": " + (o.changed ? jsonString(o.source) : "null") +
           ", \"before\": " + (o.before ? "true" : "false") +
           ", \"channel\": " + std::to_string(use.channel) +
           ", \"min_counts\": " + std::to_string(c.minCounts) +
           ", \"full_scale_counts\": " + std::to_string(c.fullScaleCounts) +
           ", \"min_temp_c\": " + jsonFloat(c.minTemp) +
           ", \"full_scale_temp_c\": " + jsonFloat(c.fullScaleTemp) +
           ", \"offset_c\": " + jsonFloat(c.offset) + "}";
}

} // namespace

// Events open and close episodes first, then the extremes are updated. In this order the sample
// that raises an alarm counts towards its extreme, while the one that returns it does not, since
// its slot is already empty.
void EpisodeReplay::add(const LineReadings& readings, std::int64_t time) {
    // The log's stamps are in seconds; the rules are given thousandths of a second.
    for (const AlarmEvent& event : m_rules.sample(readings, time * 1000)) {
        const AlarmKind kind = event.id.kind;
        // These kinds have no slot: m_open has four per probe, so a higher kind number would reach
        // into the next probe's slots or past the end.
        if (kind == AlarmKind::ProbeFault || kind == AlarmKind::NoData) continue;
        // Probe 1 with the last limit kind, number 3, gives 1 * 4 + 3 = 7, the last slot; the loop
        // below gets the probe back as 7 / 4 = 1. The slot holds an index, which stays valid when
        // the episode list grows.
        std::optional<std::size_t>& open =
            m_open[std::size_t(event.id.probe) * 4 + std::size_t(kind)];
        // An event between two active states matches neither branch, so the episode goes on with
        // its first start and limit.
        if (isActive(event.state) && !open) {
            open = m_episodes.size();
            m_episodes.push_back({event.id.probe, kind, time, std::nullopt, float(event.value),
                                  event.limit.value_or(0)});
        } else if (!isActive(event.state) && open) {
            m_episodes[*open].end = time;
            open.reset();
        }
    }
    for (std::size_t slot = 0; slot < m_open.size(); ++slot) {
        const std::optional<ProbeReading>& reading = readings[slot / 4];
        // A missing reading leaves the extreme as it was, and so does a value that is not finite:
        // an infinity, once taken, could not be replaced by a later sample.
        if (!m_open[slot] || !reading || !std::isfinite(reading->celsius)) continue;
        AlarmEpisode& episode = m_episodes[*m_open[slot]];
        episode.extreme = isHighKind(episode.kind) ? std::max(episode.extreme, reading->celsius)
                                                   : std::min(episode.extreme, reading->celsius);
    }
}

bool anyLimit(const std::array<ProbeLimits, 2>& limits) {
    return std::any_of(limits.begin(), limits.end(), [](const ProbeLimits& l) {
        return l.high || l.low || l.highHigh || l.lowLow;
    });
}

// A sample of another run first completes the current one, so samples must arrive grouped by run.
// Without calibrations only the times, the sample count and the gap are kept.
void SummaryBuilder::add(const LogSample& sample) {
    if (m_run && m_run->run != sample.run) finish();
    if (!m_run) {
        m_run = RunSummary{};
        m_run->run = sample.run;
        m_run->first = m_run->last = sample.time;
        if (m_limits && m_calibrations) m_replay.emplace(*m_limits);
    }
    RunSummary& run = *m_run;
    // A stamp earlier than the previous one gives a negative step, which cannot lower the maximum
    // that starts at 0.
    if (run.samples > 0) run.longestGap = std::max(run.longestGap, sample.time - run.last);
    run.last = sample.time;
    ++run.samples;
    if (!m_calibrations) return;
    const ProbeSetup& setup = m_calibrations->at(sample.time);
    LineReadings readings;
    for (int probe = 0; probe < 2; ++probe) {
        ProbeSummary& summary = run.probes[std::size_t(probe)];
        const Calibration& calibration = setup.calibrations[std::size_t(probe)];
        // Once set, this flag and the next stay set for the rest of the run, even if a later
        // calibration differs.
        summary.read = summary.read || setup.channels[std::size_t(probe)] >= 0;
        summary.zeroSpan = summary.zeroSpan || calibration.fullScaleCounts == calibration.minCounts;
        readings[std::size_t(probe)] = readProbe(setup, probe, sample.counts);
        // The entry stays empty, which tells the replay that this probe has no reading; the other
        // probe is still handled.
        if (!readings[std::size_t(probe)]) continue;
        addReading(summary, *readings[std::size_t(probe)]);
        // Comes after the check for a reading, so a calibration's first time is that of a sample
        // it really converted.
        if (m_calibrations->recorded()) noteCalibration(probe, sample.time, setup);
    }
    if (m_replay) m_replay->add(readings, sample.time);
}

// Adds the probe's calibration to the run's list when it is not the one the probe used last.
void SummaryBuilder::noteCalibration(int probe, std::int64_t time, const ProbeSetup& setup) {
    std::vector<CalibrationUse>& uses = m_run->calibrations;
    // origin() takes no time of its own; add() has called at() for this sample before it gets
    // here.
    const CalibrationOrigin origin = m_calibrations->origin(probe);
    // The list mixes both probes, so the search runs backwards to the latest entry of this one.
    // Only that entry is compared: a probe that goes from one origin to another and back gets
    // three entries.
    const auto last = std::find_if(uses.rbegin(), uses.rend(),
                                   [probe](const CalibrationUse& u) { return u.probe == probe; });
    if (last != uses.rend() && last->origin == origin) return;
    uses.push_back({probe, time, origin, setup.channels[std::size_t(probe)],
                    setup.calibrations[std::size_t(probe)]});
}

// Episodes are moved into the summary before the handler sees it, and the replay is dropped
// afterwards so that the next run starts with a new one. Without a current run nothing is handed
// on, so a second call does no harm.
void SummaryBuilder::finish() {
    if (m_run && m_replay) m_run->episodes = m_replay->finish();
    if (m_run) m_onRun(*m_run);
    m_run.reset();
    m_replay.reset();
}

std::string StreamingTable::row(const std::vector<std::string>& cells) {
    // Only ever grows: a row with fewer cells keeps the widths of the columns it lacks.
    m_widths.resize(std::max(m_widths.size(), cells.size()));
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::size_t width = displayWidth(cells[i]);
        // The width is raised before the padding is worked out, so the subtraction below cannot go
        // under zero. In a column 7 wide, "21.5" gets 3 blanks in front; a cell of 9 gets none and
        // widens the column for later rows.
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

std::string SummaryText::episodesHeading() {
    return m_episodes.row(
        {"run", "probe", "kind", "start", "end", "extreme \u00B0C", "limit \u00B0C"});
}

std::string SummaryText::calibrationsHeading() {
    return m_calibrations.row({"run", "probe", "from", "calibration", "channel", "min counts",
                               "full scale counts", "min \u00B0C", "full scale \u00B0C",
                               "offset \u00B0C"});
}

void SummaryText::appendCalibrations(const RunSummary& run, std::string& calibrations) {
    for (const CalibrationUse& use : run.calibrations) {
        const Calibration& c = use.calibration;
        calibrations += m_calibrations.row(
            {std::to_string(run.run), std::to_string(use.probe + 1), isoTime(use.first),
             calibrationName(use.origin), std::to_string(use.channel), std::to_string(c.minCounts),
             std::to_string(c.fullScaleCounts), floatText(c.minTemp), floatText(c.fullScaleTemp),
             floatText(c.offset)});
    }
}

// Each table has its own text because the rows of one run belong to different tables; the caller
// joins them at the end. Both probes get a row even when unread, with dashes in place of values.
void SummaryText::appendRun(const RunSummary& run, std::string& times, std::string& probes,
                            std::string& episodes) {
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
    for (const AlarmEpisode& e : run.episodes)
        episodes += m_episodes.row({std::to_string(run.run), std::to_string(e.probe + 1),
                                    alarmKindName(e.kind), isoTime(e.start),
                                    e.end ? isoTime(*e.end) : "open", formatOneDecimal(e.extreme),
                                    formatOneDecimal(e.limit)});
}

std::string formatSummaryText(const std::vector<RunSummary>& runs, bool withEpisodes) {
    SummaryText text;
    std::string times = text.timesHeading();
    std::string probes(1, '\n');
    probes += text.probesHeading();
    std::string episodes;
    if (withEpisodes) episodes.append(1, '\n').append(text.episodesHeading());
    // The calibrations table gets a heading only if some run has entries. Otherwise its text stays
    // empty, as appendCalibrations() adds no rows either.
    const bool recorded = std::any_of(runs.begin(), runs.end(),
                                      [](const RunSummary& r) { return !r.calibrations.empty(); });
    std::string calibrations;
    if (recorded) calibrations.append(1, '\n').append(text.calibrationsHeading());
    for (const RunSummary& run : runs) {
        text.appendRun(run, times, probes, episodes);
        text.appendCalibrations(run, calibrations);
    }
    return times + probes + (withEpisodes ? episodes : "") + calibrations;
}

// The separating comma goes before a run, not after it, so a caller that streams runs need not
// know which is the last. It passes true for the first run only.
void appendSummaryJsonRun(std::string& json, const RunSummary& run, bool first) {
    json += std::string(first ? "" : ",") + "\n  {\"run\": " + std::to_string(run.run) +
            ", \"first\": \"" + isoTime(run.first) + "\", \"last\": \"" + isoTime(run.last) +
            "\", \"samples\": " + std::to_string(run.samples) +
            ", \"longest_gap_s\": " + std::to_string(run.longestGap) + ",\n   \"probes\": [" +
            jsonProbe(1, run.probes[0]) + ", " + jsonProbe(2, run.probes[1]) +
            "],\n   \"episodes\": [";
    // Comparing addresses finds the first element without a counter; front() is not reached for an
    // empty list, since the loop body does not run.
    for (const AlarmEpisode& episode : run.episodes)
        json += std::string(&episode == &run.episodes.front() ? "" : ", ") + jsonEpisode(episode);
    json += "]";
    if (!run.calibrations.empty()) {
        json += ",\n   \"calibrations\": [";
        for (const CalibrationUse& use : run.calibrations)
            json += std::string(&use == &run.calibrations.front() ? "" : ",\n    ") +
                    jsonCalibration(use);
        json += "]";
    }
    json += "}";
}

// With no runs the bracket closes directly, giving {"runs": []} on one line.
std::string summaryJsonEnd(bool anyRuns) {
    return anyRuns ? "\n]}\n" : "]}\n";
}

std::string formatSummaryJson(const std::vector<RunSummary>& runs) {
    std::string json = kSummaryJsonStart;
    for (const RunSummary& run : runs)
        appendSummaryJsonRun(json, run, &run == &runs.front());
    return json + summaryJsonEnd(!runs.empty());
}
