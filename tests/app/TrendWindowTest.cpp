#include "AlarmView.h"
#include "AlarmsDlg.h"
#include "FailingWrite.h"
#include "MainWindowFixture.h"
#include "Pixels.h"
#include "Resources.h"
#include "SettingsBytes.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QScatterSeries>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr std::int64_t kStartMs = 963511402000; // the fixture's Thu Jul 13 18:03:22 2000 UTC
constexpr std::int64_t kLineMs = 500;           // the fake clock's step for each line, unless set

// The example settings' calibrations, as the main window converts with them.
const Calibration kProbe1 = {100, 0, 0, 32767, 0}, kProbe2 = {50, -10, 0.5f, 32767, 0};

class TrendWindowTest : public MainWindowFixture {
protected:
    void TearDown() override { CTrendDlg::setFileChooser(nullptr); }

    // The main window on the example settings, reading port 1 from the pseudo-terminal, with
    // a trend clock that moves on by lineMs each time it is read (once per accepted line) and
    // the alarms' clock at alarmMs.
    std::unique_ptr<CProbeDlg> start() {
        dir.write("vemo.dat", exampleSettingsFile());
        pty.linkAs("COM1");
        return MainWindowFixture::start(
            [this] {
                const std::int64_t now = kStartMs + lineMs * reads++;
                return TrendTime{now, now};
            },
            [this] { return alarmMs; });
    }

    // Sends lines and waits until the main window has shown the last one. (Waits use
    // qWaitFor with gtest checks: a failing QTRY_* only returns from the function.)
    void send(CProbeDlg& window, const QByteArray& lines, const std::string& lastStatus) {
        pty.write(lines);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.controlText(kStatusLine) == lastStatus; }))
            << lastStatus;
    }

    static CTrendDlg* trendOf(CProbeDlg& window) { return window.findChild<CTrendDlg*>(); }

    static CTrendDlg* openTrend(CProbeDlg& window) {
        window.sendSysCommand(CProbeDlg::kTrendCommand);
        return trendOf(window);
    }

    static QValueAxis* timeAxisOf(CTrendDlg& trend) {
        return qobject_cast<QValueAxis*>(trend.chart()->axes(Qt::Horizontal).value(0));
    }

    static QPushButton* button(CTrendDlg& trend, const QString& text) {
        for (QPushButton* button : trend.findChildren<QPushButton*>())
            if (button->text() == text) return button;
        return nullptr;
    }

    static std::vector<QPointF> points(QXYSeries* series) {
        const QList<QPointF> list = series->points();
        return {list.begin(), list.end()};
    }

    PtyPair pty;
    std::int64_t reads = 0;
    std::int64_t lineMs = kLineMs;
    std::int64_t alarmMs = kStartMs;
};

