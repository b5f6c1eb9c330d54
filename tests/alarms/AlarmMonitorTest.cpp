// The monitor under Qt Core's event loop: its timer, the event log beside the data log, and
// the command as a real process.
#include "AlarmMonitor.h"
#include "AlarmEventLog.h"
#include "ScratchDir.h"
#include "WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// An upper bound: the waits run the event loop and end as soon as their condition holds.
constexpr int kWaitMs = 20000;
constexpr std::int64_t kMarch9th = 1773043200000; // 2026-03-09T08:00:00Z

class Inputs : public PipelineInputs {
public:
    int channel(int probe) const override { return probe; }
    bool loggingOn() const override { return true; }
    const std::string& logPath() const override { return path; }
    std::array<Calibration, 2> calibrations() const override { return {}; }
    // The event log goes beside this file: logs/probe.log puts it at logs/alarms.csv.
    std::string path = "probe.log";
};

// What the monitor tells, one text each.
class Told : public AlarmListener {
public:
    void alarmEvent(const AlarmEvent& event) override { texts.push_back(alarmEventText(event)); }
    void eventLogStateChanged(const DataLog::Failure* failure) override {
        texts.push_back(failure ? logFailureText(*failure, true) : "event log written");
    }
    void commandFailed(const std::string& text) override { texts.push_back(text); }
    bool has(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Events, log state and command failures share one list, so comparing it checks the order
    // between them too.
    std::vector<std::string> texts;
};

// The tests hand readings straight to sampleAccepted, with no port or pipeline, and look at what
// told heard, the event log and the files the command leaves. Scripts and logs have relative
// paths, so dir is the first member: it is in place before the others and goes after them. A
// monitor is a local of its test and so ends before inputs, told and now, which it uses.
class AlarmMonitorTest : public ::testing::Test {
protected:
    // A monitor on a clock the test sets, probe 1 with a high limit of 30.
    std::unique_ptr<AlarmMonitor>
    monitor(const std::string& command,
            std::chrono::milliseconds timeLimit = std::chrono::seconds(20)) {
        AlarmSettings settings;
        settings.probes[0].high = 30;
        settings.noDataSeconds = 0;
        settings.command = command;
        // The lambda reads now at each call, so a test moves the monitor's clock by changing that
        // member.
        auto made = std::make_unique<AlarmMonitor>(
            settings, inputs, [this] { return now; }, timeLimit);
        made->addListener(told);
        return made;
    }
    static void script(const char* name, const QByteArray& body) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        // Closing writes out what QFile still buffers, before a shell reads the script.
        file.close();
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    static LineReadings probe1(float celsius) {
        return {ProbeReading{celsius, false}, std::nullopt};
    }

