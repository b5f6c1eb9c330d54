/*
 * Checks the alarms window in layers. First come the pieces that need no window: field texts read
 * into ProbeLimits and written back, the state table's rows made from AlarmRules, and the journal
 * of recent events and failures. The rest opens the dialog from the main window, feeds readings
 * through a pseudo-terminal and works the dialog with clicks and keys. An applied limit goes from
 * its field to the running rules and to vemo.conf, so the tests look at the state table, the event
 * log and the saved file. Readings are waited for; the effect of a click is checked at once.
 */
#include "AlarmsDlg.h"
#include "AlarmEventLog.h"
#include "AlarmSettings.h"
#include "AlarmTables.h"
#include "MainWindowFixture.h"
#include "Resources.h"
#include "SettingsBytes.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

constexpr std::int64_t kT0 = 963511402000; // 2000-07-13 18:03:22 UTC
constexpr auto none = std::nullopt;

// The order is high, low, high high, low low, as in limits below; a swapped pair compiles without
// a warning. Cases that leave out the last two get 0.5 and 0 in both helpers, so they still agree.
LimitTexts texts(std::string high, std::string low, std::string highHigh, std::string lowLow,
                 std::string hysteresis = "0.5", std::string delay = "0") {
    return {high, low, highHigh, lowLow, hysteresis, delay};
}

ProbeLimits limits(std::optional<double> high, std::optional<double> low,
                   std::optional<double> highHigh, std::optional<double> lowLow,
                   double hysteresis = 0.5, double delay = 0) {
    ProbeLimits made;
    made.high = high;
    made.low = low;
    made.highHigh = highHigh;
    made.lowLow = lowLow;
    made.hysteresis = hysteresis;
    made.delaySeconds = delay;
    return made;
}

} // namespace

TEST(AlarmLimitTexts, AreReadAsNumbersOrEmptyAndRefusedWithSetupsMessages) {
    const std::string number = "Please enter a number.";
    const std::string atLeastZero = "Please enter a number of at least 0.";
    // A case either has limits and an empty message, or no limits, the field refused and its
    // message. The comparisons are strict: High High 80 with High 80 is refused, as is Low Low 1
    // with Low 0 or Low 20 with High 10. Limits may be negative, but hysteresis and delay may not.
    const struct {
        const char* name;
        LimitTexts texts;
        std::optional<ProbeLimits> limits;
        LimitField refused;
        std::string message;
    } cases[] = {
        {"all set",
         texts("80", "5", "95.5", "-10", "1", "10"),
         limits(80, 5, 95.5, -10, 1, 10),
         {},
         ""},
        {"empty and blank limits are not set",
         texts("", " \t", "", ""),
         limits(none, none, none, none),
         {},
         ""},
        {"a decimal keeps its digits",
         texts("30.1", "", "", ""),
         limits(30.1, none, none, none),
         {},
         ""},
        {"blanks around a number", texts(" 40 ", "", "", ""), limits(40, none, none, none), {}, ""},
        {"a limit that is no number", texts("hot", "", "", ""), none, LimitField::High, number},
        {"a number followed by text", texts("", "5x", "", ""), none, LimitField::Low, number},
        {"not finite", texts("", "", "inf", ""), none, LimitField::HighHigh, number},
        {"nan", texts("", "", "", "nan"), none, LimitField::LowLow, number},
        {"hysteresis must be given", texts("", "", "", "", ""), none, LimitField::Hysteresis,
         number},
        {"negative hysteresis", texts("", "", "", "", "-0.5"), none, LimitField::Hysteresis,
         atLeastZero},
        {"negative delay", texts("", "", "", "", "0.5", "-1"), none, LimitField::Delay,
         atLeastZero},
        {"the first refused field is told", texts("x", "y", "", ""), none, LimitField::High,
         number},
        {"high high not above high", texts("80", "", "80", ""), none, LimitField::HighHigh,
         "Please enter a High High limit above the High limit, or leave it empty."},
        {"low low not below low", texts("", "0", "", "1"), none, LimitField::LowLow,
         "Please enter a Low Low limit below the Low limit, or leave it empty."},
        {"low not below high", texts("10", "20", "", ""), none, LimitField::Low,
         "Please enter a Low limit below the High limit, or leave it empty."},
        {"a critical limit alone is fine",
         texts("", "", "90", "-5"),
         limits(none, none, 90, -5),
         {},
         ""},
    };
    for (const auto& c : cases) {
        const LimitsReading reading = readLimitTexts(c.texts);
        EXPECT_EQ(reading.limits, c.limits) << c.name;
        EXPECT_EQ(reading.message, c.message) << c.name;
        if (!c.limits) EXPECT_EQ(reading.refused, c.refused) << c.name;
    }
    // What the fields show reads back as the same limits.
    const ProbeLimits shown = limits(30.1, -5, none, -20.25, 0, 2.5);
    EXPECT_EQ(limitTexts(shown), texts("30.1", "-5", "", "-20.25", "0", "2.5"));
    EXPECT_EQ(readLimitTexts(limitTexts(shown)).limits, shown);
}