// Cheap redraws come four times a second; dearer ones far enough apart that drawing takes a
// hundredth of the time; on a long span, no sooner than the line moves by a pixel; but never
// more than two seconds apart.
TEST(TrendRedraw, IntervalKeepsDrawingToAHundredthOfTheTimeAndWaitsForAPixel) {
    struct Case {
        std::int64_t drawingNs, msPerPixel;
        int intervalMs;
    };
    const Case cases[] = {
        {0, 0, 250},
        {2'500'000, 0, 250},
        {2'500'001, 0, 250},
        {3'000'000, 0, 300},
        {8'000'000, 0, 800},
        {20'000'000, 0, 2000},
        {1'000'000'000, 0, 2000},
        {0, 86, 250},          // one minute over 700 pixels
        {0, 857, 857},         // ten minutes
        {8'000'000, 500, 800}, // drawing weighs more than the pixel
        {3'000'000, 857, 857}, // the pixel more than drawing
        {0, 5'142, 2000},      // an hour: a new sample still shows within two seconds
    };
    for (const Case& c : cases)
        EXPECT_EQ(redrawIntervalMs(c.drawingNs, c.msPerPixel), c.intervalMs)
            << c.drawingNs << " ns, " << c.msPerPixel << " ms a pixel";
}

// A line broken more often than its stretches are drawn apart: the pool of series stops at
// its limit and the last one takes the rest; a view with fewer stretches empties the series
// it does not use.
TEST(TrendStretches, ThePoolStopsAtItsLimitAndAViewEmptiesWhatItDoesNotUse) {
    TrendHistory history;
    const std::int64_t stretches = CTrendDlg::kMaxStretches + 6; // two samples each
    for (std::int64_t i = 0; i < stretches; ++i) {
        history.breakLines();
        history.add(0, i * 1000, float(i), true);
        history.add(0, i * 1000 + 500, float(i), true);
    }
    CTrendDlg trend(
        history, [] { return TrendTime{}; }, [](int) { return QString(); }, nullptr);
    trend.show();
    trend.setSpan(CTrendDlg::SinceStart);
    std::vector<QLineSeries*> series = trend.stretches(0);
    ASSERT_EQ(series.size(), CTrendDlg::kMaxStretches);
    EXPECT_EQ(series[0]->count(), 2);
    EXPECT_EQ(series[1]->points(), (QList<QPointF>{{1000, 1}, {1500, 1}}));
    EXPECT_EQ(series.back()->count(), 2 * 7);

    trend.setSpan(CTrendDlg::OneMinute); // from 9.5 s: the stretches from the tenth on
    series = trend.stretches(0);
    ASSERT_EQ(series.size(), CTrendDlg::kMaxStretches);
    EXPECT_EQ(series[0]->points(), (QList<QPointF>{{9000, 9}, {9500, 9}}));
    EXPECT_EQ(series[stretches - 10]->count(), 2);
    EXPECT_EQ(series[stretches - 9]->count(), 0);
    EXPECT_EQ(series.back()->count(), 0);
}

TEST_F(TrendWindowTest, OpensFromTheWindowMenuAndByCtrlTOneAtATime) {
    auto window = start();
    const QStringList items = useWindowMenu(*window, [](QMenu& menu) {
        QTest::keyClick(&menu, Qt::Key_T); // the item's mnemonic
    });
    ASSERT_GE(items.size(), 5);
    EXPECT_EQ(items.mid(items.size() - 5), (QStringList{"&Trend...", "&Alarms...", "&Calibrate...",
                                                        "&Publishing...", "&About Vemo..."}));
    QPointer<CTrendDlg> trend = trendOf(*window);
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->isVisible());
    EXPECT_FALSE(trend->isModal());
    EXPECT_EQ(trend->windowTitle(), "Vemo Trend");

    window->sendSysCommand(CProbeDlg::kTrendCommand); // a second request raises the same window
    EXPECT_EQ(window->findChildren<CTrendDlg*>().size(), 1);
    trend->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return trend.isNull(); }));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
    ASSERT_NE(trendOf(*window), nullptr);
    EXPECT_TRUE(trendOf(*window)->isVisible());
}

TEST_F(TrendWindowTest, SeriesHoldTheConvertedValuesOfEveryAcceptedLineSinceTheStart) {
    auto window = start();
    send(*window, "XSMADC,0,32767,0\n", "Data Received"); // before the window opens
    CTrendDlg* trend = openTrend(*window);
    ASSERT_NE(trend, nullptr);
    QTest::mouseClick(window->control(kLoggingSwitch), Qt::LeftButton);
    send(*window, "XSMADC,32767,0,0\ngarbage\n", "Invalid Data: 'GARBAGE'");
    QTest::mouseClick(window->control(kLoggingSwitch), Qt::LeftButton);
    send(*window, "XSMADC,40000,16384,0\n", "P1 Counts Out Of Range");

    const double over = convertCounts(40000, kProbe1), half = convertCounts(16384, kProbe2);
    const std::vector<QPointF> probe1 = {
        {kStartMs, 0.0}, {kStartMs + kLineMs, 100.0}, {kStartMs + 2 * kLineMs, over}};
    const std::vector<QPointF> probe2 = {
        {kStartMs, 40.5}, {kStartMs + kLineMs, -9.5}, {kStartMs + 2 * kLineMs, half}};
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trend->redrawPending(); }));
    EXPECT_EQ(points(trend->series(0)), probe1);
    EXPECT_EQ(points(trend->series(1)), probe2);
    EXPECT_EQ(points(trend->marks(0)), std::vector<QPointF>{probe1.back()});
    EXPECT_TRUE(points(trend->marks(1)).empty());
    EXPECT_EQ(trend->series(0)->name(), "Probe 1");
    EXPECT_EQ(trend->series(1)->name(), "Probe 2");
    EXPECT_EQ(trend->currentLabel(0)->text(), QString::fromUtf8("Probe 1: (122.1) °C"));
    EXPECT_EQ(trend->currentLabel(1)->text(), QString::fromUtf8("Probe 2: 15.5 °C"));
}

