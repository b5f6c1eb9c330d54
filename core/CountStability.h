#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

// What stable asks of the readings.
struct StabilityRule {
    std::int64_t windowMs = 10'000;
    std::int64_t maxGapMs = 3'000;
    std::size_t minSamples = 5;
    double maxSpread = 2.0; // counts
};

// The counts of one channel over the last seconds, and whether they have settled. Stable
// means: readings have come for at least the window's length, never more than a gap apart,
// the latest no longer ago than that; the window holds a few of them; and their standard
// deviation is within a limit. A step widens the spread until it has left the window; after
// a gap, or a stream that stopped, the window must fill again.
class CountStability {
public:
    using Rule = StabilityRule;

    explicit CountStability(Rule rule = {})
        : m_rule(rule) {}

    const Rule& rule() const { return m_rule; }
    // A reading at a time of a clock that never goes back, in milliseconds.
    void add(std::int64_t timeMs, std::uint32_t count);
    // Forgets every reading: the probe or its channel changed.
    void clear();

    struct Summary {
        std::size_t samples = 0; // in the window
        double mean = 0;
        double spread = 0; // the sample standard deviation, 0 below two readings
        bool stable = false;
    };
    // The readings of the window that ends at now. Its sums are kept as readings come and
    // go, whole numbers added and taken exactly, so that a fast stream costs the same per
    // reading however many the window holds.
    Summary summary(std::int64_t nowMs);

private:
    struct Reading {
        std::int64_t timeMs;
        std::uint32_t count;
    };
    void dropOlderThan(std::int64_t nowMs);

    Rule m_rule;
    std::deque<Reading> m_samples;
    std::uint64_t m_sum = 0;
    unsigned __int128 m_sumOfSquares = 0;
    // Since when readings have come without a gap, and the latest's time; none before one.
    std::int64_t m_runStartMs = 0;
    std::optional<std::int64_t> m_lastMs;
};
