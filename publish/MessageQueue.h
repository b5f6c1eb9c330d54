#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

struct Message {
    std::string topic;
    std::string payload;
    bool retain = false;
    bool operator==(const Message&) const = default;
};

// The messages between the receive path and the network: bounded, so that a broker that is
// slow or away costs the oldest messages, counted, and never the receive path's time or
// memory. Any thread may push and pop; each holds the lock only to move one message.
class MessageQueue {
public:
    explicit MessageQueue(std::size_t capacity)
        : m_capacity(capacity > 0 ? capacity : 1) {}

    void push(Message message);
    std::optional<Message> pop();
    // Messages pushed out by newer ones while the queue was full.
    std::uint64_t dropped() const;

private:
    std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<Message> m_messages;
    std::uint64_t m_dropped = 0;
};
