/*
 * Drives the main window through its alarms from outside: limits go in through vemo.conf, readings
 * through a pseudo-terminal that plays the serial port, and the results are read back from
 * alarms.csv, the recorded message boxes, tool tips and palette colours. One test leaves the
 * window out and feeds AlarmRules directly, to check how alarm states turn into a display's look.
 * The configuration has to be written before the window starts. Port data is handled by the event
 * loop, so the first check after a write waits.
 */
#include "AlarmEventLog.h"
#include "AlarmRules.h"
#include "AlarmView.h"
#include "MainWindowFixture.h"
#include "Pixels.h"
#include "Resources.h"
#include "SettingsBytes.h"
#include "WaitFor.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Alarm rows of the event log, as written on the fixture's fixed clock.
QByteArray eventLog(std::initializer_list<QByteArray> rows) {
    // Each row gets the CRLF ending the log uses, so callers pass bare rows. The result is
    // compared with the whole file, which means an extra event fails a test as surely as a missing
    // one.
    QByteArray log = kAlarmLogHeader;
    for (const QByteArray& row : rows)
        log += QByteArray(row) + "\r\n";
    return log;
}

// The event log so far; nothing before its first event.
QByteArray eventLogWritten() {
    // The relative name is looked up in the current directory. A file that does not exist yet
    // reads as empty, which lets a waiting check poll before the first event.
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
    // 50.0 is above 40, so probe 1 raises high. Probe 2 stays above its low limit of -20, and the
    // exact comparison would show any row it added.
    EXPECT_EVENTUALLY_EQ(eventLogWritten(),
                         eventLog({"2000-07-13T18:03:22Z,1,high,active,50.0,40"}), 5000);
    EXPECT_TRUE(messages.shown.empty());
}

// A damaged entry is told once, naming the file; the others raise their alarms.
TEST_F(AlarmWindowTest, ADamagedEntryOfVemoConfIsToldAndTheRestRaisesAlarms) {
    PtyPair pty;
    auto window = startWithAlarms("[probe1]\nhigh=hei\u00DF\nlow=60\n", pty);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_NE(messages.shown[0].text.find("vemo.conf"), std::string::npos);
    EXPECT_NE(messages.shown[0].text.find("\"hei\xDF\" is not a number"), std::string::npos)
        << messages.shown[0].text; // Windows-1252, as the message box takes it
    pty.write(kFiftyDegrees);
    EXPECT_EVENTUALLY_EQ(eventLogWritten(), eventLog({"2000-07-13T18:03:22Z,1,low,active,50.0,60"}),
                         5000);
}

// No data is watched while the port is meant to be open, even when it did not open (no
// device here): not while Setup has closed it on purpose, again once Setup ends, and no
// longer once Quit closes it.
TEST_F(AlarmWindowTest, NoDataIsRaisedWhileThePortIsWantedAndEndsWithSetupAndQuit) {
    dir.write("vemo.conf", "[alarms]\nno_data_seconds=2\n");
    // Milliseconds, read by the window through the reference below. It is declared before the
    // window and so outlives it; moving it makes time pass without waiting.
    std::int64_t now = std::int64_t(kJuly13th2000) * 1000;
    auto window = start(systemTrendTime, [&now] { return now; });
    // Three seconds pass the limit of two, so the event carries 18:03:25, a silence of 3.0 s and
    // the limit 2.
    now += 3000;
    const QByteArray silent = "2000-07-13T18:03:25Z,,no_data,active,3.0,2";
    EXPECT_EVENTUALLY_EQ(eventLogWritten(), eventLog({silent}), 5000);
    QByteArray duringSetup;
    // The click below does not return while Setup is open, so this is queued first and runs inside
    // Setup's own event loop. It reads the log and then closes Setup, which lets the click return.
    QTimer::singleShot(0, [&] {
        duringSetup = eventLogWritten();
        auto* setup = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(setup, nullptr);
        setup->done(Dialog::Cancel);
    });
    QTest::mouseClick(window->control(kSetupButton), Qt::LeftButton);
    const QByteArray closed = "2000-07-13T18:03:25Z,,no_data,returned,3.0,2";
    // The log was read while Setup was still open: the alarm had already returned by then, as the
    // port was closed for Setup.
    EXPECT_EQ(duringSetup, eventLog({silent, closed}));
    now += 3000; // counted from the end of Setup
    // The value is 3.0 and not 6.0, which shows that the silence before Setup does not count.
    const QByteArray silentAgain = "2000-07-13T18:03:28Z,,no_data,active,3.0,2";
    EXPECT_EVENTUALLY_EQ(eventLogWritten(), eventLog({silent, closed, silentAgain}), 5000);
    QTest::mouseClick(window->control(Dialog::Cancel), Qt::LeftButton);
    EXPECT_EQ(eventLogWritten(), eventLog({silent, closed, silentAgain,
                                           "2000-07-13T18:03:28Z,,no_data,returned,3.0,2"}));
}