// Nothing is read while Setup is open or the device is away: the line stops before the pause
// and starts again after it, in a series of its own drawn like the first, never across it.
TEST_F(TrendWindowTest, ASetupPauseAndALostDeviceShowAsGapsNotLines) {
    auto window = start();
    window->component(kSerialControl)->findChild<QTimer*>()->setInterval(20);
    send(*window, "XSMADC,0,0,0\nXSMADC,32767,0,0\n", "Data Received");
    CTrendDlg* trend = openTrend(*window); // after the first sample: reads no clock of its own
    ASSERT_NE(trend, nullptr);
    QTimer::singleShot(0, [] {
        QWidget* setup = QApplication::activeModalWidget();
        ASSERT_NE(setup, nullptr);
        QTest::keyClick(setup, Qt::Key_Escape);
    });
    QTest::mouseClick(window->control(kSetupButton), Qt::LeftButton);
    send(*window, "XSMADC,0,0,0\nXSMADC,16384,0,0\n", "Data Received");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trend->redrawPending(); }));
    ASSERT_EQ(trend->stretches(0).size(), 2u);
    const std::vector<QPointF> before = {{kStartMs, 0.0}, {kStartMs + kLineMs, 100.0}};
    const std::vector<QPointF> after = {{kStartMs + 2 * kLineMs, 0.0},
                                        {kStartMs + 3 * kLineMs, convertCounts(16384, kProbe1)}};
    EXPECT_EQ(points(trend->stretches(0)[0]), before);
    EXPECT_EQ(points(trend->stretches(0)[1]), after);
    EXPECT_EQ(trend->stretches(1).size(), 2u);
    for (int probe = 0; probe < 2; ++probe)
        EXPECT_EQ(trend->stretches(probe)[1]->pen(), trend->series(probe)->pen());

    pty.closeMaster();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->controlText(kStatusLine) == "Com 1 ERR: 9600,N,8,1 echo:0"; }));
    PtyPair next;
    QFile::remove("COM1");
    next.linkAs("COM1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->m_comm.GetPortOpen(); }));
    next.write("XSMADC,0,0,0\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads == 5; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trend->redrawPending(); }));
    ASSERT_EQ(trend->stretches(0).size(), 3u);
    EXPECT_EQ(points(trend->stretches(0)[1]), after);
    EXPECT_EQ(points(trend->stretches(0)[2]),
              (std::vector<QPointF>{{kStartMs + 4 * kLineMs, 0.0}}));
}

// A converter that falls silent for the no-data time breaks the lines too: drawn across the
// silence, a line would show readings that never came.
TEST_F(TrendWindowTest, ASilenceThatRaisesNoDataIsAGap) {
    dir.write("vemo.conf", "[alarms]\nno_data_seconds=2\n");
    auto window = start();
    send(*window, "XSMADC,0,0,0\n", "Data Received");
    CTrendDlg* trend = openTrend(*window);
    ASSERT_NE(trend, nullptr);
    alarmMs += 3000;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->controlToolTip(kP1Display).startsWith("No data since"); }));
    pty.write("XSMADC,32767,0,0\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads == 2; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trend->redrawPending(); }));
    EXPECT_EQ(trend->stretches(1).size(), 2u);
    ASSERT_EQ(trend->stretches(0).size(), 2u);
    EXPECT_EQ(points(trend->stretches(0)[1]), (std::vector<QPointF>{{kStartMs + kLineMs, 100.0}}));
}

TEST_F(TrendWindowTest, ABurstOfSamplesMakesOneRedrawAndAMinimizedWindowNone) {
    auto window = start();
    CTrendDlg* trend = openTrend(*window);
    ASSERT_NE(trend, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trend->redrawPending(); }));
    const int before = trend->redraws();
    for (int i = 0; i < 100; ++i)
        trend->sampleAdded();
    EXPECT_TRUE(trend->redrawPending());
    EXPECT_EQ(trend->redraws(), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trend->redraws() > before; }));
    EXPECT_EQ(trend->redraws(), before + 1);
    EXPECT_FALSE(trend->redrawPending());

    trend->showMinimized(); // nothing to draw until restored
    trend->sampleAdded();
    EXPECT_FALSE(trend->redrawPending());
    trend->showNormal();
    EXPECT_GT(trend->redraws(), before + 1);
}

