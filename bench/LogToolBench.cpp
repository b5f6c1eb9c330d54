// vemo-log on a generated data log: csv, summary and plot, beside an awk command that only
// reformats the time stamps, with wall time and peak memory of each run, at two log sizes
// so that flat memory shows; then the summary of a log of many one-sample runs, whose peak
// memory must not grow with the runs. The summary runs without alarm limits and with the
// limits of a vemo.conf that most runs go beyond, so that its episodes show in both, and with a
// calibration record that changes both probes' calibration every ten minutes, so that the
// lookup of the calibration in force shows. Usage: vemo_log_bench [SAMPLES [RUNS]] (defaults
// 1000000 and 2000000).

#include "CalibrationRecord.h"
#include "LogFormat.h"
#include "SettingsArchive.h"
#include "SettingsFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Month names to numbers, then "YYYY-MM-DDTHH:MM:SSZ,day,c0,c1,c2" for each sample line.
constexpr const char* kAwkProgram = R"(BEGIN {
    OFS = ","
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", names, " ")
    for (i = 1; i <= 12; i++) month[names[i]] = sprintf("%02d", i)
    print "time,day_of_year,count0,count1,count2"
}
NF == 9 { sub(/\r$/, "", $9); print $5 "-" month[$2] "-" $3 "T" $4 "Z", $6, $7, $8, $9 })";

// A log of two runs with one sample a second and slowly varying counts, written with the
// program's own line format.
void writeLog(const std::string& path, long samples) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    std::string chunk;
    const std::time_t start = 1741510800; // 2025-03-09 09:00:00 UTC
    for (long i = 0; i < samples; ++i) {
        if (i == 0 || i == samples / 2) chunk += kLogHeader;
        const std::time_t t = start + i + (i >= samples / 2 ? 3600 : 0);
        std::tm utc{};
        gmtime_r(&t, &utc);
        const auto wave = [i](double period) {
            return std::uint32_t(16384 + 12000 * std::sin(double(i) / period));
        };
        chunk += logDataLine(utc, {wave(40), wave(65), wave(90)});
        if (chunk.size() > (1 << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), file);
            chunk.clear();
        }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), file);
    std::fclose(file);
}

// A log of as many runs of one sample each, a second apart.
void writeShortRuns(const std::string& path, long runs) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    std::string chunk;
    const std::time_t start = 1741510800;
    for (long i = 0; i < runs; ++i) {
        const std::time_t t = start + i;
        std::tm utc{};
        gmtime_r(&t, &utc);
        chunk += kLogHeader;
        chunk += logDataLine(utc, {std::uint32_t(i % 32768), 16384, 0});
        if (chunk.size() > (1 << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), file);
            chunk.clear();
        }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), file);
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

// Probe 1 on channel 0 at 0 to 32767 counts for 0 to 100 degrees, probe 2 on channel 1 at
// 1000 to 30000 counts for -10 to 50 degrees.
void writeSettings(const std::string& path) {
    const char* texts[] = {"0",   "32767", "0", "100", "1000", "30000",
                           "-10", "60",    "0", "0.5", "p.log"};
    const auto failure = saveSettingsFile(QString::fromStdString(path), [&](StoreArchive& a) {
        for (const char* text : texts)
            a.writeString(text);
        a.writeInt(0);
        a.writeInt(1);
        for (const char* text : {"1", "9600,N,8,1", "0"})
            a.writeString(text);
    });
    if (failure) throw std::runtime_error(*failure);
}

// A calibration record beside the settings file with a row for each probe every ten minutes
// over the time of both generated logs, each moving the probe's offset a little.
void writeCalibrationRecord(const std::string& settingsPath, long seconds) {
    const QString path = calibrationRecordPath(QString::fromStdString(settingsPath));
    const std::time_t start = 1741510800;
    CalibrationFields fields[2] = {{0, 32767, 0, 100, 0}, {1000, 30000, -10, 60, 0.5f}};
    std::string text = kCalibrationRecordHeader;
    for (long t = 0; t < seconds; t += 600) {
        for (int probe = 0; probe < 2; ++probe) {
            CalibrationChange change;
            change.time = start + t;
            change.probe = probe;
            change.channel = std::to_string(probe);
            change.source = kCalibrationSetup;
            change.before = fields[probe];
            fields[probe].offset += 0.01f;
            change.after = fields[probe];
            text += calibrationRow(change);
        }
    }
    std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fclose(file) != 0)
        throw std::runtime_error("cannot write the calibration record");
}

// Wall time, and processor time (user and system) which a busy machine disturbs less.
struct Measure {
    double seconds;
    double cpuSeconds;
    double peakMiB;
};

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs a command with standard output to a file and measures it.
Measure run(const std::vector<std::string>& command, const std::string& output) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command[0] + " failed");
    return {elapsed.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime),
            double(usage.ru_maxrss) / 1024};
}

