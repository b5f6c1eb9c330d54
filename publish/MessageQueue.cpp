/*
 * A locked first-in, first-out queue that makes room by discarding its oldest message when full.
 */
#include "MessageQueue.h"

void MessageQueue::push(Message message) {
    const std::lock_guard lock(m_mutex);
    // At capacity 3, pushing d onto a, b, c leaves b, c, d and one more drop.
    if (m_messages.size() >= m_capacity) {
        m_messages.pop_front();
        ++m_dropped;
    }
    m_messages.push_back(std::move(message));
}

std::optional<Message> MessageQueue::pop() {
    const std::lock_guard lock(m_mutex);
    if (m_messages.empty()) return std::nullopt;
    Message message = std::move(m_messages.front());
    m_messages.pop_front();
    return message;
}

std::uint64_t MessageQueue::dropped() const {
    const std::lock_guard lock(m_mutex);
    return m_dropped;
}
