// Runs the built vemo-record against the built vemo-sim on a pseudo-terminal.
#include "Broker.h"
#include "CalibrationRecord.h"
#include "LogFormat.h"
#include "MainWindowFixture.h"
#include "RecordSettings.h"
#include "Resources.h"
#include "ScratchDir.h"
#include "SettingsBytes.h"
#include "SocketFamilyFilter.h"
#include "WaitFor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 20000;

class VemoRecordTest : public ::testing::Test {
protected:
    VemoRecordTest() { dir.write("vemo.dat", exampleSettingsFile('1')); }
    ~VemoRecordTest() override {
        for (QProcess* process : {&recorder, &sim}) {
            process->kill();
            process->waitForFinished(kWaitMs);
        }
    }

    void startSim(const QStringList& args) {
        sim.start(VEMO_SIM_PATH, QStringList{"--port", "1", "--wait-open", "--quiet"} + args);
        ASSERT_TRUE(sim.waitForStarted(kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([] { return QFileInfo::exists("COM1"); }, kWaitMs));
    }
    void startRecorder(const QStringList& args) {
        recorder.start(VEMO_RECORD_PATH, args);
        ASSERT_TRUE(recorder.waitForStarted(kWaitMs));
    }
    // Standard error so far, its time stamps checked and taken off.
    QString stderrText() {
        m_stderr += QString::fromLocal8Bit(recorder.readAllStandardError());
        QString text = m_stderr;
        static const QRegularExpression stamp(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ vemo-record: ",
            QRegularExpression::MultilineOption);
        return text.replace(stamp, "");
    }
    bool stderrHas(const QString& text) {
        return QTest::qWaitFor([&] { return stderrText().contains(text); }, kWaitMs);
    }
    // Lines in the log so far; none while it does not exist.
    static int logLines(const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("\r\n")) : 0;
    }
    int endRecorder(int signal) {
        ::kill(pid_t(recorder.processId()), signal);
        EXPECT_TRUE(recorder.waitForFinished(kWaitMs));
        return recorder.exitStatus() == QProcess::NormalExit ? recorder.exitCode() : -1;
    }

    ScratchDir dir;
    QProcess sim, recorder;

private:
    QString m_stderr;
};

// The log with the time stamps and days of the year taken off: what two runs of the same
// lines share.
QByteArray withoutStamps(QByteArray log) {
    static const QRegularExpression stamp("^\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4} "
                                          "\\d{1,3} ",
                                          QRegularExpression::MultilineOption);
    return QString::fromLatin1(log).replace(stamp, "").toLatin1();
}

TEST_F(VemoRecordTest, LogsEverySampleInTheWindowsFormatAndEndsOnSigterm) {
    startSim({"--rate", "0", "--count", "3", "--pattern", "constant", "--counts", "7,8,9",
              "--malformed", "0"});
    startRecorder({"--log", "rec.log"});
    EXPECT_EVENTUALLY_EQ(logLines("rec.log"), 5, kWaitMs);
    // A service on a machine without a desktop: no Qt Gui, let alone Widgets, in the process;
    // and, publishing nothing, no MQTT client or TLS library either.
    QFile maps(QString("/proc/%1/maps").arg(recorder.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library : {"libQt6Gui", "libmosquitto", "libssl"})
        EXPECT_FALSE(mapped.contains(library)) << library;
    EXPECT_EQ(endRecorder(SIGTERM), 0);
    EXPECT_EQ(withoutStamps(dir.read("rec.log")),
              QByteArray(kLogHeader) + "7 8 9\r\n7 8 9\r\n7 8 9\r\n");
    EXPECT_TRUE(stderrText().startsWith("COM1 (/dev/pts/")) << stderrText().toStdString();
    EXPECT_TRUE(
        stderrText().contains(") open at 9600,N,8,1; logging to " + dir.path() + "/rec.log\n"))
        << stderrText().toStdString();
}

// Invalid lines are counted, not told one by one: once a minute while they come, one line
// with their number. The recorder runs a minute for it, on the real timer.
TEST_F(VemoRecordTest, InvalidLinesAreToldAsACountOnceAMinute) {
    startSim({"--rate", "50", "--malformed", "100"});
    startRecorder({"--log", "rec.log"});
    const QRegularExpression count("^(\\d+) invalid lines in the last minute$",
                                   QRegularExpression::MultilineOption);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count.match(stderrText()).hasMatch(); }, 90000))
        << stderrText().toStdString();
    EXPECT_GT(count.match(stderrText()).captured(1).toInt(), 100);
    // Open, no data (invalid lines are no samples) after the default 10 s and that it cannot be
    // shown on the desktop (the tests run without a session bus), then the count.
    EXPECT_EQ(stderrText().count('\n'), 4) << stderrText().toStdString();
    EXPECT_TRUE(stderrText().contains("\nalarm no_data active: 1")) << stderrText().toStdString();
    EXPECT_TRUE(stderrText().contains("\nno desktop notifications: no D-Bus session bus\n"))
        << stderrText().toStdString();
    EXPECT_EQ(logLines("rec.log"), 0);
}

