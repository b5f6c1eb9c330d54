/*
 * Sends queued messages to an MQTT broker from a thread of its own. publish only fills the queue;
 * run connects, calls the library's loop, drains the queue while the broker accepts, and pauses
 * after a failure. The library runs the callbacks inside calls made by this thread, so m_inFlight,
 * m_socketUp, m_backoff, m_refused and m_lastError need no lock, while m_state and m_stopping are
 * shared with other threads under m_mutex. The destructor sets m_stopping, wakes the thread and
 * joins it.
 */
#include "Publisher.h"

#include "Error.h"
#include "MosquittoLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kLoopTimeoutMs = 20; // how long a pushed message may wait for the thread
constexpr int kMaxInFlight = 100;  // handed to the library and not yet sent
constexpr std::chrono::seconds kMaxBackoff{30};
constexpr std::chrono::milliseconds kOfflineTimeLimit{1000};
const char kOnline[] = "online";
const char kOffline[] = "offline";

// The broker's answer to a connect it refused (MQTT 3.1.1 return codes).
std::string refusalText(int rc) {
    switch (rc) {
    case 4:
        return "not authorised: bad user name or password";
    case 5:
        return "not authorised: the broker refused the user name and password";
    default:
        return std::string("refused by the broker: ") + mosquittoLibrary().connackString(rc);
    }
}

// OpenSSL's reason out of the library's log line ("OpenSSL Error[0]: error:0A000086:SSL
// routines::certificate verify failed"); the line whole when it has none.
std::string tlsFailure(const std::string& logLine) {
    const std::size_t colons = logLine.rfind("::");
    return colons == std::string::npos ? logLine : logLine.substr(colons + 2);
}

// Null tells the library that a value is not given: without a client id it makes one up, and
// without a user name it sends none.
const char* orNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

Publisher::Publisher(PublishSettings settings, std::size_t queueCapacity)
    : m_settings(std::move(settings))
    , m_prefix(m_settings.effectiveTopicPrefix())
    , m_queue(queueCapacity) {
    // Started in the body, once the members are built, because run uses them at once.
    m_thread = std::thread([this] { run(); });
}

Publisher::~Publisher() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Publisher::publish(const std::string& subtopic, std::string payload) {
    // Takes only the queue's lock: the prefix and the settings are in place before the thread
    // starts.
    m_queue.push({m_prefix + '/' + subtopic, std::move(payload), m_settings.retain});
}

PublishState Publisher::state() const {
    const std::lock_guard lock(m_mutex);
    PublishState state = m_state;
    // Added to the copy, so the queue's own count is not added again at the next call. The sum
    // covers messages pushed out of the queue and those lost after leaving it.
    state.dropped += m_queue.dropped();
    return state;
}

void Publisher::run() {
    const MosquittoLibrary& mqtt = mosquittoLibrary();
    if (!mqtt.failure.empty()) {
        const std::lock_guard lock(m_mutex);
        m_state.reason = mqtt.failure;
        // The thread ends here. publish still works, but the queue only fills and pushes out its
        // oldest messages.
        return;
    }
    // The last argument comes back as self in the callbacks.
    mosquitto* client = mqtt.create(orNull(m_settings.clientId), true, this);
    if (!client) {
        const std::lock_guard lock(m_mutex);
        m_state.reason = "the MQTT client cannot be made: " + errorText(errno);
        return;
    }
    mosquittoLibrary().connectCallbackSet(client, onConnect);
    mosquittoLibrary().disconnectCallbackSet(client, onDisconnect);
    mosquittoLibrary().publishCallbackSet(client, onPublish);
    mosquittoLibrary().logCallbackSet(client, onLog);
    const std::string statusTopic = m_prefix + "/status";
    // The will travels in the connect packet, so it is set before the first connect. Being
    // retained, it also reaches those who subscribe later.
    mosquittoLibrary().willSet(client, statusTopic.c_str(), int(std::strlen(kOffline)), kOffline,
                               m_settings.qos, true);
    while (true) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping) break;
        }
        // m_socketUp says that a connect was started, m_state.connected that the broker accepted
        // it. Between the two, loop has to run for the answer to arrive.
        if (!m_socketUp && !connect(client)) {
            waitForRetry();
            continue;
        }
        const int rc = mosquittoLibrary().loop(client, kLoopTimeoutMs, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            lost(failureText(rc));
            waitForRetry();
            continue;
        }
        bool connected;
        {
            // onConnect and onDisconnect may have changed this inside loop. They take m_mutex
            // themselves, so loop and publish must be called without holding it.
            const std::lock_guard lock(m_mutex);
            connected = m_state.connected;
        }
        if (connected) drain(client);
    }
    sayOffline(client);
    mosquittoLibrary().destroy(client);
}

