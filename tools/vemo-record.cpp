// vemo-record: the receive pipeline without a window. It opens the port the window's
// settings name, logs every accepted sample, raises the alarms of vemo.conf beside the
// settings, publishes the readings and alarm events to the MQTT broker of vemo.conf, and tells
// on standard error what the window's status line would, each alarm event and each change of
// the broker connection, one time-stamped line per change. At its start it adds a row to the
// calibration record for each probe whose calibration the record does not end with.

#include "AlarmEventLog.h"
#include "AlarmMonitor.h"
#include "AlarmNotifier.h"
#include "Error.h"
#include "OutputFile.h"
#include "PortLink.h"
#include "PublishFeed.h"
#include "Publisher.h"
#include "ReceivePipeline.h"
#include "RecordSettings.h"
#include "ServiceNotify.h"
#include "StopSignals.h"
#include "Win1252.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int kUsageStatus = 2;
constexpr int kInvalidReportMs = 60'000;
constexpr int kPublishStateMs = 250;

enum class Verbosity { Quiet, Normal, Verbose };

// A control character would act on the terminal or split the journal's line rather than
// show, and a device on the wrong baud rate sends any byte: each is named instead, as <ESC>,
// or <U+0085> for one of the upper half, in a text that is UTF-8 like every text told here.
std::string printable(const std::string& text) {
    static constexpr const char* kNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                             "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                             "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                             "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte < 0x20)
            shown.append("<").append(kNames[byte]).append(">");
        else if (byte == 0x7F)
            shown.append("<DEL>");
        else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) { // U+0080 to U+009F
            shown.append("<").append(win1252::codePointName(char32_t(next))).append(">");
            ++i;
        } else
            shown.push_back(char(byte));
    }
    return shown;
}

void printLine(const std::string& text) {
    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    std::fprintf(stderr, "%s vemo-record: %s\n", stamp.constData(), printable(text).c_str());
}

// One status line: the texts of the port link span lines, the report does not.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

class Recorder : private PortListener,
                 private PipelineInputs,
                 private PipelineListener,
                 private AlarmListener {
public:
    Recorder(RecordSettings settings, const AlarmSettings& alarms,
             const PublishSettings& publishing, Verbosity verbosity)
        : m_settings(std::move(settings))
        , m_verbosity(verbosity)
        , m_alarms(alarms, *this) {
        m_pipeline.addListener(*this);
        m_pipeline.addListener(m_alarms);
        m_alarms.addListener(*this);
        m_alarms.addListener(m_notifier);
        if (publishing.enabled()) startPublishing(publishing);
        m_invalidTimer.setInterval(kInvalidReportMs);
        QObject::connect(&m_invalidTimer, &QTimer::timeout, [this] { reportInvalidLines(); });
        if (const auto interval = m_notify.watchdogInterval()) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*interval);
            m_watchdogTimer.setInterval(std::max(ms, std::chrono::milliseconds(1)));
            QObject::connect(&m_watchdogTimer, &QTimer::timeout, [this] { notify("WATCHDOG=1"); });
            m_watchdogTimer.start();
        }
    }

    void start() {
        m_link.setSettings(m_settings.lineSettings);
        m_link.setCommPort(m_settings.port);
        m_link.setPortOpen(true);
        m_alarms.setPortWanted(true);
        reportPort();
        notify("READY=1"); // the port has been tried, whatever came of it
    }
    void stop() {
        notify("STOPPING=1");
        m_link.setPortOpen(false);
    }

