/*
 * Reads the kernel's coarse clocks as whole milliseconds.
 */
#include "TickClock.h"

#include <ctime>

namespace {

std::int64_t milliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    // The rest below a millisecond is dropped: 2 s and 3999999 ns give 2003.
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

std::int64_t tickUtcMs() {
    return milliseconds(CLOCK_REALTIME_COARSE);
}

std::int64_t tickMonotonicMs() {
    return milliseconds(CLOCK_MONOTONIC_COARSE);
}
