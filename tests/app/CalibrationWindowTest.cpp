#include "CalibrateDlg.h"
#include "CalibrationRecord.h"
#include "MainWindowFixture.h"
#include "Resources.h"
#include "SettingsBytes.h"
#include "SetupDlg.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

constexpr std::int64_t kStartMs = 963511402000; // the fixture's Thu Jul 13 18:03:22 2000 UTC

// " °C" as the displays show it: the degree sign is the byte 0xB0.
std::string celsius(const std::string& number) {
    return number + " \xB0"
                    "C";
}

// The example settings' probe 1, as Setup shows it.
const CalibrationFields kExampleProbe1 = {0, 32767, 0, 100, 0};

// Readings of one count a second, from second first to last.
void feed(CalibrationSession& session, int first, int last, std::uint32_t count) {
    for (int s = first; s <= last; ++s)
        session.addCount(s * 1000, count);
}

// Points are of one probe: another probe starts over, and a point removed is refitted.
TEST(CalibrationSession, KeepsThePointsOfOneProbeAndRefitsOnEachChange) {
    CalibrationSession session;
    feed(session, 0, 10, 1000);
    EXPECT_EQ(session.capture("0", 10'000, kStartMs), "");
    feed(session, 11, 15, 3000);
    EXPECT_EQ(session.capture("100", 15'000, kStartMs), "The reading is not stable yet.")
        << "the window still holds 1000s";
    feed(session, 16, 30, 3000);
    EXPECT_EQ(session.capture("100", 30'000, kStartMs + 20'000), "");
    feed(session, 31, 31, 5000);
    EXPECT_EQ(session.capture("200", 31'000, kStartMs), "The reading is not stable yet.");
    ASSERT_TRUE(session.fit().fit);
    const auto rows = session.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].count, "3000.0");
    EXPECT_EQ(rows[1].reference, "100");
    EXPECT_EQ(rows[1].time, "2000-07-13 18:03:42 UTC");
    EXPECT_EQ(rows[1].fitted, "100.000");
    EXPECT_EQ(rows[1].residual, "0.000");
    EXPECT_EQ(rows[1].reads, celsius("100.0"));

    session.removePoint(0);
    EXPECT_FALSE(session.fit().fit);
    EXPECT_EQ(session.fit().refusal, "At least two points are needed; 1 captured.");
    EXPECT_EQ(session.rows()[0].fitted, "");

    session.setProbe(1);
    EXPECT_TRUE(session.points().empty());
    EXPECT_EQ(session.live(31'000).samples, 0u);
}

// The main window on the example settings, reading port 1 from the pseudo-terminal, with a
// clock the test moves: the readings' times, the points' and the record's.
class CalibrationWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        dir.write("vemo.dat", exampleSettingsFile());
        pty.linkAs("COM1");
        window = start([this] { return TrendTime{nowMs, nowMs}; });
        window->component(kSerialControl)->findChild<QTimer*>()->setInterval(20);
    }

    CCalibrateDlg* openCalibration() {
        window->sendSysCommand(CProbeDlg::kCalibrateCommand);
        return window->findChild<CCalibrateDlg*>();
    }

    // Opens Setup, edits its fields and clicks its OK.
    void runSetup(const std::function<void(CSetupDlg&)>& edit) {
        QTimer::singleShot(0, [edit] {
            auto* setup = dynamic_cast<CSetupDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(setup, nullptr);
            edit(*setup);
            QTest::mouseClick(setup->control(Dialog::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(window->control(kSetupButton), Qt::LeftButton);
    }

    static QByteArray line(std::uint32_t count) {
        const QByteArray c = QByteArray::number(count);
        return "XSMADC," + c + ',' + c + ',' + c + '\n';
    }

    // One line a second for the given seconds, its counts alternating one below and one
    // above count on every channel (so that each line differs from the one before), each
    // waited for on the calibration window's live count.
    void hold(CCalibrateDlg& calibration, std::uint32_t count, int seconds) {
        for (int i = 0; i < seconds; ++i) {
            nowMs += 1000;
            const std::uint32_t c = lines++ % 2 ? count + 1 : count - 1;
            pty.write(line(c));
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return calibration.countLabel()->text() == QString::number(c);
            })) << "line "
                << i << " of count " << c;
        }
    }

    // Sends one line of the count on every channel and waits for probe 1's display.
    std::string display1After(std::uint32_t count) {
        window->setControlText(kP1Display, "");
        pty.write(line(count));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->controlText(kP1Display).empty(); }));
        return window->controlText(kP1Display);
    }

    static void capture(CCalibrateDlg& calibration, const QString& reference) {
        calibration.referenceEdit()->setText(reference);
        QTest::mouseClick(calibration.captureButton(), Qt::LeftButton);
    }

    static QLineEdit* edit(CCalibrateDlg& calibration, const QString& name) {
        for (auto* edit : calibration.findChildren<QLineEdit*>())
            if (edit->accessibleName() == name) return edit;
        return nullptr;
    }

    CalibrationRecordLoad record() const {
        return loadCalibrationRecord(QDir(dir.path()).filePath("calibration.csv"));
    }

    PtyPair pty;
    std::unique_ptr<CProbeDlg> window;
    std::int64_t nowMs = kStartMs;
    int lines = 0;
};

// Two points captured through the window: the displays then read the reference temperatures,
// and the record holds the change with its points and notes.
TEST_F(CalibrationWindowTest, TwoPointsCapturedAndAppliedMakeTheDisplaysReadTheReferences) {
    CCalibrateDlg* calibration = openCalibration();
    ASSERT_NE(calibration, nullptr);
    EXPECT_EQ(calibration->windowTitle(), "Vemo Calibration");
    EXPECT_EQ(openCalibration(), calibration); // one window, raised again

    hold(*calibration, 1000, 3);
    capture(*calibration, "0");
    EXPECT_EQ(calibration->messageLabel()->text(), "The reading is not stable yet.");
    EXPECT_EQ(calibration->stateLabel()->text(), "Not stable (readings in the window: 3)");
    hold(*calibration, 1000, 10);
    EXPECT_EQ(calibration->stateLabel()->text(), "Stable");
    capture(*calibration, "zero");
    EXPECT_EQ(calibration->messageLabel()->text(), "The reference temperature is not a number.");
    capture(*calibration, "0");
    EXPECT_EQ(calibration->messageLabel()->text(), "Point 1 captured.");
    EXPECT_FALSE(calibration->applyButton()->isEnabled()); // one point fits nothing

    hold(*calibration, 3000, 10);
    capture(*calibration, "100");
    ASSERT_EQ(calibration->session().points().size(), 2u);
    EXPECT_EQ(calibration->session().points()[0].point.count, 1000);
    EXPECT_EQ(calibration->session().points()[1].point.count, 3000);
    QTableWidget* points = calibration->pointsTable();
    ASSERT_EQ(points->rowCount(), 2);
    EXPECT_EQ(points->item(1, 0)->text(), "3000.0");
    EXPECT_EQ(points->item(1, 5)->text(), QString::fromUtf8("100.0 \u00B0C"));

    edit(*calibration, "Operator")->setText("Ann, lab 2");
    edit(*calibration, "Reference instrument")->setText("PT100 \"ref\"");
    ASSERT_TRUE(calibration->applyButton()->isEnabled());
    QTest::mouseClick(calibration->applyButton(), Qt::LeftButton);
    EXPECT_EQ(calibration->messageLabel()->text(),
              "Applied to Probe 1. Save & Exit keeps it in the settings file.");

    EXPECT_EQ(probeCalibration(*window, 0), (CalibrationFields{1000, 3000, 0, 100, 0}));
    EXPECT_EQ(window->controlText(kP1MinCounts), "1000");
    EXPECT_EQ(window->controlText(kP1FullScaleCounts), "3000");
    EXPECT_EQ(display1After(1000), celsius("0.0"));
    EXPECT_EQ(display1After(3000), celsius("100.0"));
    EXPECT_EQ(display1After(2000), celsius("50.0"));

    const CalibrationRecordLoad load = record();
    EXPECT_TRUE(load.problems.empty());
    ASSERT_EQ(load.changes.size(), 1u);
    const CalibrationChange& row = load.changes[0];
    EXPECT_EQ(row.source, "calibrate");
    EXPECT_EQ(row.probe, 0);
    EXPECT_EQ(row.channel, probeChannel(*window, 0));
    EXPECT_EQ(row.time, (kStartMs + 23'000) / 1000);
    EXPECT_EQ(row.before, kExampleProbe1);
    EXPECT_EQ(row.after, (CalibrationFields{1000, 3000, 0, 100, 0}));
    ASSERT_EQ(row.points.size(), 2u);
    EXPECT_EQ(row.points[0], (CalibrationPoint{1000, std::sqrt(10.0 / 9), 0}));
    EXPECT_EQ(row.points[1].reference, 100);
    EXPECT_DOUBLE_EQ(row.slope, 0.05);
    EXPECT_DOUBLE_EQ(row.intercept, -50);
    EXPECT_EQ(row.operatorName, "Ann, lab 2");
    EXPECT_EQ(row.reference, "PT100 \"ref\"");
    EXPECT_EQ(row.note, "");

    // Save & Exit keeps the applied fields in the settings file.
    QTest::mouseClick(window->control(Dialog::Ok), Qt::LeftButton);
    std::unique_ptr<CProbeDlg> again = start();
    EXPECT_EQ(probeCalibration(*again, 0), (CalibrationFields{1000, 3000, 0, 100, 0}));
}

// Assistive technology reads every field and live value by its name, and the probe box
// with the probe chosen.
TEST_F(CalibrationWindowTest, EveryFieldAndValueIsNamed) {
    CCalibrateDlg* calibration = openCalibration();
    ASSERT_NE(calibration, nullptr);
    const auto nameOf = [](QWidget* widget) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->text(QAccessible::Name).toStdString() : std::string();
    };
    for (QWidget* widget : calibration->findChildren<QWidget*>()) {
        const bool input =
            qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget->parentWidget());
        if (input || qobject_cast<QTableWidget*>(widget))
            EXPECT_FALSE(nameOf(widget).empty()) << widget->metaObject()->className();
    }
    EXPECT_EQ(nameOf(calibration->referenceEdit()), "Reference temperature");
    EXPECT_EQ(nameOf(calibration->countLabel()), "Count");
    EXPECT_EQ(nameOf(calibration->probeBox()), "Probe");
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(calibration->probeBox())->text(QAccessible::Value),
        "Probe 1");
}

// Setup's OK records each probe it changed, and only those; a record that cannot be written
// is told under the status line and the change stands.
TEST_F(CalibrationWindowTest, SetupOkRecordsEachChangedProbeAndAFailureIsToldNotStopping) {
    runSetup([](CSetupDlg& setup) { setup.setControlText(kLogPath, "other.log"); });
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("calibration.csv")));

    nowMs = kStartMs + 5000;
    runSetup([](CSetupDlg& setup) { setup.setControlText(kP2MinCounts, "5"); });
    CalibrationRecordLoad load = record();
    ASSERT_EQ(load.changes.size(), 1u);
    EXPECT_EQ(load.changes[0].source, "setup");
    EXPECT_EQ(load.changes[0].probe, 1);
    EXPECT_EQ(load.changes[0].time, kStartMs / 1000 + 5);
    EXPECT_EQ(load.changes[0].after.minCounts, 5u);
    EXPECT_EQ(load.changes[0].before.minCounts, 0u);
    EXPECT_EQ(load.changes[0].before.fullScaleCounts, load.changes[0].after.fullScaleCounts);
    EXPECT_TRUE(load.changes[0].points.empty());

    // In a working folder with an accent in its name, the record's place is taken by a
    // folder: the row cannot be written, and the tool tip names the record as it is.
    const QString folder = dir.path() + "/K\u00FChl";
    ASSERT_TRUE(QDir().mkpath(folder + "/calibration.csv"));
    ASSERT_TRUE(QDir::setCurrent(folder));
    runSetup([](CSetupDlg& setup) { setup.setControlText(kP1Offset, "0.5"); });
    EXPECT_EQ(window->m_p1Offset, 0.5f);
    const QString toolTip = window->controlToolTip(kStatusLine);
    EXPECT_TRUE(toolTip.contains(folder + "/calibration.csv: ")) << toolTip.toStdString();
    EXPECT_TRUE(messages.shown.empty());
    // Written again: the failure goes.
    ASSERT_TRUE(QDir().rmdir("calibration.csv"));
    runSetup([](CSetupDlg& setup) { setup.setControlText(kP1Offset, "0.25"); });
    EXPECT_FALSE(window->controlToolTip(kStatusLine).contains("calibration.csv"));
    EXPECT_EQ(loadCalibrationRecord("calibration.csv").changes.size(), 1u);
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
}