// Failures of the event log and the command stay in the status line's tool tip, without a
// message that would wait for someone.
TEST_F(AlarmWindowTest, EventLogAndCommandFailuresGoToTheStatusToolTip) {
    const QString here = QDir::currentPath();
    // Each expected text begins with a line break, as a failure starts a new line in the tool tip.
    // The command's text stops at the colon, so the reason after it is not compared.
    const std::pair<QByteArray, QString> cases[] = {
        {"[alarms]\nevent_log=missing/alarms.csv\n",
         "\nCannot write " + here + "/missing/alarms.csv: No such file or directory"},
        {"[alarms]\ncommand=./no-such-command\n",
         "\nalarm command ./no-such-command for P1 high active: "},
    };
    // Each round has its own pseudo-terminal and window and overwrites vemo.conf. The high limit
    // of 40 raises the alarm that sets off the failure.
    for (const auto& [alarms, expected] : cases) {
        PtyPair pty;
        auto window = startWithAlarms(alarms + "[probe1]\nhigh=40\n", pty);
        pty.write(kFiftyDegrees);
        const QString failure = expected;
        EXPECT_EVENTUALLY_EQ(window->controlToolTip(kStatusLine).contains(failure), true, 5000);
        EXPECT_TRUE(messages.shown.empty());
    }
}

// A reading in °C; an out-of-range count when outOfRange.
static ProbeReading reading(float celsius, bool outOfRange = false) {
    return {celsius, outOfRange};
}

