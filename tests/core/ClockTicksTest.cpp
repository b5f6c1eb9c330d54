/*
 * Checks how a span of milliseconds is cut into labelled ticks at round UTC times, given a limit
 * on their number. A table pairs spans with the expected tick count and outer labels, while a
 * reversed span or a limit of zero must give no ticks.
 */
#include "ClockTicks.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kJuly13th2000 = 963511402000; // Thu Jul 13 18:03:22 2000 UTC
constexpr std::int64_t kMinute = 60'000, kDay = 24 * 60 * kMinute;

struct TickCase {
    const char* name;
    std::int64_t from, to;
    int maxTicks;
    std::size_t count;
    const char *first, *last;
};

TEST(ClockTicks, RoundUtcTimesWithTheSmallestStepThatFits) {
    // The label follows the step: clock time for short steps, month and day added for 3 h steps,
    // the full date for whole days. The last case steps by 8 days (14, 22 and 30 July, 7 August),
    // since 15 August lies past the end on 12 August.
    const TickCase cases[] = {
        {"a minute in 10 s steps", kJuly13th2000, kJuly13th2000 + kMinute, 7, 6, "18:03:30",
         "18:04:20"},
        {"seconds when they fit", kJuly13th2000, kJuly13th2000 + 4000, 8, 5, "18:03:22",
         "18:03:26"},
        {"an hour in 10 min steps", kJuly13th2000, kJuly13th2000 + 60 * kMinute, 7, 6, "18:10",
         "19:00"},
        {"a day in 3 h steps, with the date", kJuly13th2000, kJuly13th2000 + kDay, 9, 8,
         "07-13 21:00", "07-14 18:00"},
        {"three days by the day", kJuly13th2000, kJuly13th2000 + 3 * kDay, 4, 3, "2000-07-14",
         "2000-07-16"},
        {"a month in whole days", kJuly13th2000, kJuly13th2000 + 30 * kDay, 4, 4, "2000-07-14",
         "2000-08-07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ticks = clockTicks(c.from, c.to, c.maxTicks);
        // A wrong count ends the test here, because front() and back() need at least one tick.
        ASSERT_EQ(ticks.size(), c.count);
        EXPECT_EQ(ticks.front().label, c.first);
        EXPECT_EQ(ticks.back().label, c.last);
        for (const auto& tick : ticks) {
            EXPECT_GE(tick.timeMs, c.from);
            EXPECT_LE(tick.timeMs, c.to);
        }
    }
}

TEST(ClockTicks, NoneForAnEmptyRangeOrNoRoom) {
    EXPECT_TRUE(clockTicks(kJuly13th2000, kJuly13th2000 - 1, 5).empty());
    EXPECT_TRUE(clockTicks(kJuly13th2000, kJuly13th2000 + kMinute, 0).empty());
}

} // namespace