TEST_F(VemoRecordTest, ALostDeviceThatComesBackIsLoggedOnWithoutANewHeader) {
    startSim({"--rate", "0", "--count", "2", "--pattern", "constant", "--counts", "1,2,3"});
    startRecorder({"--log", "rec.log"});
    EXPECT_TRUE(stderrHas(" was lost: ")) << stderrText().toStdString();
    sim.waitForFinished(kWaitMs);
    startSim({"--rate", "0", "--count", "2", "--pattern", "constant", "--counts", "4,5,6"});
    EXPECT_TRUE(stderrHas("is back, open at 9600,N,8,1")) << stderrText().toStdString();
    EXPECT_EVENTUALLY_EQ(logLines("rec.log"), 6, kWaitMs);
    EXPECT_EQ(withoutStamps(dir.read("rec.log")),
              QByteArray(kLogHeader) + "1 2 3\r\n1 2 3\r\n4 5 6\r\n4 5 6\r\n");
}

TEST_F(VemoRecordTest, ALogThatCannotBeWrittenIsToldAndLoggingGoesOnOnceItCanBe) {
    startSim({"--rate", "20", "--pattern", "constant", "--counts", "1,2,3"});
    startRecorder({"--log", "sub/rec.log"});
    EXPECT_TRUE(stderrHas("Cannot write " + dir.path() + "/sub/rec.log: No such file or directory"))
        << stderrText().toStdString();
    ASSERT_TRUE(QDir().mkdir("sub"));
    EXPECT_TRUE(stderrHas("writing " + dir.path() + "/sub/rec.log again"))
        << stderrText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return logLines("sub/rec.log") >= 4; }, kWaitMs));
    EXPECT_TRUE(dir.read("sub/rec.log").startsWith(kLogHeader));
}

// Every sample brings the failure again; told each time, a recorder on a full disk would
// write a journal line for every sample. All five are read before the loss of the port.
TEST_F(VemoRecordTest, ALogFailureIsToldOnceNotForEverySample) {
    dir.write("file", "");
    startSim({"--rate", "0", "--count", "5", "--pattern", "constant", "--counts", "1,2,3"});
    startRecorder({"--log", "file/rec.log"});
    EXPECT_TRUE(stderrHas(" was lost: ")) << stderrText().toStdString();
    EXPECT_EQ(stderrText().count("Cannot write " + dir.path() + "/file/rec.log: Not a directory"),
              1)
        << stderrText().toStdString();
}

// Paths with letters beyond ASCII, from the command line (UTF-8) and from the settings file
// (Windows-1252): the samples go to the file by that name, and the journal names it so.
TEST_F(VemoRecordTest, ALogPathWithAccentsIsLoggedToAndToldAsNamed) {
    startSim({"--rate", "0", "--count", "2", "--pattern", "constant", "--counts", "1,2,3"});
    startRecorder({"--log", "temp\u00E9rature.log"});
    const QString name = QString::fromUtf8("temp\u00E9rature.log");
    EXPECT_EVENTUALLY_EQ(logLines(name), 4, kWaitMs);
    EXPECT_TRUE(stderrHas("; logging to " + dir.path() + "/" + name + "\n"))
        << stderrText().toStdString();
    EXPECT_EQ(QDir().entryList({"*.log"}).join(", ").toStdString(), name.toStdString());
}

TEST_F(VemoRecordTest, ALogPathWithAccentsFromTheSettingsIsToldInUtf8) {
    dir.write("vemo.dat", exampleWith(11, shortString("K\xFChl/p.log")));
    startSim({"--rate", "20", "--pattern", "constant", "--counts", "1,2,3"});
    startRecorder({});
    const QString folder = QString::fromUtf8("K\u00FChl");
    EXPECT_TRUE(stderrHas("; logging to " + folder + "/p.log\n")) << stderrText().toStdString();
    EXPECT_TRUE(stderrHas("Cannot write " + folder + "/p.log: No such file or directory"))
        << stderrText().toStdString();
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_TRUE(stderrHas("writing " + folder + "/p.log again")) << stderrText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return logLines(folder + "/p.log") >= 3; }, kWaitMs));
}