// Each case plays its acts on fresh rules and compares the look of both displays afterwards. No
// window is needed: displayLook works from the rules and a probe's index.
TEST(DisplayLook, FollowsTheStateOfTheProbesAlarms) {
    const std::int64_t t0 = std::int64_t(963511402) * 1000; // 2000-07-13 18:03:22 UTC
    const auto sample = [](std::optional<ProbeReading> p1, std::optional<ProbeReading> p2) {
        // Copies the readings, because the returned function runs after these parameters are gone.
        return [=](AlarmRules& rules, std::int64_t now) { rules.sample({p1, p2}, now); };
    };
    using Act = std::function<void(AlarmRules&, std::int64_t)>;
    const DisplayLook none;
    // The sample in that case is the second act, one second after t0, hence 18:03:23. The tick
    // follows at t0 + 2 s + 10 s, 11 s after the sample and past the limit of 10.
    const DisplayLook noData{kNoDataColour, "No data since 2000-07-13 18:03:23 UTC"};
    const struct {
        const char* name;
        std::vector<Act> acts; // one a second from t0
        DisplayLook p1, p2;
    } cases[] = {
        {"inside the limits", {sample(reading(20), reading(20))}, none, none},
        {"a warning is amber and named",
         {sample(reading(50), reading(20))},
         {kWarningColour, "Active alarms: high"},
         none},
        {"an acknowledged warning is still amber",
         {sample(reading(50), std::nullopt),
          [](AlarmRules& rules, std::int64_t now) {
              rules.acknowledge({0, AlarmKind::High}, now);
          }},
         {kWarningColour, "Active alarms: high"},
         none},
        {"a returned alarm colours nothing",
         {sample(reading(50), std::nullopt), sample(reading(20), std::nullopt)},
         none,
         none},
        {"the critical limit beyond the warning is red",
         {sample(reading(70), std::nullopt)},
         {kCriticalColour, "Active alarms: high, high_high"},
         none},
        {"a probe fault is red",
         {sample(reading(20, true), std::nullopt)},
         {kCriticalColour, "Active alarms: probe_fault"},
         none},
        {"probe 2's warning colours probe 2 only",
         {sample(reading(20), reading(-5))},
         none,
         {kWarningColour, "Active alarms: low"}},
        {"no data greys both over any alarm, since the last sample",
         {[](AlarmRules& rules, std::int64_t now) { rules.setPortWanted(true, now); },
          sample(reading(70), std::nullopt),
          [](AlarmRules& rules, std::int64_t now) { rules.tick(now + 10'000); }},
         noData,
         noData},
        {"data again ends the grey",
         {[](AlarmRules& rules, std::int64_t now) { rules.setPortWanted(true, now); },
          [](AlarmRules& rules, std::int64_t now) { rules.tick(now + 10'000); },
          sample(reading(20), std::nullopt)},
         none,
         none},
    };
    for (const auto& c : cases) {
        ProbeLimits p1, p2;
        // With these limits 50 passes high, 70 passes high and high_high, 20 passes neither, and
        // -5 is below probe 2's low.
        p1.high = 40;
        p1.highHigh = 60;
        p2.low = 0;
        AlarmRules rules({p1, p2}, 10);
        std::int64_t now = t0;
        for (const Act& act : c.acts) {
            act(rules, now);
            now += 1000;
        }
        EXPECT_EQ(displayLook(rules, 0), c.p1) << c.name << ": " << c.p1.toolTip.toStdString();
        EXPECT_EQ(displayLook(rules, 1), c.p2) << c.name;
    }
}

// The window paints what the rules decide: a walk through the states from the port.
TEST_F(AlarmWindowTest, TheDisplaysAreColouredByTheirAlarmsAndGreyWithoutData) {
    dir.write("vemo.conf", "[probe1]\nhigh=45\n");
    PtyPair pty;
    pty.linkAs("COM1");
    dir.write("vemo.dat", exampleSettingsFile());
    std::int64_t now = std::int64_t(kJuly13th2000) * 1000;
    auto window = start(systemTrendTime, [&now] { return now; });
    const QColor own = QApplication::palette(window->control(kP1Display)).color(QPalette::Base);
    const auto background = [&](int id) {
        return window->control(id)->palette().color(QPalette::Base);
    };
    const QString noData = "No data since 2000-07-13 18:03:22 UTC";
    const struct {
        const char* name;
        std::function<void()> act;
        QColor p1, p2;
        QString p1Tip, p2Tip;
    } steps[] = {
        {"above high", [&] { pty.write(kFiftyDegrees); }, kWarningColour, own,
         "Active alarms: high", ""},
        {"count out of range", [&] { pty.write("XSMADC,40000,100,200\n"); }, kCriticalColour, own,
         "Active alarms: high, probe_fault", ""},
        {"back to 0 degrees", [&] { pty.write("XSMADC,0,100,200\n"); }, own, own, "", ""},
        {"no data for 11 s", [&] { now += 11'000; }, kNoDataColour, kNoDataColour, noData, noData},
        {"data again", [&] { pty.write("XSMADC,0,100,200\n"); }, own, own, "", ""},
    };
    // The steps share one window, each starting from the state the last one left. Each gives probe
    // 1 a colour other than the one before; a new step has to keep to that, or the wait passes at
    // once on the old colour and the remaining checks run too early.
    for (const auto& step : steps) {
        step.act();
        EXPECT_EVENTUALLY_EQ(background(kP1Display), step.p1, 5000);
        EXPECT_EQ(background(kP2Display), step.p2) << step.name;
        // Drawn so, over most of the display: the style paints the palette's colour.
        const QImage shot = window->control(kP1Display)->grab().toImage();
        EXPECT_GT(pixelsNear(shot, step.p1), shot.width() * shot.height() / 2) << step.name;
        EXPECT_EQ(window->controlToolTip(kP1Display), step.p1Tip) << step.name;
        EXPECT_EQ(window->controlToolTip(kP2Display), step.p2Tip) << step.name;
    }
    // The literal is split because C is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    EXPECT_EQ(window->controlText(kP1Display), "0.0 \xB0"
                                               "C"); // the text stays
}

// "ERR" is red; an open port's status line keeps its own colour.
TEST_F(AlarmWindowTest, TheErrStatusLineIsRed) {
    const auto colour = [](const CProbeDlg& window) {
        return window.control(kStatusLine)->palette().color(QPalette::WindowText);
    };
    auto closed = start(); // no device behind COM1
    EXPECT_TRUE(closed->controlText(kStatusLine).starts_with("Com 1 ERR: "));
    EXPECT_EQ(colour(*closed), kErrColour);
    // The first window is gone before the device is linked, so the two do not share COM1.
    closed.reset();
    PtyPair pty;
    pty.linkAs("COM1");
    auto open = start();
    EXPECT_TRUE(open->controlText(kStatusLine).starts_with("Com 1 OK: "));
    EXPECT_EQ(colour(*open),
              QApplication::palette(open->control(kStatusLine)).color(QPalette::WindowText));
}
