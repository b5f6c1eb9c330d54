// End-to-end throughput of the receive path. The simulator floods N lines as fast as the
// pseudo-terminal takes them into the real main window, once for each case of a table of
// platform (offscreen, or xcb on the X display in DISPLAY) x window options (logging on or
// off; on X also with the trend window open, set against the same case with it closed; with
// logging on, also with alarm limits set for both probes, against the same case without). In
// a process of its own, on one thread, the floor (FloorReader.h) reads the same stream and
// leaves the same log as the window, with the least work that can; in the case's process the
// floor reads it again beside Qt's threads, and a base does the least the window itself must:
// the serial component's one event per character, line assembly, decoding and the data log's
// append. With logging on, the window's log is checked against the floor's.
// Each case runs in a process of its own, as often as asked, interleaved with the other
// cases; the table shows the median of those runs.
//
// The publishing case floods the window on X with logging on while it publishes every reading
// to a Mosquitto broker the benchmark starts on 127.0.0.1, set against the same case without.
//
// The rate case reads the rate of a 115,200-baud line for SECONDS with the window, the window
// with the trend open, vemo-record and the floor, each in a process of its own, all at once.
//
// The idle case then watches the window and vemo-record for SECONDS on a port that has fallen
// silent: their CPU and how often they wake.
//
//     vemo_flood_bench [LINES [RUNS [SECONDS]]]   the whole table (xcb, the rate and the idle
//                                                 case need DISPLAY; LINES 0 leaves the flood
//                                                 out, SECONDS 0 the rate and idle cases)
//     vemo_flood_bench --case I LINES             one run of case I, as a result line
//     vemo_flood_bench --rate-window 0|1          the rate case's window (1: trend open), and
//     vemo_flood_bench --rate-floor               its floor, in the current folder
//     vemo_flood_bench --floor LOG LINES          the flood's floor, on COM1 of the current
//                                                 folder, as a floor line
#include "CCMSCommCtrl.h"
#include "Component.h"
#include "DataLog.h"
#include "FloorReader.h"
#include "LineAssembler.h"
#include "LogFormat.h"
#include "PortLink.h"
#include "ProbeDlg.h"
#include "ProcessStats.h"
#include "Resources.h"
#include "Sample.h"
#include "SerialComponent.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMouseEvent>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// One row of the table: where the window runs and what it does besides showing samples.
struct Case {
    const char* platform;
    bool logging;
    bool trend = false;    // the trend window open through the flood
    bool recorder = false; // vemo-record in place of the window
    bool alarms = false;   // vemo.conf sets limits for both probes (kAlarmSettings)
    bool publish = false;  // publishing to a local broker through the flood
};
constexpr Case kCases[] = {
    {"offscreen", false},
    {"offscreen", true},
    {"xcb", false},
    {"xcb", true},
    {"xcb", true, false, false, true},
    {"xcb", false, true},
    {"xcb", true, true},
    {"offscreen", true, false, true},
    {"offscreen", true, false, true, true},
    {"xcb", true, false, false, false, true},
};

QString caseName(const Case& c) {
    if (c.recorder) return c.alarms ? "vemo-record, alarms" : "vemo-record";
    return QString("%1, logging %2%3%4%5")
        .arg(c.platform, c.logging ? "on" : "off", c.trend ? ", trend" : "",
             c.alarms ? ", alarms" : "", c.publish ? ", publishing" : "");
}

// What one run measures; the table shows each field's median over the runs.
struct Result {
    double charsPerSecond = 0, floorCharsPerSecond = 0;
    double cpuUsPerLine = 0, floorCpuUsPerLine = 0, baseCpuUsPerLine = 0, portFloorCpuUsPerLine = 0;
    double threadedFloorCpuUsPerLine = 0;
    // The kernel's part of the CPU.
    double systemUsPerLine = 0, floorSystemUsPerLine = 0, baseSystemUsPerLine = 0;
    double linesLost = 0; // with logging off: 0 when the last line reached the display, else 1
    double peakKiB = 0, growthKiB = 0, clickMs = -1;
    double drawingPercent = 0; // the trend window's redraws and paints, of the window's CPU
    // 1 when the log is not the floor's, time stamps aside; -1 when there is none to compare
    double logDiffers = -1;
    double guiMapped = -1; // vemo-record: 1 when Qt Gui or Qt Widgets is mapped in its process
    // Publishing: 1 when the broker held a reading of the flood at its end, else 0.
    double published = -1;
};

// The result line a case process prints, field by field.
const std::vector<std::pair<const char*, double Result::*>> kFields = {
    {"chars_per_s", &Result::charsPerSecond},
    {"floor_chars_per_s", &Result::floorCharsPerSecond},
    {"cpu_us", &Result::cpuUsPerLine},
    {"floor_cpu_us", &Result::floorCpuUsPerLine},
    {"base_cpu_us", &Result::baseCpuUsPerLine},
    {"port_floor_cpu_us", &Result::portFloorCpuUsPerLine},
    {"threaded_floor_cpu_us", &Result::threadedFloorCpuUsPerLine},
    {"sys_us", &Result::systemUsPerLine},
    {"floor_sys_us", &Result::floorSystemUsPerLine},
    {"base_sys_us", &Result::baseSystemUsPerLine},
    {"lost", &Result::linesLost},
    {"peak_kib", &Result::peakKiB},
    {"growth_kib", &Result::growthKiB},
    {"click_ms", &Result::clickMs},
    {"drawing_pct", &Result::drawingPercent},
    {"log_differs", &Result::logDiffers},
    {"gui_mapped", &Result::guiMapped},
    {"published", &Result::published},
};

// The process's CPU time so far, in seconds: all of it, and the kernel's part.
struct CpuTime {
    double total = 0, system = 0;
    CpuTime operator-(const CpuTime& start) const {
        return {total - start.total, system - start.system};
    }
};

CpuTime cpuTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), seconds(usage.ru_stime)};
}

long residentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A simulator on COM1 in dir that sends once the port is opened.
QProcess* startSimulator(const QString& dir, const QStringList& stream) {
    auto* sim = new QProcess;
    sim->start(SIMULATOR,
               QStringList{"--port", "1", "--dir", dir, "--wait-open", "--quiet"} + stream);
    sim->waitForStarted();
    while (!QFile::exists(dir + "/COM1") && sim->state() == QProcess::Running)
        sim->waitForFinished(10);
    return sim;
}

// The flood: the ramp sends the same count, the line's index, on all channels.
QProcess* startSimulator(const QString& dir, int lines) {
    return startSimulator(dir, {"--rate", "0", "--count", QString::number(lines), "--pattern",
                                "ramp", "--ramp-to", "2000000000"});
}