    ScratchDir dir;
    Inputs inputs;
    Told told;
    std::int64_t now = kMarch9th;
};

TEST_F(AlarmMonitorTest, TheCommandGetsTheEventInItsEnvironmentAndTheEventLogItsRow) {
    // The command below quotes the env, so it arrives as one argument, $1 here, and the output
    // file has a space in its name.
    script("env.sh", "env | grep ^VEMO_ | sort > \"$1\"\n");
    inputs.path = "logs/probe.log";
    ASSERT_TRUE(QDir().mkdir("logs"));
    auto alarms = monitor("./env.sh \"the env\"");
    // 1.5 s past the hour is written as 08:00:01 in both places, and the reading of 31.04 as 31.0.
    now += 1500;
    alarms->sampleAccepted(probe1(31.04f));
    // The shell creates the file before anything is in it, so its existence would not be enough to
    // wait for.
    ASSERT_TRUE(QTest::qWaitFor([] { return QFileInfo("the env").size() > 0; }, kWaitMs));
    EXPECT_EQ(dir.read("the env"), "VEMO_KIND=high\nVEMO_LIMIT=30\nVEMO_PROBE=1\n"
                                   "VEMO_STATE=active\nVEMO_TIME=2026-03-09T08:00:01Z\n"
                                   "VEMO_VALUE=31.0\n");
    EXPECT_EQ(dir.read("logs/alarms.csv"),
              QByteArray(kAlarmLogHeader) + "2026-03-09T08:00:01Z,1,high,active,31.0,30\r\n");
    EXPECT_EQ(told.texts, std::vector<std::string>{"P1 high active: 31.0 °C, limit 30 °C"});
}

TEST_F(AlarmMonitorTest, AHangingCommandIsEndedWithWhatItStartedAndOneRunsPerAlarmAtATime) {
    // The first run notes its state, leaves hung as a mark and waits for a sleep of 1000 s, whose
    // process id it puts in child. A later run finds hung, notes its state and ends at once. The
    // sleep far outlasts the waits below, so its end must come from the monitor.
    script("hang.sh", "echo \"$VEMO_STATE\" >> runs\n"
                      "if [ \"$VEMO_STATE\" = active ] && [ ! -e hung ]; then\n"
                      "    touch hung; sleep 1000 & echo $! > child; wait\nfi\n");
    auto alarms = monitor("./hang.sh", std::chrono::seconds(1));
    alarms->sampleAccepted(probe1(31));
    // Makes sure that the next events meet a running command and that the process id is there to
    // be read later.
    ASSERT_TRUE(QTest::qWaitFor([] { return QFileInfo("child").size() > 0; }, kWaitMs));
    alarms->sampleAccepted(probe1(20)); // returned: waits for the hanging one
    alarms->sampleAccepted(probe1(32)); // active again: takes the waiting one's place
    EXPECT_TRUE(told.has("alarm command for P1 high returned left out: the one before is still "
                         "running"));
    const std::string ended = "alarm command ./hang.sh for P1 high active: still running after "
                              "1 s, ended";
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.has(ended); }, kWaitMs));
    // Ending the hanging run makes room for the waiting one, which adds the second active;
    // returned was left out and never gets here.
    EXPECT_EVENTUALLY_EQ(dir.read("runs"), "active\nactive\n", kWaitMs);
    // The sleep the script started went with it: gone, or a zombie nobody reaps.
    const QString child = "/proc/" + QString(dir.read("child")).trimmed() + "/stat";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // In stat the state letter follows the closing bracket of the process name. A file
            // that cannot be opened means that the process is gone.
            QFile stat(child);
            return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        },
        kWaitMs));
}

struct FailureCase {
    const char* name;
    std::string command;
    // Just the start of the expected text: for a missing command the reason that follows is left
    // open.
    std::string told;
};

TEST_F(AlarmMonitorTest, ACommandThatFailsIsToldAndTheNextEventRunsItAgain) {
    script("exit3.sh", "exit 3\n");
    script("killed.sh", "kill -9 $$\n");
    const FailureCase cases[] = {
        {"missing", "./no-such-command --now",
         "alarm command ./no-such-command for P1 high active: cannot be started: "},
        {"exit status", "./exit3.sh", "alarm command ./exit3.sh for P1 high active: exit status 3"},
        {"signal", "./killed.sh",
         "alarm command ./killed.sh for P1 high active: ended by a signal"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        told.texts.clear();
        // A new monitor has no alarm yet, so 31 raises P1 high afresh in each case; told outlives
        // the monitors and had to be cleared.
        auto alarms = monitor(c.command);
        alarms->sampleAccepted(probe1(31));
        const auto toldFailures = [&] {
            return std::count_if(told.texts.begin(), told.texts.end(),
                                 [&](const std::string& text) { return text.starts_with(c.told); });
        };
        // The first failure has to be told before the next sample comes, since an event during a
        // run would have to wait for it.
        EXPECT_EVENTUALLY_EQ(toldFailures(), 1, kWaitMs);
        alarms->sampleAccepted(probe1(20));
        // Cuts the text before its state: for exit3.sh this leaves everything up to P1 high and
        // adds returned. The reason is not compared a second time.
        const std::string returned = c.told.substr(0, c.told.find(" active")) + " returned";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::any_of(
                    told.texts.begin(), told.texts.end(),
                    [&](const std::string& text) { return text.starts_with(returned); });
            },
            kWaitMs))
            << returned;
    }
}