// A device on the wrong baud rate sends any byte: a control character of an invalid line is
// named, not sent on to the terminal, and the rest of the line is UTF-8.
TEST_F(VemoRecordTest, AnInvalidLineIsToldWithItsControlCharactersNamed) {
    PtyPair pty;
    pty.linkAs("COM1");
    startRecorder({"--log", "rec.log", "--verbose"});
    ASSERT_TRUE(stderrHas(" open at ")) << stderrText().toStdString();
    pty.write("\x1B[2Jcaf\xE9\x81\x07\tx\x7F\n");
    EXPECT_TRUE(
        stderrHas(QString::fromUtf8("\ninvalid line: <ESC>[2JCAF\u00C9<U+0081><BEL><HT>X<DEL>\n")))
        << stderrText().toStdString();
}

TEST_F(VemoRecordTest, SigtermInAFloodLeavesEveryLineWhole) {
    startSim({"--rate", "0", "--pattern", "ramp"});
    startRecorder({"--log", "rec.log", "--quiet"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return logLines("rec.log") > 2000; }, kWaitMs));
    EXPECT_EQ(endRecorder(SIGTERM), 0);
    const QByteArray log = dir.read("rec.log");
    ASSERT_TRUE(log.startsWith(kLogHeader));
    ASSERT_TRUE(log.endsWith("\r\n"));
    const QList<QByteArray> lines = log.mid(qsizetype(std::strlen(kLogHeader))).split('\n');
    static const QRegularExpression whole("^\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4} "
                                          "\\d{1,3} (\\d+) \\1 \\1\r$");
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ASSERT_TRUE(whole.match(QString::fromLatin1(lines[i])).hasMatch())
            << lines[i].toStdString();
    EXPECT_EQ(stderrText(), "");
}

TEST_F(VemoRecordTest, ASecondRecorderOnThePortWaitsForItAndNeitherSpoilsTheOthersLog) {
    startSim({"--rate", "50", "--pattern", "constant", "--counts", "1,2,3"});
    startRecorder({"--log", "first.log"});
    EXPECT_TRUE(stderrHas(") open at ")) << stderrText().toStdString();
    QProcess second;
    second.start(VEMO_RECORD_PATH, {"--log", "second.log"});
    QString told;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (told += second.readAllStandardError()).contains(": busy: another program"); },
        kWaitMs))
        << told.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return logLines("first.log") >= 5; }, kWaitMs));
    EXPECT_EQ(endRecorder(SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (told += second.readAllStandardError()).contains("is back, open at"); },
        kWaitMs))
        << told.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return logLines("second.log") >= 5; }, kWaitMs));
    ::kill(pid_t(second.processId()), SIGTERM);
    EXPECT_TRUE(second.waitForFinished(kWaitMs));
    for (const char* name : {"first.log", "second.log"}) {
        const QByteArray log = withoutStamps(dir.read(name));
        SCOPED_TRACE(name);
        EXPECT_TRUE(log.startsWith(kLogHeader));
        EXPECT_EQ(log.mid(qsizetype(std::strlen(kLogHeader))).replace("1 2 3\r\n", ""), "");
    }
}