// Files of this process may grow to a given size, no further, while it lasts: a write past it
// fails (EFBIG) as on a disk that has just that much room left.
class FileSizeLimit {
public:
    explicit FileSizeLimit(off_t size) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(size), m_old.rlim_max};
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = nullptr;
    bool m_set = false;
};

// One Setup's OK that changes both probes writes a row for each. When the first cannot be
// written and the second can, the failure is still told: the lost row is not hidden.
TEST_F(CalibrationWindowTest, ARowThatCannotBeWrittenIsToldThoughTheNextIsWritten) {
    runSetup([](CSetupDlg& setup) { setup.setControlText(kP2MinCounts, "5"); });
    const QString path = QDir(dir.path()).filePath("calibration.csv");
    ASSERT_EQ(record().changes.size(), 1u);

    // Room for probe 2's row exactly: probe 1's, with its longer numbers, does not fit.
    CalibrationChange second;
    second.probe = 1;
    second.source = kCalibrationSetup;
    second.channel = probeChannel(*window, 1);
    second.before = probeCalibration(*window, 1);
    second.after = second.before;
    second.after.minCounts = 6;
    second.time = nowMs / 1000;
    {
        const FileSizeLimit limit(QFileInfo(path).size() + off_t(calibrationRow(second).size()));
        ASSERT_TRUE(limit.set());
        runSetup([](CSetupDlg& setup) {
            setup.setControlText(kP1MinTemp, "-40.125");
            setup.setControlText(kP1Offset, "-0.0625");
            setup.setControlText(kP2MinCounts, "6");
        });
    }
    EXPECT_EQ(window->m_p1Offset, -0.0625f);
    const CalibrationRecordLoad load = record();
    ASSERT_EQ(load.changes.size(), 2u) << "the broken row is cut back off";
    EXPECT_EQ(load.changes[1].probe, 1);
    EXPECT_EQ(load.changes[1].after.minCounts, 6u);
    const QString toolTip = window->controlToolTip(kStatusLine);
    EXPECT_TRUE(toolTip.contains(path + ": ")) << toolTip.toStdString();
}

// A fit the fields cannot keep is refused in the window, and nothing changes.
TEST_F(CalibrationWindowTest, ARefusedFitIsShownAndNothingIsApplied) {
    CCalibrateDlg* calibration = openCalibration();
    ASSERT_NE(calibration, nullptr);
    hold(*calibration, 1000, 11); // ten seconds from the first line
    capture(*calibration, "20");
    hold(*calibration, 1000, 1); // the same count again
    capture(*calibration, "30");
    ASSERT_EQ(calibration->session().points().size(), 2u);
    EXPECT_FALSE(calibration->applyButton()->isEnabled());
    bool shown = false;
    for (auto* label : calibration->findChildren<QLabel*>())
        shown |= label->text() ==
                 "All points lie at one count: capture points at different temperatures.";
    EXPECT_TRUE(shown);
    EXPECT_EQ(probeCalibration(*window, 0), kExampleProbe1);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("calibration.csv")));
}

} // namespace