private:
    // The readings and alarm events go to the broker from the publisher's own thread; the
    // connection's changes are told as status lines.
    void startPublishing(const PublishSettings& publishing) {
        m_publisher = std::make_unique<Publisher>(publishing);
        m_feed = std::make_unique<PublishFeed>(
            publishing.maxRate, static_cast<const PipelineInputs&>(*this),
            [this](const std::string& topic, std::string payload) {
                m_publisher->publish(topic, std::move(payload));
            });
        m_pipeline.addListener(*m_feed);
        m_alarms.addListener(*m_feed);
        m_publishTimer.setInterval(kPublishStateMs);
        QObject::connect(&m_publishTimer, &QTimer::timeout, [this] { reportPublishing(); });
        m_publishTimer.start();
    }
    void reportPublishing() {
        const PublishState state = m_publisher->state();
        if (state.connected == m_published.connected && state.reason == m_published.reason) return;
        const PublishSettings& settings = m_publisher->settings();
        const std::string broker =
            "MQTT broker " + settings.host + ":" + std::to_string(settings.effectivePort());
        if (state.connected)
            status("publishing to " + broker + " under " + m_publisher->prefix());
        else if (!state.reason.empty())
            status("not publishing: " + broker + ": " + state.reason + " (" +
                   std::to_string(state.dropped) + " messages dropped so far)");
        m_published = state;
    }

    // The service manager's status is always the last status line, also when quiet. The texts
    // of the pipeline and the port are Windows-1252, as the window shows them; they are told in
    // UTF-8 (win1252::toUtf8) like the rest.
    void status(const std::string& text) {
        if (m_verbosity != Verbosity::Quiet) printLine(text);
        notify("STATUS=" + printable(text));
    }

    // A notification that cannot be sent is told once: the service manager may then stop
    // the program for want of its watchdog, and the reason should be in the journal.
    void notify(const std::string& message) {
        const auto failure = m_notify.send(message);
        if (failure && !m_notifyFailed) printLine("cannot notify the service manager: " + *failure);
        m_notifyFailed = failure.has_value();
    }

    // The port as it is now; a port that opens after a loss or a failed open is back.
    void reportPort() {
        if (!m_link.portOpen()) {
            status(oneLine(win1252::toUtf8(m_link.lastOpenError())));
        } else {
            status("COM" + std::to_string(m_settings.port) + " (" +
                   m_link.deviceName().toStdString() + ") " +
                   (m_wasClosed ? "is back, open" : "open") + " at " + m_settings.lineSettings +
                   (m_settings.echo ? ", echo on" : "") + "; logging to " +
                   win1252::toUtf8(m_settings.logPath));
        }
        m_wasClosed = !m_link.portOpen();
    }

    // The count's minute starts with the first invalid line, and the timer runs only while they
    // come: a recorder on a quiet or a sound line never wakes for it.
    void reportInvalidLines() {
        if (m_invalidLines == 0) {
            m_invalidTimer.stop();
            return;
        }
        status(std::to_string(m_invalidLines) + " invalid line" + (m_invalidLines == 1 ? "" : "s") +
               " in the last minute");
        m_invalidLines = 0;
    }

    // PortListener
    void received(char c) override { m_pipeline.receive(c, m_settings.echo); }
    // Without echo a read's characters go to the pipeline whole: the same lines, with no call
    // for each character.
    bool receivedAll(std::string_view chars) override {
        if (m_settings.echo) return false;
        m_pipeline.receiveEach(chars);
        return true;
    }
    void portStateChanged() override {
        if (!m_link.portOpen()) m_pipeline.portLost();
        reportPort();
    }
    // PipelineInputs
    int channel(int probe) const override { return m_settings.probes.channels[std::size_t(probe)]; }
    bool loggingOn() const override { return true; }
    const std::string& logPath() const override { return m_settings.logPath; }
    std::array<Calibration, 2> calibrations() const override {
        return m_settings.probes.calibrations;
    }
    // PipelineListener
    void invalidLine(const std::string& line) override {
        ++m_invalidLines;
        if (!m_invalidTimer.isActive()) m_invalidTimer.start();
        if (m_verbosity == Verbosity::Verbose) status("invalid line: " + win1252::toUtf8(line));
    }
    // Each sample or event that cannot be written brings its failure again: it is told when it
    // starts or its reason changes, not once a sample, which would flood the journal at line
    // rate. Whether `failure` is such news; `told` follows it.
    static bool isNews(std::optional<DataLog::Failure>& told, const DataLog::Failure* failure) {
        if (failure && told == *failure) return false;
        told = failure ? std::optional(*failure) : std::nullopt;
        return true;
    }
    void logStateChanged(const DataLog::Failure* failure) override {
        if (!isNews(m_logFailure, failure)) return;
        if (!failure) return status("writing " + win1252::toUtf8(m_settings.logPath) + " again");
        status(logFailureText({win1252::toUtf8(failure->path), failure->reason}, true));
    }

    // AlarmListener
    void alarmEvent(const AlarmEvent& event) override { status("alarm " + alarmEventText(event)); }
    void eventLogStateChanged(const DataLog::Failure* failure) override {
        const std::string failedPath = m_eventLogFailure ? m_eventLogFailure->path : "";
        if (!isNews(m_eventLogFailure, failure)) return;
        status(failure ? logFailureText(*failure, true) : "writing " + failedPath + " again");
    }
    void commandFailed(const std::string& text) override { status(text); }

    RecordSettings m_settings;
    Verbosity m_verbosity;
    PortLink m_link{*this};
    AlarmNotifier m_notifier{[this](const std::string& text) { status(text); }};
    AlarmMonitor m_alarms;
    std::unique_ptr<Publisher> m_publisher;
    std::unique_ptr<PublishFeed> m_feed;
    QTimer m_publishTimer;
    PublishState m_published;
    ReceivePipeline m_pipeline{*this, systemClock, systemTrendTime, std::nullopt}; // no trend
    QTimer m_invalidTimer;
    ServiceNotify m_notify;
    QTimer m_watchdogTimer;
    bool m_notifyFailed = false;
    long m_invalidLines = 0;
    bool m_wasClosed = false;
    std::optional<DataLog::Failure> m_logFailure;      // the data log's failure as last told
    std::optional<DataLog::Failure> m_eventLogFailure; // the event log's
};