// On a long span the chart waits until the line has moved by a pixel (two seconds at most),
// while the probes' texts above it follow the displays at the next quarter of a second.
TEST_F(TrendWindowTest, OnALongSpanTheTextsFollowFirstAndTheChartSoonAfter) {
    auto window = start();
    send(*window, "XSMADC,0,0,0\n", "Data Received");
    CTrendDlg* trend = openTrend(*window);
    ASSERT_NE(trend, nullptr);
    trend->setSpan(CTrendDlg::OneHour); // seconds a pixel
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trend->redrawPending(); }));
    const int before = trend->redraws();
    const QString was = trend->currentLabel(0)->text();
    send(*window, "XSMADC,40000,0,0\n", "P1 Counts Out Of Range");
    ASSERT_TRUE(QTest::qWaitFor([&] { return trend->currentLabel(0)->text() != was; }));
    EXPECT_EQ(trend->currentLabel(0)->text(), QString::fromUtf8("Probe 1: (122.1) °C"));
    EXPECT_EQ(trend->redraws(), before);
    EXPECT_EQ(trend->series(0)->count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trend->redraws() > before; }));
    EXPECT_EQ(trend->series(0)->count(), 2);
    EXPECT_FALSE(trend->redrawPending());
}

TEST_F(TrendWindowTest, ZoomingOrPanningStopsFollowingUntilFollowIsClicked) {
    auto window = start();
    send(*window, "XSMADC,0,0,0\nXSMADC,16384,0,0\n", "Data Received");
    CTrendDlg* trend = openTrend(*window);
    ASSERT_NE(trend, nullptr);
    auto* view = trend->findChild<QChartView*>();
    QValueAxis* timeAxis = timeAxisOf(*trend);
    ASSERT_TRUE(view && timeAxis);
    const QPoint mid = trend->chart()->plotArea().center().toPoint();
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(mid, view->mapToGlobal(mid), {}, {0, 120}, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    const std::pair<const char*, std::function<void()>> moves[] = {
        {"drag across",
         [&] {
             QTest::mousePress(view->viewport(), Qt::LeftButton, {}, mid - QPoint(100, 0));
             QTest::mouseMove(view->viewport(), mid + QPoint(100, 0));
             QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, mid + QPoint(100, 0));
         }},
        {"wheel", [&] { wheel(Qt::NoModifier); }},
        {"shift and wheel", [&] { wheel(Qt::ShiftModifier); }},
        {"left arrow", [&] { QTest::keyClick(view, Qt::Key_Left); }},
        {"plus", [&] { QTest::keyClick(view, Qt::Key_Plus); }},
    };
    int lines = 2;
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        const std::pair followed(timeAxis->min(), timeAxis->max());
        move();
        EXPECT_FALSE(trend->following());
        EXPECT_TRUE(trend->followButton()->isEnabled());
        EXPECT_EQ(trend->spanBox()->currentText(), "Custom");
        const std::pair moved(timeAxis->min(), timeAxis->max());
        EXPECT_NE(moved, followed);
        send(*window, "XSMADC,40000,0,0\n", "P1 Counts Out Of Range");
        ++lines;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !trend->redrawPending(); }));
        EXPECT_EQ(std::pair(timeAxis->min(), timeAxis->max()), moved); // stays put

        QTest::mouseClick(trend->followButton(), Qt::LeftButton);
        EXPECT_TRUE(trend->following());
        EXPECT_FALSE(trend->followButton()->isEnabled());
        EXPECT_EQ(trend->spanBox()->currentText(), "10 min");
        EXPECT_EQ(trend->spanBox()->count(), 4);
        const QList<QPointF> line = trend->series(0)->points();
        ASSERT_EQ(line.size(), lines);
        EXPECT_EQ(timeAxis->max(), line.back().x());
        send(*window, "XSMADC,0,0,0\n", "Data Received");
        ++lines;
    }
}