TEST(AlarmRows, ListEveryAlarmWithItsStateAndLimit) {
    AlarmRules rules({limits(40, none, 60, none), limits(none, 0, none, none)}, 10);
    rules.setPortWanted(true, kT0);
    // 50 passes 40 but not 60, and -1 is below 0: high on probe 1 and low on probe 2 become
    // active.
    rules.sample({ProbeReading{50, false}, ProbeReading{-1, false}}, kT0);
    rules.acknowledge({1, AlarmKind::Low}, kT0);
    // 20 is below 40 by far more than the hysteresis of 0.5, so probe 1's high returns; as nobody
    // acknowledged it, it does not go back to normal yet. Probe 2 has no reading this time, and
    // its acknowledged alarm keeps its state.
    rules.sample({ProbeReading{20, false}, std::nullopt}, kT0 + 1000);
    const std::vector<AlarmRow> rows = alarmRows(rules);
    // Five kinds for each probe in a fixed order, then one no_data row that belongs to neither,
    // with -1 as its probe: 11 rows. An alarm whose limit is not set is still listed, with an
    // empty limit.
    const std::vector<AlarmRow> expected = {
        {{0, AlarmKind::High}, "P1", "high", "returned, not acknowledged", "40 °C"},
        {{0, AlarmKind::Low}, "P1", "low", "normal", ""},
        {{0, AlarmKind::HighHigh}, "P1", "high_high", "normal", "60 °C"},
        {{0, AlarmKind::LowLow}, "P1", "low_low", "normal", ""},
        {{0, AlarmKind::ProbeFault}, "P1", "probe_fault", "normal", ""},
        {{1, AlarmKind::High}, "P2", "high", "normal", ""},
        {{1, AlarmKind::Low}, "P2", "low", "acknowledged", "0 °C"},
        {{1, AlarmKind::HighHigh}, "P2", "high_high", "normal", ""},
        {{1, AlarmKind::LowLow}, "P2", "low_low", "normal", ""},
        {{1, AlarmKind::ProbeFault}, "P2", "probe_fault", "normal", ""},
        {{-1, AlarmKind::NoData}, "", "no_data", "normal", "10 s"},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], expected[i])
            << i << ": " << rows[i].kind.toStdString() << " " << rows[i].state.toStdString();
}

