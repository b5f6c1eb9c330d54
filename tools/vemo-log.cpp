// vemo-log: turns recorded data logs into CSV, a summary or a plot.

#include "AlarmSettings.h"
#include "Error.h"
#include "LogCalibrations.h"
#include "LogCsv.h"
#include "LogOptions.h"
#include "LogPlot.h"
#include "LogReader.h"
#include "LogSummary.h"
#include "OutputFile.h"
#include "ProbeSetup.h"
#include "StopSignals.h"
#include "Win1252.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr const char* kDefaultSettings = "vemo.dat";
constexpr std::size_t kOutputChunk = 1 << 20;

void warn(const std::string& text) {
    std::fprintf(stderr, "vemo-log: %s\n", text.c_str());
}

// The settings file named, or vemo.dat when there is one; nothing, with a warning, when
// there is none. Throws Error, naming the file, when it cannot be used.
std::optional<ProbeSetup> probeSetup(const LogOptions& options) {
    const std::string path = options.settings.value_or(kDefaultSettings);
    if (!options.settings && !QFileInfo::exists(kDefaultSettings)) {
        warn("no settings file (vemo.dat in the current folder, or --settings FILE): no "
             "temperatures");
        return std::nullopt;
    }
    try {
        return loadProbeSetup(path);
    } catch (const Error& error) {
        throw Error(path + ": " + win1252::toUtf8(error.what()));
    }
}

// The calibrations in force over time: the settings file's, and the rows of the record named
// by --calibrations or beside the settings file unless --settings-only; nothing without a
// settings file. The record's damaged rows are told as vemo.conf's entries are, and the rest
// is used. Throws Error when a record named on the command line is missing or cannot be read,
// since converting with the settings file's calibration instead would be wrong.
std::optional<CalibrationTimeline> calibrationTimeline(const LogOptions& options,
                                                       const std::optional<ProbeSetup>& setup) {
    if (!setup) return std::nullopt;
    if (options.settingsOnly) return CalibrationTimeline(*setup, {});
    const QString path = options.calibrations ? QString::fromLocal8Bit(*options.calibrations)
                                              : calibrationRecordPath(QString::fromLocal8Bit(
                                                    options.settings.value_or(kDefaultSettings)));
    if (options.calibrations && !QFileInfo::exists(path))
        throw Error(*options.calibrations + ": the calibration record does not exist");
    const CalibrationRecordLoad record = loadCalibrationRecord(path);
    if (options.calibrations && record.unreadable) throw Error(record.problems.front());
    const std::string problems = calibrationRecordMessage(record.problems);
    if (!problems.empty()) std::fprintf(stderr, "vemo-log: %s", problems.c_str());
    return CalibrationTimeline(*setup, record.changes);
}

// Tells each probe whose calibration changed during the run: when, or how often and over
// which time, so that the line stays short however often it changed.
void warnOfChanges(const RunSummary& run) {
    for (int probe = 0; probe < 2; ++probe) {
        std::vector<std::int64_t> changes;
        for (const CalibrationUse& use : run.calibrations)
            if (use.probe == probe) changes.push_back(use.first);
        if (changes.size() < 2) continue;
        const std::string when = changes.size() == 2
                                     ? "at " + isoTime(changes[1])
                                     : std::to_string(changes.size() - 1) + " times, from " +
                                           isoTime(changes[1]) + " to " + isoTime(changes.back());
        warn("run " + std::to_string(run.run) + ": the calibration of probe " +
             std::to_string(probe + 1) + " changed " + when +
             "; each sample is converted with the calibration in force at its time");
    }
}

// Reads each log in order with read, which returns why it could not or an empty text,
// telling each failure; false when any failed.
template <class Log, class Read> bool readEach(const std::vector<Log>& logs, const Read& read) {
    bool allRead = true;
    for (const Log& log : logs) {
        const std::string error = read(log);
        if (error.empty()) continue;
        warn(error);
        allRead = false;
    }
    return allRead;
}

// "PATH: why", or nothing when there is no why.
std::string onPath(const std::string& path, const std::string& error) {
    return error.empty() ? error : path + ": " + error;
}