// A settings file for port 1 with probe.log as the log. Probe 1 reads channel 0 as one degree
// a count, so its display names the last line shown; probe 2 reads channel 1 at a tenth of a
// degree a count. Counts above 32767 show out of range, as a flood of real samples may.
QByteArray settingsFile() {
    QByteArray bytes;
    for (const char* field :
         {"0", "32767", "0", "32767", "0", "32767", "0", "3276.7", "0", "0", "probe.log"})
        bytes.append(char(std::strlen(field))).append(field);
    bytes.append(QByteArray("\0\0\0\0\1\0\0\0", 8));
    bytes.append("\x01"
                 "1\x0a"
                 "9600,N,8,1\x01"
                 "0");
    return bytes;
}

// Limits for both probes, as someone watching them sets them: on the ramp, probe 1 (a degree a
// count) passes its high limit at line 20,000 and its critical one at 30,000, probe 2 (a tenth)
// its own at the same lines; both faults come at 32,768, out of range. So a flood raises a few
// alarms and then evaluates every limit of every sample with them active.
constexpr const char* kAlarmSettings = "[probe1]\nhigh=20000\nlow=-100\nhigh_high=30000\n"
                                       "low_low=-200\nhysteresis=1\n"
                                       "[probe2]\nhigh=2000\nlow=-100\nhigh_high=3000\n"
                                       "low_low=-200\n";

// The benchmark's settings file at path.
void writeSettings(const QString& path) {
    QFile settings(path);
    if (!settings.open(QIODevice::WriteOnly) || settings.write(settingsFile()) < 0 ||
        !settings.flush())
        std::fprintf(stderr, "cannot write the settings: %s\n", qPrintable(settings.errorString()));
}

struct Run {
    double wallSeconds = 0;
    CpuTime cpu;
    long long lines = 0, characters = 0; // measured
    bool lastLineShown = false;
    double drawingSeconds = 0; // the trend window's redraws and paints
};

// Where a measurement starts: CPU so far, the line shown, the trend's drawing time so far.
struct Mark {
    CpuTime cpu;
    long long shown;
    std::int64_t drawingNs;
};

// Counts data lines in the log and the gaps in the ramp's first count: the lines that
// arrived while logging was switched off for the click.
long long loggedLines(const QString& path, long long& gaps) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    long long lines = 0, last = -1;
    gaps = 0;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().split(' ');
        if (fields.size() != 9) continue;
        const long long count = fields[6].toLongLong();
        if (last >= 0 && count != last + 1) gaps += count - last - 1;
        last = count;
        ++lines;
    }
    return lines;
}

void postClick(QAbstractButton* button) {
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            button,
            new QMouseEvent(type, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier));
}

// The ramp count of the last line shown: probe 1's display reads "(N.0) °C" or "N.0 °C".
long long shownCount(const CProbeDlg& window) {
    const std::string text = window.controlText(kP1Display);
    const std::size_t digits = text.find_first_of("0123456789");
    return digits == std::string::npos ? -1 : std::atoll(text.c_str() + digits);
}

// Shows a trend window once and closes it, as a session does that opened one before: the
// flood then measures an open trend window, not the first loading of fonts and chart code.
void warmUpTrend() {
    const TrendHistory empty;
    CTrendDlg trend(
        empty, systemTrendTime, [](int) { return QString(); }, nullptr);
    trend.show();
    QEventLoop paint;
    QTimer::singleShot(300, &paint, &QEventLoop::quit);
    paint.exec();
}

// Floods the window until the last line is shown. At a tenth of the flood the resident memory
// is taken; midway, two clicks on the logging switch (off and on again, or on and off) wait
// behind the flood in the event queue, and the time until the first is handled is the click
// delay.
Run runWindow(const QString& dir, int lines, const Case& c, Result& result) {
    if (c.trend) warmUpTrend();
    QFile::remove(dir + "/probe.log");
    QProcess* sim = startSimulator(dir, lines);
    CProbeDlg window;
    window.create();
    window.show();
    if (c.trend) window.sendSysCommand(CProbeDlg::kTrendCommand);
    auto* logging = static_cast<QAbstractButton*>(window.control(kLoggingSwitch));
    logging->setFocus();
    if (c.logging) {
        window.setCheckState(kLoggingSwitch, 1);
        window.setControlText(kLoggingSwitch, "Logging Enabled");
    }

    const auto* trend = window.findChild<CTrendDlg*>();
    // Measured from a tenth of the flood on, when the windows are open and painted: what is
    // left is the cost of receiving, not of opening. A flood too short to see a tenth of it
    // pass is measured from the start.
    Mark start{cpuTime(), 0, 0};
    QElapsedTimer wall;
    wall.start();
    long rssAtTenth = 0;
    QElapsedTimer clickPosted;
    QEventLoop loop;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const long long shown = shownCount(window);
        if (!rssAtTenth && shown > lines / 10) {
            rssAtTenth = residentKiB();
            start = {cpuTime(), shown, trend ? trend->drawingNs() : 0};
            wall.start();
        }
        if (!clickPosted.isValid() && shown > lines / 2) {
            clickPosted.start();
            postClick(logging);
            postClick(logging);
        }
        if (shown == lines - 1) loop.quit();
    });
    QObject::connect(logging, &QAbstractButton::clicked, [&] {
        if (clickPosted.isValid() && result.clickMs < 0)
            result.clickMs = double(clickPosted.nsecsElapsed()) / 1e6;
    });
    // The window may still be reading when the simulator has sent all and ended.
    QObject::connect(sim, &QProcess::finished,
                     [&] { QTimer::singleShot(2000, &loop, &QEventLoop::quit); });
    probe.start();
    loop.exec();
    Run run;
    run.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    run.cpu = cpuTime() - start.cpu;
    run.lines = std::max(lines - 1 - start.shown, 1LL);
    run.drawingSeconds = double((trend ? trend->drawingNs() : 0) - start.drawingNs) / 1e9;
    result.growthKiB = double(residentKiB() - rssAtTenth);
    run.lastLineShown = shownCount(window) == lines - 1;
    window.setCheckState(kLoggingSwitch, 0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    result.peakKiB = double(usage.ru_maxrss); // before the floor and the comparison of logs
    sim->waitForFinished(10000);
    delete sim;
    return run;
}

// The ramp count of the last whole line in a log, or -1.
long long lastLoggedCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    file.seek(std::max<qint64>(file.size() - 128, 0));
    const QByteArray tail = file.readAll();
    const qsizetype end = tail.lastIndexOf("\r\n");
    if (end < 0) return -1;
    const qsizetype start = tail.lastIndexOf('\n', end - 1) + 1;
    const LogLine line = parseLogLine(tail.mid(start, end - start).toStdString());
    return line.kind == LogLineKind::Sample ? line.counts[0] : -1;
}

