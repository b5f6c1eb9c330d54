#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ClockTicks.h"
#include "RingBuffer.h"

// When a sample was read: a clock that only ever moves on at the same pace (it stops while
// the system sleeps), and the calendar clock in UTC, which may be set forward or back.
// Milliseconds; UTC since the epoch.
struct TrendTime {
    std::int64_t monotonicMs = 0;
    std::int64_t utcMs = 0;
};
using TrendClock = std::function<TrendTime()>;
// The system's clocks as of their last tick (TickClock.h): a flood reads them for every sample.
TrendTime systemTrendTime();

// From a place on, UTC is the place plus the shift.
struct ClockShift {
    std::int64_t fromMs = 0;
    std::int64_t shiftMs = 0;
    bool operator==(const ClockShift&) const = default;
};

// Places samples on the trend's time line by the monotonic clock, so that a calendar clock
// set forward or back neither piles samples up at one time nor puts them out of order, and
// tells the UTC time of each place. Places start at the UTC time of the first sample; where
// the calendar clock stepped against the monotonic one, a new shift starts.
class TrendTimeline {
public:
    // A step smaller than this is drift, not a step.
    static constexpr std::int64_t kStepMs = 1000;
    explicit TrendTimeline(std::size_t maxShifts = 4096);

    struct Placed {
        std::int64_t placeMs;
        bool stepped; // the calendar clock stepped since the sample before
    };
    Placed place(const TrendTime& time);
    // The place a sample read now would take; UTC before the first sample.
    std::int64_t placeOf(const TrendTime& time) const;
    std::int64_t utcAt(std::int64_t placeMs) const;
    // The shifts over [fromMs, toMs], the first one from fromMs. Beyond the shifts kept, the
    // oldest kept holds.
    std::vector<ClockShift> shifts(std::int64_t fromMs, std::int64_t toMs) const;

private:
    std::optional<std::int64_t> m_origin; // place minus monotonic time
    RingBuffer<ClockShift> m_shifts;
};

// One converted temperature at a UTC time in milliseconds since the epoch.
struct TrendPoint {
    std::int64_t timeMs = 0;
    float value = 0;
    bool operator==(const TrendPoint&) const = default;
};

// The samples of one time slot reduced to their extremes, in the order they came, and the
// latest out-of-range sample among them.
struct TrendBucket {
    std::int64_t slotMs = 0; // the slot's start, a multiple of the level's width
    TrendPoint min, max;
    std::optional<TrendPoint> outOfRange;
};

// What one probe's line shows over a time range: the points in time order, split into
// stretches where the samples broke off (no line is drawn between two stretches), and the
// out-of-range samples to mark.
struct TrendPlot {
    std::vector<TrendPoint> line;
    std::vector<std::size_t> stretchStarts; // indices into line, in order; never 0
    std::vector<TrendPoint> marks;
};

// How much a trace keeps: every sample for the recent span (up to a number of samples),
// then one bucket per fine slot for a longer span, then coarse buckets whose width doubles
// whenever there would be more of them than allowed (at least two), so memory stays bounded
// whatever the run's length. A trace takes the memory for all of them when it is made.
struct TrendLimits {
    std::int64_t detailSpanMs = 10 * 60'000;
    std::size_t maxDetailPoints = 1 << 17;
    std::int64_t fineWidthMs = 1'000;
    std::int64_t fineSpanMs = 60 * 60'000;
    std::int64_t coarseWidthMs = 60'000;
    std::size_t maxCoarseBuckets = 4096;
    // Breaks in the line beyond this many forget the oldest, which is then drawn across.
    std::size_t maxBreaks = 4096;
};

// One probe's temperatures over time. Samples come in time order; finite values only.
class TrendTrace {
public:
    explicit TrendTrace(const TrendLimits& limits = {});

    void add(std::int64_t timeMs, float value, bool inRange);
    // The samples broke off (the port was closed or lost): the next one starts a new stretch
    // of the line. Kept as that sample's time, so it holds at every level of detail.
    void breakLine() { m_breakPending = true; }
    // The line over [fromMs, toMs] for a plot columns wide, with the last sample before the
    // range so the line enters from the left (unless a break lies between). Up to two points
    // per column are drawn as they are; more are reduced to each column's minimum and
    // maximum, each side of a break apart. Marks are thinned to the latest in each of
    // markColumns equal parts of the range.
    TrendPlot plot(std::int64_t fromMs, std::int64_t toMs, int columns, int markColumns) const;

    bool empty() const { return m_detail.empty(); }
    std::size_t detailPoints() const { return m_detail.size(); }
    std::size_t fineBuckets() const { return m_fine.size(); }
    std::size_t coarseBuckets() const { return m_coarse.size(); }
    std::int64_t coarseWidthMs() const { return m_coarseWidthMs; }
    std::size_t breaks() const { return m_breaks.size(); }

private:
    // A sample as kept in detail: 16 bytes.
    struct Detail {
        std::int64_t timeMs;
        float value;
        bool inRange;
        TrendPoint point() const { return {timeMs, value}; }
    };
    static_assert(sizeof(Detail) == 16);
    void foldOldDetail(std::int64_t nowMs);
    void addFine(const TrendBucket& bucket);
    void foldOldestFine();
    void addCoarse(const TrendBucket& bucket);
    void widenCoarse();

    TrendLimits m_limits;
    RingBuffer<Detail> m_detail;
    RingBuffer<TrendBucket> m_fine;
    RingBuffer<TrendBucket> m_coarse;
    std::int64_t m_coarseWidthMs;
    RingBuffer<std::int64_t> m_breaks; // the time of each stretch's first sample but the first
    bool m_breakPending = false;
};

// Ticks at round UTC clock times over the places from shifts.front().fromMs to toMs, each
// shift's stretch taking its share of maxTicks (at least one), labelled by its own UTC.
std::vector<ClockTick> timelineTicks(const std::vector<ClockShift>& shifts, std::int64_t toMs,
                                     int maxTicks);

// Both probes' traces since the program started, on the time line of their reading times.
class TrendHistory {
public:
    explicit TrendHistory(const TrendLimits& limits = {});

    // The place of the samples of a line read at this time; a step of the calendar clock
    // breaks both lines there.
    std::int64_t place(const TrendTime& time);
    const TrendTimeline& timeline() const { return m_timeline; }

    // A sample older than the latest (the clock was set back) is placed at the latest time.
    void add(int probe, std::int64_t timeMs, float value, bool inRange);
    // Both probes' lines break before their next samples.
    void breakLines();
    const TrendTrace& trace(int probe) const { return m_traces[std::size_t(probe)]; }
    // The time of the first and of the latest sample of either probe; empty before any.
    std::optional<std::int64_t> firstMs() const { return m_firstMs; }
    std::optional<std::int64_t> latestMs() const { return m_latestMs; }

private:
    std::array<TrendTrace, 2> m_traces;
    TrendTimeline m_timeline;
    std::optional<std::int64_t> m_firstMs, m_latestMs;
};
