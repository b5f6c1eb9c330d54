#include "LogPlot.h"
#include "Pixels.h"
#include "ScratchDir.h"
#include "TrendDlg.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Probe 1: 0 to 100 counts for 0 to 100 degrees on channel 0; probe 2 on channel 1, the
// same scale shifted by -50 degrees.
const ProbeSetup kSetup = {{{{100, 0, 0, 100, 0}, {100, -50, 0, 100, 0}}}, {0, 1}};

// Two runs of 1000 samples, an hour apart, with counts above the range in the second.
PlotData twoRuns(int columns) {
    PlotData data(0, 4600, columns, kSetup);
    for (int i = 0; i < 1000; ++i)
        data.add({1, i, 0, {std::uint32_t(i % 100), 50, 0}});
    for (int i = 0; i < 1000; ++i)
        data.add({2, 3600 + i, 0, {i == 500 ? 150u : 20u, 60, 0}});
    return data;
}

TEST(LogPlot, ReducesToColumnsAndBreaksBetweenRuns) {
    const PlotData data = twoRuns(46); // 100 seconds per column
    const ProbeCurve p1 = data.curve(0);
    ASSERT_EQ(p1.segments.size(), 2u);
    // Ten columns of the first run, each from 0 to 99 degrees, drawn at the column start.
    ASSERT_EQ(p1.segments[0].size(), 20u);
    EXPECT_EQ(p1.segments[0][0], (PlotPoint{0, 0}));
    EXPECT_EQ(p1.segments[0][1], (PlotPoint{0, 99}));
    EXPECT_EQ(p1.segments[0][19], (PlotPoint{900, 99}));
    // The second run: one column holds the out-of-range spike, the others a flat line.
    ASSERT_EQ(p1.segments[1].size(), 11u);
    EXPECT_EQ(p1.segments[1][0], (PlotPoint{3600, 20}));
    EXPECT_EQ(p1.outOfRange, (std::vector<PlotPoint>{{4100, 150}}));
    EXPECT_EQ(data.curve(1).segments.size(), 2u);
    EXPECT_TRUE(data.curve(1).outOfRange.empty());
    // The axis covers the samples in range and the spike near them.
    EXPECT_EQ(data.temperatureRange(), (std::pair<double, double>{0, 150}));
}

TEST(LogPlot, AWrappedCountDoesNotFlattenTheAxis) {
    PlotData data(0, 10, 10, kSetup);
    data.add({1, 0, 0, {10, 20, 0}});          // 10 and -30 degrees
    data.add({1, 1, 0, {4294967295u, 30, 0}}); // some 4e9 degrees
    EXPECT_EQ(data.temperatureRange(), (std::pair<double, double>{-30, 50}));
    PlotData outOnly(0, 10, 10, kSetup);
    outOnly.add({1, 0, 0, {200, 300, 0}});
    EXPECT_EQ(outOnly.temperatureRange(), (std::pair<double, double>{200, 250}));
    EXPECT_EQ(PlotData(0, 10, 10, kSetup).temperatureRange(), std::nullopt);
}

// Labels seven pixels a character wide, on a plot wide enough for ten of any.
int sevenPixels(const QString& format) {
    return int(format.size()) * 7;
}

TEST(LogPlot, TimeTicksFallOnRoundTimes) {
    const std::pair<std::pair<std::int64_t, std::int64_t>, TimeTicks> cases[] = {
        {{0, 10}, {0, 10, 11, "HH:mm:ss"}},
        {{3, 58}, {0, 60, 7, "HH:mm:ss"}},            // ten-second steps
        {{28800, 54000}, {28800, 54000, 8, "HH:mm"}}, // 08:00 to 15:00 in hours
        {{28801, 53999}, {28800, 54000, 8, "HH:mm"}},
        {{100, 100}, {70, 130, 7, "HH:mm:ss"}},                 // one instant: a minute around it
        {{-90, 90}, {-90, 90, 7, "HH:mm:ss"}},                  // across midnight, before 1970
        {{72000, 93600}, {72000, 93600, 7, "HH:mm"}},           // 20:00 to 02:00 the next day
        {{0, 129600}, {0, 129600, 7, "MM-dd HH:mm"}},           // 36 hours: times of day repeat
        {{0, 86400 * 9}, {0, 86400 * 9, 10, "MM-dd"}},          // days
        {{0, 86400 * 3650}, {0, 31536000 * 10, 11, "yyyy-MM"}}, // years
        {{0, 86400LL * 365200}, {0, 1577836800LL * 20, 21, "yyyy-MM"}}, // the longest step at most
    };
    for (const auto& [span, ticks] : cases)
        EXPECT_EQ(timeTicks(span.first, span.second, 2000, sevenPixels), ticks)
            << span.first << " " << span.second;
}