// After a zoom the span box says "Custom"; choosing a span from it (here by keyboard) follows
// that span again.
TEST_F(TrendWindowTest, ASpanChosenAfterAZoomIsFollowedAgain) {
    auto window = start();
    send(*window, "XSMADC,0,0,0\nXSMADC,16384,0,0\n", "Data Received");
    CTrendDlg* trend = openTrend(*window);
    ASSERT_NE(trend, nullptr);
    QTest::keyClick(trend->findChild<QChartView*>(), Qt::Key_Plus);
    ASSERT_EQ(trend->spanBox()->currentText(), "Custom");
    QTest::keyClick(trend->spanBox(), Qt::Key_Up);
    EXPECT_TRUE(trend->following());
    EXPECT_EQ(trend->spanBox()->currentText(), "Since start");
    EXPECT_EQ(trend->spanBox()->count(), 4);
    EXPECT_LE(timeAxisOf(*trend)->min(), double(kStartMs));
    EXPECT_EQ(timeAxisOf(*trend)->max(), double(kStartMs + kLineMs));
}

TEST_F(TrendWindowTest, EscapeAndCtrlWCloseIt) {
    auto window = start();
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence("Ctrl+W")}) {
        SCOPED_TRACE(keys.toString().toStdString());
        QPointer<CTrendDlg> trend = openTrend(*window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(trend));
        QTest::keySequence(trend->findChild<QChartView*>(), keys);
        EXPECT_TRUE(QTest::qWaitFor([&] { return trend.isNull(); }));
        EXPECT_TRUE(window->isVisible());
    }
}

// The calendar clock set an hour forward and then back while the monotonic one goes on: the
// samples keep their order and their even spacing, each step breaks the line, and the ticks
// read as the UTC time the clock gave there.
TEST_F(TrendWindowTest, AClockStepIsAGapAndEverySampleKeepsItsPlace) {
    constexpr std::int64_t kHourMs = 3'600'000;
    const std::int64_t errors[] = {0, 0, kHourMs, kHourMs, 0, 0}; // the calendar's, per line
    dir.write("vemo.dat", exampleSettingsFile());
    pty.linkAs("COM1");
    auto window = MainWindowFixture::start([&] {
        const std::int64_t monotonic = 1000 * reads;
        return TrendTime{monotonic, kStartMs + monotonic + errors[std::size_t(reads++) % 6]};
    });
    pty.write(QByteArray("XSMADC,0,0,0\n").repeated(6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads == 6; }));
    CTrendDlg* trend = openTrend(*window);
    ASSERT_NE(trend, nullptr);
    trend->setSpan(CTrendDlg::OneMinute);
    const std::vector<QLineSeries*> stretches = trend->stretches(0);
    ASSERT_EQ(stretches.size(), 3u);
    const auto times = [&](std::size_t i) {
        std::vector<double> result;
        for (const QPointF& p : stretches[i]->points())
            result.push_back(p.x() - double(kStartMs));
        return result;
    };
    EXPECT_EQ(times(0), (std::vector<double>{0, 1000}));
    EXPECT_EQ(times(1), (std::vector<double>{2000, 3000}));
    EXPECT_EQ(times(2), (std::vector<double>{4000, 5000}));
    // Up to 18:03:20 as read, 19:03:24 by the clock an hour ahead, then 18:03:26 again.
    auto* axis = qobject_cast<QCategoryAxis*>(timeAxisOf(*trend));
    ASSERT_NE(axis, nullptr);
    const QStringList labels = axis->categoriesLabels();
    EXPECT_EQ(labels.mid(labels.size() - 3), (QStringList{"18:03:20", "19:03:24", "18:03:26"}));
    EXPECT_EQ(axis->endValue("18:03:20"), double(kStartMs - 2000));
    EXPECT_EQ(axis->endValue("19:03:24"), double(kStartMs + 2000));
    EXPECT_EQ(axis->endValue("18:03:26"), double(kStartMs + 4000));
    EXPECT_EQ(trend->imageTitle().front(), "Vemo Trend, 2000-07-13 18:02:27 to 18:03:27 UTC");
}