// Floods vemo-record until the last line is in its log, measured from outside over the same
// last nine tenths of the flood as the window: its CPU and resident memory, and whether a
// Qt library for windows is mapped into it.
Run runRecorder(const QString& dir, int lines, Result& result) {
    const QString log = dir + "/record.log";
    QFile::remove(log);
    QProcess* sim = startSimulator(dir, lines);
    QProcess recorder;
    recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    recorder.start(VEMO_RECORD, {"--dir", dir, "--log", log, "--quiet"});
    recorder.waitForStarted();
    const pid_t pid = pid_t(recorder.processId());
    // Its CPU as its threads' time on a processor, to the nanosecond (the kernel's ticks would
    // be a hundredth of a second in a second of flood); the kernel's part in ticks.
    processStats::Cpu start = processStats::cpu(pid);
    processStats::Threads startThreads = processStats::threads(pid);
    long long startCount = 0;
    long rssAtTenth = 0;
    QElapsedTimer wall, ended;
    wall.start();
    for (long long count = -1; count < lines - 1;) {
        if (sim->state() == QProcess::Running)
            sim->waitForFinished(20);
        else if (!ended.isValid())
            ended.start();
        else if (ended.elapsed() > 2000) // all was sent long ago: the rest is lost
            break;
        else
            QThread::msleep(20);
        count = lastLoggedCount(log);
        if (!rssAtTenth && count > lines / 10) {
            start = processStats::cpu(pid);
            startThreads = processStats::threads(pid);
            startCount = count;
            wall.start();
            rssAtTenth = processStats::residentKiB(pid);
        }
    }
    Run run;
    run.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const processStats::Cpu end = processStats::cpu(pid);
    const double cpuNs =
        double(processStats::riseBetween(startThreads, processStats::threads(pid)).cpuNs);
    run.cpu = {cpuNs / 1e9, end.system - start.system};
    run.lines = std::max(lines - 1 - startCount, 1LL);
    result.peakKiB = double(processStats::peakResidentKiB(pid));
    result.growthKiB = double(processStats::residentKiB(pid) - rssAtTenth);
    result.guiMapped =
        processStats::maps(pid, "libQt6Gui") || processStats::maps(pid, "libQt6Widgets") ? 1 : 0;
    recorder.terminate();
    if (!recorder.waitForFinished(5000) || recorder.exitCode() != 0)
        std::fprintf(stderr, "vemo-record did not end as asked\n");
    sim->waitForFinished(10000);
    delete sim;
    return run;
}

// The simulator's port behind the link, opened raw, as the floor reads it.
int openRawPort(const QString& link) {
    const QByteArray device = QFile::symLinkTarget(link).toLocal8Bit();
    const int fd = ::open(device.constData(), O_RDONLY | O_NOCTTY);
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

// The floor (FloorReader.h) in the calling process: the flood of the simulator on COM1 in dir
// read in large pieces, its samples logged with the window's log lines, each with its own
// open, write and close of the log at logPath.
Run readFloor(const QString& dir, int lines, const QString& logPath) {
    const int fd = openRawPort(dir + "/COM1");
    FloorReader floor(logPath.toLocal8Bit().toStdString());
    QElapsedTimer wall;
    wall.start();
    const CpuTime cpu0 = cpuTime();
    floor.read(fd, lines);
    Run run;
    run.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    run.cpu = cpuTime() - cpu0;
    run.lines = floor.lines();
    run.characters = floor.characters();
    ::close(fd);
    return run;
}

// The floor's process: reads the flood on COM1 of the current folder before anything of Qt
// is set up, so that it runs on its one thread, and prints the run.
int runFloorProcess(const QString& logPath, int lines) {
    const Run run = readFloor(".", lines, logPath);
    std::printf("floor lines=%lld characters=%lld wall_s=%.6f cpu_s=%.6f sys_s=%.6f threads=%d\n",
                run.lines, run.characters, run.wallSeconds, run.cpu.total, run.cpu.system,
                int(processStats::threads(getpid()).size()));
    return run.lines == lines ? 0 : 1;
}

// The key=value fields of the output line that starts with `tag` and a space.
std::map<QByteArray, double> fieldsOf(const QByteArray& output, const QByteArray& tag) {
    std::map<QByteArray, double> values;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith(tag + ' ')) continue;
        for (const QByteArray& pair : line.mid(tag.size() + 1).split(' ')) {
            const auto parts = pair.split('=');
            if (parts.size() == 2) values[parts[0]] = parts[1].toDouble();
        }
    }
    return values;
}

// Runs read while the simulator floods COM1 in dir with `lines` lines, then lets it end.
Run whileFlooded(const QString& dir, int lines, const std::function<Run()>& read) {
    QProcess* sim = startSimulator(dir, lines);
    const Run run = read();
    sim->waitForFinished(10000);
    delete sim;
    return run;
}