bool Publisher::connect(mosquitto* client) {
    // Cleared for each attempt, so that an old error does not explain a new failure.
    m_lastError.clear();
    m_refused = false;
    std::optional<std::string> password;
    if (!m_settings.passwordFile.empty()) {
        // Read at each attempt, so a changed password file counts from the next reconnect.
        const PasswordRead read = readPasswordFile(m_settings.passwordFile);
        if (!read.password) {
            lost(read.failure);
            return false;
        }
        password = read.password;
    }
    mosquittoLibrary().usernamePwSet(client, orNull(m_settings.username),
                                     password ? password->c_str() : nullptr);
    if (!m_settings.caFile.empty()) {
        const int rc = mosquittoLibrary().tlsSet(client, m_settings.caFile.c_str(), nullptr,
                                                 orNull(m_settings.certFile),
                                                 orNull(m_settings.keyFile), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            lost("bad certificate: the files of ca_file, cert_file and key_file cannot be read (" +
                 std::string(mosquittoLibrary().strerror(rc)) + ")");
            return false;
        }
    }
    const int rc = mosquittoLibrary().connectAsync(client, m_settings.host.c_str(),
                                                   m_settings.effectivePort(), kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        lost(failureText(rc));
        return false;
    }
    m_socketUp = true;
    return true;
}

// Why a connect or the loop failed, from the library's code, errno (read at once) and the
// library's last error line.
std::string Publisher::failureText(int rc) const {
    const int error = errno;
    const std::string broker = m_settings.host + ":" + std::to_string(m_settings.effectivePort());
    if (rc == MOSQ_ERR_ERRNO && error == ECONNREFUSED) return "connection refused by " + broker;
    if (rc == MOSQ_ERR_EAI) return "unknown host " + m_settings.host;
    // Tested before the lost-connection codes, so a logged TLS error is told instead of a plain
    // loss.
    if (rc == MOSQ_ERR_TLS || m_lastError.find("OpenSSL") != std::string::npos)
        return "bad certificate: " + tlsFailure(m_lastError);
    if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN)
        return "connection to " + broker + " lost";
    return rc == MOSQ_ERR_ERRNO ? errorText(error) : mosquittoLibrary().strerror(rc);
}

// Hands queued messages to the library while it has room for them.
void Publisher::drain(mosquitto* client) {
    // m_inFlight rises with an accepted publish and falls in onPublish. At 100 the rest stays in
    // the queue, whose size is bounded.
    while (m_inFlight < kMaxInFlight) {
        std::optional<Message> message = m_queue.pop();
        if (!message) return;
        const int rc = mosquittoLibrary().publish(
            client, nullptr, message->topic.c_str(), int(message->payload.size()),
            message->payload.data(), m_settings.qos, message->retain);
        if (rc == MOSQ_ERR_SUCCESS) {
            ++m_inFlight;
        } else {
            // The message has already left the queue, so a refused one is counted and not tried
            // again.
            const std::lock_guard lock(m_mutex);
            ++m_state.dropped;
        }
    }
}

// The connection is down, or could not be made: the reason is kept for the user, and what
// the library held unsent at QoS 0 is lost (at QoS 1 it is sent again after the reconnect).
void Publisher::lost(const std::string& reason) {
    m_socketUp = false;
    const std::lock_guard lock(m_mutex);
    m_state.connected = false;
    if (!m_refused) m_state.reason = reason; // the broker's own refusal says more
    // With 7 in flight at QoS 0, dropped grows by 7 and the count returns to 0; otherwise the lost
    // ones would go on using up drain's limit. At QoS 1 the count stays, as their onPublish is
    // still to come.
    if (m_settings.qos == 0) {
        m_state.dropped += std::uint64_t(m_inFlight);
        m_inFlight = 0;
    }
}