// Reads the logs in order, telling each one that cannot be read; false when any could not.
bool readLogs(const std::vector<std::string>& paths, LogReader& reader) {
    return readEach(
        paths, [&](const std::string& path) { return onPath(path, readLogFile(path, reader)); });
}

// Where an output goes, for its messages.
std::string outputName(const LogOptions& options) {
    return options.output.empty() ? "standard output" : options.output;
}

// The output named by -o, or standard output.
std::unique_ptr<OutputFile> openOutput(const LogOptions& options) {
    return options.output.empty() ? std::make_unique<OutputFile>()
                                  : std::make_unique<OutputFile>(options.output);
}

// Finishes the output and tells why it is not whole; false then.
bool finishOutput(OutputFile& out, const LogOptions& options) {
    const std::optional<std::string> failure = out.finish();
    if (failure) warn(outputName(options) + ": " + *failure);
    return !failure;
}

void warnNotWritten(const LogOptions& options) {
    warn(options.output + ": not written, as a log could not be read");
}

// Gives up a file that waits beside its place, leaving an old one as it was, and tells why.
void abandonOutput(OutputFile& out, const LogOptions& options) {
    if (const std::optional<std::string> failure = out.abandon())
        warn(outputName(options) + ": " + *failure);
    else
        warnNotWritten(options);
}

int runCsv(const LogOptions& options, std::optional<CalibrationTimeline>& calibrations) {
    const auto out = openOutput(options);
    std::string buffer = kCsvHeader;
    LogReader reader(
        [&](const LogSample& sample) {
            appendCsvRow(buffer, sample, calibrations ? &calibrations->at(sample.time) : nullptr);
            if (buffer.size() < kOutputChunk) return;
            out->write(buffer);
            buffer.clear();
        },
        warn);
    const bool allRead = readLogs(options.logs, reader);
    // What already went to standard output, a device or a pipe stays there: the rest follows.
    if (!allRead && out->heldBack()) {
        abandonOutput(*out, options);
        return 1;
    }
    out->write(buffer);
    return finishOutput(*out, options) && allRead ? 0 : 1;
}

// The text summary's probes and episodes tables come after all of the runs' times: each is
// kept aside in an unnamed temporary file meanwhile, so that memory does not grow with the
// number of runs.
class TableSpool {
public:
    TableSpool()
        : m_file(std::tmpfile()) {
        if (!m_file) m_error = std::strerror(errno);
    }
    ~TableSpool() {
        if (m_file) std::fclose(m_file);
    }
    TableSpool(const TableSpool&) = delete;
    TableSpool& operator=(const TableSpool&) = delete;

    void write(const std::string& text) {
        if (!m_error) m_error = writeAll(fileno(m_file), text);
    }
    // Copies what was kept to the output; why it could not, or nothing.
    std::optional<std::string> copyTo(OutputFile& out) {
        std::vector<char> buffer(kOutputChunk);
        if (!m_error && ::lseek(fileno(m_file), 0, SEEK_SET) != 0) m_error = std::strerror(errno);
        while (!m_error) {
            const ssize_t n = ::read(fileno(m_file), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) m_error = std::strerror(errno);
            if (n <= 0 || !out.write({buffer.data(), std::size_t(n)})) break;
        }
        return m_error;
    }

private:
    std::FILE* m_file;
    std::optional<std::string> m_error;
};

// The limits of the vemo.conf beside the settings file, when it sets any; its damaged entries
// are told as the window tells them, and the rest is used.
std::optional<std::array<ProbeLimits, 2>> alarmLimits(const LogOptions& options) {
    const AlarmSettingsLoad load = loadAlarmSettings(
        alarmSettingsPath(QString::fromLocal8Bit(options.settings.value_or(kDefaultSettings))));
    const std::string problems = alarmSettingsMessage(load.problems);
    if (!problems.empty()) std::fprintf(stderr, "vemo-log: %s", problems.c_str());
    if (!anyLimit(load.settings.probes)) return std::nullopt;
    return load.settings.probes;
}

