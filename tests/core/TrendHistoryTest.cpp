#include "TrendHistory.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kSecond = 1000;

// Small limits, so that a day's run shows every level at work.
const TrendLimits kSmall = {10 * kSecond, 100, kSecond, 60 * kSecond, 10 * kSecond, 8};

struct BoundCase {
    const char* name;
    int perSecond;
    std::int64_t seconds;
    std::size_t detail, fine, coarse; // the exact counts once the run is over
    std::int64_t coarseWidth;
};

TEST(TrendTrace, KeepsDetailForTheRecentSpanAndBoundedBucketsBeforeIt) {
    const BoundCase cases[] = {
        {"short run keeps every sample", 10, 5, 50, 0, 0, 10 * kSecond},
        // The run ends at 29 s: samples before 19 s leave the detail, one fine slot a second.
        {"detail span", 1, 30, 11, 19, 0, 10 * kSecond},
        {"detail count", 200, 1, 100, 1, 0, 10 * kSecond},
        // Ends at 199 s: fine slots from 139 s on stay; 0 to 138 s would make 14 coarse
        // slots of 10 s, more than 8, so they widen to 7 of 20 s.
        {"fine span", 1, 200, 11, 50, 7, 20 * kSecond},
        // A day: the coarse width doubles from 10 s to 20480 s, leaving five slots.
        {"a day widens the coarse slots", 1, 86400, 11, 50, 5, 20480 * kSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrendTrace trace(kSmall);
        const std::int64_t samples = c.perSecond * c.seconds;
        for (std::int64_t i = 0; i < samples; ++i)
            trace.add(i * kSecond / c.perSecond, float(i % 7), true);
        EXPECT_EQ(trace.detailPoints(), c.detail);
        EXPECT_EQ(trace.fineBuckets(), c.fine);
        EXPECT_EQ(trace.coarseBuckets(), c.coarse);
        EXPECT_EQ(trace.coarseWidthMs(), c.coarseWidth);
    }
}

// Samples that come after the clock was set back fall before the newest fine slot: they
// take slots of their own, one a second, rather than joining the newest.
TEST(TrendTrace, SamplesAfterTheClockWasSetBackKeepFineSlotsOfTheirOwn) {
    TrendTrace trace(kSmall);
    for (std::int64_t i = 0; i < 200; ++i) // 100.0 s to 119.9 s, ten a second
        trace.add(100 * kSecond + i * 100, 20, true);
    ASSERT_EQ(trace.fineBuckets(), 10u);   // 100 s to 109 s; the rest is detail
    for (std::int64_t i = 0; i < 200; ++i) // set back to 0 s: 0.0 s to 19.9 s
        trace.add(i * 100, 30, true);
    // 110 s to 119 s left the detail, then 0 s to 9 s.
    EXPECT_EQ(trace.fineBuckets(), 30u);
    EXPECT_EQ(trace.detailPoints(), 100u);
}

// A trace of ten samples a second apart: values 5 3 8 1 6 2 9 0 4 7, the last three but one
// out of range.
TrendTrace tenSamples() {
    TrendTrace trace;
    const float values[] = {5, 3, 8, 1, 6, 2, 9, 0, 4, 7};
    for (int i = 0; i < 10; ++i)
        trace.add(i * kSecond, values[i], i < 7 || i == 9);
    return trace;
}

TrendPoint at(int second, float value) {
    return {second * kSecond, value};
}

struct PlotCase {
    const char* name;
    std::int64_t from, to;
    int columns, markColumns;
    std::vector<TrendPoint> line, marks;
};

TEST(TrendTrace, PlotsTheSpanAskedFor) {
    const PlotCase cases[] = {
        {"all, few enough to draw as they are",
         0,
         9 * kSecond,
         100,
         100,
         {at(0, 5), at(1, 3), at(2, 8), at(3, 1), at(4, 6), at(5, 2), at(6, 9), at(7, 0), at(8, 4),
          at(9, 7)},
         {at(7, 0), at(8, 4)}},
        {"inside: entered from the sample before",
         2500,
         5 * kSecond,
         100,
         100,
         {at(2, 8), at(3, 1), at(4, 6), at(5, 2)},
         {}},
        {"before the first sample", -5 * kSecond, -1, 100, 100, {}, {}},
        {"after the last sample: the line reaches in",
         20 * kSecond,
         30 * kSecond,
         100,
         100,
         {at(9, 7)},
         {}},
        // Two columns of five: each keeps its lowest and highest in time order, and each
        // mark column its latest mark.
        {"two columns",
         0,
         10 * kSecond - 1,
         2,
         2,
         {at(2, 8), at(3, 1), at(6, 9), at(7, 0)},
         {at(8, 4)}},
        {"every point, thinned marks",
         0,
         10 * kSecond - 1,
         100,
         1,
         {at(0, 5), at(1, 3), at(2, 8), at(3, 1), at(4, 6), at(5, 2), at(6, 9), at(7, 0), at(8, 4),
          at(9, 7)},
         {at(8, 4)}},
    };
    const TrendTrace trace = tenSamples();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TrendPlot plot = trace.plot(c.from, c.to, c.columns, c.markColumns);
        EXPECT_EQ(plot.line, c.line);
        EXPECT_EQ(plot.marks, c.marks);
    }
}