// The floor's process on the flood, and its run as it prints it.
Run readFloorProcess(const QString& dir, int lines, const QString& logPath) {
    QProcess floor;
    floor.setWorkingDirectory(dir);
    floor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    floor.start(QCoreApplication::applicationFilePath(),
                {"--floor", logPath, QString::number(lines)});
    if (!floor.waitForFinished(600'000) || floor.exitCode() != 0)
        std::fprintf(stderr, "the floor's process failed\n");
    std::map<QByteArray, double> values = fieldsOf(floor.readAllStandardOutput(), "floor");
    if (values["threads"] != 1)
        std::fprintf(stderr, "the floor ran on %g threads, not one\n", values["threads"]);
    Run run;
    run.lines = static_cast<long long>(values["lines"]);
    run.characters = static_cast<long long>(values["characters"]);
    run.wallSeconds = values["wall_s"];
    run.cpu = {values["cpu_s"], values["sys_s"]};
    return run;
}

// The floor, in a process of its own with no thread but its main one, as the least reader
// runs. A process with a second thread pays more for every system call of a line: the C
// library guards open, write and close for thread cancellation, and the kernel counts
// references on a descriptor table that threads share. The window's process has Qt's threads,
// so the threaded floor (the same read in the case's process) shows what they cost.
Run runFloor(const QString& dir, int lines, const QString& logPath) {
    return whileFlooded(dir, lines, [&] { return readFloorProcess(dir, lines, logPath); });
}

// The floor in the case's process, beside the threads of its Qt.
Run runThreadedFloor(const QString& dir, int lines, const QString& logPath) {
    return whileFlooded(dir, lines, [&] { return readFloor(dir, lines, logPath); });
}

// Floods port 1 with `lines` lines and runs the event loop from opening the port until it is
// quit, or until two seconds after the simulator ended: the time and CPU between.
Run floodLoop(const QString& dir, int lines, QEventLoop& loop,
              const std::function<void(bool open)>& setPortOpen) {
    QProcess* sim = startSimulator(dir, lines);
    QObject::connect(sim, &QProcess::finished,
                     [&] { QTimer::singleShot(2000, &loop, &QEventLoop::quit); });
    QElapsedTimer wall;
    wall.start();
    const CpuTime cpu0 = cpuTime();
    setPortOpen(true);
    loop.exec();
    Run run;
    run.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    run.cpu = cpuTime() - cpu0;
    setPortOpen(false);
    sim->waitForFinished(10000);
    delete sim;
    return run;
}

// The floor's own work on the stream as the window and vemo-record read it: the port link's
// QSerialPort batches, each taken whole in the event loop. What this costs over the floor is
// the port's way of reading, polling and non-blocking reads, which no code of theirs goes
// below.
Run runPortFloor(const QString& dir, int lines, const QString& logPath) {
    class Reader : public PortListener {
    public:
        Reader(FloorReader& floor, long long lines, QEventLoop& loop)
            : m_floor(floor)
            , m_lines(lines)
            , m_loop(loop) {}
        void received(char c) override { receivedAll(std::string_view(&c, 1)); }
        bool receivedAll(std::string_view chars) override {
            if (!m_floor.feed(chars) || m_floor.lines() >= m_lines) m_loop.quit();
            return true;
        }
        void portStateChanged() override {}

    private:
        FloorReader& m_floor;
        long long m_lines;
        QEventLoop& m_loop;
    };
    FloorReader floor(logPath.toLocal8Bit().toStdString());
    QEventLoop loop;
    Reader reader(floor, lines, loop);
    PortLink link(reader);
    link.setCommPort(1);
    Run run = floodLoop(dir, lines, loop, [&](bool open) { link.setPortOpen(open); });
    run.lines = floor.lines();
    return run;
}

// The base: what the window cannot leave out of a line with logging on. The same serial
// component raises one event per character, through an event handler as the window's; the
// handler assembles the line, decodes it and appends its counts with the data log, which
// opens, writes and closes the file per sample. Nothing is shown, converted or kept for the
// trend.
Run runBase(const QString& dir, int lines) {
    class Base : public HandlerHost {
    public:
        Base(SerialComponent& port, long long lines, QEventLoop& loop)
            : m_lines(lines)
            , m_loop(loop) {
            m_comm.attach(&port);
            port.setEventHandlers(*this, {Handler(), handler<&Base::OnComm>()});
        }
        void OnComm() {
            if (m_comm.GetCommEvent() != SerialComponent::kReceiveEvent) return;
            const std::optional<char> input = m_comm.GetInput();
            if (std::string* line =
                    input ? m_assembler.feedChar(*input, false) : m_assembler.feed({}, false)) {
                m_log.append(m_path, decodeSample(*line).counts);
                if (++m_handled == m_lines) m_loop.quit();
            }
        }
        void reportError(std::exception_ptr) override {
            std::fprintf(stderr, "base: an error escaped the receive handler\n");
        }
        long long handled() const { return m_handled; }

    private:
        const std::string m_path = "base.log";
        CCMSCommCtrl m_comm;
        LineAssembler m_assembler;
        DataLog m_log;
        long long m_lines;
        long long m_handled = 0;
        QEventLoop& m_loop;
    };
    SerialComponent port;
    QEventLoop loop;
    Base base(port, lines, loop);
    port.setCommPort(1);
    Run run = floodLoop(dir, lines, loop, [&](bool open) { port.setPortOpen(open); });
    run.lines = base.handled();
    return run;
}

// A Mosquitto broker of the benchmark's own on a free port of 127.0.0.1, and the [publish]
// section of vemo.conf that sends the window's readings to it, retained, so that the last one
// can be asked for at the end.
class LocalBroker {
public:
    explicit LocalBroker(const QString& dir) {
        QTcpServer probe; // the system hands out a free port
        probe.listen(QHostAddress::LocalHost);
        m_port = probe.serverPort();
        probe.close();
        QFile config(dir + "/mosquitto.conf");
        QFile conf(dir + "/vemo.conf");
        const QByteArray port = QByteArray::number(m_port);
        if (!config.open(QIODevice::WriteOnly) ||
            config.write("listener " + port +
                         " 127.0.0.1\nallow_anonymous true\n"
                         "persistence false\nuser root\n") < 0 ||
            !config.flush() || !conf.open(QIODevice::WriteOnly) ||
            conf.write("[publish]\nhost=127.0.0.1\nport=" + port +
                       "\ntopic_prefix=bench\nretain=true\n") < 0 ||
            !conf.flush())
            std::fprintf(stderr, "cannot write the broker's or vemo.conf's settings\n");
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start("mosquitto", {"-c", config.fileName()});
        m_process.waitForStarted();
        for (int i = 0; i < 500 && !accepts(); ++i)
            QThread::msleep(10);
    }
    ~LocalBroker() {
        m_process.kill();
        m_process.waitForFinished();
    }
    // Whether the broker holds a reading of probe 1.
    bool holdsAReading() {
        QProcess sub;
        sub.start("mosquitto_sub", {"-h", "127.0.0.1", "-p", QString::number(m_port), "-t",
                                    "bench/probe1", "-C", "1", "-W", "5"});
        return sub.waitForFinished(10000) && sub.exitCode() == 0 &&
               sub.readAllStandardOutput().startsWith("{\"time\"");
    }

private:
    bool accepts() {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        return socket.waitForConnected(100);
    }
    quint16 m_port = 0;
    QProcess m_process;
};

// One run of one case, in this process: the window, then the floor, the base and the floor read
// through the port link.
int runCase(int argc, char** argv, const Case& c, int lines) {
    QApplication app(argc, argv);
    ComponentRegistry::enableHosting();
    registerSerialComponent();
    SerialComponent::setSystemPorts([] { return QStringList{}; });
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    writeSettings("vemo.dat");
    if (c.alarms) {
        QFile conf("vemo.conf");
        if (!conf.open(QIODevice::WriteOnly) || conf.write(kAlarmSettings) < 0 || !conf.flush())
            std::fprintf(stderr, "cannot write vemo.conf: %s\n", qPrintable(conf.errorString()));
    }

    Result result;
    std::optional<LocalBroker> broker;
    if (c.publish) broker.emplace(dir.path());
    const Run window = c.recorder ? runRecorder(dir.path(), lines, result)
                                  : runWindow(dir.path(), lines, c, result);
    if (broker) result.published = broker->holdsAReading() ? 1 : 0;
    broker.reset();
    // Each floor opens its log by a path of the same form as the reader it is set against: the
    // window's settings name its log in the working folder, vemo-record is given the whole
    // path, and every folder of a path is one more lookup in the kernel at every open: the two
    // folders of the scratch path cost about 0.12 us a line, a twentieth of the floor.
    const auto floorLog = [&](const QString& name) {
        return c.recorder ? dir.path() + "/" + name : name;
    };
    const Run floor = runFloor(dir.path(), lines, floorLog("floor.log"));
    const Run threadedFloor = runThreadedFloor(dir.path(), lines, floorLog("threadfloor.log"));
    const Run base = runBase(dir.path(), lines);
    const Run portFloor = runPortFloor(dir.path(), lines, floorLog("portfloor.log"));
    long long lost = window.lastLineShown ? 0 : 1;
    if (c.logging) {
        const QString log = dir.path() + (c.recorder ? "/record.log" : "/probe.log");
        long long gaps = 0;
        lost = lines - loggedLines(log, gaps) - gaps;
        const std::string difference =
            compareWithFloor(log.toStdString(), (dir.path() + "/floor.log").toStdString(), gaps);
        if (!difference.empty())
            std::fprintf(stderr, "%s: the log differs from the floor's: %s\n",
                         qPrintable(caseName(c)), difference.c_str());
        result.logDiffers = difference.empty() ? 0 : 1;
    }
    const double lineBytes = floor.lines ? double(floor.characters) / double(floor.lines) : 0;
    result.charsPerSecond = double(window.lines) * lineBytes / window.wallSeconds;
    result.floorCharsPerSecond = double(floor.characters) / floor.wallSeconds;
    const auto usPerLine = [](double seconds, const Run& run) {
        return seconds / double(std::max(run.lines, 1LL)) * 1e6;
    };
    result.cpuUsPerLine = usPerLine(window.cpu.total, window);
    result.systemUsPerLine = usPerLine(window.cpu.system, window);
    result.floorCpuUsPerLine = usPerLine(floor.cpu.total, floor);
    result.floorSystemUsPerLine = usPerLine(floor.cpu.system, floor);
    result.threadedFloorCpuUsPerLine = usPerLine(threadedFloor.cpu.total, threadedFloor);
    result.baseCpuUsPerLine = usPerLine(base.cpu.total, base);
    result.baseSystemUsPerLine = usPerLine(base.cpu.system, base);
    result.portFloorCpuUsPerLine = usPerLine(portFloor.cpu.total, portFloor);
    result.drawingPercent = 100 * window.drawingSeconds / std::max(window.cpu.total, 1e-9);
    result.linesLost = double(lost);
    QString line = "result";
    for (const auto& [name, field] : kFields)
        line += QString(" %1=%2").arg(name).arg(result.*field, 0, 'f', 3);
    std::printf("%s\n", qPrintable(line));
    return 0;
}

std::optional<Result> parseResult(const QByteArray& output) {
    std::map<QByteArray, double> values = fieldsOf(output, "result");
    if (values.empty()) return std::nullopt;
    Result result;
    for (const auto& [name, field] : kFields)
        result.*field = values[name];
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The least a field took in any run: other processes on the machine only ever add to CPU
// time, so the least is the steadiest estimate of what the work itself needs.
double leastOf(const std::vector<Result>& results, double Result::*field) {
    double least = results.front().*field;
    for (const Result& r : results)
        least = std::min(least, r.*field);
    return least;
}

double medianOf(const std::vector<Result>& results, double Result::*field) {
    std::vector<double> values;
    for (const Result& r : results)
        values.push_back(r.*field);
    return median(values);
}

// What the trend window costs: each case with it open against the same case with it closed.
void printTrendCost(const std::vector<std::vector<Result>>& results) {
    for (std::size_t open = 0; open < std::size(kCases); ++open) {
        const Case& c = kCases[open];
        const auto closed = std::find_if(std::begin(kCases), std::end(kCases), [&](const Case& k) {
            return !k.trend && !k.alarms && k.logging == c.logging &&
                   QString(k.platform) == c.platform;
        });
        const std::size_t shut = std::size_t(closed - std::begin(kCases));
        if (!c.trend || closed == std::end(kCases) || results[open].empty() ||
            results[shut].empty())
            continue;
        const auto change = [&](auto of, double Result::*field) {
            return 100 * (of(results[open], field) / of(results[shut], field) - 1);
        };
        std::printf("trend window open, %s, logging %s: CPU per line %+.1f%% (least of the runs "
                    "%+.1f%%), chars/s %+.1f%%; its redraws and paints take %.1f%% of the CPU\n",
                    c.platform, c.logging ? "on" : "off", change(medianOf, &Result::cpuUsPerLine),
                    change(leastOf, &Result::cpuUsPerLine),
                    change(medianOf, &Result::charsPerSecond),
                    medianOf(results[open], &Result::drawingPercent));
    }
}

// vemo-record needs no display: a Qt library for windows mapped into it is a fault.
void printRecorderLibraries(const std::vector<std::vector<Result>>& results) {
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        if (!kCases[i].recorder || results[i].empty()) continue;
        const auto mapped = std::count_if(results[i].begin(), results[i].end(),
                                          [](const Result& r) { return r.guiMapped > 0; });
        std::printf("vemo-record: Qt Gui or Qt Widgets mapped in its process in %d of %d runs\n",
                    int(mapped), int(results[i].size()));
    }
}

void printTable(const std::vector<std::vector<Result>>& results, int lines, int runs) {
    std::printf("\nflood of %d lines, median of %d runs; CPU is the window process's own, over the "
                "last nine tenths of the flood (opening the windows is not counted)\n",
                lines, runs);
    std::printf("%-24s %10s %10s %9s %9s %6s %6s %9s %6s %6s %6s %9s %9s %6s %9s %9s %8s %5s\n",
                "case", "chars/s", "floor c/s", "CPU/line", "floor", "ratio", "least", "base",
                "base r", "thr r", "port r", "sys/line", "floor sys", "lost", "peak KiB", "growth",
                "click ms", "log");
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const std::vector<Result>& rs = results[i];
        const QString name = caseName(kCases[i]);
        if (rs.empty()) {
            std::printf("%-24s (not run: %s)\n", qPrintable(name),
                        kCases[i].platform == QString("xcb") ? "no DISPLAY" : "failed");
            continue;
        }
        const auto m = [&](double Result::*field) { return medianOf(rs, field); };
        const auto ratios = [&](double Result::*field) {
            std::vector<double> values;
            for (const Result& r : rs)
                values.push_back(r.floorCpuUsPerLine > 0 ? r.*field / r.floorCpuUsPerLine : 0);
            return median(values);
        };
        const double worstLost = std::max_element(rs.begin(), rs.end(), [](auto& a, auto& b) {
                                     return a.linesLost < b.linesLost;
                                 })->linesLost;
        const double differs = std::max_element(rs.begin(), rs.end(), [](auto& a, auto& b) {
                                   return a.logDiffers < b.logDiffers;
                               })->logDiffers;
        const double leastRatio =
            leastOf(rs, &Result::cpuUsPerLine) / leastOf(rs, &Result::floorCpuUsPerLine);
        std::printf(
            "%-24s %10.0f %10.0f %6.2f us %6.2f us %6.2f %6.2f %6.2f us %6.2f %6.2f %6.2f %6.2f us "
            "%6.2f us %6.0f %9.0f %9.0f %8s %5s\n",
            qPrintable(name), m(&Result::charsPerSecond), m(&Result::floorCharsPerSecond),
            m(&Result::cpuUsPerLine), m(&Result::floorCpuUsPerLine), ratios(&Result::cpuUsPerLine),
            leastRatio, m(&Result::baseCpuUsPerLine), ratios(&Result::baseCpuUsPerLine),
            ratios(&Result::threadedFloorCpuUsPerLine), ratios(&Result::portFloorCpuUsPerLine),
            m(&Result::systemUsPerLine), m(&Result::floorSystemUsPerLine), worstLost,
            m(&Result::peakKiB), m(&Result::growthKiB),
            m(&Result::clickMs) < 0 ? "-"
                                    : qPrintable(QString::number(m(&Result::clickMs), 'f', 1)),
            differs < 0   ? "-"
            : differs > 0 ? "DIFF"
                          : "same");
    }
    std::printf(
        "\nratio: CPU per line over the floor's in the same run, the median. least: the "
        "least CPU per line of any run over the floor's least. base: the least a window must do "
        "with logging on (the serial component's event per character, line assembly, "
        "decoding and the data log's append, nothing shown); base r: its ratio to the "
        "floor, the median. thr r: the floor's read in the case's own process, where Qt's threads "
        "run, over the floor, which runs in a process of its own on one thread, the median: "
        "what a second thread costs each line's system calls. port r: the floor's own work on the "
        "stream read as the window and vemo-record read it (QSerialPort's batches in the event "
        "loop), over the floor, the median: what reading through the port costs before any line "
        "work. sys: the kernel's part "
        "of CPU per line (system calls: reads, polls, the log's open, write and close). "
        "lost: the most in any "
        "run; with logging off, 1 when the last line did not reach the display. growth: "
        "resident memory from a tenth of the flood to its end. log: same when every run's log "
        "held the floor's lines, time stamps aside (less the lines the click switched off).\n\n");
    printTrendCost(results);
    printRecorderLibraries(results);
}

// The rate of a 115,200-baud line: 460 lines of 25 characters a second, 11,500 characters.
constexpr int kRateLinesPerSecond = 460;
const QStringList kRateStream = {"--rate",      QString::number(kRateLinesPerSecond),
                                 "--pattern",   "ramp",
                                 "--ramp-from", "10000",
                                 "--ramp-to",   "32767"};
// Windows open and fonts load before the measurement starts.
constexpr int kRateWarmUpMs = 5000;

// What reads the line in the rate case, each in a process of its own at the same time.
enum RateSubject { RateWindow, RateTrend, RateRecorder, RateFloor, kRateSubjects };
constexpr const char* kRateSubjectNames[] = {"window", "window, trend open", "vemo-record",
                                             "floor"};

// The window of the rate case, logging on, the trend window open when asked, in the current
// folder, until it is ended.
int runRateWindow(int argc, char** argv, bool trend) {
    QApplication app(argc, argv);
    ComponentRegistry::enableHosting();
    registerSerialComponent();
    SerialComponent::setSystemPorts([] { return QStringList{}; });
    CProbeDlg window;
    window.create();
    window.show();
    window.setCheckState(kLoggingSwitch, 1);
    window.setControlText(kLoggingSwitch, "Logging Enabled");
    if (trend) window.sendSysCommand(CProbeDlg::kTrendCommand);
    return app.exec();
}

// The floor of the rate case, on COM1 of the current folder, until it is ended.
int runRateFloor() {
    FloorReader floor("probe.log");
    return floor.read(openRawPort("COM1"), std::numeric_limits<long long>::max()) ? 0 : 1;
}

// One line per data line of a log.
long long logLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readAll().count('\n');
}