// Narrower plots take longer steps, so that each label has the room it needs.
TEST(LogPlot, TimeTicksTakeLongerStepsOnNarrowerPlots) {
    const std::pair<int, TimeTicks> cases[] = {
        {2000, {76200, 76740, 10, "HH:mm"}}, // nine minutes from 21:10 in one-minute steps
        {400, {76200, 76800, 6, "HH:mm"}},
        {200, {76200, 76800, 3, "HH:mm"}},
        {60, {76200, 76800, 2, "HH:mm"}},
        {10, {76200, 76800, 2, "HH:mm"}}, // nothing fits: the shortest step that holds the span
    };
    for (const auto& [width, ticks] : cases)
        EXPECT_EQ(timeTicks(76200, 76738, width, sevenPixels), ticks) << width;
}

// Every size the tool accepts, for spans from a minute to ten years: the labels that the axis
// draws at its ticks differ, each fits the room between two ticks, and the axis holds the
// samples.
TEST(LogPlot, TimeLabelsFitAndDifferAtEverySize) {
    constexpr std::int64_t k2025Dec12 = 1765497600;
    const std::pair<const char*, std::pair<std::int64_t, std::int64_t>> spans[] = {
        {"a minute", {k2025Dec12 + 76200, k2025Dec12 + 76259}},
        {"nine minutes", {k2025Dec12 + 76200, k2025Dec12 + 76738}},
        {"three hours", {k2025Dec12 + 36000, k2025Dec12 + 46800}},
        {"across midnight", {k2025Dec12 + 79200, k2025Dec12 + 86400 + 7200}},
        {"thirty hours", {k2025Dec12, k2025Dec12 + 108000}},
        {"ten days", {k2025Dec12, k2025Dec12 + 864000}},
        {"ten years", {k2025Dec12 - 315360000, k2025Dec12}},
    };
    const QSize sizes[] = {{200, 200}, {900, 420}, {1200, 600}, {200, 10000}, {10000, 200}};
    for (const auto& [name, span] : spans)
        for (const QSize size : sizes) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            PlotData data(span.first, span.second, size.width(), kSetup);
            data.add({1, span.first, 0, {10, 20, 0}});
            data.add({1, span.second, 0, {30, 40, 0}});
            const auto view = plotView(data, kSetup, "title", size);
            auto* axis = qobject_cast<QDateTimeAxis*>(view->chart()->axes(Qt::Horizontal).value(0));
            ASSERT_NE(axis, nullptr);
            ASSERT_GE(axis->tickCount(), 2);
            EXPECT_LE(axis->min().toSecsSinceEpoch(), span.first);
            EXPECT_GE(axis->max().toSecsSinceEpoch(), span.second);
            const qint64 from = axis->min().toMSecsSinceEpoch(),
                         to = axis->max().toMSecsSinceEpoch();
            const qreal room = view->chart()->plotArea().width() / (axis->tickCount() - 1);
            const QFontMetrics metrics(axis->labelsFont());
            QStringList labels;
            for (int i = 0; i < axis->tickCount(); ++i) {
                const qint64 t = from + (to - from) * i / (axis->tickCount() - 1);
                labels
                    << QDateTime::fromMSecsSinceEpoch(t, QTimeZone::utc()).toString(axis->format());
                EXPECT_LT(metrics.horizontalAdvance(labels.back()), room)
                    << labels.back().toStdString();
            }
            EXPECT_EQ(labels.removeDuplicates(), 0) << labels.join(" ").toStdString();
        }
}

