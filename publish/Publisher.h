#pragma once

#include "MessageQueue.h"
#include "PublishSettings.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct mosquitto;
struct mosquitto_message;

// What the publisher's network thread last saw, for the user.
struct PublishState {
    bool connected = false;
    // Why it is not connected: "unknown host …", "connection refused …", "bad certificate: …",
    // "not authorised: …"; empty before the first attempt has ended.
    std::string reason;
    std::uint64_t sent = 0;    // messages the broker took (QoS 1) or that were written (QoS 0)
    std::uint64_t dropped = 0; // messages lost to a full queue or a lost connection
    bool operator==(const PublishState&) const = default;
};

// Publishes messages to the broker of the settings from a network thread of its own: the
// caller only pushes to a bounded queue. The thread connects, and reconnects after a failure
// or a loss with a back-off from 1 to 30 seconds; the broker holds the last will "offline",
// retained on <prefix>/status, and "online" is published there, retained, on each connect.
// On destruction "offline" is published before the connection closes.
class Publisher {
public:
    static constexpr std::size_t kQueueCapacity = 1000;

    explicit Publisher(PublishSettings settings, std::size_t queueCapacity = kQueueCapacity);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // From any thread: queues the message under <prefix>/<subtopic> with the settings' retain
    // flag, dropping the oldest when the queue is full. Never waits for the network.
    void publish(const std::string& subtopic, std::string payload);
    PublishState state() const;
    const PublishSettings& settings() const { return m_settings; }
    const std::string& prefix() const { return m_prefix; }

private:
    void run();
    bool connect(mosquitto* client);
    std::string failureText(int rc) const;
    void drain(mosquitto* client);
    void lost(const std::string& reason);
    void waitForRetry();
    void sayOffline(mosquitto* client);

    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    const PublishSettings m_settings;
    const std::string m_prefix;
    MessageQueue m_queue;

    mutable std::mutex m_mutex; // guards m_state and m_stopping
    std::condition_variable m_wake;
    PublishState m_state;
    bool m_stopping = false;

    // The network thread's own.
    bool m_socketUp = false;
    bool m_refused = false; // the broker answered the connect with a refusal
    int m_inFlight = 0;     // handed to the library, not yet sent
    std::string m_lastError;
    std::chrono::seconds m_backoff{1};
    std::thread m_thread;
};