// A saved or copied picture names what it shows above the chart: the range in UTC and the
// values, in dark text on the white band it adds.
TEST_F(TrendWindowTest, TheImageCarriesATitleWithTheRangeAndTheValues) {
    EXPECT_EQ(trendTitle(kStartMs, kStartMs + 600'000),
              "Vemo Trend, 2000-07-13 18:03:22 to 18:13:22 UTC");
    EXPECT_EQ(trendTitle(kStartMs + 20'000'000, kStartMs + 22'000'000),
              "Vemo Trend, 2000-07-13 23:36:42 to 2000-07-14 00:10:02 UTC");
    auto window = start();
    send(*window, "XSMADC,16384,16384,0\n", "Data Received");
    CTrendDlg* trend = openTrend(*window);
    ASSERT_NE(trend, nullptr);
    const QStringList title = trend->imageTitle();
    ASSERT_EQ(title.size(), 2);
    EXPECT_EQ(title[0], "Vemo Trend, 2000-07-13 17:53:22 to 18:03:22 UTC");
    EXPECT_EQ(title[1], QString::fromUtf8("Probe 1: 50.0 °C    Probe 2: 15.5 °C"));
    const QImage image = trend->image();
    const QImage chart = trend->findChild<QChartView*>()->grab().toImage();
    ASSERT_GT(image.height(), chart.height());
    const int band = image.height() - chart.height();
    int dark = 0;
    for (int y = 0; y < band; ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 200);
    EXPECT_EQ(image.copy(0, band, chart.width(), chart.height()),
              chart.convertToFormat(image.format()));
}

TEST_F(TrendWindowTest, SpansEndAtTheNewestSample) {
    auto window = start();
    send(*window, "XSMADC,0,0,0\nXSMADC,16384,0,0\nXSMADC,40000,0,0\n", "P1 Counts Out Of Range");
    CTrendDlg* trend = openTrend(*window);
    ASSERT_NE(trend, nullptr);
    QValueAxis* timeAxis = timeAxisOf(*trend);
    const std::int64_t last = kStartMs + 2 * kLineMs;
    const std::pair<CTrendDlg::Span, std::int64_t> spans[] = {
        {CTrendDlg::OneMinute, last - 60'000},
        {CTrendDlg::TenMinutes, last - 600'000},
        {CTrendDlg::OneHour, last - 3'600'000},
        {CTrendDlg::SinceStart, kStartMs},
    };
    for (const auto& [span, from] : spans) {
        SCOPED_TRACE(span);
        trend->setSpan(span);
        EXPECT_EQ(timeAxis->min(), double(from));
        EXPECT_EQ(timeAxis->max(), double(last));
    }
}

TEST_F(TrendWindowTest, SaveImageWritesAPngAndCopyPutsTheImageOnTheClipboard) {
    auto window = start();
    CTrendDlg* trend = openTrend(*window);
    ASSERT_NE(trend, nullptr);
    const QSize size = trend->image().size();
    ASSERT_FALSE(size.isEmpty());

    const struct {
        QString chosen, written, message;
        int failingWrite = 0; // the write that fails as on a full disk, if any
    } saves[] = {
        {"trend", "trend.png", ""},
        {"", "", ""}, // cancelled
        {"missing/trend.png", "",
         "The image could not be saved to missing/trend.png: No such file or directory"},
        {"full.png", "", "The image could not be saved to full.png: No space left on device", 1},
        {"trend.png", "trend.png",
         "The image could not be saved to trend.png: No space left on device", 1}, // kept
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.chosen.toStdString());
        CTrendDlg::setFileChooser([&](QWidget*) { return save.chosen; });
        messages.shown.clear();
        std::optional<FailingWrite> full;
        if (save.failingWrite) full.emplace(save.failingWrite);
        QTest::mouseClick(button(*trend, "Save &Image..."), Qt::LeftButton);
        EXPECT_EQ(messages.texts().empty(), save.message.isEmpty());
        if (!save.message.isEmpty()) {
            EXPECT_EQ(messages.texts()[0], save.message.toStdString());
        }
        if (!save.written.isEmpty()) {
            EXPECT_EQ(QImage(save.written, "PNG").size(), size);
        }
    }
    EXPECT_EQ(QDir().entryList(QDir::Files), (QStringList{"COM1", "trend.png", "vemo.dat"}));

    QTest::mouseClick(button(*trend, "&Copy"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->image().size(), size);
}

// A wave over three minutes, one line a second, with two counts past full scale: the window
// draws both lines in their colours and the two marks in theirs, within the chart.
TEST_F(TrendWindowTest, DrawsBothLinesAndTheMarksAfterThreeMinutesOfSimulatedData) {
    auto window = start();
    CTrendDlg* trend = openTrend(*window);
    ASSERT_NE(trend, nullptr);
    trend->setSpan(CTrendDlg::SinceStart);
    QByteArray lines;
    const int count = 180;
    for (int i = 0; i < count; ++i) {
        const double phase = i / 30.0;
        const int p1 = i == 60 || i == 120 ? 34000 : int(7000 + 6000 * std::sin(phase) + i * 60);
        const int p2 = int(16000 + 3000 * std::cos(phase / 2));
        lines +=
            QByteArray("XSMADC,") + QByteArray::number(p1) + "," + QByteArray::number(p2) + ",0\n";
    }
    lineMs = 1000;
    pty.write(lines);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trend->series(1)->count() == count; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trend->redrawPending(); }));
    EXPECT_EQ(trend->marks(0)->count(), 2);
    QApplication::processEvents(); // the chart lays out its axes on the next round
    const QImage shot = trend->grab().toImage();
    ASSERT_EQ(shot.size(), trend->size());
    const QWidget* chart = trend->findChild<QChartView*>();
    ASSERT_NE(chart, nullptr);
    const QRect plot = chart->geometry();
    for (int probe = 0; probe < 2; ++probe)
        EXPECT_GT(pixelsNear(shot, trend->series(probe)->color(), plot), 300) << probe;
    // Two filled triangles of a few dozen pixels each; the legend shows one more.
    EXPECT_GT(pixelsNear(shot, trend->marks(0)->color(), plot), 2 * 20);
}

} // namespace