TEST(TrendTrace, OldSpikesAndMarksSurviveTheReduction) {
    TrendTrace trace(kSmall);
    const std::int64_t end = 6 * 3600 * kSecond; // six hours at 10 samples a second
    for (std::int64_t t = 0; t < end; t += 100) {
        const bool spike = t == 100 * kSecond, low = t == 200 * kSecond + 300;
        trace.add(t, spike ? 90.0f : low ? -40.0f : 20.0f + float(t % 1000) / 1000, !low);
    }
    const TrendPlot plot = trace.plot(0, end, 50, 50);
    EXPECT_LE(plot.line.size(), 100u);
    const auto [lowest, highest] = std::minmax_element(
        plot.line.begin(), plot.line.end(),
        [](const TrendPoint& a, const TrendPoint& b) { return a.value < b.value; });
    EXPECT_EQ(*highest, (TrendPoint{100 * kSecond, 90.0f}));
    EXPECT_EQ(*lowest, (TrendPoint{200 * kSecond + 300, -40.0f}));
    EXPECT_EQ(plot.marks, std::vector<TrendPoint>{*lowest});
    EXPECT_TRUE(std::is_sorted(
        plot.line.begin(), plot.line.end(),
        [](const TrendPoint& a, const TrendPoint& b) { return a.timeMs < b.timeMs; }));
    // The recent minute is still there sample by sample.
    const TrendPlot recent = trace.plot(end - 5 * kSecond, end, 1000, 1000);
    EXPECT_EQ(recent.line.size(), 51u); // 50 samples and the one before
}

// Five samples a second apart, a pause (Setup open, the device lost) and five more from 10 s:
// values 0 1 2 3 4, then 10 11 12 13 14.
TrendTrace brokenSamples() {
    TrendTrace trace;
    trace.breakLine(); // before any sample: nothing to break
    for (int i = 0; i < 5; ++i)
        trace.add(i * kSecond, float(i), true);
    trace.breakLine();
    trace.breakLine(); // twice before the next sample: one break
    for (int i = 10; i < 15; ++i)
        trace.add(i * kSecond, float(i), true);
    return trace;
}

struct StretchCase {
    const char* name;
    std::int64_t from, to;
    int columns;
    std::vector<TrendPoint> line;
    std::vector<std::size_t> stretchStarts;
};

// No line crosses the pause: not between the samples either side, not entering the range from
// a sample before the pause, not within a reduced column that holds both sides.
TEST(TrendTrace, ABreakSplitsTheLineIntoStretches) {
    const StretchCase cases[] = {
        {"every point",
         0,
         14 * kSecond,
         100,
         {at(0, 0), at(1, 1), at(2, 2), at(3, 3), at(4, 4), at(10, 10), at(11, 11), at(12, 12),
          at(13, 13), at(14, 14)},
         {5}},
        {"entering from a sample before the pause",
         6 * kSecond,
         12 * kSecond,
         100,
         {at(10, 10), at(11, 11), at(12, 12)},
         {}},
        {"entering from a sample after the pause",
         11500,
         12 * kSecond,
         100,
         {at(11, 11), at(12, 12)},
         {}},
        {"one column holding both sides keeps each side's extremes",
         0,
         15 * kSecond - 1,
         1,
         {at(0, 0), at(4, 4), at(10, 10), at(14, 14)},
         {2}},
    };
    const TrendTrace trace = brokenSamples();
    EXPECT_EQ(trace.breaks(), 1u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TrendPlot plot = trace.plot(c.from, c.to, c.columns, 100);
        EXPECT_EQ(plot.line, c.line);
        EXPECT_EQ(plot.stretchStarts, c.stretchStarts);
    }
}

// A day at a sample a second with a pause after 100 s: long after the samples either side
// were reduced to fine and then ever wider coarse slots, the plot of the whole day still
// breaks exactly at the pause, and only there. Breaks past the limit forget the oldest.
TEST(TrendTrace, ABreakSurvivesTheCoarseLevels) {
    TrendLimits limits = kSmall;
    limits.maxBreaks = 2;
    TrendTrace trace(limits);
    const std::int64_t day = 86400 * kSecond, pauseEnd = 110 * kSecond;
    for (std::int64_t t = 0; t < day; t += kSecond) {
        if (t >= 100 * kSecond && t < pauseEnd) continue;
        if (t == pauseEnd) trace.breakLine();
        trace.add(t, float(t / kSecond % 5), true);
    }
    ASSERT_GT(trace.coarseWidthMs(), pauseEnd); // the pause lies inside one coarse slot
    for (const int columns : {50, 100000}) {
        SCOPED_TRACE(columns);
        const TrendPlot plot = trace.plot(0, day, columns, 10);
        ASSERT_EQ(plot.stretchStarts.size(), 1u);
        const std::size_t start = plot.stretchStarts[0];
        EXPECT_LT(plot.line[start - 1].timeMs, pauseEnd);
        EXPECT_GE(plot.line[start].timeMs, pauseEnd);
    }

    for (const std::int64_t t : {day, day + kSecond, day + 2 * kSecond}) {
        trace.breakLine();
        trace.add(t, 0, true);
    }
    EXPECT_EQ(trace.breaks(), 2u);
    EXPECT_EQ(trace.plot(0, day + 2 * kSecond, 100000, 10).stretchStarts.size(), 2u);
}

