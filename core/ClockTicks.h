#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// A labelled mark on a time axis.
struct ClockTick {
    std::int64_t timeMs; // UTC, milliseconds since the epoch
    QString label;
    bool operator==(const ClockTick&) const = default;
};

// Marks at round UTC clock times inside [fromMs, toMs], with the smallest round step
// (1 s up to 1 day, then whole days) that gives at most maxTicks of them. Labels read
// "HH:mm:ss" below a minute's step, "HH:mm" below an hour's, "MM-dd HH:mm" below a day's,
// and the date from a day up.
std::vector<ClockTick> clockTicks(std::int64_t fromMs, std::int64_t toMs, int maxTicks);
