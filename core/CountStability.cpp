#include "CountStability.h"

#include <cmath>

void CountStability::add(std::int64_t timeMs, double count) {
    if (!m_lastMs || timeMs - *m_lastMs > m_rule.maxGapMs) m_runStartMs = timeMs;
    m_lastMs = timeMs;
    m_samples.push_back({timeMs, count});
    dropOlderThan(timeMs);
}

void CountStability::clear() {
    m_samples.clear();
    m_lastMs.reset();
}

void CountStability::dropOlderThan(std::int64_t nowMs) {
    while (!m_samples.empty() && m_samples.front().timeMs <= nowMs - m_rule.windowMs)
        m_samples.pop_front();
}

CountStability::Summary CountStability::summary(std::int64_t nowMs) {
    dropOlderThan(nowMs);
    Summary summary;
    summary.samples = m_samples.size();
    if (m_samples.empty()) return summary;
    double sum = 0;
    for (const Reading& r : m_samples)
        sum += r.count;
    summary.mean = sum / double(m_samples.size());
    double squares = 0;
    for (const Reading& r : m_samples)
        squares += (r.count - summary.mean) * (r.count - summary.mean);
    if (m_samples.size() > 1) summary.spread = std::sqrt(squares / double(m_samples.size() - 1));
    const bool covered =
        nowMs - *m_lastMs <= m_rule.maxGapMs && nowMs - m_runStartMs >= m_rule.windowMs;
    summary.stable =
        covered && m_samples.size() >= m_rule.minSamples && summary.spread <= m_rule.maxSpread;
    return summary;
}
