#include "AlarmEventLog.h"
#include "MainWindowFixture.h"
#include "Resources.h"
#include "SettingsBytes.h"
#include "WaitFor.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Alarm rows of the event log, as written on the fixture's fixed clock.
QByteArray eventLog(std::initializer_list<const char*> rows) {
    QByteArray log = kAlarmLogHeader;
    for (const char* row : rows)
        log += QByteArray(row) + "\r\n";
    return log;
}

// The event log so far; nothing before its first event.
QByteArray eventLogWritten() {
    QFile file("alarms.csv");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AlarmWindowTest : public MainWindowFixture {
protected:
    // Starts on the example settings, whose probe 1 reads 50.0 °C from the line sent here.
    std::unique_ptr<CProbeDlg> startWithAlarms(const QByteArray& conf, PtyPair& pty) {
        dir.write("vemo.conf", conf);
        return startOn(exampleSettingsFile(), pty);
    }
    static constexpr const char* kFiftyDegrees = "XSMADC,16384,100,200\n";
};

} // namespace

TEST_F(AlarmWindowTest, ASamplePastHighGoesToTheEventLogBesideTheDataLog) {
    PtyPair pty;
    auto window = startWithAlarms("[probe1]\nhigh=40\n[probe2]\nlow=-20\n", pty);
    pty.write(kFiftyDegrees);
    EXPECT_EVENTUALLY_EQ(eventLogWritten(),
                         eventLog({"2000-07-13T18:03:22Z,1,high,active,50.0,40"}), 5000);
    EXPECT_TRUE(messages.shown.empty());
}

// A damaged entry is told once, naming the file; the others raise their alarms.
TEST_F(AlarmWindowTest, ADamagedEntryOfVemoConfIsToldAndTheRestRaisesAlarms) {
    PtyPair pty;
    auto window = startWithAlarms("[probe1]\nhigh=hot\nlow=60\n", pty);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_NE(messages.shown[0].text.find("vemo.conf"), std::string::npos);
    EXPECT_NE(messages.shown[0].text.find("\"hot\" is not a number"), std::string::npos);
    pty.write(kFiftyDegrees);
    EXPECT_EVENTUALLY_EQ(eventLogWritten(), eventLog({"2000-07-13T18:03:22Z,1,low,active,50.0,60"}),
                         5000);
}

// No data is watched while the port is meant to be open, even when it did not open (no
// device here), and no longer once Quit closes it on purpose.
TEST_F(AlarmWindowTest, NoDataIsRaisedWhileThePortIsWantedAndEndsWithQuit) {
    dir.write("vemo.conf", "[alarms]\nno_data_seconds=2\n");
    std::int64_t now = std::int64_t(kJuly13th2000) * 1000;
    auto window = start(systemTrendTime, [&now] { return now; });
    now += 3000;
    EXPECT_EVENTUALLY_EQ(eventLogWritten(),
                         eventLog({"2000-07-13T18:03:25Z,,no_data,active,3.0,2"}), 5000);
    QTest::mouseClick(window->control(Dialog::Cancel), Qt::LeftButton);
    EXPECT_EQ(eventLogWritten(), eventLog({"2000-07-13T18:03:25Z,,no_data,active,3.0,2",
                                           "2000-07-13T18:03:25Z,,no_data,returned,3.0,2"}));
}

// Failures of the event log and the command stay in the status line's tool tip, without a
// message that would wait for someone.
TEST_F(AlarmWindowTest, EventLogAndCommandFailuresGoToTheStatusToolTip) {
    const QString here = QDir::currentPath();
    const std::pair<QByteArray, QString> cases[] = {
        {"[alarms]\nevent_log=missing/alarms.csv\n",
         "\nCannot write " + here + "/missing/alarms.csv: No such file or directory"},
        {"[alarms]\ncommand=./no-such-command\n",
         "\nalarm command ./no-such-command for P1 high active: "},
    };
    for (const auto& [alarms, expected] : cases) {
        PtyPair pty;
        auto window = startWithAlarms(alarms + "[probe1]\nhigh=40\n", pty);
        pty.write(kFiftyDegrees);
        const QString failure = expected;
        EXPECT_EVENTUALLY_EQ(window->controlToolTip(kStatusLine).contains(failure), true, 5000);
        EXPECT_TRUE(messages.shown.empty());
    }
}
