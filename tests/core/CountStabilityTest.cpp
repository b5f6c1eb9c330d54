#include "CountStability.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// One step of a scripted stream: a reading at a second (or only a look at that time), and
// what the window should say then.
struct Step {
    double second;
    std::optional<std::uint32_t> count;
    bool stable;
};

// Readings once a second from first to last, all of one count, each expected as given.
void steady(std::vector<Step>& script, int first, int last, std::uint32_t count, bool stable) {
    for (int s = first; s <= last; ++s)
        script.push_back({double(s), count, stable});
}

void play(const std::vector<Step>& script) {
    CountStability stability;
    for (const Step& step : script) {
        const auto ms = std::int64_t(step.second * 1000);
        if (step.count) stability.add(ms, *step.count);
        EXPECT_EQ(stability.summary(ms).stable, step.stable) << "at " << step.second << " s";
    }
}

TEST(CountStability, SettlesOnceTheWholeWindowIsQuiet) {
    std::vector<Step> script;
    // Settling towards 1000: the early readings keep the spread wide until they leave.
    const std::uint32_t settling[] = {1160, 1080, 1040, 1020, 1010, 1005, 1002, 1001};
    for (int s = 0; s < 8; ++s)
        script.push_back({double(s), settling[s], false});
    steady(script, 8, 13, 1000, false); // readings of 1010 and above keep the spread wide
    steady(script, 14, 20, 1000, true); // from 1005 on, the spread is within 2
    play(script);
}

TEST(CountStability, AStepIsUnstableUntilItFillsTheWindow) {
    std::vector<Step> script;
    steady(script, 0, 9, 1000, false); // readings for less than 10 s
    steady(script, 10, 15, 1000, true);
    steady(script, 16, 24, 1200, false);
    steady(script, 25, 30, 1200, true); // the last 1000 (15 s) has left the window
    play(script);
}

TEST(CountStability, AGapOrAStoppedStreamIsNotStable) {
    std::vector<Step> script;
    steady(script, 0, 9, 1000, false);
    steady(script, 10, 12, 1000, true);
    script.push_back({12, std::nullopt, true});
    script.push_back({15, std::nullopt, true});    // the last reading 3 s ago: still in time
    script.push_back({15.5, std::nullopt, false}); // the stream stopped
    steady(script, 17, 26, 1000, false);           // the 5 s gap from 12 s is in the window
    steady(script, 27, 30, 1000, true); // it has left: readings from 17 s, within 3 s of 16 s
    play(script);
}

TEST(CountStability, FewReadingsAreNotEnough) {
    std::vector<Step> script;
    for (int s = 0; s <= 30; s += 2) // five readings in a window need one every 2.5 s or less
        script.push_back({double(s), 1000, s >= 10});
    play(script);
    CountStability sparse;
    for (int s = 0; s <= 30; s += 3)
        sparse.add(s * 1000, 1000);
    EXPECT_FALSE(sparse.summary(30'000).stable); // four readings in the window
}

TEST(CountStability, MeanAndSampleSpreadOverTheWindowOnly) {
    CountStability stability;
    stability.add(0, 5000); // leaves the window at 10 s
    stability.add(1'000, 998);
    stability.add(2'000, 1000);
    stability.add(10'000, 1002);
    const auto summary = stability.summary(10'000);
    EXPECT_EQ(summary.samples, 3u);
    EXPECT_DOUBLE_EQ(summary.mean, 1000);
    EXPECT_DOUBLE_EQ(summary.spread, 2); // sqrt((4 + 0 + 4) / 2)
    EXPECT_EQ(stability.summary(20'000).samples, 0u);
    stability.add(21'000, 7);
    EXPECT_EQ(stability.summary(21'000).spread, 0);
    // The largest counts a line can carry, whose squares and sums need more than 64 bits.
    stability.add(22'000, 4294967295u);
    stability.add(23'000, 4294967293u);
    stability.add(31'500, 4294967294u); // the 7 has left
    EXPECT_DOUBLE_EQ(stability.summary(31'500).mean, 4294967294.0);
    EXPECT_DOUBLE_EQ(stability.summary(31'500).spread, 1);
    stability.clear();
    EXPECT_EQ(stability.summary(21'000).samples, 0u);
}

} // namespace