void Publisher::waitForRetry() {
    std::unique_lock lock(m_mutex);
    // The wait releases m_mutex and ends early only when stopping, so the destructor need not sit
    // out a long pause.
    m_wake.wait_for(lock, m_backoff, [this] { return m_stopping; });
    // From the one second set by onConnect, the pauses run 1, 2, 4, 8, 16 and then 30 seconds.
    m_backoff = std::min(m_backoff * 2, kMaxBackoff);
}

// A clean disconnect fires no last will, so the thread says "offline" itself, waiting a
// bounded time for it to go out.
void Publisher::sayOffline(mosquitto* client) {
    bool connected;
    {
        const std::lock_guard lock(m_mutex);
        connected = m_state.connected;
    }
    if (connected) {
        int mid = 0;
        if (mosquittoLibrary().publish(client, &mid, (m_prefix + "/status").c_str(),
                                       int(std::strlen(kOffline)), kOffline, m_settings.qos,
                                       true) == MOSQ_ERR_SUCCESS) {
            ++m_inFlight;
            const auto end = std::chrono::steady_clock::now() + kOfflineTimeLimit;
            // Ends when nothing is in flight, the time is up or loop fails. Earlier messages in
            // flight count too, so they get the same chance to go out; what is still queued is not
            // sent.
            while (m_inFlight > 0 && std::chrono::steady_clock::now() < end &&
                   mosquittoLibrary().loop(client, kLoopTimeoutMs, 1) == MOSQ_ERR_SUCCESS) {
            }
        }
    }
    if (m_socketUp) mosquittoLibrary().disconnect(client);
}

void Publisher::onConnect(mosquitto* client, void* self, int rc) {
    auto* publisher = static_cast<Publisher*>(self);
    if (rc != 0) {
        // The broker refused the connect; the library ends the connection after this.
        const std::lock_guard lock(publisher->m_mutex);
        publisher->m_state.reason = refusalText(rc);
        // Keeps lost from replacing this reason when loop then reports the ended connection.
        publisher->m_refused = true;
        return;
    }
    // Reset only on acceptance, so a broker that keeps refusing is asked less and less often.
    publisher->m_backoff = std::chrono::seconds(1);
    const std::string statusTopic = publisher->m_prefix + "/status";
    // Handed over before drain can run, so it goes ahead of the queued messages. Being retained,
    // it replaces an offline left on the same topic.
    if (mosquittoLibrary().publish(client, nullptr, statusTopic.c_str(), int(std::strlen(kOnline)),
                                   kOnline, publisher->m_settings.qos, true) == MOSQ_ERR_SUCCESS)
        ++publisher->m_inFlight;
    const std::lock_guard lock(publisher->m_mutex);
    publisher->m_state.connected = true;
    publisher->m_state.reason.clear();
}

void Publisher::onDisconnect(mosquitto*, void* self, int) {
    auto* publisher = static_cast<Publisher*>(self);
    const std::lock_guard lock(publisher->m_mutex);
    // m_socketUp and the reason are left to lost, which run calls when loop returns an error.
    publisher->m_state.connected = false;
}

void Publisher::onPublish(mosquitto*, void* self, int) {
    auto* publisher = static_cast<Publisher*>(self);
    // Called at QoS 0 once the message is written and at QoS 1 once the broker confirms it. The
    // status messages count as well.
    --publisher->m_inFlight;
    const std::lock_guard lock(publisher->m_mutex);
    ++publisher->m_state.sent;
}

void Publisher::onLog(mosquitto*, void* self, int level, const char* text) {
    // Copied, because failureText reads it after the callback has returned.
    if (level & MOSQ_LOG_ERR) static_cast<Publisher*>(self)->m_lastError = text;
}