// The journal keeps the newest events first, up to its bound, and the latest failures.
TEST(AlarmJournal, KeepsTheLatestEventsNewestFirstAndTheFailures) {
    AlarmJournal journal;
    int changes = 0;
    journal.onChange = [&] { ++changes; };
    const std::size_t count = AlarmJournal::kMaxEvents + 5;
    for (std::size_t i = 0; i < count; ++i)
        journal.alarmEvent({kT0 + std::int64_t(i) * 1000,
                            {0, AlarmKind::High},
                            i % 2 ? AlarmState::Returned : AlarmState::Active,
                            40 + double(i) / 10,
                            40});
    ASSERT_EQ(journal.events().size(), AlarmJournal::kMaxEvents);
    // The last event is number 204, so it comes 204 s after 18:03:22, at 18:06:46, with the value
    // 40 + 204 / 10 = 60.4; 204 is even, hence active. That holds while kMaxEvents is 200, so a
    // new bound changes these texts.
    const EventListRow newest{"2000-07-13 18:06:46", "P1", "high", "active", "60.4", "40"};
    EXPECT_EQ(journal.events().front(), newest);
    EXPECT_EQ(journal.events().back()[0], "2000-07-13 18:03:27"); // the five oldest went
    // Goes to the front although its time is the earliest here: the order is that of arrival, not
    // of the time stamps. The probe -1 gives an empty probe column.
    journal.alarmEvent({kT0, {-1, AlarmKind::NoData}, AlarmState::Active, 12.5, 10});
    const EventListRow noData{"2000-07-13 18:03:22", "", "no_data", "active", "12.5", "10"};
    EXPECT_EQ(journal.events().front(), noData);

    const DataLog::Failure failure{"/nowhere/alarms.csv", "No such file or directory"};
    journal.eventLogStateChanged(&failure);
    EXPECT_EQ(journal.eventLogFailure(),
              "Cannot write /nowhere/alarms.csv: No such file or directory");
    // A null failure says the log can be written again and clears the text.
    journal.eventLogStateChanged(nullptr);
    EXPECT_EQ(journal.eventLogFailure(), "");
    journal.commandFailed("alarm command ./x for P1 high active: exited with status 1");
    EXPECT_EQ(journal.commandFailure(),
              "alarm command ./x for P1 high active: exited with status 1");
    // One call for each event in the loop, then one each for the no_data event, the failure, its
    // clearing and the command. Dropping the oldest event does not add a call.
    EXPECT_EQ(changes, int(count) + 4);
}

namespace {

// Keeps the pseudo-terminal and the main window for the whole test. The dialog is a child of the
// window, so the pointer open returns is good while the window lives and the dialog has not been
// closed, as closing deletes it.
class AlarmsDlgTest : public MainWindowFixture {
protected:
    // The main window on the example settings (probe 1 reads 50.0 °C from kFiftyDegrees) with
    // vemo.conf, reading the pseudo-terminal, and its alarms window opened from the menu.
    CAlarmsDlg* open(const QByteArray& conf) {
        dir.write("vemo.conf", conf);
        window = startOn(exampleSettingsFile(), pty);
        window->sendSysCommand(CProbeDlg::kAlarmsCommand);
        return window->findChild<CAlarmsDlg*>();
    }
    static QString cell(QTableWidget* table, int row, int column) {
        // A cell without an item gives a text that no comparison expects, instead of a null
        // dereference. In the state table column 2 holds the state and column 3 the limit.
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString("(no item)");
    }
    static constexpr const char* kFiftyDegrees = "XSMADC,16384,100,200\n";
    static constexpr const char* kFiftyShown = "50.0 \xB0"
                                               "C";
    // The rows follow the order alarmRows gives: high, low, high_high, low_low, probe_fault.
    static constexpr int kP1High = 0; // the state table's rows
    static constexpr int kP1HighHigh = 2;

    // Declared before the window, so the window is destroyed first and its port does not lose the
    // other end while open.
    PtyPair pty;
    std::unique_ptr<CProbeDlg> window;
};

} // namespace