// One sample every ten seconds, the stamps' rounding making some steps 9 or 11 s: a lost
// sample leaves the line whole; a pause of 40 s and one of five minutes break it, in the
// data and in the chart's series alike.
TEST(LogPlot, APauseInsideARunBreaksTheLine) {
    PlotData data(0, 1000, 1000, kSetup); // a second per column
    for (const std::int64_t t : {0, 10, 19, 30, 40, 51, 60, 80, 90, 130, 140, 440, 450})
        data.add({1, t, 0, {std::uint32_t(t % 100), 50, 0}});
    const auto starts = [](const std::vector<std::vector<PlotPoint>>& segments) {
        std::vector<std::pair<double, double>> result;
        for (const auto& segment : segments)
            result.emplace_back(segment.front().time, segment.back().time);
        return result;
    };
    const std::vector<std::pair<double, double>> stretches = {{0, 90}, {130, 140}, {440, 450}};
    EXPECT_EQ(starts(data.curve(0).segments), stretches);
    EXPECT_EQ(starts(data.curve(1).segments), stretches);

    const auto view = plotView(data, kSetup, "title", {800, 400});
    std::vector<std::pair<double, double>> drawn;
    for (QAbstractSeries* series : view->chart()->series())
        if (auto* line = qobject_cast<QLineSeries*>(series);
            line && line->name().startsWith("Probe 1"))
            drawn.emplace_back(line->points().front().x() / 1000, line->points().back().x() / 1000);
    EXPECT_EQ(drawn, stretches);
}

// The trend window marks an out-of-range sample as the plot does, in the same colours.
TEST(LogPlot, TheTrendWindowDrawsProbesAndOutOfRangeMarksAlike) {
    PlotData data(0, 10, 10, kSetup);
    data.add({1, 5, 0, {150, 150, 0}});
    const auto view = plotView(data, kSetup, "title", {800, 400});
    TrendHistory history;
    CTrendDlg trend(
        history, [] { return TrendTime{}; }, [](int) { return QString(); }, nullptr);
    for (int probe = 0; probe < 2; ++probe) {
        SCOPED_TRACE(probe);
        QScatterSeries* plotted = nullptr;
        QLineSeries* line = nullptr;
        for (QAbstractSeries* series : view->chart()->series()) {
            if (!series->name().startsWith(QString("Probe %1").arg(probe + 1))) continue;
            if (auto* marks = qobject_cast<QScatterSeries*>(series))
                plotted = marks;
            else
                line = qobject_cast<QLineSeries*>(series);
        }
        ASSERT_TRUE(plotted && line);
        const QScatterSeries* marks = trend.marks(probe);
        EXPECT_EQ(marks->name(), plotted->name());
        EXPECT_EQ(marks->markerShape(), plotted->markerShape());
        EXPECT_EQ(marks->markerSize(), plotted->markerSize());
        EXPECT_EQ(marks->color(), plotted->color());
        EXPECT_EQ(marks->borderColor(), plotted->borderColor());
        EXPECT_EQ(trend.series(probe)->pen(), line->pen());
    }
}

TEST(LogPlot, AProbeWithoutAChannelHasNoLine) {
    ProbeSetup setup = kSetup;
    setup.channels = {-1, 1};
    PlotData data(0, 10, 10, setup);
    data.add({0, 5, 0, {1, 2, 3}});
    EXPECT_TRUE(data.curve(0).segments.empty());
    EXPECT_EQ(data.curve(1).segments.size(), 1u);
}

TEST(LogPlot, WritesAPictureWithBothLines) {
    ScratchDir dir;
    const PlotData data = twoRuns(800);
    ASSERT_EQ(renderPlot(data, kSetup, "two runs", {800, 400}, "plot.png"), "");
    const QImage image("plot.png");
    ASSERT_EQ(image.size(), QSize(800, 400));
    EXPECT_GT(pixelsNear(image, QColor("#1f5fbf")), 200);
    EXPECT_GT(pixelsNear(image, QColor("#d7301f")), 200);

    ASSERT_EQ(renderPlot(data, kSetup, "two runs", {800, 400}, "plot.pdf"), "");
    QFile pdf("plot.pdf");
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));

    EXPECT_EQ(renderPlot(data, kSetup, "", {800, 400}, "no/such/folder/plot.png"),
              "No such file or directory");
}

} // namespace
