#include "ReadPacer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kBuffer = 4096;

// One wakeup: when it came (ms), what it took in all, its largest read, and whether the port
// should rest after it.
struct Wakeup {
    double atMs;
    std::int64_t bytes;
    std::int64_t largest;
    bool rests;
};

struct PacingCase {
    const char* name;
    std::vector<Wakeup> wakeups;
};

Wakeup small(double atMs, std::int64_t bytes, bool rests) {
    return {atMs, bytes, bytes, rests};
}

// A flood's wakeups from `fromMs` on: `bytes` a millisecond in reads under half the buffer,
// none of them followed by a rest.
std::vector<Wakeup> flooding(double fromMs, int ms, std::int64_t bytes) {
    std::vector<Wakeup> wakeups;
    for (int i = 0; i < ms; ++i)
        wakeups.push_back(small(fromMs + i, bytes, false));
    return wakeups;
}

std::vector<Wakeup> operator+(std::vector<Wakeup> a, const std::vector<Wakeup>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A flood that waited through one pause: the kernel's buffers full, read in full reads, then
// the rest of what was waiting.
const std::vector<Wakeup> kFloodStart = {
    small(1000, 30, true),
    {1020, 65536, kBuffer, false},
    small(1022, 900, false),
};

TEST(ReadPacer, RestsForSlowLinesAndNotForOneFasterThanAPauseShouldHold) {
    const PacingCase cases[] = {
        {"115,200 baud: a line, then what came in each pause",
         {small(1000, 24, true), small(1020, 230, true), small(1040, 230, true)}},
        {"a read of half the buffer or more is followed at once",
         {{1000, 2048, 2048, false}, {1001, 6000, kBuffer, false}, small(1002, 10, true)}},
        {"12 Mbaud brings 24,000 bytes a pause: it still rests",
         {small(1000, 24, true),
          {1020, 24000, kBuffer, false},
          small(1021, 300, true),
          {1041, 24000, kBuffer, false},
          small(1042, 300, true)}},
        {"a flood that fills the buffers in a pause is then read as it comes",
         kFloodStart + flooding(1023, 60, 2000)},
        {"a flood slowing to a trickle rests again within a pause's time",
         kFloodStart + flooding(1023, 5, 2000) +
             std::vector<Wakeup>{small(1030, 24, false), small(1045, 24, true),
                                 small(1065, 230, true)}},
        {"a trickle after the flood stopped rests from its first line",
         kFloodStart + flooding(1023, 30, 2000) + std::vector<Wakeup>{small(9000, 24, true)}},
    };
    for (const auto& c : cases) {
        ReadPacer pacer(kBuffer);
        for (std::size_t i = 0; i < c.wakeups.size(); ++i) {
            const Wakeup& w = c.wakeups[i];
            SCOPED_TRACE(std::string(c.name) + ", wakeup " + std::to_string(i + 1));
            const auto at = ReadPacer::Clock::time_point{} +
                            std::chrono::duration_cast<ReadPacer::Clock::duration>(
                                std::chrono::duration<double, std::milli>(w.atMs));
            EXPECT_EQ(pacer.restAfter(w.bytes, w.largest, at), w.rests);
        }
    }
}

} // namespace