int runSummary(const LogOptions& options, std::optional<CalibrationTimeline>& calibrations) {
    OutputFile out;
    const auto limits = calibrations ? alarmLimits(options) : std::nullopt;
    TableSpool probesSpool, episodesSpool, calibrationsSpool;
    SummaryText text;
    std::string pending = options.json ? kSummaryJsonStart : text.timesHeading();
    std::string probes = options.json ? "" : "\n" + text.probesHeading();
    std::string episodes = options.json || !limits ? "" : "\n" + text.episodesHeading();
    std::string used;
    if (!options.json && calibrations && calibrations->recorded())
        used.append(1, '\n').append(text.calibrationsHeading());
    bool anyRuns = false;
    SummaryBuilder summary(
        calibrations ? &*calibrations : nullptr,
        [&](const RunSummary& run) {
            warnOfChanges(run);
            if (options.json) {
                appendSummaryJsonRun(pending, run, !anyRuns);
            } else {
                text.appendRun(run, pending, probes, episodes);
                text.appendCalibrations(run, used);
            }
            anyRuns = true;
            if (pending.size() >= kOutputChunk) out.write(std::exchange(pending, {}));
            if (probes.size() >= kOutputChunk) probesSpool.write(std::exchange(probes, {}));
            if (episodes.size() >= kOutputChunk) episodesSpool.write(std::exchange(episodes, {}));
            if (used.size() >= kOutputChunk) calibrationsSpool.write(std::exchange(used, {}));
        },
        limits);
    LogReader reader([&](const LogSample& sample) { summary.add(sample); }, warn);
    const bool allRead = readLogs(options.logs, reader);
    summary.finish();
    out.write(pending + (options.json ? summaryJsonEnd(anyRuns) : ""));
    std::optional<std::string> spoolFailure;
    if (!options.json) {
        probesSpool.write(probes);
        episodesSpool.write(episodes);
        calibrationsSpool.write(used);
        spoolFailure = probesSpool.copyTo(out);
        if (!spoolFailure) spoolFailure = episodesSpool.copyTo(out);
        if (!spoolFailure) spoolFailure = calibrationsSpool.copyTo(out);
    }
    if (spoolFailure) warn("the temporary file for the summary: " + *spoolFailure);
    return finishOutput(out, options) && !spoolFailure && allRead ? 0 : 1;
}

// Why a log that is no regular file cannot be kept for the plot's second reading.
std::string cannotKeep(const std::string& path, const std::string& reason) {
    return (path == "-" ? std::string("standard input") : path) +
           " cannot be kept for the plot: " + reason;
}

// A log as the plot's second reading finds it: a regular file again by its path; anything
// else (standard input, a pipe, a FIFO) ends as it is read, so the first reading keeps a copy
// in a temporary file.
struct KeptLog {
    std::string path;
    std::unique_ptr<QTemporaryFile> copy; // none for a regular file
};

// Reads a log the first time, adding it to kept. The copy is written straight to its
// descriptor, so that every write is checked as it is made. Returns why the log could not be
// read or kept, or an empty text.
std::string readKeeping(const std::string& path, LogReader& reader, std::vector<KeptLog>& kept) {
    // A path that names nothing is read again by its path too: its opening fails first.
    struct stat status {};
    const bool byPath =
        path != "-" && (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode));
    auto copy = byPath ? nullptr : std::make_unique<QTemporaryFile>();
    if (copy && !copy->open()) return cannotKeep(path, copy->errorString().toStdString());
    std::optional<std::string> failure;
    const std::string error = readLogFile(path, reader, [&](std::string_view piece) {
        if (copy && !failure) failure = writeAll(copy->handle(), piece);
    });
    if (!error.empty()) return onPath(path, error);
    if (failure) return cannotKeep(path, *failure);
    kept.push_back({path, std::move(copy)});
    return {};
}

// Reads a log again from what the first reading kept. Returns why it could not, or an empty
// text.
std::string readKept(const KeptLog& log, LogReader& reader) {
    if (!log.copy) return onPath(log.path, readLogFile(log.path, reader));
    const int fd = log.copy->handle();
    const std::string error =
        ::lseek(fd, 0, SEEK_SET) != 0 ? std::strerror(errno) : readOpenLog(fd, log.path, reader);
    return error.empty() ? error : cannotKeep(log.path, error);
}