// Limits that the simulated values cross, a command, and the simulator stopping: each event on
// standard error, in the event log beside the data log, and through the command.
TEST_F(VemoRecordTest, RaisesTheAlarmsOfVemoConfBesideTheSettings) {
    // Probe 1 reads 50.0 °C, probe 2 15.5 °C; the quotes keep "a b" one argument.
    dir.write("vemo.conf", "[probe1]\nhigh=40\nhihg=45\n[probe2]\nlow=20\n[alarms]\n"
                           "no_data_seconds=1\ncommand=\"./told.sh \\\"a b\\\"\"\n");
    // The command's environment is the recorder's, with nothing of the recorder's own in it.
    dir.write("told.sh", "#!/bin/sh\necho \"$1|$VEMO_PROBE|$VEMO_KIND|$VEMO_STATE|$VEMO_VALUE"
                         "${QT_NO_GLIB+|QT_NO_GLIB}\" >> told\n");
    ASSERT_TRUE(QFile::setPermissions("told.sh", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_NO_GLIB");
    recorder.setProcessEnvironment(environment);
    startSim(
        {"--rate", "20", "--count", "5", "--pattern", "constant", "--counts", "16384,16384,0"});
    startRecorder({"--log", "rec.log"});
    for (const char* told :
         {"vemo.conf:3: hihg in [probe1]: unknown key; left out\n",
          "alarm P1 high active: 50.0 °C, limit 40 °C\n",
          "alarm P2 low active: 15.5 °C, limit 20 °C\n", "alarm no_data active: 1."})
        EXPECT_TRUE(stderrHas(QString::fromUtf8(told))) << stderrText().toStdString();
    // Without a session bus (as the tests run) that is told once, not for each event.
    EXPECT_EQ(stderrText().count("no desktop notifications"), 1) << stderrText().toStdString();
    static const QRegularExpression time("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,",
                                         QRegularExpression::MultilineOption);
    const QString events = QString::fromLatin1(dir.read("alarms.csv")).replace(time, "");
    EXPECT_TRUE(events.startsWith("time,probe,kind,state,value,limit\r\n1,high,active,50.0,40\r\n"
                                  "2,low,active,15.5,20\r\n,no_data,active,1."))
        << events.toStdString();
    // The commands of different alarms run side by side, in any order.
    const auto told = [&] {
        QStringList lines = QString::fromLatin1(dir.read("told")).split('\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines.join('\n')
            .replace(QRegularExpression("active\\|1\\.\\d$"), "active|1.x")
            .toStdString();
    };
    EXPECT_EVENTUALLY_EQ(
        told(), "a b|1|high|active|50.0\na b|2|low|active|15.5\na b||no_data|active|1.x", kWaitMs);
}

// Each event that cannot be written to the event log brings its failure again: told once for
// the three events here, each of which is told itself. The next event written says so, with the
// path that failed.
TEST_F(VemoRecordTest, AnEventLogFailureIsToldOnceNotForEveryEvent) {
    dir.write("vemo.conf", "[probe1]\nhigh=40\n[probe2]\nlow=20\n[alarms]\nno_data_seconds=1\n");
    ASSERT_TRUE(QDir().mkdir("alarms.csv"));
    startSim(
        {"--rate", "20", "--count", "5", "--pattern", "constant", "--counts", "16384,16384,0"});
    startRecorder({"--log", "rec.log"});
    EXPECT_TRUE(stderrHas("alarm no_data active: ")) << stderrText().toStdString();
    EXPECT_EQ(stderrText().count("alarm "), 3) << stderrText().toStdString();
    EXPECT_EQ(stderrText().count("alarms.csv: Is a directory\n"), 1) << stderrText().toStdString();
    ASSERT_TRUE(QDir().rmdir("alarms.csv"));
    sim.waitForFinished(kWaitMs);
    startSim({"--rate", "20", "--pattern", "constant", "--counts", "16384,16384,0"});
    EXPECT_TRUE(stderrHas("alarm no_data returned")) << stderrText().toStdString();
    EXPECT_TRUE(stderrText().contains(QRegularExpression("\nwriting \\S*alarms.csv again\n")))
        << stderrText().toStdString();
}

// The start of the recorder adds a row for each probe whose calibration or channel is not its
// last row's, the latest in time; a probe that has no row yet gets one, its fields alike.
TEST(StartupChanges, ARowForEachProbeThatDiffersFromItsLastRow) {
    const ProbeSetup probes = {{{{100, 0, 0, 1000, 0}, {50, -10, NAN, 2000, 10}}}, {0, 2}};
    const CalibrationFields p1 = {0, 1000, 0, 100, 0}, p2 = {10, 2000, -10, 50, NAN};
    const auto row = [](int probe, std::int64_t time, const char* channel,
                        CalibrationFields after) {
        CalibrationChange change;
        change.time = time;
        change.probe = probe;
        change.channel = channel;
        change.source = kCalibrationSetup;
        change.after = after;
        return change;
    };
    CalibrationFields p1Offset = p1;
    p1Offset.offset = 0.5f;
    const struct {
        const char* name;
        std::vector<CalibrationChange> recorded;
        std::vector<std::pair<int, CalibrationFields>> expected; // probe, fields before
    } cases[] = {
        {"no record yet", {}, {{0, p1}, {1, p2}}},
        {"the same as the last rows (a NaN is the same)",
         {row(0, 5, "0", p1), row(1, 5, "2", p2)},
         {}},
        {"another offset", {row(0, 5, "0", p1Offset), row(1, 5, "2", p2)}, {{0, p1Offset}}},
        {"another channel", {row(0, 5, "0", p1), row(1, 5, "1", p2)}, {{1, p2}}},
        {"the last in time holds, not the last in the file",
         {row(0, 9, "0", p1), row(0, 5, "0", p1Offset), row(1, 5, "2", p2)},
         {}},
        {"an older row that matches does not",
         {row(0, 5, "0", p1), row(0, 9, "0", p1Offset), row(1, 5, "2", p2)},
         {{0, p1Offset}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CalibrationChange> changes = startupChanges(probes, c.recorded, 77);
        ASSERT_EQ(changes.size(), c.expected.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const int probe = c.expected[i].first;
            EXPECT_EQ(changes[i].probe, probe);
            EXPECT_EQ(changes[i].time, 77);
            EXPECT_EQ(changes[i].source, "startup");
            EXPECT_EQ(changes[i].channel, probe == 0 ? "0" : "2");
            EXPECT_TRUE(sameBits(changes[i].before, c.expected[i].second));
            EXPECT_TRUE(sameBits(changes[i].after, probe == 0 ? p1 : p2));
        }
    }
    ProbeSetup unread = probes;
    unread.channels = {-1, -1};
    EXPECT_TRUE(startupChanges(unread, {}, 77).empty());
}

// A first start leaves a row for each probe; a start with the same settings none; one after
// vemo.dat was edited a row for the probe that changed. A record that cannot be written is
// told and the recording goes on.
TEST_F(VemoRecordTest, LeavesATraceOfACalibrationChangedElsewhere) {
    startSim({"--rate", "20", "--pattern", "constant", "--counts", "1,2,3"});
    const auto record = [&](const char* log) {
        startRecorder({"--log", log});
        EXPECT_TRUE(QTest::qWaitFor([&] { return logLines(log) >= 3; }, kWaitMs)) << log;
        EXPECT_EQ(endRecorder(SIGTERM), 0);
        return loadCalibrationRecord("calibration.csv");
    };
    const CalibrationRecordLoad first = record("first.log");
    EXPECT_EQ(first.problems, std::vector<std::string>{});
    ASSERT_EQ(first.changes.size(), 2u);
    const CalibrationFields example1 = {0, 32767, 0, 100, 0}, example2 = {0, 32767, -10, 50, 0.5f};
    EXPECT_EQ(first.changes[0].source, "startup");
    EXPECT_EQ(first.changes[0].channel, "0");
    EXPECT_EQ(first.changes[0].before, example1);
    EXPECT_EQ(first.changes[0].after, example1);
    EXPECT_EQ(first.changes[1].probe, 1);
    EXPECT_EQ(first.changes[1].channel, "1");
    EXPECT_EQ(first.changes[1].after, example2);
    EXPECT_LE(std::abs(first.changes[0].time - QDateTime::currentSecsSinceEpoch()), 60);

    EXPECT_EQ(record("second.log").changes.size(), 2u);

    dir.write("vemo.dat", exampleWith(9, shortString("1.5"))); // P1 Offset
    const CalibrationRecordLoad edited = record("third.log");
    ASSERT_EQ(edited.changes.size(), 3u);
    EXPECT_EQ(edited.changes[2].probe, 0);
    EXPECT_EQ(edited.changes[2].before, example1);
    EXPECT_EQ(edited.changes[2].after.offset, 1.5f);
    EXPECT_FALSE(stderrText().contains("calibration")) << stderrText().toStdString();

    ASSERT_TRUE(QFile::rename("calibration.csv", "kept.csv"));
    ASSERT_TRUE(QDir().mkdir("calibration.csv"));
    startRecorder({"--log", "fourth.log"});
    // Told once, not for each probe's row, before the port is opened.
    EXPECT_TRUE(stderrHas("logging to " + dir.path() + "/fourth.log\n"))
        << stderrText().toStdString();
    EXPECT_EQ(stderrText().count("cannot write the calibration record ./calibration.csv: Is a "
                                 "directory; recording goes on without it\n"),
              1)
        << stderrText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return logLines("fourth.log") >= 3; }, kWaitMs));
}

// Probe 1 reads 50 °C above its high limit on channel 0, probe 2 15.5 °C on channel 1; a
// subscriber sees both probes' readings and the alarm under the prefix of vemo.conf. Once the
// broker is gone, that is told and the samples are still logged.
TEST_F(VemoRecordTest, PublishesToTheBrokerOfVemoConfAndTellsWhenItIsGone) {
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    const QString port = QString::number(broker.port());
    dir.write("vemo.conf", ("[probe1]\nhigh=40\n[publish]\nhost=127.0.0.1\nport=" + port +
                            "\ntopic_prefix=lab/rec\nqos=1\nmax_rate=5\n")
                               .toUtf8());
    Subscriber subscriber(broker.port(), "lab/rec/#");
    ASSERT_TRUE(pollUntil([&] { return subscriber.subscribed(); }));
    startSim({"--rate", "20", "--pattern", "constant", "--counts", "16384,16384,0"});
    startRecorder({"--log", "rec.log"});
    EXPECT_TRUE(stderrHas("publishing to MQTT broker 127.0.0.1:" + port + " under lab/rec\n"))
        << stderrText().toStdString();
    const auto came = [&](const std::string& topic, const QString& pattern) {
        const QRegularExpression expression("^" + pattern + "$");
        return pollUntil([&] {
            for (const Received& message : subscriber.received())
                if (message.topic == topic &&
                    expression.match(QString::fromStdString(message.payload)).hasMatch())
                    return true;
            return false;
        });
    };
    const QString time = R"(\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z",)";
    EXPECT_TRUE(came("lab/rec/probe1", time + R"("temperature":50\.0\d*,"count":16384,)"
                                              R"("channel":0,"out_of_range":false\})"));
    EXPECT_TRUE(came("lab/rec/probe2", time + R"("temperature":15\.5\d*,"count":16384,)"
                                              R"("channel":1,"out_of_range":false\})"));
    EXPECT_TRUE(came("lab/rec/alarm", time + R"("probe":1,"alarm":"high","state":"active",)"
                                             R"("value":50\.0\d*,"limit":40\})"));
    EXPECT_TRUE(came("lab/rec/status", "online"));

    broker.stop();
    EXPECT_TRUE(stderrHas("not publishing: MQTT broker 127.0.0.1:" + port + ": "))
        << stderrText().toStdString();
    const int logged = logLines("rec.log");
    EXPECT_TRUE(QTest::qWaitFor([&] { return logLines("rec.log") > logged + 5; }, kWaitMs));
    EXPECT_EQ(endRecorder(SIGTERM), 0);
}

// The service unit restricts the address families the recorder and its alarm commands may
// open sockets in; under the same restriction, the recorder still reaches its broker.
TEST_F(VemoRecordTest, PublishesUnderTheServiceUnitsAddressFamilies) {
    if (!SocketFamilyFilter::supported()) GTEST_SKIP() << "no seccomp filter for this machine";
    const auto families = unitAddressFamilies(VEMO_SERVICE_UNIT);
    ASSERT_TRUE(families) << "no RestrictAddressFamilies= known here in " VEMO_SERVICE_UNIT;
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    const QString port = QString::number(broker.port());
    dir.write("vemo.conf",
              ("[publish]\nhost=127.0.0.1\nport=" + port + "\ntopic_prefix=lab/svc\n").toUtf8());
    Subscriber subscriber(broker.port(), "lab/svc/#");
    ASSERT_TRUE(pollUntil([&] { return subscriber.subscribed(); }));
    const SocketFamilyFilter filter(*families);
    recorder.setChildProcessModifier([&filter] { filter.install(); });
    startSim({"--rate", "20"});
    startRecorder({"--log", "rec.log"});
    EXPECT_TRUE(stderrHas("publishing to MQTT broker 127.0.0.1:" + port + " under lab/svc\n"))
        << stderrText().toStdString();
    EXPECT_TRUE(subscriber.waitFor("lab/svc/status", "online"));
    EXPECT_EQ(endRecorder(SIGTERM), 0);
}

// A notification socket as the service manager opens one: datagrams to a path.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path)
        : m_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot open the notification socket");
    }
    ~NotifySocket() { ::close(m_fd); }
    // Every message received so far, in order.
    const QStringList& messages() {
        char buffer[4096];
        ssize_t size = 0;
        while ((size = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0)
            m_messages.append(QString::fromLocal8Bit(buffer, size));
        return m_messages;
    }

private:
    int m_fd;
    QStringList m_messages;
};

