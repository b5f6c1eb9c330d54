/*
 * Keeps a sliding window of counts with running sums and judges whether they have settled. add and
 * summary both drop expired readings from the deque and the sums together, so the times passed to
 * either must not go back.
 */
#include "CountStability.h"

#include <cmath>

namespace {

unsigned __int128 square(std::uint64_t value) {
    return static_cast<unsigned __int128>(value) * value;
}

} // namespace

void CountStability::add(std::int64_t timeMs, std::uint32_t count) {
    // Needs the previous reading's time, so it must run before m_lastMs is updated.
    if (!m_lastMs || timeMs - *m_lastMs > m_rule.maxGapMs) m_runStartMs = timeMs;
    m_lastMs = timeMs;
    m_samples.push_back({timeMs, count});
    m_sum += count;
    m_sumOfSquares += square(count);
    dropOlderThan(timeMs);
}

void CountStability::clear() {
    m_samples.clear();
    m_sum = 0;
    m_sumOfSquares = 0;
    // With m_lastMs empty the next add starts a new run, so m_runStartMs needs no reset.
    m_lastMs.reset();
}

void CountStability::dropOlderThan(std::int64_t nowMs) {
    // A reading exactly windowMs old is dropped.
    while (!m_samples.empty() && m_samples.front().timeMs <= nowMs - m_rule.windowMs) {
        m_sum -= m_samples.front().count;
        m_sumOfSquares -= square(m_samples.front().count);
        m_samples.pop_front();
    }
}

CountStability::Summary CountStability::summary(std::int64_t nowMs) {
    dropOlderThan(nowMs);
    Summary summary;
    summary.samples = m_samples.size();
    if (m_samples.empty()) return summary;
    // For 10, 12 and 14 the sum is 36 and the sum of squares 440: mean 12, spread sqrt((3 * 440 -
    // 1296) / (3 * 2)) = 2.
    const std::uint64_t n = m_samples.size();
    summary.mean = double(m_sum) / double(n);
    // n * sum(x^2) - (sum x)^2 = n^2 times the variance about the mean, exact and never
    // negative in whole numbers.
    if (n > 1)
        summary.spread =
            std::sqrt(double(n * m_sumOfSquares - square(m_sum)) / (double(n) * double(n - 1)));
    const bool covered =
        nowMs - *m_lastMs <= m_rule.maxGapMs && nowMs - m_runStartMs >= m_rule.windowMs;
    summary.stable =
        covered && m_samples.size() >= m_rule.minSamples && summary.spread <= m_rule.maxSpread;
    return summary;
}