// The alarm limits are level lines over the whole range shown, named in the legend, amber for
// warnings and red for the critical ones; they follow the limits applied in the alarms window,
// and a limit that is not set has no line.
TEST_F(TrendWindowTest, DrawsTheAlarmLimitsAsLinesThatFollowTheAppliedLimits) {
    dir.write("vemo.conf", "[probe1]\nhigh=40\nhigh_high=60\n[probe2]\nlow=-5\n");
    auto window = start();
    send(*window, "XSMADC,0,32767,0\n", "Data Received");
    send(*window, "XSMADC,16384,0,0\n", "Data Received");
    CTrendDlg* trend = openTrend(*window);
    ASSERT_NE(trend, nullptr);
    QValueAxis* values = qobject_cast<QValueAxis*>(trend->chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(values, nullptr);
    const QValueAxis* time = timeAxisOf(*trend);
    // The shown lines: name, colour and value.
    const auto drawn = [&] {
        QStringList lines;
        for (int probe : {0, 1})
            for (AlarmKind kind : CTrendDlg::kLimitKinds) {
                QLineSeries* line = trend->limitLine(probe, kind);
                QLegendMarker* marker = trend->chart()->legend()->markers(line).value(0);
                EXPECT_EQ(marker->isVisible(), line->isVisible()) << line->name().toStdString();
                if (!line->isVisible()) continue;
                const QList<QPointF> points = line->points();
                EXPECT_EQ(points.size(), 2) << line->name().toStdString();
                if (points.size() != 2) continue;
                EXPECT_EQ(points[0].x(), time->min());
                EXPECT_EQ(points[1].x(), time->max());
                EXPECT_EQ(points[0].y(), points[1].y());
                EXPECT_EQ(line->pen().style(), probe == 0 ? Qt::DashLine : Qt::DashDotLine);
                EXPECT_LE(values->min(), points[0].y());
                EXPECT_GE(values->max(), points[0].y());
                lines << QString("%1 %2 %3")
                             .arg(line->name())
                             .arg(line->pen().color() == kCriticalColour  ? "red"
                                  : line->pen().color() == kWarningColour ? "amber"
                                                                          : "other")
                             .arg(points[0].y());
            }
        return lines;
    };
    EXPECT_EQ(drawn(), (QStringList{"P1 high amber 40", "P1 high_high red 60", "P2 low amber -5"}));
    window->sendSysCommand(CProbeDlg::kAlarmsCommand);
    CAlarmsDlg* alarms = window->findChild<CAlarmsDlg*>();
    ASSERT_NE(alarms, nullptr);
    alarms->limitField(0, LimitField::HighHigh)->clear();
    alarms->limitField(1, LimitField::LowLow)->setText("-20.5");
    QTest::mouseClick(alarms->applyButton(), Qt::LeftButton);
    EXPECT_EQ(drawn(),
              (QStringList{"P1 high amber 40", "P2 low amber -5", "P2 low_low red -20.5"}));
    for (int probe : {0, 1})
        for (std::size_t i = 0; i < 4; ++i)
            alarms->limitField(probe, LimitField(i))->clear();
    QTest::mouseClick(alarms->applyButton(), Qt::LeftButton);
    EXPECT_EQ(drawn(), QStringList());
}
