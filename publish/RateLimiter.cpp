/*
 * Sends a message when its slot is open and otherwise keeps it as the single held one.
 */
#include "RateLimiter.h"

std::optional<std::string> RateLimiter::offer(std::string message, std::int64_t nowMs) {
    if (slotOpen(nowMs)) {
        // A held message is older than this one: the newest goes.
        if (m_held) ++m_skipped;
        m_held.reset();
        m_lastSentMs = nowMs;
        return message;
    }
    if (m_held) ++m_skipped;
    m_held = std::move(message);
    return std::nullopt;
}

std::optional<std::string> RateLimiter::due(std::int64_t nowMs) {
    if (!m_held || !slotOpen(nowMs)) return std::nullopt;
    m_lastSentMs = nowMs;
    std::optional<std::string> message = std::move(m_held);
    // A moved-from optional stays engaged, so without this reset the next due would send a
    // moved-from string.
    m_held.reset();
    return message;
}