// "probe.log, 2026-03-09T08:00:00Z to 2026-03-09T15:00:00Z"
QString plotTitle(const std::vector<std::string>& logs, const PlotData& data, bool samples) {
    QString title = logs.front() == "-"
                        ? "standard input"
                        : QFileInfo(QString::fromLocal8Bit(logs.front())).fileName();
    if (logs.size() > 1) title += QString(" and %1 more").arg(logs.size() - 1);
    if (!samples) return title + ", no samples";
    return title + QString(", %1 to %2")
                       .arg(QString::fromStdString(isoTime(data.from())),
                            QString::fromStdString(isoTime(data.to())));
}

QtMessageHandler s_qtMessages = nullptr;

// Started without a session (cron, a service), Qt warns that XDG_RUNTIME_DIR is not set as
// it makes the application. A picture needs no runtime folder, and a warning on every run
// would mail a cron job's owner each time.
void withoutRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context,
                                 const QString& text) {
    if (!text.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set"))
        s_qtMessages(type, context, text);
}

int runPlot(const LogOptions& options, CalibrationTimeline& calibrations) {
    s_qtMessages = qInstallMessageHandler(withoutRuntimeFolderWarning);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC"); // the time axis labels its ticks in the local time zone
    tzset();
    int argc = 1;
    char name[] = "vemo-log";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    const std::int64_t from = options.from.value_or(std::numeric_limits<std::int64_t>::min());
    const std::int64_t to = options.to.value_or(std::numeric_limits<std::int64_t>::max());
    std::optional<std::pair<std::int64_t, std::int64_t>> span;
    LogReader first(
        [&](const LogSample& s) {
            if (s.time < from || s.time > to) return;
            if (!span) span = {s.time, s.time};
            span = {std::min(span->first, s.time), std::max(span->second, s.time)};
        },
        warn);
    std::vector<KeptLog> kept;
    if (!readEach(options.logs,
                  [&](const std::string& path) { return readKeeping(path, first, kept); })) {
        warnNotWritten(options);
        return 1;
    }
    if (!span) warn("no samples to plot");
    // The plot converts with the timeline's setup, which each sample moves to its own time.
    PlotData data(options.from.value_or(span ? span->first : 0),
                  options.to.value_or(span ? span->second : 0), options.width,
                  calibrations.current());
    LogReader second(
        [&](const LogSample& sample) {
            calibrations.at(sample.time);
            data.add(sample);
        },
        [](const std::string&) {});
    if (!readEach(kept, [&](const KeptLog& log) { return readKept(log, second); })) {
        warnNotWritten(options);
        return 1;
    }
    const std::string error =
        renderPlot(data, calibrations.current(), plotTitle(options.logs, data, span.has_value()),
                   {options.width, options.height}, QString::fromLocal8Bit(options.output));
    if (!error.empty()) warn(options.output + ": " + error);
    return error.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    ignoreBrokenPipes();
    removeTemporaryFileOnStop();
    LogOptions options;
    try {
        options = parseLogOptions({argv + 1, argv + argc});
        if (options.help || options.version)
            return printWhole("vemo-log", options.help
                                              ? logHelpText(options.command)
                                              : std::string("vemo-log ") + VEMO_VERSION + "\n");
        checkOutputIsNoLog(options);
    } catch (const UsageError& error) {
        warn(std::string(error.what()) + " (see vemo-log --help)");
        return 2;
    }
    std::optional<CalibrationTimeline> calibrations;
    try {
        calibrations = calibrationTimeline(options, probeSetup(options));
    } catch (const Error& error) {
        warn(error.what());
        return 1;
    }
    switch (*options.command) {
    case LogCommand::Csv:
        return runCsv(options, calibrations);
    case LogCommand::Summary:
        return runSummary(options, calibrations);
    case LogCommand::Plot:
        if (calibrations) return runPlot(options, *calibrations);
        warn("plot: nothing to draw without the calibration of a settings file");
        return 1;
    }
    return 2;
}
