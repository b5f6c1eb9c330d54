#pragma once

#include <cstdint>
#include <optional>
#include <string>

// At most maxRate messages a second for one topic. A message that comes too soon after the
// last one sent is held instead, replacing (skipping) one held before it; the held message
// goes once its slot comes, from the next message's offer or from the flush tick, so the
// newest reading is always sent within one interval plus one tick. Time is passed in, in
// milliseconds.
class RateLimiter {
public:
    explicit RateLimiter(double maxRate)
        : m_intervalMs(1000.0 / maxRate) {}

    // The message to send now (this one, or none while it waits).
    std::optional<std::string> offer(std::string message, std::int64_t nowMs);
    // The held message, once its slot has come.
    std::optional<std::string> due(std::int64_t nowMs);
    // Messages replaced before they were sent.
    std::uint64_t skipped() const { return m_skipped; }

private:
    bool slotOpen(std::int64_t nowMs) const {
        return !m_lastSentMs || double(nowMs - *m_lastSentMs) >= m_intervalMs;
    }

    double m_intervalMs;
    std::optional<std::int64_t> m_lastSentMs;
    std::optional<std::string> m_held;
    std::uint64_t m_skipped = 0;
};