// The best of three runs, so that a busy machine disturbs the figures less.
Measure best(const std::vector<std::string>& command, const std::string& output) {
    Measure result = run(command, output);
    for (int i = 0; i < 2; ++i) {
        const Measure again = run(command, output);
        result = {std::min(result.seconds, again.seconds),
                  std::min(result.cpuSeconds, again.cpuSeconds),
                  std::max(result.peakMiB, again.peakMiB)};
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const long samples = argc > 1 ? std::stol(argv[1]) : 1000000;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    writeSettings(folder + "vemo.dat");
    // The same settings beside a vemo.conf whose limits the probes cross again and again.
    QDir(dir.path()).mkdir("limits");
    writeSettings(folder + "limits/vemo.dat");
    std::FILE* conf = std::fopen((folder + "limits/vemo.conf").c_str(), "w");
    if (!conf || std::fputs("[probe1]\nhigh=50\n[probe2]\nlow=0\n", conf) < 0 ||
        std::fclose(conf) != 0)
        throw std::runtime_error("cannot write vemo.conf");
    // The same settings beside a calibration record.
    QDir(dir.path()).mkdir("recorded");
    writeSettings(folder + "recorded/vemo.dat");
    const long runs = argc > 2 ? std::stol(argv[2]) : 2000000;
    writeCalibrationRecord(folder + "recorded/vemo.dat", std::max(samples + 3600, runs));
    const std::string awkFile = folder + "reformat.awk";
    std::FILE* awk = std::fopen(awkFile.c_str(), "w");
    std::fputs(kAwkProgram, awk);
    std::fclose(awk);

    std::printf("%-36s %9s %9s %9s %9s\n", "command", "samples", "wall s", "cpu s", "peak MiB");
    Measure csv{}, reformat{};
    for (const long n : {samples / 4, samples}) {
        const std::string log = folder + "log" + std::to_string(n);
        writeLog(log, n);
        const std::string settings = folder + "vemo.dat";
        const std::pair<std::string, std::vector<std::string>> commands[] = {
            {"vemo-log csv -o OUT",
             {VEMO_LOG, "csv", "--settings", settings, "-o", folder + "out.csv", log}},
            {"vemo-log summary", {VEMO_LOG, "summary", "--settings", settings, log}},
            {"vemo-log summary (alarm limits)",
             {VEMO_LOG, "summary", "--settings", folder + "limits/vemo.dat", log}},
            {"vemo-log csv (calibration record)",
             {VEMO_LOG, "csv", "--settings", folder + "recorded/vemo.dat", "-o", folder + "out.csv",
              log}},
            {"vemo-log summary (calibration record)",
             {VEMO_LOG, "summary", "--settings", folder + "recorded/vemo.dat", log}},
            {"vemo-log plot -o OUT.png",
             {VEMO_LOG, "plot", "--settings", settings, "-o", folder + "out.png", log}},
            {"awk -f reformat.awk (stamps only)", {"awk", "-f", awkFile, log}},
        };
        for (const auto& [name, command] : commands) {
            const Measure m = best(command, folder + "stdout");
            std::printf("%-36s %9ld %9.3f %9.3f %9.1f\n", name.c_str(), n, m.seconds, m.cpuSeconds,
                        m.peakMiB);
            if (n == samples && name == "vemo-log csv -o OUT") csv = m;
            if (n == samples && name.starts_with("awk")) reformat = m;
        }
    }
    // Peak memory of the summary against the number of runs: a tenth of them, then all.
    for (const char* limits : {"", "limits/", "recorded/"}) {
        for (const char* format : {"text", "json"}) {
            const std::string name =
                std::string(format) + (std::strcmp(limits, "limits/") == 0 ? ", alarm limits"
                                       : std::strcmp(limits, "recorded/") == 0
                                           ? ", calibration record"
                                           : "");
            double peak[2] = {};
            for (int i = 0; i < 2; ++i) {
                const long n = i == 0 ? runs / 10 : runs;
                const std::string log = folder + "runs" + std::to_string(n);
                if (!*limits && std::strcmp(format, "text") == 0) writeShortRuns(log, n);
                std::vector<std::string> command = {VEMO_LOG, "summary", "--settings",
                                                    folder + limits + "vemo.dat", log};
                if (std::strcmp(format, "json") == 0) command.insert(command.begin() + 2, "--json");
                peak[i] = run(command, folder + "stdout").peakMiB;
                std::printf("vemo-log summary (%s), %9ld one-sample runs: peak %.1f MiB\n",
                            name.c_str(), n, peak[i]);
            }
            std::printf("summary (%s) memory from %ld to %ld runs: %+.1f MiB (flat: a few MiB at "
                        "most)\n",
                        name.c_str(), runs / 10, runs, peak[1] - peak[0]);
        }
    }
    std::printf("csv of %ld samples against the awk reformat: %.2f times as fast in wall time, "
                "%.2f in processor time\n",
                samples, reformat.seconds / csv.seconds, reformat.cpuSeconds / csv.cpuSeconds);
    return 0;
}