// What one subject took in one run: CPU as a share of one processor, and lines logged a
// second (all that were sent, when it kept up).
struct RateResult {
    double cpuPercent = 0, linesPerSecond = 0;
};

// A subject of the rate or idle case: a process of its own, in a folder of its own with the
// benchmark's settings, reading a simulator of its own on port 1.
struct Reader {
    QTemporaryDir dir;
    QProcess* sim = nullptr;
    QProcess process;
    pid_t pid() const { return pid_t(process.processId()); }
};

void startReader(Reader& r, const QStringList& stream, const QString& program,
                 const QStringList& arguments) {
    r.process.setWorkingDirectory(r.dir.path());
    r.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writeSettings(r.dir.filePath("vemo.dat"));
    r.sim = startSimulator(r.dir.path(), stream);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    r.process.setProcessEnvironment(env);
    r.process.start(program, arguments);
    r.process.waitForStarted();
}

// Ends the subject and its simulator, and says so when the subject had ended by itself.
void stopReader(Reader& r, const char* caseName, const char* subject) {
    if (r.process.state() != QProcess::Running)
        std::fprintf(stderr, "%s case: %s ended early\n", caseName, subject);
    r.process.terminate();
    r.process.waitForFinished(5000);
    r.sim->terminate();
    r.sim->waitForFinished(5000);
    delete r.sim;
}