TEST_F(AlarmsDlgTest, OpensOnceFromTheWindowMenuBelowTrendAndByCtrlL) {
    dir.write("vemo.conf", "[probe1]\nhigh=40\n");
    window = startOn(exampleSettingsFile(), pty);
    // The callback runs on the open menu: it makes the Alarms entry the active one, and Return
    // then triggers it. The entries' texts come back for the order check.
    const QStringList items = useWindowMenu(*window, [](QMenu& menu) {
        for (QAction* action : menu.actions())
            if (action->text() == "&Alarms...") menu.setActiveAction(action);
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    const qsizetype trend = items.indexOf("&Trend...");
    // indexOf gives -1 for a missing entry, and the next line would then look at the first entry
    // instead.
    ASSERT_GE(trend, 0);
    EXPECT_EQ(items.value(trend + 1), "&Alarms...");
    QPointer<CAlarmsDlg> alarms = window->findChild<CAlarmsDlg*>();
    ASSERT_NE(alarms, nullptr);
    EXPECT_EQ(alarms->windowTitle(), "Vemo Alarms");
    EXPECT_TRUE(alarms->isVisible());
    EXPECT_FALSE(alarms->isModal());
    window->sendSysCommand(CProbeDlg::kAlarmsCommand); // a second request raises the same one
    EXPECT_EQ(window->findChildren<CAlarmsDlg*>().size(), 1);
    alarms->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alarms.isNull(); }));
    // A shortcut reaches the window only while it is active, so Ctrl+L has to wait for that.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(window->findChildren<CAlarmsDlg*>().size(), 1);
    // The fields show vemo.conf's limits, and each control has a name for a screen reader.
    alarms = window->findChild<CAlarmsDlg*>();
    EXPECT_TRUE(alarms->isVisible());
    EXPECT_EQ(alarms->limitField(0, LimitField::High)->text(), "40");
    EXPECT_EQ(alarms->limitField(0, LimitField::Low)->text(), "");
    EXPECT_EQ(alarms->limitField(1, LimitField::Hysteresis)->text(), "0.5");
    EXPECT_EQ(alarms->limitField(1, LimitField::Delay)->accessibleName(), "Probe 2 delay");
    EXPECT_EQ(alarms->stateTable()->accessibleName(), "Alarm states");
}

// The walk a person takes: a sample past high shows active with its event, Acknowledge on the
// selected row acknowledges it, and its return leaves it normal.
TEST_F(AlarmsDlgTest, ASamplePastHighShowsActiveAndAcknowledgeChangesItsState) {
    // 50.0 passes high at 40 but stays under high_high at 90, so just one row changes.
    CAlarmsDlg* alarms = open("[probe1]\nhigh=40\nhigh_high=90\n");
    ASSERT_NE(alarms, nullptr);
    QTableWidget* states = alarms->stateTable();
    EXPECT_EQ(cell(states, kP1High, 2), "normal");
    pty.write(kFiftyDegrees);
    EXPECT_EVENTUALLY_EQ(cell(states, kP1High, 2), QString("active"), 5000);
    EXPECT_EQ(cell(states, kP1High, 3), "40 °C");
    QTableWidget* events = alarms->eventTable();
    ASSERT_EQ(events->rowCount(), 1);
    EXPECT_EQ(cell(events, 0, 0) + "|" + cell(events, 0, 1) + "|" + cell(events, 0, 2) + "|" +
                  cell(events, 0, 3) + "|" + cell(events, 0, 4) + "|" + cell(events, 0, 5),
              "2000-07-13 18:03:22|P1|high|active|50.0|40");
    // Acknowledge takes the selected row only: the high-high row is normal and stays so.
    states->selectRow(kP1HighHigh);
    QTest::mouseClick(alarms->acknowledgeButton(), Qt::LeftButton);
    EXPECT_EQ(cell(states, kP1High, 2), "active");
    states->selectRow(kP1High);
    QTest::mouseClick(alarms->acknowledgeButton(), Qt::LeftButton);
    EXPECT_EQ(cell(states, kP1High, 2), "acknowledged");
    EXPECT_EQ(window->findChild<CAlarmsDlg*>(), alarms);
    EXPECT_EQ(cell(events, 0, 3), "acknowledged"); // newest first
    EXPECT_EQ(events->rowCount(), 2);
    // 0.0 °C is back inside the limit. An acknowledged alarm goes straight to normal; without the
    // acknowledgement it would show as returned, not acknowledged.
    pty.write("XSMADC,0,100,200\n");
    EXPECT_EVENTUALLY_EQ(cell(states, kP1High, 2), QString("normal"), 5000);
}