TEST_F(VemoRecordTest, TellsTheServiceManagerReadinessStatusAndWatchdog) {
    NotifySocket notify(dir.path() + "/notify");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NOTIFY_SOCKET", dir.path() + "/notify");
    environment.insert("WATCHDOG_USEC", "100000");
    recorder.setProcessEnvironment(environment);
    startSim({"--rate", "0", "--count", "2"});
    startRecorder({"--log", "rec.log"});
    EXPECT_TRUE(stderrHas(" was lost: ")) << stderrText().toStdString();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return notify.messages().count("WATCHDOG=1") >= 3; }, kWaitMs));
    EXPECT_EQ(endRecorder(SIGTERM), 0);
    QStringList told = notify.messages();
    told.removeAll("WATCHDOG=1");
    const QStringList lines = stderrText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(told,
              (QStringList{"STATUS=" + lines[0], "READY=1", "STATUS=" + lines[1], "STOPPING=1"}));
}

// The same lines, good and bad, through a pseudo-terminal to the window with logging on and
// then to the recorder, both on the same settings file and its log path.
class RecorderAndWindow : public MainWindowFixture {};

TEST_F(RecorderAndWindow, LeaveTheSameLogForTheSameLines) {
    const QByteArray lines = "XSMADC,1,2,3\nbad line\nXSMADC,4294967295,0,9\r\nXSMADC 5 6\n"
                             "XSMADC,7,8,9\n" +
                             QByteArray(1, '\0') + "XSMADC,1,1,1\nxsmadc,10,20,30\n";
    const auto logged = [this] {
        return QFile::exists("probe.log") ? dir.read("probe.log").count("\r\n") : 0;
    };
    {
        PtyPair pty;
        auto window = startOn(exampleSettingsFile('1'), pty);
        QTest::mouseClick(window->control(kLoggingSwitch), Qt::LeftButton);
        pty.write(lines);
        EXPECT_EVENTUALLY_EQ(logged(), 7, kWaitMs);
        window->close();
    }
    ASSERT_TRUE(QFile::rename("probe.log", "window.log"));
    PtyPair pty;
    pty.linkAs("COM1");
    QProcess recorder;
    recorder.start(VEMO_RECORD_PATH, QStringList{});
    ASSERT_TRUE(recorder.waitForStarted(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.readAllStandardError().contains("open at"); },
                                kWaitMs));
    pty.write(lines);
    EXPECT_EVENTUALLY_EQ(logged(), 7, kWaitMs);
    ::kill(pid_t(recorder.processId()), SIGTERM);
    EXPECT_TRUE(recorder.waitForFinished(kWaitMs));
    EXPECT_EQ(withoutStamps(dir.read("probe.log")), withoutStamps(dir.read("window.log")));
    EXPECT_EQ(withoutStamps(dir.read("probe.log")),
              QByteArray(kLogHeader) + "1 2 3\r\n4294967295 0 9\r\n5 6 0\r\n7 8 9\r\n10 20 30\r\n");
}

