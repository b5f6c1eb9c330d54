#include "CalibrationRecord.h"
#include "FullDisk.h"
#include "ScratchDir.h"
#include "SettingsBytes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The two samples swap the ends of the scale between channels 0 and 1. With the example settings
// probe 1 reads 0 and then 100 degrees, probe 2 reads 40.5 and then -9.5.
const QByteArray kLog = "Begin Logging...Data Format:\r\n"
                        "WWW MMM DD HH:MM:SS (gmt) YYYY JJJ cccc cccc cccc\r\n"
                        "Thu Jul 13 18:03:22 2000 194 0 32767 9\r\n"
                        "Thu Jul 13 18:03:23 2000 194 32767 0 9\r\n";
const QByteArray kCsvHeader = "run,time,day_of_year,count0,count1,count2,probe1_c,probe2_c,"
                              "probe1_out_of_range,probe2_out_of_range\r\n";

// The status is -1 when vemoLogIntoClosedPipe could not make its pipes; the reason is then in err.
struct Result {
    int status;
    QByteArray out;
    QByteArray err;
};

// The built vemo-log run in the scratch folder.
class VemoLogTest : public ::testing::Test {
protected:
    Result vemoLog(const QStringList& args, const QByteArray& input = {}) {
        return run(VEMO_LOG_PATH, args, input);
    }
    // With standardOutput given, the output goes to that file or device and out comes back empty.
    Result run(const QString& program, const QStringList& args, const QByteArray& input = {},
               const QString& standardOutput = {}) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        if (!standardOutput.isEmpty()) process.setStandardOutputFile(standardOutput);
        process.start(program, args);
        process.write(input);
        // Closing the channel is the end of input for a command that reads "-". Without it such a
        // command would wait until the time limit below.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    // The names in the scratch folder, hidden ones included.
    static std::string entries() {
        return QDir().entryList(QDir::AllEntries | QDir::Hidden).join(' ').toStdString();
    }

    ScratchDir dir;
};