// Sleeps for `seconds` while the subjects run; the seconds that did pass.
double sleepFor(int seconds) {
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    return double(wall.nsecsElapsed()) / 1e9;
}

// One run of the rate case: every subject reads a simulator of its own at the same time, so
// that what else the machine does weighs on them alike.
std::array<RateResult, kRateSubjects> runRate(int seconds) {
    std::array<Reader, kRateSubjects> readers;
    const QString self = QCoreApplication::applicationFilePath();
    for (std::size_t k = 0; k < kRateSubjects; ++k) {
        if (k == RateRecorder)
            startReader(readers[k], kRateStream, VEMO_RECORD, {"--quiet"});
        else if (k == RateFloor)
            startReader(readers[k], kRateStream, self, {"--rate-floor"});
        else
            startReader(readers[k], kRateStream, self,
                        {"--rate-window", k == RateTrend ? "1" : "0"});
    }
    QThread::msleep(kRateWarmUpMs);
    std::array<double, kRateSubjects> cpu0{}, lines0{};
    for (std::size_t k = 0; k < kRateSubjects; ++k) {
        cpu0[k] = processStats::cpu(readers[k].pid()).total;
        lines0[k] = double(logLines(readers[k].dir.filePath("probe.log")));
    }
    const double elapsed = sleepFor(seconds);
    std::array<RateResult, kRateSubjects> results;
    for (std::size_t k = 0; k < kRateSubjects; ++k) {
        Reader& r = readers[k];
        const double cpu = processStats::cpu(r.pid()).total - cpu0[k];
        const double lines = double(logLines(r.dir.filePath("probe.log"))) - lines0[k];
        results[k] = {100 * cpu / elapsed, lines / elapsed};
        stopReader(r, "rate", kRateSubjectNames[k]);
    }
    return results;
}