struct BadStart {
    const char* name;
    QStringList args;
    int status;
    QString message;
};

// --help and --version answer on standard output; an answer that cannot be written there is a
// failure, told on standard error.
TEST_F(VemoRecordTest, HelpAndVersionAreWrittenWholeOrFail) {
    const std::pair<const char*, const char*> answers[] = {{"--help", "Usage: "},
                                                           {"--version", "vemo-record 1.0\n"}};
    for (const auto& [option, start] : answers) {
        SCOPED_TRACE(option);
        QProcess answered;
        answered.start(VEMO_RECORD_PATH, {option});
        ASSERT_TRUE(answered.waitForFinished(kWaitMs));
        EXPECT_EQ(answered.exitCode(), 0);
        EXPECT_TRUE(answered.readAllStandardOutput().startsWith(start));
        QProcess full;
        full.setStandardOutputFile("/dev/full");
        full.start(VEMO_RECORD_PATH, {option});
        ASSERT_TRUE(full.waitForFinished(kWaitMs));
        EXPECT_EQ(full.exitCode(), 1);
        EXPECT_EQ(full.readAllStandardError(),
                  "vemo-record: standard output: No space left on device\n");
    }
}

// --help lists the options of the manual page and no others, such as Qt's own.
TEST_F(VemoRecordTest, HelpListsOnlyTheOptionsOfTheManualPage) {
    QProcess help;
    help.start(VEMO_RECORD_PATH, {"--help"});
    ASSERT_TRUE(help.waitForFinished(kWaitMs));
    QFile manualFile(VEMO_RECORD_MANUAL);
    ASSERT_TRUE(manualFile.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(manualFile.readAll());
    static const QRegularExpression option("\\s--([a-z][a-z-]*)");
    QStringList listed;
    for (const auto& match : option.globalMatch(QString::fromUtf8(help.readAllStandardOutput())))
        listed << match.captured(1);
    EXPECT_GE(listed.size(), 5) << listed.join(' ').toStdString();
    for (const QString& name : listed)
        EXPECT_TRUE(manual.contains("\\-\\-" + QString(name).replace("-", "\\-")))
            << name.toStdString();
}

TEST_F(VemoRecordTest, BadInputEndsWithOneClearMessageAndAStatus) {
    const QString kRemedy = "vemo-record records only with settings that the window uses "
                            "whole: open them in vemo, check Setup and keep them with Save & "
                            "Exit.\n";
    dir.write("short.dat", exampleSettingsFile('1').left(20));
    dir.write("field.dat", exampleWith(9, shortString("1.5x")));
    dir.write("accent.dat", exampleWith(9, shortString("1.5\xE9")));
    dir.write("channel.dat", exampleWith(13, QByteArray("\7\0\0\0", 4)));
    dir.write("channels.dat", exampleWith(9, shortString("x"))
                                  .replace(QByteArray("\0\0\0\0\1\0\0\0", 8),
                                           QByteArray("\xff\xff\xff\xff\3\0\0\0", 8)));
    const BadStart cases[] = {
        {"unknown option", {"--colour"}, 2, "vemo-record: Unknown option 'colour'.\n"},
        {"argument", {"now"}, 2, "vemo-record: no arguments are taken besides the options\n"},
        {"Qt's fuller help, which the recorder does not offer",
         {"--help-all", "--settings", "vemo.dat"},
         2,
         "vemo-record: Unknown option 'help-all'.\n"},
        {"missing folder", {"--dir", "nowhere"}, 1, "vemo-record: nowhere: no such folder\n"},
        {"a file as the folder",
         {"--dir", "short.dat"},
         1,
         "vemo-record: short.dat: not a folder\n"},
        {"missing settings",
         {"--settings", "none.dat"},
         1,
         "vemo-record: " + dir.path() + "/none.dat: no such settings file\n"},
        // The window's message would say what it uses instead; the recorder uses nothing.
        {"damaged settings",
         {"--settings", "short.dat"},
         1,
         "vemo-record: The settings file short.dat is damaged: An attempt was made to access  "
         "past its end.\n" +
             kRemedy},
        {"refused field",
         {"--settings", "field.dat"},
         1,
         "vemo-record: These settings in field.dat cannot be used as stored:\n    P1 Offset "
         "\"1.5x\": "},
        {"refused field with an accent",
         {"--settings", "accent.dat"},
         1,
         QString::fromUtf8("vemo-record: These settings in accent.dat cannot be used as stored:\n"
                           "    P1 Offset \"1.5\u00E9\": ")},
        // The window reads channel 0 instead; the recorder would log a channel nobody chose.
        {"channel out of the list",
         {"--settings", "channel.dat"},
         1,
         "vemo-record: These settings in channel.dat cannot be used as stored:\n    Probe 2 "
         "channel \"7\": there are channels 0, 1 and 2 only\n" +
             kRemedy},
        {"both channels and a field, in the window's order",
         {"--settings", "channels.dat"},
         1,
         "vemo-record: These settings in channels.dat cannot be used as stored:\n    Probe 1 "
         "channel \"-1\": there are channels 0, 1 and 2 only\n    Probe 2 channel \"3\": "
         "there are channels 0, 1 and 2 only\n    P1 Offset \"x\": "},
        {"log path beyond the code page",
         {"--log", QString::fromUtf8("\u0394.log")},
         1,
         "vemo-record: " + dir.path() + QString::fromUtf8("/\u0394.log") +
             ": a log path cannot hold the character U+0394 (Windows-1252 text only, as in the "
             "settings file)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess run;
        run.start(VEMO_RECORD_PATH, c.args);
        ASSERT_TRUE(run.waitForFinished(kWaitMs));
        EXPECT_EQ(run.exitCode(), c.status);
        EXPECT_TRUE(QString::fromLocal8Bit(run.readAllStandardError()).startsWith(c.message))
            << run.readAllStandardError().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists("calibration.csv")); // no start went as far as its trace
}

} // namespace