// Puts two alarms of probe 1 in different states, then acknowledges both with one click: the
// active one becomes acknowledged, and the returned one, with nothing left to tell, becomes
// normal.
TEST_F(AlarmsDlgTest, AcknowledgeAllTakesEveryActiveAndReturnedAlarm) {
    CAlarmsDlg* alarms = open("[probe1]\nhigh=40\nhigh_high=45\n[probe2]\nhigh=60\n");
    ASSERT_NE(alarms, nullptr);
    QTableWidget* states = alarms->stateTable();
    pty.write(kFiftyDegrees);
    EXPECT_EVENTUALLY_EQ(cell(states, kP1HighHigh, 2), QString("active"), 5000);
    pty.write("XSMADC,14000,100,200\n"); // 42.7 °C: high stays, high_high returns
    // 42.7 is below 45 by more than the hysteresis of 0.5 and still above 40.
    EXPECT_EVENTUALLY_EQ(cell(states, kP1HighHigh, 2), QString("returned, not acknowledged"), 5000);
    QTest::mouseClick(alarms->acknowledgeAllButton(), Qt::LeftButton);
    EXPECT_EQ(cell(states, kP1High, 2), "acknowledged");
    EXPECT_EQ(cell(states, kP1HighHigh, 2), "normal");
}

// An edited limit is used at once on the last reading (the state and the event log show the
// rules took it) and lands in vemo.conf, whose other entries stay.
TEST_F(AlarmsDlgTest, AnEditedLimitReachesTheRulesAndVemoConf) {
    CAlarmsDlg* alarms = open("[probe1]\nhigh=60\n[alarms]\nno_data_seconds=0\n");
    ASSERT_NE(alarms, nullptr);
    pty.write(kFiftyDegrees);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->controlText(kP1Display) == kFiftyShown; }));
    EXPECT_EQ(cell(alarms->stateTable(), kP1High, 2), "normal");
    alarms->limitField(0, LimitField::High)->setText("45.5");
    alarms->limitField(1, LimitField::Low)->setText("-20");
    QTest::mouseClick(alarms->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(messages.shown.empty());
    // No new line was sent: Apply judges 50.0 against 45.5 at once.
    EXPECT_EQ(cell(alarms->stateTable(), kP1High, 2), "active");
    EXPECT_EQ(cell(alarms->stateTable(), kP1High, 3), "45.5 °C");
    EXPECT_EQ(dir.read("alarms.csv"),
              QByteArray(kAlarmLogHeader) + "2000-07-13T18:03:22Z,1,high,active,50.0,45.5\r\n");
    const AlarmSettingsLoad saved = loadAlarmSettings("vemo.conf");
    EXPECT_TRUE(saved.problems.empty());
    EXPECT_EQ(saved.settings.probes[0].high, 45.5);
    EXPECT_EQ(saved.settings.probes[1].low, -20);
    EXPECT_EQ(saved.settings.noDataSeconds, 0);
    // Raised past the reading again, the alarm returns.
    alarms->limitField(0, LimitField::High)->setText("55");
    // Return in a field applies like the button. 50.0 is below 55 less the hysteresis of 0.5, so
    // the alarm returns, and it was not acknowledged before.
    QTest::keyClick(alarms->limitField(0, LimitField::High), Qt::Key_Return);
    EXPECT_EQ(cell(alarms->stateTable(), kP1High, 2), "returned, not acknowledged");
    EXPECT_EQ(loadAlarmSettings("vemo.conf").settings.probes[0].high, 55);
}