// The idle case: the window and vemo-record on a port that sends one line and then nothing
// for 1000 s. They are measured once the no-data alarm (10 s by default) has been raised:
// what they take while there is nothing to do.
const QStringList kSilentStream = {"--rate", "0.001", "--pattern", "constant"};
constexpr int kIdleSettleMs = 15000;
enum IdleSubject { IdleWindow, IdleRecorder, kIdleSubjects };
constexpr const char* kIdleSubjectNames[] = {"window", "vemo-record"};

// CPU as a share of one processor, and how often a thread of the process woke a second.
struct IdleResult {
    double cpuPercent = 0, wakeupsPerSecond = 0;
};

std::array<IdleResult, kIdleSubjects> runIdle(int seconds) {
    std::array<Reader, kIdleSubjects> readers;
    startReader(readers[IdleWindow], kSilentStream, QCoreApplication::applicationFilePath(),
                {"--rate-window", "0"});
    startReader(readers[IdleRecorder], kSilentStream, VEMO_RECORD, {"--quiet"});
    QThread::msleep(kIdleSettleMs);
    std::array<processStats::Threads, kIdleSubjects> before;
    for (std::size_t k = 0; k < kIdleSubjects; ++k)
        before[k] = processStats::threads(readers[k].pid());
    const double elapsed = sleepFor(seconds);
    std::array<IdleResult, kIdleSubjects> results;
    for (std::size_t k = 0; k < kIdleSubjects; ++k) {
        Reader& r = readers[k];
        const processStats::ThreadCounts rise =
            processStats::riseBetween(before[k], processStats::threads(r.pid()));
        results[k] = {100 * double(rise.cpuNs) / 1e9 / elapsed, double(rise.switches) / elapsed};
        stopReader(r, "idle", kIdleSubjectNames[k]);
    }
    return results;
}

// The spread of a measure over the runs, for the tables.
struct Spread {
    double median = 0, least = 0, most = 0;
};

Spread spreadOf(const std::vector<double>& values) {
    if (values.empty()) return {};
    return {median(values), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end())};
}

void printRateTable(const std::vector<std::array<RateResult, kRateSubjects>>& runs, int seconds) {
    std::printf("\n%d lines (%d characters) a second for %d s, %zu runs; CPU is each process's "
                "own, as a share of one processor\n",
                kRateLinesPerSecond, kRateLinesPerSecond * 25, seconds, runs.size());
    std::printf("%-20s %8s %16s %8s %16s %8s\n", "subject", "CPU %", "min-max", "ratio", "min-max",
                "lines/s");
    for (std::size_t k = 0; k < kRateSubjects; ++k) {
        std::vector<double> cpu, ratio, lines;
        for (const auto& run : runs) {
            cpu.push_back(run[k].cpuPercent);
            ratio.push_back(run[k].cpuPercent / std::max(run[RateFloor].cpuPercent, 1e-9));
            lines.push_back(run[k].linesPerSecond);
        }
        const Spread c = spreadOf(cpu), r = spreadOf(ratio);
        std::printf("%-20s %8.2f %7.2f-%-8.2f %8.2f %7.2f-%-8.2f %8.0f\n", kRateSubjectNames[k],
                    c.median, c.least, c.most, r.median, r.least, r.most, spreadOf(lines).median);
    }
    std::printf("ratio: CPU over the floor's in the same run. lines/s: lines logged a second, "
                "the median: alike for all that kept up with the simulator, which aims at %d.\n",
                kRateLinesPerSecond);
}

void printIdleTable(const std::vector<std::array<IdleResult, kIdleSubjects>>& runs, int seconds) {
    std::printf("\nidle: a port silent for %d s after the no-data alarm, %zu runs; wakeups: "
                "voluntary context switches of all the process's threads\n",
                seconds, runs.size());
    std::printf("%-20s %8s %16s %10s %16s\n", "subject", "CPU %", "min-max", "wakeups/s",
                "min-max");
    for (std::size_t k = 0; k < kIdleSubjects; ++k) {
        std::vector<double> cpu, woken;
        for (const auto& run : runs) {
            cpu.push_back(run[k].cpuPercent);
            woken.push_back(run[k].wakeupsPerSecond);
        }
        const Spread c = spreadOf(cpu), w = spreadOf(woken);
        std::printf("%-20s %8.3f %7.3f-%-8.3f %10.3f %7.3f-%-8.3f\n", kIdleSubjectNames[k],
                    c.median, c.least, c.most, w.median, w.least, w.most);
    }
}

// One line of the goals table: a measure over the runs and the most it may be.
struct Goal {
    const char* measure;
    std::vector<double> values;
    double most;
};

void printGoals(const std::vector<Goal>& goals) {
    std::printf("\ngoals: the median of the runs, their spread (least-most) and the most the "
                "goal allows; ratios are to the floor in the same run\n");
    std::printf("%-48s %9s %21s %9s %5s\n", "measure", "median", "least-most", "goal", "met");
    for (const Goal& g : goals) {
        if (g.values.empty()) continue;
        const Spread s = spreadOf(g.values);
        std::printf("%-48s %9.2f %10.2f-%-10.2f %9.2f %5s\n", g.measure, s.median, s.least, s.most,
                    g.most, s.median <= g.most ? "yes" : "NO");
    }
}