// Samples evenly spaced from a start time.
struct Stretch {
    std::int64_t startMs, stepMs, count;
};

struct LongRunCase {
    const char* name;
    std::vector<Stretch> stretches;
};

// Many times more samples than every level holds, however they come: after every sample
// each level is within its limit, and a plot of the whole run still shows its highest
// sample (a third into the first stretch) and its lowest, out of range (two thirds into the
// last), long after both were reduced.
TEST(TrendTrace, StaysWithinItsLimitsHoweverTheSamplesCome) {
    const std::int64_t kHour = 3600 * kSecond;
    const LongRunCase cases[] = {
        {"a fast line for two hours", {{10 * kHour, 50, 2 * kHour / 50}}},
        // Coarse slots 25 s apart do not merge when 10 s slots become 20 s wide.
        {"a sample every 25 s for a day", {{10 * kHour, 25 * kSecond, 24 * kHour / 25'000}}},
        {"a day without samples", {{10 * kHour, 100, 18'000}, {34 * kHour, 100, 18'000}}},
        // The fine slots of the first stretch are never past the span of the second.
        {"the clock set back two hours", {{10 * kHour, 100, 18'000}, {8 * kHour, 100, 18'000}}},
    };
    const std::size_t fineLimit = std::size_t(kSmall.fineSpanMs / kSmall.fineWidthMs) + 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrendTrace trace(kSmall);
        std::size_t detail = 0, fine = 0, coarse = 0; // the most each level held
        std::int64_t fromMs = INT64_MAX, toMs = INT64_MIN;
        TrendPoint highest, lowest;
        for (const Stretch& stretch : c.stretches)
            for (std::int64_t i = 0; i < stretch.count; ++i) {
                const std::int64_t t = stretch.startMs + i * stretch.stepMs;
                TrendPoint p{t, 20.0f + float(i % 10) / 10};
                if (&stretch == &c.stretches.front() && i == stretch.count / 3)
                    highest = p = {t, 90.0f};
                if (&stretch == &c.stretches.back() && i == stretch.count * 2 / 3)
                    lowest = p = {t, -40.0f};
                trace.add(t, p.value, p.value > -40.0f);
                detail = std::max(detail, trace.detailPoints());
                fine = std::max(fine, trace.fineBuckets());
                coarse = std::max(coarse, trace.coarseBuckets());
                fromMs = std::min(fromMs, t);
                toMs = std::max(toMs, t);
            }
        EXPECT_LE(detail, kSmall.maxDetailPoints);
        EXPECT_LE(fine, fineLimit);
        EXPECT_LE(coarse, kSmall.maxCoarseBuckets);

        const TrendPlot plot = trace.plot(fromMs, toMs, 50, 50);
        const auto [low, high] = std::minmax_element(
            plot.line.begin(), plot.line.end(),
            [](const TrendPoint& a, const TrendPoint& b) { return a.value < b.value; });
        ASSERT_NE(high, plot.line.end());
        EXPECT_EQ(*high, highest);
        EXPECT_EQ(*low, lowest);
        EXPECT_EQ(plot.marks, std::vector<TrendPoint>{lowest});
    }
}

TEST(TrendHistory, SkipsTemperaturesThatCannotBePlotted) {
    TrendHistory history;
    EXPECT_FALSE(history.firstMs());
    history.add(0, 1000, NAN, true);
    history.add(1, 2000, INFINITY, false);
    EXPECT_TRUE(history.trace(0).empty());
    EXPECT_TRUE(history.trace(1).empty());
    EXPECT_FALSE(history.latestMs());
    history.add(1, 3000, 21.5f, true);
    history.add(0, 4000, -3.0f, false);
    EXPECT_EQ(history.firstMs(), 3000);
    EXPECT_EQ(history.latestMs(), 4000);
    EXPECT_EQ(history.trace(1).plot(0, 5000, 10, 10).line,
              (std::vector<TrendPoint>{{3000, 21.5f}}));
}

TEST(TrendHistory, AClockSetBackKeepsTheLineInTimeOrder) {
    TrendHistory history;
    history.add(0, 5000, 20.0f, true);
    history.add(1, 3000, 21.0f, true); // the clock went back two seconds
    history.add(0, 4000, 22.0f, true);
    history.add(0, 6000, 23.0f, true);
    EXPECT_EQ(history.firstMs(), 5000);
    EXPECT_EQ(history.latestMs(), 6000);
    EXPECT_EQ(history.trace(0).plot(0, 7000, 100, 100).line,
              (std::vector<TrendPoint>{{5000, 20.0f}, {5000, 22.0f}, {6000, 23.0f}}));
    EXPECT_EQ(history.trace(1).plot(0, 7000, 100, 100).line,
              (std::vector<TrendPoint>{{5000, 21.0f}}));
}

} // namespace
