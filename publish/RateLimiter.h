#pragma once

#include <cstdint>
#include <optional>
#include <utility>

// At most maxRate items a second for one topic. An item that comes too soon after the last
// one sent is held instead, replacing (skipping) one held before it; the held item goes once
// its slot comes, from the next item's offer or from the flush tick, so the newest reading is
// always sent within one interval plus one tick. Time is passed in, in milliseconds. The
// items are what the payload is built from, so that a skipped one costs no payload.
template <typename Item> class RateLimiter {
public:
    explicit RateLimiter(double maxRate)
        : m_intervalMs(1000.0 / maxRate) {}

    // The item to send now (this one, or none while it waits).
    std::optional<Item> offer(Item item, std::int64_t nowMs) {
        if (m_held) ++m_skipped; // this one is newer
        if (!slotOpen(nowMs)) {
            m_held = std::move(item);
            return std::nullopt;
        }
        m_held.reset();
        m_lastSentMs = nowMs;
        return item;
    }
    // The held item, once its slot has come.
    std::optional<Item> due(std::int64_t nowMs) {
        if (!m_held || !slotOpen(nowMs)) return std::nullopt;
        m_lastSentMs = nowMs;
        return std::exchange(m_held, std::nullopt);
    }
    // Items replaced before they were sent.
    std::uint64_t skipped() const { return m_skipped; }

private:
    bool slotOpen(std::int64_t nowMs) const {
        return !m_lastSentMs || double(nowMs - *m_lastSentMs) >= m_intervalMs;
    }

    double m_intervalMs;
    std::optional<std::int64_t> m_lastSentMs;
    std::optional<Item> m_held;
    std::uint64_t m_skipped = 0;
};
