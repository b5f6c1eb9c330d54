#include "LogPlot.h"
#include "Pixels.h"
#include "ScratchDir.h"

#include <QFile>
#include <QImage>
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

TEST(LogPlot, TimeTicksFallOnRoundTimes) {
    const std::pair<std::pair<std::int64_t, std::int64_t>, TimeTicks> cases[] = {
        {{0, 10}, {0, 10, 11}},
        {{3, 58}, {0, 60, 7}},               // ten-second steps
        {{28800, 54000}, {28800, 54000, 8}}, // 08:00 to 15:00 in hours
        {{28801, 53999}, {28800, 54000, 8}},
        {{100, 100}, {70, 130, 7}},                   // one instant: a minute around it
        {{0, 86400 * 9}, {0, 86400 * 9, 10}},         // days
        {{-90, 90}, {-90, 90, 7}},                    // before 1970
        {{0, 86400 * 3650}, {0, 2592000 * 122, 123}}, // the longest step at most
    };
    for (const auto& [span, ticks] : cases)
        EXPECT_EQ(timeTicks(span.first, span.second), ticks) << span.first << " " << span.second;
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
