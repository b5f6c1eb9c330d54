#include "TickClock.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

template <class Clock> std::int64_t exactMs() {
    return duration_cast<milliseconds>(Clock::now().time_since_epoch()).count();
}

} // namespace

// Each tick clock against its exact clock: never ahead of a read that follows it, and behind a
// read before it by a tick at most (a kernel ticks at 100 Hz or faster), with room for a busy
// machine. A clock in the wrong unit, or the other one's, is off by far more.
TEST(TickClock, FollowsTheExactClockWithinATick) {
    const struct {
        const char* name;
        std::int64_t (*tick)();
        std::int64_t (*exact)();
    } clocks[] = {{"UTC", tickUtcMs, exactMs<system_clock>},
                  {"monotonic", tickMonotonicMs, exactMs<steady_clock>}};
    for (const auto& clock : clocks) {
        const std::int64_t before = clock.exact();
        const std::int64_t tick = clock.tick();
        const std::int64_t after = clock.exact();
        EXPECT_LE(tick, after) << clock.name;
        EXPECT_GE(tick, before - 100) << clock.name;
    }
}

// A data log line is stamped with std::time(). Across the turn of a second, where the exact
// calendar clock runs up to a tick ahead of it, the tick clock reads the same second.
TEST(TickClock, ReadsTheSecondThatStdTimeReads) {
    const auto turn = ceil<seconds>(system_clock::now());
    std::this_thread::sleep_until(turn - 10ms);
    while (system_clock::now() < turn + 20ms) {
        const std::time_t before = std::time(nullptr);
        const std::int64_t second = tickUtcMs() / 1000;
        const std::time_t after = std::time(nullptr);
        ASSERT_LE(before, second);
        ASSERT_LE(second, after);
    }
}