// The measures that the goals name, from the flood's cases, the rate runs and the idle runs.
std::vector<Goal> goalsOf(const std::vector<std::vector<Result>>& flood,
                          const std::vector<std::array<RateResult, kRateSubjects>>& rate,
                          const std::vector<std::array<IdleResult, kIdleSubjects>>& idle) {
    const auto caseIndex = [](bool trend, bool recorder, bool alarms = false) {
        for (std::size_t i = 0; i < std::size(kCases); ++i)
            if ((kCases[i].platform == QString("xcb")) != recorder && kCases[i].logging &&
                kCases[i].trend == trend && kCases[i].recorder == recorder &&
                kCases[i].alarms == alarms && !kCases[i].publish)
                return i;
        return std::size_t(0);
    };
    const std::size_t window = caseIndex(false, false), trend = caseIndex(true, false),
                      recorder = caseIndex(false, true);
    const auto publishing = std::size_t(std::find_if(std::begin(kCases), std::end(kCases),
                                                     [](const Case& c) { return c.publish; }) -
                                        std::begin(kCases));
    // The rise of the CPU per line with publishing on, run by run: the runs interleave, so
    // each pair shared the machine's state.
    std::vector<double> publishRise;
    for (std::size_t i = 0; i < std::min(flood[window].size(), flood[publishing].size()); ++i)
        publishRise.push_back(
            100 * (flood[publishing][i].cpuUsPerLine / flood[window][i].cpuUsPerLine - 1));
    const std::size_t windowAlarms = caseIndex(false, false, true),
                      recorderAlarms = caseIndex(false, true, true);
    const auto each = [&](std::size_t i, auto value) {
        std::vector<double> values;
        for (const Result& r : flood[i])
            values.push_back(value(r));
        return values;
    };
    const auto ratio = [](const Result& r) { return r.cpuUsPerLine / r.floorCpuUsPerLine; };
    const auto mib = [](const Result& r) { return r.peakKiB / 1024; };
    const auto rateRatio = [&](RateSubject k) {
        std::vector<double> values;
        for (const auto& run : rate)
            values.push_back(run[k].cpuPercent / std::max(run[RateFloor].cpuPercent, 1e-9));
        return values;
    };
    // Run k with alarms against run k without: the runs of a round ran one after the other.
    const auto alarmCost = [&](std::size_t with, std::size_t without) {
        std::vector<double> values;
        for (std::size_t k = 0; k < std::min(flood[with].size(), flood[without].size()); ++k)
            values.push_back(ratio(flood[with][k]) / ratio(flood[without][k]));
        return values;
    };
    const auto idleOf = [&](IdleSubject k, double IdleResult::*measure) {
        std::vector<double> values;
        for (const auto& run : idle)
            values.push_back(run[k].*measure);
        return values;
    };
    std::vector<double> lost;
    for (std::size_t i : {window, windowAlarms, trend, recorder, recorderAlarms})
        for (const Result& r : flood[i])
            lost.push_back(r.linesLost);
    return {
        {"flood, logging on, window on xcb: CPU ratio", each(window, ratio), 1.10},
        {"flood, logging on, trend window open: CPU ratio", each(trend, ratio), 1.15},
        {"flood, window: alarms set over none, CPU ratios", alarmCost(windowAlarms, window), 1.03},
        {"flood, lines lost (each window, vemo-record)", lost, 0},
        {"flood, vemo-record: CPU ratio", each(recorder, ratio), 1.05},
        {"flood, vemo-record: alarms set over none", alarmCost(recorderAlarms, recorder), 1.03},
        {"flood, vemo-record: peak resident MiB", each(recorder, mib), 12},
        {"flood, vemo-record: Qt Gui or Widgets mapped",
         each(recorder, [](const Result& r) { return r.guiMapped; }), 0},
        {"flood, window: peak resident MiB", each(window, mib), 40},
        {"flood, window: memory growth KiB", each(window, [](auto& r) { return r.growthKiB; }),
         1024},
        {"flood, publishing on: rise of CPU per line %", publishRise, 10},
        {"flood, publishing on: no reading reached the broker",
         each(publishing, [](const Result& r) { return 1 - r.published; }), 0},
        {"flood, window: click waited ms", each(window, [](auto& r) { return r.clickMs; }), 50},
        {"115,200 baud, window: CPU ratio", rateRatio(RateWindow), 1.5},
        {"115,200 baud, trend window open: CPU ratio", rateRatio(RateTrend), 2},
        {"115,200 baud, vemo-record: CPU ratio", rateRatio(RateRecorder), 1.2},
        {"idle, window: CPU %", idleOf(IdleWindow, &IdleResult::cpuPercent), 0.01},
        {"idle, window: wakeups a second", idleOf(IdleWindow, &IdleResult::wakeupsPerSecond), 0.03},
        {"idle, vemo-record: CPU %", idleOf(IdleRecorder, &IdleResult::cpuPercent), 0.01},
        {"idle, vemo-record: wakeups a second", idleOf(IdleRecorder, &IdleResult::wakeupsPerSecond),
         0.03},
    };
}

// Runs every case RUNS times, each in a process of its own, interleaved, then the rate case
// once, in every round; prints the tables.
int runTable(int argc, char** argv, int lines, int runs, int seconds) {
    QCoreApplication app(argc, argv);
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    std::vector<std::vector<Result>> results(std::size(kCases));
    std::vector<std::array<RateResult, kRateSubjects>> rateResults;
    std::vector<std::array<IdleResult, kIdleSubjects>> idleResults;
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; lines > 0 && i < std::size(kCases); ++i) {
            if (kCases[i].platform == QString("xcb") && !display) continue;
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", kCases[i].platform);
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {"--case", QString::number(i), QString::number(lines)});
            child.waitForFinished(-1);
            const auto result = parseResult(child.readAllStandardOutput());
            std::fprintf(stderr, "run %d/%d, %s: %s\n", run + 1, runs,
                         qPrintable(caseName(kCases[i])), result ? "done" : "FAILED");
            if (result) results[i].push_back(*result);
        }
        if (seconds > 0 && display) {
            rateResults.push_back(runRate(seconds));
            std::fprintf(stderr, "run %d/%d, rate: done\n", run + 1, runs);
            idleResults.push_back(runIdle(seconds));
            std::fprintf(stderr, "run %d/%d, idle: done\n", run + 1, runs);
        }
    }
    printTable(results, lines, runs);
    if (!rateResults.empty()) printRateTable(rateResults, seconds);
    if (!idleResults.empty()) printIdleTable(idleResults, seconds);
    printGoals(goalsOf(results, rateResults, idleResults));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "--case") {
        const std::size_t i = std::size_t(std::atoi(argv[2]));
        if (i >= std::size(kCases)) return 2;
        return runCase(argc, argv, kCases[i], std::atoi(argv[3]));
    }
    if (argc == 3 && mode == "--rate-window") return runRateWindow(argc, argv, argv[2][0] == '1');
    if (argc == 2 && mode == "--rate-floor") return runRateFloor();
    if (argc == 4 && mode == "--floor") return runFloorProcess(argv[2], std::atoi(argv[3]));
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
    return runTable(argc, argv, lines, runs, seconds);
}