// A path given on the command line, absolute, so that it still holds after --dir.
std::string absolute(const QString& path) {
    return QFileInfo(path).absoluteFilePath().toLocal8Bit().toStdString();
}

// A log path given on the command line as the settings file would hold it: Windows-1252 text,
// which the data log turns back into the file system's encoding. A character that the code
// page lacks would become '?' and the samples would go to another file than the one named.
std::string absoluteLogPath(const QString& path) {
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    if (const auto unmappable = win1252::firstUnmappable(absolutePath))
        throw Error(absolutePath.toStdString() + ": a log path cannot hold the character " +
                    win1252::codePointName(unmappable->character) +
                    " (Windows-1252 text only, as in the settings file)");
    return win1252::fromQString(absolutePath);
}

struct Options {
    std::string settings;
    std::optional<std::string> log;
    Verbosity verbosity = Verbosity::Normal;
};

// Parses the command line and enters --dir. Exits with the usage status on a usage error.
// Makes folder the current one, or throws Error with why it cannot be.
void enterFolder(const QString& folder) {
    const QByteArray path = folder.toLocal8Bit();
    if (::chdir(path.constData()) == 0) return;
    const int error = errno;
    throw Error(path.toStdString() + ": " +
                (error == ENOENT    ? std::string("no such folder")
                 : error == ENOTDIR ? std::string("not a folder")
                                    : errorText(error)));
}

Options parseOptions(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Records the probes without a window: opens the port that the window's settings name, "
        "logs every accepted sample in the window's log format, raises the alarms and publishes "
        "to the MQTT broker of vemo.conf, and reports changes of the port, the log and the "
        "broker connection on standard error.");
    // Qt's own help option would also bring --help-all, which the manual page does not know
    // and which parse() leaves to the caller.
    parser.addOption(QCommandLineOption({"h", "help"}, "Show the options and exit."));
    parser.addVersionOption();
    const QCommandLineOption dir(
        "dir", "Folder of vemo.dat and the COMn links (default: the current folder).", "DIR");
    const QCommandLineOption settings("settings",
                                      "Settings file (default: vemo.dat in the folder).", "FILE");
    const QCommandLineOption log("log", "Log file instead of the one the settings name.", "FILE");
    const QCommandLineOption quiet("quiet", "Report nothing but fatal errors.");
    const QCommandLineOption verbose("verbose", "Also report each invalid line.");
    parser.addOptions({dir, settings, log, quiet, verbose});
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "vemo-record: %s\n", qPrintable(parser.errorText()));
        std::exit(kUsageStatus);
    }
    if (parser.isSet("help"))
        std::exit(printWhole("vemo-record", parser.helpText().toLocal8Bit().toStdString()));
    if (parser.isSet("version"))
        std::exit(printWhole("vemo-record", std::string("vemo-record ") + VEMO_VERSION + "\n"));
    if (!parser.positionalArguments().isEmpty() || (parser.isSet(quiet) && parser.isSet(verbose))) {
        std::fprintf(stderr, "vemo-record: %s\n",
                     parser.isSet(quiet) ? "--quiet and --verbose exclude each other"
                                         : "no arguments are taken besides the options");
        std::exit(kUsageStatus);
    }
    Options options;
    if (parser.isSet(settings)) options.settings = absolute(parser.value(settings));
    if (parser.isSet(log)) options.log = absoluteLogPath(parser.value(log));
    options.verbosity = parser.isSet(quiet)     ? Verbosity::Quiet
                        : parser.isSet(verbose) ? Verbosity::Verbose
                                                : Verbosity::Normal;
    if (parser.isSet(dir)) enterFolder(parser.value(dir));
    if (options.settings.empty()) options.settings = "vemo.dat";
    return options;
}