// A refused field is told as Setup tells one and has the focus; nothing of either probe is
// applied or saved.
TEST_F(AlarmsDlgTest, ARefusedValueIsToldAndNothingIsApplied) {
    const QByteArray conf = "[probe1]\nhigh=60\n";
    CAlarmsDlg* alarms = open(conf);
    ASSERT_NE(alarms, nullptr);
    // focusWidget below answers for the active window, so the dialog has to be it.
    alarms->activateWindow();
    pty.write(kFiftyDegrees);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->controlText(kP1Display) == kFiftyShown; }));
    // Valid on its own, and it would raise an alarm at 50.0 if it were applied; the refused field
    // is on the other probe.
    alarms->limitField(0, LimitField::High)->setText("45");
    alarms->limitField(1, LimitField::Hysteresis)->setText("-1");
    QTest::mouseClick(alarms->applyButton(), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Please enter a number of at least 0.");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(QApplication::focusWidget(), alarms->limitField(1, LimitField::Hysteresis));
    EXPECT_EQ(cell(alarms->stateTable(), kP1High, 2), "normal");
    EXPECT_EQ(cell(alarms->stateTable(), kP1High, 3), "60 °C");
    EXPECT_EQ(dir.read("vemo.conf"), conf);
}

// vemo.conf that cannot be written: the message says so, and the limits still apply.
TEST_F(AlarmsDlgTest, AFailedSaveIsToldAndTheLimitsStillApply) {
    CAlarmsDlg* alarms = open("[probe1]\nhigh=60\n");
    ASSERT_NE(alarms, nullptr);
    pty.write(kFiftyDegrees);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->controlText(kP1Display) == kFiftyShown; }));
    // Opening a folder for writing fails whatever the user's rights, so the save fails wherever
    // the test runs.
    ASSERT_TRUE(QFile::remove("vemo.conf"));
    ASSERT_TRUE(QDir().mkdir("vemo.conf")); // a folder in the file's place
    alarms->limitField(0, LimitField::High)->setText("45");
    QTest::mouseClick(alarms->applyButton(), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("could not be saved"), std::string::npos)
        << messages.shown[0].text;
    EXPECT_NE(messages.shown[0].text.find(QDir::currentPath().toStdString() +
                                          "/vemo.conf: file to open is a directory"),
              std::string::npos)
        << messages.shown[0].text;
    // 50.0 is above the new 45, so the rules took the limit in spite of the failed save.
    EXPECT_EQ(cell(alarms->stateTable(), kP1High, 2), "active");
}

// The event log's and the command's failures are listed under the events.
TEST_F(AlarmsDlgTest, EventLogAndCommandFailuresAreShown) {
    CAlarmsDlg* alarms = open("[probe1]\nhigh=40\n[alarms]\nevent_log=missing/alarms.csv\n"
                              "command=./no-such-command\n");
    ASSERT_NE(alarms, nullptr);
    EXPECT_FALSE(alarms->failureLabel()->isVisible());
    pty.write(kFiftyDegrees);
    // Returns the outcome instead of checking it, so each caller can print the label's text when
    // it fails.
    const auto shows = [&](const QString& text) {
        return QTest::qWaitFor([&] { return alarms->failureLabel()->text().contains(text); }, 5000);
    };
    EXPECT_TRUE(shows("Event log: Cannot write " + QDir::currentPath() +
                      "/missing/alarms.csv: No such file or directory"))
        << alarms->failureLabel()->text().toStdString();
    EXPECT_TRUE(shows("Command: alarm command ./no-such-command for P1 high active: "))
        << alarms->failureLabel()->text().toStdString();
    EXPECT_TRUE(alarms->failureLabel()->isVisible());
}