TEST_F(AlarmMonitorTest, AnEventLogThatCannotBeWrittenIsToldForEachEventAndTriedAgain) {
    inputs.path = "logs/probe.log";
    auto alarms = monitor("");
    // The logs folder does not exist yet and the monitor does not create it, so this event and the
    // next find nowhere to go. Each failure is told before its event.
    alarms->sampleAccepted(probe1(31));
    alarms->sampleAccepted(probe1(20));
    ASSERT_TRUE(QDir().mkdir("logs"));
    // Acknowledging the returned alarm makes it normal, a third event, which finds the folder
    // there. Its row is the only one in the file: the two that failed are not written later.
    alarms->acknowledgeAll();
    const std::string failed = "Cannot write logs/alarms.csv: No such file or directory";
    EXPECT_EQ(told.texts, (std::vector<std::string>{
                              failed, "P1 high active: 31.0 °C, limit 30 °C", failed,
                              "P1 high returned: 20.0 °C, limit 30 °C", "event log written",
                              "P1 high normal: 20.0 °C, limit 30 °C"}));
    EXPECT_EQ(dir.read("logs/alarms.csv"),
              QByteArray(kAlarmLogHeader) + "2026-03-09T08:00:00Z,1,high,normal,20.0,30\r\n");
}

TEST_F(AlarmMonitorTest, NoDataIsRaisedByTheTimerWhileNoSampleComes) {
    AlarmSettings settings;
    settings.noDataSeconds = 0.5;
    // Built without the helper and so without the test's clock: real time has to pass for the
    // timer.
    AlarmMonitor alarms(settings, inputs);
    alarms.addListener(told);
    alarms.setPortWanted(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !told.texts.empty(); }, kWaitMs));
    ASSERT_EQ(told.texts.size(), 1u);
    // The text holds the time waited, which depends on when the timer fired, so the digits after
    // the point are left open.
    EXPECT_TRUE(told.texts[0].starts_with("no_data active: 0.")) << told.texts[0];
    // No probe limit is set, so 20 raises nothing; the one new event is no_data returning, told
    // before the call ends.
    alarms.sampleAccepted(probe1(20));
    EXPECT_EQ(told.texts.size(), 2u);
    EXPECT_EQ(alarms.rules().state({-1, AlarmKind::NoData}), AlarmState::Returned);
}

// Limits changed while the program runs reach the rules and act on the last reading at once:
// the limit moved past the value returns the active alarm, moved back raises it again, and
// the events go to the event log and the listeners like any other.
TEST_F(AlarmMonitorTest, LimitsSetAtRunTimeActOnTheLastReading) {
    auto alarms = monitor("");
    alarms->sampleAccepted(probe1(31));
    ASSERT_EQ(alarms->rules().state({0, AlarmKind::High}), AlarmState::Active);
    ProbeLimits raised;
    raised.high = 40;
    raised.lowLow = -5;
    // 31 lies below 40 and above -5, so the active alarm returns without a new sample and the new
    // low limit raises none.
    alarms->setLimits(0, raised);
    EXPECT_EQ(alarms->rules().limits(0), raised);
    EXPECT_EQ(alarms->rules().state({0, AlarmKind::High}), AlarmState::Returned);
    ProbeLimits lowered;
    lowered.high = 25;
    // 31 is above 25, so the returned alarm becomes active again without having been acknowledged.
    alarms->setLimits(0, lowered);
    EXPECT_EQ(alarms->rules().state({0, AlarmKind::High}), AlarmState::Active);
    EXPECT_EQ(alarms->rules().limits(1), ProbeLimits{}); // the other probe keeps its own
    // The value stays 31.0 while each text gives the limit then in force. C2 B0 is the degree sign
    // in UTF-8, kept apart from the C, which the hex escape would take in.
    EXPECT_EQ(told.texts, (std::vector<std::string>{"P1 high active: 31.0 \xC2\xB0"
                                                    "C, limit 30 \xC2\xB0"
                                                    "C",
                                                    "P1 high returned: 31.0 \xC2\xB0"
                                                    "C, limit 40 \xC2\xB0"
                                                    "C",
                                                    "P1 high active: 31.0 \xC2\xB0"
                                                    "C, limit 25 \xC2\xB0"
                                                    "C"}));
    // The test never moves now, so the rows differ in state and limit but not in time.
    EXPECT_EQ(dir.read("alarms.csv"), QByteArray(kAlarmLogHeader) +
                                          "2026-03-09T08:00:00Z,1,high,active,31.0,30\r\n"
                                          "2026-03-09T08:00:00Z,1,high,returned,31.0,40\r\n"
                                          "2026-03-09T08:00:00Z,1,high,active,31.0,25\r\n");
}

} // namespace