// Adds a startup row to the calibration record beside the settings for each probe whose
// calibration is not the record's last; tells the record's damaged rows and, once, that a row
// cannot be written, and goes on: the recording matters more than its trace.
void traceCalibrations(const std::string& settingsPath, const ProbeSetup& probes,
                       Verbosity verbosity) {
    const QString path = calibrationRecordPath(QString::fromLocal8Bit(settingsPath));
    const CalibrationRecordLoad record = loadCalibrationRecord(path);
    const auto tell = [verbosity](const std::string& text) {
        if (verbosity != Verbosity::Quiet) printLine(text);
    };
    for (const std::string& problem : record.problems)
        tell(problem);
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    for (const CalibrationChange& change : startupChanges(probes, record.changes, now)) {
        const std::string failure = appendCalibrationChange(path, change);
        if (failure.empty()) continue;
        tell("cannot write the calibration record " + path.toLocal8Bit().toStdString() + ": " +
             failure + "; recording goes on without it");
        return; // the other probe's row would fail alike
    }
}

constexpr const char* kNoGlib = "QT_NO_GLIB";

// Qt's own event loop rather than GLib's: nothing here needs GLib's main loop, and without it
// the recorder keeps about a quarter of a MiB less resident. Qt reads the variable as the
// application object is made. Returns its value before, for giveBackNoGlib.
std::optional<QByteArray> chooseQtEventLoop() {
    std::optional<QByteArray> before;
    if (qEnvironmentVariableIsSet(kNoGlib)) before = qgetenv(kNoGlib);
    qputenv(kNoGlib, "1");
    return before;
}

// The variable as it was, for alarm commands, which inherit the environment.
void giveBackNoGlib(const std::optional<QByteArray>& before) {
    if (before)
        qputenv(kNoGlib, *before);
    else
        qunsetenv(kNoGlib);
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<QByteArray> noGlib = chooseQtEventLoop();
    QCoreApplication app(argc, argv);
    giveBackNoGlib(noGlib);
    QCoreApplication::setApplicationName("vemo-record");
    QCoreApplication::setApplicationVersion(VEMO_VERSION);
    ignoreBrokenPipes();
    try {
        const Options options = parseOptions(app);
        RecordSettings settings = loadRecordSettings(options.settings);
        if (options.log) settings.logPath = *options.log;
        if (settings.logPath.empty())
            throw Error(options.settings + " names no log file: give one with --log FILE");
        // A damaged entry of vemo.conf is told and left out; the alarms run on the rest.
        const AlarmSettingsLoad alarms =
            loadAlarmSettings(alarmSettingsPath(QString::fromLocal8Bit(options.settings)));
        if (options.verbosity != Verbosity::Quiet)
            for (const std::string& problem : alarms.problems)
                printLine(problem);
        traceCalibrations(options.settings, settings.probes, options.verbosity);
        // Likewise for publishing, which runs on the rest or is off without a host.
        const PublishSettingsLoad publishing =
            loadPublishSettings(alarmSettingsPath(QString::fromLocal8Bit(options.settings)));
        if (options.verbosity != Verbosity::Quiet)
            for (const std::string& problem : publishing.problems)
                printLine(problem);
        auto stopSignals = std::make_unique<StopSignalPipe>();
        Recorder recorder(std::move(settings), alarms.settings, publishing.settings,
                          options.verbosity);
        // The sample being written finishes first; a second signal then ends the program at
        // once, as the signals' own actions are back.
        QSocketNotifier stopNotifier(stopSignals->fd(), QSocketNotifier::Read);
        QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
            stopNotifier.setEnabled(false);
            stopSignals.reset();
            recorder.stop();
            app.quit();
        });
        recorder.start();
        return app.exec();
    } catch (const Error& error) {
        std::fprintf(stderr, "vemo-record: %s\n", error.what());
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "vemo-record: %s\n", error.what());
    }
    return 1;
}