// Three statuses are told apart: 0 for success, 1 for a file that cannot be read or written, 2 for
// a wrong command line.
TEST_F(VemoLogTest, ExitStatusTellsUsageAndUnreadableFiles) {
    const Result none = vemoLog({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "vemo-log: no command given: csv, summary or plot (see vemo-log --help)\n");
    for (const char* command : {"csv", "summary", "plot"}) {
        const Result help = vemoLog({command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.startsWith(QByteArray("Usage: vemo-log ") + command)) << command;
    }
    EXPECT_EQ(vemoLog({"--help"}).status, 0);
    const Result version = vemoLog({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vemo-log 1.0\n");

    dir.write("vemo.dat", exampleSettingsFile());
    dir.write("a.log", kLog);
    // The file that does not exist comes first on purpose: the rows of a.log still have to be
    // written, while the status stays 1.
    const Result missing = vemoLog({"csv", "missing.log", "a.log"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vemo-log: missing.log: No such file or directory\n");
    // Probe 2 has a minimum of -10, a full scale of 50 and an offset of 0.5. At count 32767 that
    // gives -10 + 50 + 0.5 = 40.5, and at count 0 it gives -9.5.
    EXPECT_EQ(missing.out, kCsvHeader + "1,2000-07-13T18:03:22Z,194,0,32767,9,0,40.5,0,0\r\n"
                                        "1,2000-07-13T18:03:23Z,194,32767,0,9,100,-9.5,0,0\r\n");
    const Result unwritable = vemoLog({"csv", "-o", "no/such/folder/out.csv", "a.log"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err, "vemo-log: no/such/folder/out.csv: No such file or directory\n");
}

// vemo-log run with its standard output on a pipe that no one reads any more (as after
// "vemo-log csv x.log | head -n 1" once head has its line), SIGPIPE at its default as a
// shell leaves it. Returns the exit status, or 128 and the signal when a signal ended it.
Result vemoLogIntoClosedPipe(const QString& folder, const std::vector<const char*>& args) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {-1, {}, std::strerror(errno)};
    ::close(out[0]);
    // The read end of the output pipe is closed before the fork, so neither process holds it and
    // the child's writes to standard output find no reader from the start.
    const pid_t child = ::fork();
    if (child == 0) {
        // An ignored signal stays ignored across exec. Setting the default makes sure that
        // vemo-log itself has to deal with SIGPIPE, whatever the test program inherited.
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // execv takes pointers to non-const characters, hence the casts, and needs a null pointer
        // at the end of the list.
        std::vector<char*> argv{const_cast<char*>("vemo-log")};
        for (const char* arg : args)
            argv.push_back(const_cast<char*>(arg));
        argv.push_back(nullptr);
        if (::chdir(QFile::encodeName(folder).constData()) == 0)
            ::execv(VEMO_LOG_PATH, argv.data());
        // Reached when chdir or execv failed. _exit ends the child without running the test
        // program's exit handlers or flushing its copied buffers a second time.
        _exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed its own write ends by now. If it still held the one for standard
    // error, the loop below would never see the end of the pipe.
    QByteArray text;
    char buffer[512];
    // Reading comes before waitpid, so that a child with much to say cannot block on a full pipe
    // while the parent waits for it.
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, int(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), {}, text};
}

// A reader that closed the pipe is a failed write with its reason and status 1, not a death
// by SIGPIPE (status 141).
TEST_F(VemoLogTest, OutputIntoAClosedPipeFailsWithItsReason) {
    dir.write("vemo.dat", exampleSettingsFile());
    dir.write("a.log", kLog);
    // Help is tried beside the data commands, because its text has to notice a failed write as
    // well.
    const std::vector<const char*> commands[] = {
        {"csv", "a.log"}, {"summary", "a.log"}, {"--help"}};
    for (const auto& args : commands) {
        const Result result = vemoLogIntoClosedPipe(dir.path(), args);
        EXPECT_EQ(result.status, 1) << args[0];
        EXPECT_EQ(result.err, "vemo-log: standard output: Broken pipe\n") << args[0];
    }
}

TEST_F(VemoLogTest, SettingsComeFromTheCurrentFolderOrTheOption) {
    // The folder holds no vemo.dat yet. That is worth a notice but is no failure: the counts are
    // written and the four probe columns stay empty.
    const Result bare = vemoLog({"csv", "-"}, kLog);
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.err, "vemo-log: no settings file (vemo.dat in the current folder, or "
                        "--settings FILE): no temperatures\n");
    EXPECT_EQ(bare.out, kCsvHeader + "1,2000-07-13T18:03:22Z,194,0,32767,9,,,,\r\n"
                                     "1,2000-07-13T18:03:23Z,194,32767,0,9,,,,\r\n");

    dir.write("other.dat", exampleSettingsFile());
    const Result named = vemoLog({"summary", "--settings", "other.dat", "-"}, kLog);
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.err, "");
    // The row holds run, probe, lowest, mean and highest temperature and the samples out of range:
    // 0 and 100 degrees have the mean 50.
    EXPECT_TRUE(named.out.contains("  1      1     0.0     50.0   100.0             0\n"))
        << named.out.toStdString();

    // A settings file that exists but is cut short is an error, unlike one that is absent: status
    // 1 and not even the CSV header.
    dir.write("vemo.dat", exampleSettingsFile().left(20));
    const Result cut = vemoLog({"csv", "-"}, kLog);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "vemo-log: vemo.dat: An attempt was made to access  past its end.\n");
    EXPECT_EQ(cut.out, "");
    // A file named with --settings has to exist. The milder treatment holds for the default name
    // alone.
    EXPECT_EQ(vemoLog({"csv", "--settings", "none.dat", "-"}, kLog).err,
              "vemo-log: none.dat: cannot be read: the file does not exist\n");
    // The file's text is Windows-1252; what vemo-log tells is UTF-8.
    dir.write("vemo.dat", exampleWith(9, shortString("1.5\xE9")));
    // The single byte 0xE9 in the file has to come out as the two bytes of UTF-8 for the same
    // letter.
    const QByteArray refused = vemoLog({"csv", "-"}, kLog).err;
    EXPECT_TRUE(refused.startsWith("vemo-log: vemo.dat: P1 Offset \"1.5\u00E9\": "))
        << refused.toStdString();
}

// The limits of the vemo.conf beside the settings file give each run's episodes; a damaged
// entry is told as the window tells it and the rest is used. Without limits the text stays
// as it was.
TEST_F(VemoLogTest, SummaryListsTheEpisodesOfVemoConf) {
    dir.write("other.dat", exampleSettingsFile());
    // The third sample brings both probes back inside their limits, so that the episodes that
    // begin at 18:03:23 have an end at 18:03:24.
    const QByteArray log = kLog + "Thu Jul 13 18:03:24 2000 194 0 32767 9\r\n";
    const QStringList args = {"summary", "--settings", "other.dat", "-"};
    // Run before vemo.conf exists, as the text to which the episodes table is later added.
    const Result plain = vemoLog(args, log);
    // Probe 1 reads 100 at 18:03:23, above 90, then 0, which is also below 90 less the hysteresis
    // of 1. Probe 2 reads -9.5, below its limit of 0, and then 40.5. The entry that is no number
    // stands on the sixth line, which the message has to name.
    dir.write("vemo.conf", "[probe1]\nhigh=90\nhysteresis=1\n[probe2]\nlow=0\nlow_low=cold\n");
    const Result text = vemoLog(args, log);
    EXPECT_EQ(text.status, 0);
    const std::string told = "vemo-log: These alarm settings cannot be used and were left out; "
                             "the alarms run on the rest:\n    ./vemo.conf:6: low_low in "
                             "[probe2]: \"cold\" is not a number; left out\n";
    EXPECT_EQ(text.err.toStdString(), told);
    // The literals are split after \xB0 because the C behind it would be read as one more
    // hexadecimal digit.
    EXPECT_EQ(
        text.out.toStdString(),
        plain.out.toStdString() +
            "\nrun  probe  kind                 start                   end  extreme \xC2\xB0"
            "C  limit \xC2\xB0"
            "C\n"
            "  1      1  high  2000-07-13T18:03:23Z  2000-07-13T18:03:24Z       100.0      90.0\n"
            "  1      2   low  2000-07-13T18:03:23Z  2000-07-13T18:03:24Z        -9.5       0.0\n");
    // The same warning and the same two episodes in JSON. The warning goes to standard error, so
    // it does not spoil the JSON.
    const Result json = vemoLog({"summary", "--json", "--settings", "other.dat", "-"}, log);
    EXPECT_EQ(json.err.toStdString(), told);
    EXPECT_TRUE(json.out.contains(
        "\"episodes\": [{\"probe\": 1, \"kind\": \"high\", \"start\": \"2000-07-13T18:03:23Z\", "
        "\"end\": \"2000-07-13T18:03:24Z\", \"extreme_c\": 100, \"limit_c\": 90}, {\"probe\": 2, "
        "\"kind\": \"low\", \"start\": \"2000-07-13T18:03:23Z\", \"end\": "
        "\"2000-07-13T18:03:24Z\", \"extreme_c\": -9.5, \"limit_c\": 0}]}\n]}\n"))
        << json.out.toStdString();

    // Only the settings that are no limits: no episodes table.
    dir.write("vemo.conf", "[probe1]\nhysteresis=2\n");
    const Result none = vemoLog(args, log);
    EXPECT_EQ(none.err, "");
    EXPECT_EQ(none.out, plain.out);
}

// A record with probe 1 recalibrated at 18:03:22 (the example's 0 to 100 degrees became 0 to
// 50 before and 0 to 200 after it): the sample of 18:03:21 is older than the record and takes
// its fields before the change, the one of 18:03:22 the new ones.
TEST_F(VemoLogTest, EachSampleIsConvertedWithTheCalibrationInForceAtItsTime) {
    dir.write("vemo.dat", exampleSettingsFile());
    const QByteArray log = "Begin Logging...Data Format:\r\n"
                           "WWW MMM DD HH:MM:SS (gmt) YYYY JJJ cccc cccc cccc\r\n"
                           "Thu Jul 13 18:03:21 2000 194 32767 0 9\r\n"
                           "Thu Jul 13 18:03:22 2000 194 32767 0 9\r\n"
                           "Thu Jul 13 18:03:23 2000 194 32767 0 9\r\n";
    const std::int64_t at22 = 963511402; // 2000-07-13T18:03:22Z
    const auto recalibration = [](std::int64_t time, float before, float after) {
        CalibrationChange change;
        change.time = time;
        change.channel = "0";
        change.source = kCalibrationSetup;
        change.before = {0, 32767, 0, before, 0};
        change.after = {0, 32767, 0, after, 0};
        return change;
    };
    ASSERT_EQ(appendCalibrationChange("calibration.csv", recalibration(at22, 50, 200)), "");
    ASSERT_EQ(appendCalibrationChange("other.csv", recalibration(at22 + 1, 10, 400)), "");
    const auto rows = [](const char* p1, const char* p2, const char* p3) {
        return kCsvHeader + "1,2000-07-13T18:03:21Z,194,32767,0,9," + p1 +
               ",-9.5,0,0\r\n1,2000-07-13T18:03:22Z,194,32767,0,9," + p2 +
               ",-9.5,0,0\r\n1,2000-07-13T18:03:23Z,194,32767,0,9," + p3 + ",-9.5,0,0\r\n";
    };
    const struct {
        const char* name;
        QStringList options;
        QByteArray csv;
    } cases[] = {
        {"the record beside vemo.dat", {}, rows("50", "200", "200")},
        {"--settings-only", {"--settings-only"}, rows("100", "100", "100")},
        {"--calibrations", {"--calibrations", "other.csv"}, rows("10", "10", "400")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result csv = vemoLog(QStringList{"csv"} + c.options + QStringList{"-"}, log);
        EXPECT_EQ(csv.status, 0);
        EXPECT_EQ(csv.err, "");
        EXPECT_EQ(csv.out, c.csv);
    }

    const Result plain = vemoLog({"summary", "--settings-only", "-"}, log);
    const Result summary = vemoLog({"summary", "-"}, log);
    EXPECT_EQ(summary.status, 0);
    const QByteArray changed = "vemo-log: run 1: the calibration of probe 1 changed at "
                               "2000-07-13T18:03:22Z; each sample is converted with the "
                               "calibration in force at its time\n";
    EXPECT_EQ(summary.err, changed);
    EXPECT_TRUE(summary.out.contains("  1      1    50.0    150.0   200.0             0\n"))
        << summary.out.toStdString();
    EXPECT_TRUE(summary.out.endsWith(
        "\n  1      1  2000-07-13T18:03:21Z      before 2000-07-13T18:03:22Z setup        0  "
        "         0              32767       0             50          0\n"
        "  1      2  2000-07-13T18:03:21Z                          settings file        1  "
        "         0              32767     -10             50        0.5\n"
        "  1      1  2000-07-13T18:03:22Z             2000-07-13T18:03:22Z setup        0  "
        "         0              32767       0            200          0\n"))
        << summary.out.toStdString();
    // Without a record the summary is the one it always was.
    EXPECT_TRUE(summary.out.startsWith(plain.out.left(plain.out.indexOf("  1      1"))));
    EXPECT_FALSE(plain.out.contains("calibration"));
    const Result json = vemoLog({"summary", "--json", "-"}, log);
    EXPECT_EQ(json.err, changed);
    EXPECT_TRUE(json.out.contains("\"calibrations\": [{\"probe\": 1, \"from\": "
                                  "\"2000-07-13T18:03:21Z\", \"changed\": "
                                  "\"2000-07-13T18:03:22Z\", \"source\": \"setup\", "
                                  "\"before\": true,"))
        << json.out.toStdString();

    // However often a calibration changed in a run, the warning is one short line.
    ASSERT_EQ(appendCalibrationChange("other.csv", recalibration(at22, 10, 300)), "");
    EXPECT_EQ(vemoLog({"summary", "--calibrations", "other.csv", "-"}, log).err,
              "vemo-log: run 1: the calibration of probe 1 changed 2 times, from "
              "2000-07-13T18:03:22Z to 2000-07-13T18:03:23Z; each sample is converted with the "
              "calibration in force at its time\n");

    // A damaged row is told and left out; the rest of the record is used.
    QFile record(QString::fromStdString(dir.file("calibration.csv")));
    ASSERT_TRUE(record.open(QIODevice::Append));
    record.write("2000-07-13T18:03:23Z,1,0,setup,0,32767,0,200,0,0,32767,0,hot,0,,,,,,,\n");
    record.close();
    const Result damaged = vemoLog({"csv", "-"}, log);
    EXPECT_EQ(damaged.status, 0);
    EXPECT_EQ(damaged.err, "vemo-log: These rows of the calibration record cannot be used and "
                           "were left out; the samples are converted with the rows around "
                           "them:\n    ./calibration.csv:3: full_scale_temp is not a number\n");
    EXPECT_EQ(damaged.out, rows("50", "200", "200"));

    // A record named on the command line that cannot be used is an error: the settings file's
    // calibration in its place would give the wrong temperatures.
    ASSERT_TRUE(QDir().mkdir("folder"));
    const struct {
        const char* record;
        QByteArray err;
    } unusable[] = {
        {"none.csv", "vemo-log: none.csv: the calibration record does not exist\n"},
        {"folder", "vemo-log: folder: cannot be read (not a regular file)\n"},
    };
    for (const auto& c : unusable) {
        SCOPED_TRACE(c.record);
        const Result toStandardOutput = vemoLog({"csv", "--calibrations", c.record, "-"}, log);
        EXPECT_EQ(toStandardOutput.status, 1);
        EXPECT_EQ(toStandardOutput.err.toStdString(), c.err.toStdString());
        EXPECT_EQ(toStandardOutput.out.toStdString(), "");
        for (const char* command : {"csv", "plot"}) {
            const Result toFile =
                vemoLog({command, "--calibrations", c.record, "-o", "out.png", "-"}, log);
            EXPECT_EQ(toFile.status, 1) << command;
            EXPECT_EQ(toFile.err.toStdString(), c.err.toStdString()) << command;
            EXPECT_FALSE(QFile::exists("out.png")) << command;
        }
    }
    EXPECT_EQ(vemoLog({"csv", "--calibrations", "other.csv", "--settings-only", "-"}, log).status,
              2);
}

TEST_F(VemoLogTest, PlotsStandardInputToAPicture) {
    dir.write("vemo.dat", exampleSettingsFile());
    // As cron or a service starts it, without a session: nothing to tell.
    const QByteArray runtimeFolder = qgetenv("XDG_RUNTIME_DIR");
    // vemo-log inherits the environment of the test program, so the variable is removed here for
    // the run and put back afterwards for the other tests.
    qunsetenv("XDG_RUNTIME_DIR");
    const Result plot = vemoLog({"plot", "--size", "640x480", "-o", "p.png", "-"}, kLog);
    if (!runtimeFolder.isEmpty()) qputenv("XDG_RUNTIME_DIR", runtimeFolder);
    EXPECT_EQ(plot.status, 0) << plot.err.toStdString();
    EXPECT_EQ(plot.err.toStdString(), "");
    const QImage image(QString::fromStdString(dir.file("p.png")));
    EXPECT_EQ(image.size(), QSize(640, 480));

    // A recalibration before the log's samples, which left vemo.dat's fields as they were
    // before it: the plot draws the new ones, and leaving the record out draws the old.
    CalibrationChange change;
    // 402 seconds before the first sample, so the new fields hold for the whole plot.
    change.time = 963511000; // 2000-07-13T17:56:40Z
    change.channel = "0";
    change.source = kCalibrationSetup;
    change.before = {0, 32767, 0, 100, 0};
    // Only the offset changes, by 30 degrees.
    change.after = {0, 32767, 0, 100, 30};
    ASSERT_EQ(appendCalibrationChange("calibration.csv", change), "");
    // Each call overwrites p.png, so the picture is returned as a loaded image that the next run
    // cannot change.
    const auto picture = [&](const QStringList& options) {
        EXPECT_EQ(
            vemoLog(QStringList{"plot", "-o", "p.png"} + options + QStringList{"-"}, kLog).status,
            0);
        return QImage(QString::fromStdString(dir.file("p.png")));
    };
    const QImage settingsOnly = picture({"--settings-only"});
    // Two runs with the same options have to give equal pictures. Without that, the difference
    // expected next would prove nothing.
    EXPECT_EQ(picture({"--settings-only"}), settingsOnly);
    EXPECT_NE(picture({}), settingsOnly);
    // A second change at the same time sets the offset back to 0. The later row has to win, and
    // the picture is again the one from the settings file.
    change.after = change.before;
    ASSERT_EQ(appendCalibrationChange("calibration.csv", change), "");
    EXPECT_EQ(picture({}), settingsOnly);
}

// A plot reads its logs twice. A pipe or a FIFO ends once read, so the plot draws the copy that
// the first reading kept: the same picture as of a regular file of the same name.
TEST_F(VemoLogTest, APlotDrawsWhatAPipeOrAFifoHeld) {
    dir.write("vemo.dat", exampleSettingsFile());
    ASSERT_TRUE(QDir().mkdir("file") && QDir().mkdir("fifo"));
    dir.write("file/f.log", kLog);
    dir.write("file/stdin", kLog);
    const auto picture = [&](const QStringList& logs, const QByteArray& input = {}) {
        const Result plot = vemoLog(QStringList{"plot", "-o", "p.png"} + logs, input);
        EXPECT_EQ(plot.status, 0);
        EXPECT_EQ(plot.err, "");
        return QImage("p.png");
    };
    // Standard input on a pipe, named as a file.
    EXPECT_EQ(picture({"/dev/stdin"}, kLog), picture({"file/stdin"}));
    EXPECT_EQ(picture({"file/f.log", "/dev/stdin"}, kLog), picture({"file/f.log", "file/stdin"}));

    ASSERT_EQ(::mkfifo("fifo/f.log", 0600), 0);
    QProcess plot;
    plot.setWorkingDirectory(dir.path());
    plot.start(VEMO_LOG_PATH, {"plot", "-o", "fifo.png", "fifo/f.log"});
    int writer = -1; // opens once vemo-log has the FIFO open for reading
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (writer = ::open("fifo/f.log", O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
        10000));
    EXPECT_EQ(::write(writer, kLog.constData(), std::size_t(kLog.size())), kLog.size());
    ::close(writer);
    ASSERT_TRUE(plot.waitForFinished(30000)); // opening the FIFO again would wait for ever
    EXPECT_EQ(plot.exitCode(), 0);
    EXPECT_EQ(plot.readAllStandardError(), "");
    EXPECT_EQ(QImage("fifo.png"), picture({"file/f.log"}));
}

// An output named with -o is written only when every log was read: an old file stays as it
// was, and neither a new file nor a temporary one is left.
TEST_F(VemoLogTest, AnOutputIsNotWrittenWhenALogCannotBeRead) {
    dir.write("vemo.dat", exampleSettingsFile());
    dir.write("a.log", kLog);
    ASSERT_TRUE(QDir().mkdir("folder")); // opens, but every read fails
    const QByteArray missing = "vemo-log: missing.log: No such file or directory\n";
    const QByteArray folder = "vemo-log: folder: Is a directory\n";
    const struct {
        const char* name;
        QStringList args;
        QByteArray err;
    } cases[] = {
        {"csv, the only log missing", {"csv", "-o", "out", "missing.log"}, missing},
        {"csv, a log missing after one read",
         {"csv", "-o", "out", "a.log", "missing.log"},
         missing},
        {"csv, a folder for a log", {"csv", "-o", "out", "folder", "a.log"}, folder},
        {"plot, a log missing", {"plot", "-o", "out.png", "a.log", "missing.log"}, missing},
        {"plot, a folder for a log", {"plot", "-o", "out.png", "folder"}, folder},
    };
    for (const auto& c : cases)
        for (const bool old : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (old ? ", an old output" : ", no old output"));
            const std::string output = c.args[2].toStdString();
            if (old) dir.write(output, "keep\n");
            const std::string before = entries();
            const Result result = vemoLog(c.args);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err.toStdString(), (c.err + "vemo-log: ").toStdString() + output +
                                                    ": not written, as a log could not be read\n");
            EXPECT_EQ(entries(), before);
            if (old) EXPECT_EQ(dir.read(output).toStdString(), "keep\n");
            QFile::remove(QString::fromStdString(output));
        }
}

// -o naming one of the logs, by whatever name, is refused before anything is written, as
// writing would replace the log; a copy of the log is another file and is written.
TEST_F(VemoLogTest, AnOutputThatIsALogIsRefused) {
    dir.write("vemo.dat", exampleSettingsFile());
    dir.write("a.log", kLog);
    dir.write("victim.log", kLog);
    dir.write("victim.png", kLog);
    dir.write("copy.log", kLog);
    ASSERT_TRUE(QFile::link("victim.log", "link.log"));
    const struct {
        const char* name;
        QStringList args;
        const char* err;
    } cases[] = {
        {"the same name",
         {"csv", "-o", "victim.log", "victim.log"},
         "-o victim.log is the log victim.log"},
        {"another name",
         {"csv", "-o", "./victim.log", "a.log", "victim.log"},
         "-o ./victim.log is the log victim.log"},
        {"a symbolic link",
         {"csv", "-o", "link.log", "victim.log"},
         "-o link.log is the log victim.log"},
        {"standard input",
         {"csv", "-o", "victim.log", "-"},
         "-o victim.log is the log on standard input"},
        {"a plot",
         {"plot", "-o", "victim.png", "victim.png"},
         "-o victim.png is the log victim.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = entries();
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.setStandardInputFile(dir.path() + "/victim.log");
        process.start(VEMO_LOG_PATH, c.args);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_EQ(process.readAllStandardError().toStdString(),
                  std::string("vemo-log: ") + c.err +
                      ", which the output would replace (see vemo-log --help)\n");
        EXPECT_EQ(dir.read("victim.log").toStdString(), kLog.toStdString());
        EXPECT_EQ(dir.read("victim.png").toStdString(), kLog.toStdString());
        EXPECT_EQ(entries(), before);
    }
    EXPECT_EQ(vemoLog({"csv", "-o", "copy.log", "victim.log"}).status, 0);
    EXPECT_TRUE(dir.read("copy.log").startsWith(kCsvHeader));
}

// A stop signal while an output file is being written: the program ends as the signal ends
// it, and leaves neither the output nor its temporary file.
TEST_F(VemoLogTest, AStopSignalLeavesNoHalfWrittenOutput) {
    dir.write("vemo.dat", exampleSettingsFile());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(VEMO_LOG_PATH, {"csv", "-o", "out.csv", "-"});
        ASSERT_TRUE(process.waitForStarted());
        process.write(kLog); // standard input stays open: the output is never finished
        // The pattern covers the output and a temporary file whose name starts with it, hidden
        // files included.
        const auto outputs = [&] {
            return QDir(dir.path()).entryList({"out.csv*"}, QDir::Files | QDir::Hidden);
        };
        // The signal must not come before a file exists, or there would be nothing to clean up and
        // the test would pass without reason.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !outputs().isEmpty(); }, 10000));
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        // Qt reports a process ended by a signal as CrashExit. A program that cleaned up and then
        // returned a status of its own would fail here.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(outputs(), QStringList{});
    }
}

// Every output to a device that takes nothing fails with the reason and status 1.
TEST_F(VemoLogTest, StandardOutputOnAFullDeviceFails) {
    dir.write("vemo.dat", exampleSettingsFile());
    dir.write("a.log", kLog);
    const QStringList commands[] = {
        {"csv", "a.log"},  {"summary", "a.log"}, {"summary", "--json", "a.log"},
        {"--help"},        {"csv", "--help"},    {"summary", "--help"},
        {"plot", "--help"}};
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // Each write to /dev/full fails for lack of space. Short texts may sit in a buffer until
        // the end, so the program has to check the final flush as well.
        const Result full = run(VEMO_LOG_PATH, args, {}, "/dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_TRUE(full.err.endsWith("vemo-log: standard output: No space left on device\n"))
            << full.err.toStdString();
    }
}

// A file on a full disk: the reason, status 1, and nothing left beside the disk's filler;
// for root and for a user without root's privileges.
TEST_F(VemoLogTest, FilesOnAFullDiskFailAndLeaveNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    dir.write("vemo.dat", exampleSettingsFile());
    dir.write("a.log", kLog);
    // The folder serves as the mount point for the small disk.
    QDir().mkdir("full");
    // The run as another user needs to enter the scratch folder and read vemo.dat and a.log there,
    // which the rights for others allow.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    // 65534 is customarily the user nobody. Clearing the groups drops what the process would
    // otherwise keep from root.
    const QStringList asNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const QStringList outputs[] = {
        {"csv", "-o", "full/out.csv"}, {"plot", "-o", "full/p.png"}, {"plot", "-o", "full/p.pdf"}};
    for (const QStringList& user : {QStringList{}, asNobody})
        for (const QStringList& output : outputs) {
            SCOPED_TRACE((user.join(' ') + ' ' + output.join(' ')).toStdString());
            // unshare -m gives the command its own mount namespace, so the small disk is gone when
            // it ends. After -c and the script, the shell takes "full" as $0 and the words behind
            // it as the arguments.
            const Result full = run("unshare", QStringList{"-m", "--propagation", "unchanged", "sh",
                                                           "-c", kOnFullDisk, "full"} +
                                                   user + QStringList{VEMO_LOG_PATH} + output +
                                                   QStringList{"a.log"});
            // Status 77 is kept apart from vemo-log's own statuses and means that the mount was
            // refused, so the test is skipped and not failed.
            if (full.status == 77) GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
            EXPECT_EQ(full.status, 1);
            // The third word of each output list is the file name, which the message has to
            // repeat.
            EXPECT_TRUE(full.err.endsWith("vemo-log: " + output[2].toUtf8() +
                                          ": No space left on device\n"))
                << full.err.toStdString();
            // The filler is the one name printed, so neither a partial output nor a temporary file
            // was left on the disk.
            EXPECT_EQ(full.out, "filler\n");
        }
}

// A plot reads standard input twice, from a copy in a temporary file: input that cannot be
// read, or a copy that a full disk cuts short, is the reason and status 1, not a plot of
// nothing.
TEST_F(VemoLogTest, APlotOfStandardInputThatCannotBeReadFails) {
    dir.write("vemo.dat", exampleSettingsFile());
    QProcess fromFolder; // every read of a folder fails
    fromFolder.setWorkingDirectory(dir.path());
    fromFolder.setStandardInputFile(dir.path());
    fromFolder.start(VEMO_LOG_PATH, {"plot", "-o", "p.png", "-"});
    ASSERT_TRUE(fromFolder.waitForFinished(30000));
    EXPECT_EQ(fromFolder.exitCode(), 1);
    EXPECT_TRUE(fromFolder.readAllStandardError().endsWith(
        "vemo-log: -: Is a directory\nvemo-log: p.png: not written, as a log could not be read\n"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/p.png"));
}

TEST_F(VemoLogTest, APlotOfStandardInputThatAFullDiskCutsShortFails) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    dir.write("vemo.dat", exampleSettingsFile());
    QDir().mkdir("full");
    const Result full =
        run("unshare",
            {"-m", "--propagation", "unchanged", "sh", "-c", kOnFullDisk, "full", "env",
             "TMPDIR=" + dir.path() + "/full", VEMO_LOG_PATH, "plot", "-o", "p.png", "-"},
            kLog);
    if (full.status == 77) GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(full.err.endsWith(
        "vemo-log: standard input cannot be kept for the plot: No space left on device\n"
        "vemo-log: p.png: not written, as a log could not be read\n"))
        << full.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.path() + "/p.png"));
}

} // namespace
