/*
 * Runs a real mosquitto process on a loopback port and attaches a recording client to it, so that
 * a test can see what a broker delivers. Broker writes its configuration file when constructed;
 * start() then launches the process and polls the port until it answers. Subscriber's callbacks
 * run on the mosquitto library's network thread and fill m_received and m_subscribed, which the
 * test's thread reads under the same m_mutex. pollUntil does the waiting for both classes.
 */
#include "Broker.h"

#include <QFile>
#include <QThread>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool acceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

// The condition is tested before the clock, so it runs at least once even with a timeout of 0.
// Time spent inside the condition is not cut short, so a slow one can overrun timeoutMs.
bool pollUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        QThread::msleep(20);
    }
    return true;
}

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 from the initialiser, which makes bind choose an unused one; getsockname
    // then tells which. The result is 0 when either call fails.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

Broker::Broker(const QString& folder, const QStringList& extraConfig)
    : m_config(folder + "/mosquitto.conf")
    , m_port(freePort()) {
    // Run as root (as in a container), the broker would change to its own user, who cannot
    // read the test's private folder; "user root" keeps it, and means nothing otherwise.
    QStringList lines = {"listener " + QString::number(m_port) + " 127.0.0.1", "user root",
                         "persistence false"};
    lines += extraConfig;
    // Mosquitto 2 refuses anonymous clients by default, so they are let in here unless an extra
    // line already settles the matter.
    if (!extraConfig.join('\n').contains("allow_anonymous")) lines += "allow_anonymous true";
    QFile file(m_config);
    if (file.open(QIODevice::WriteOnly)) file.write((lines.join('\n') + '\n').toUtf8());
    // With stderr merged in, output() also returns what the broker logs there.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Also when the test dies on a signal, its broker goes with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

Broker::~Broker() {
    stop();
}

bool Broker::start() {
    m_process.start("mosquitto", {"-c", m_config});
    // waitForStarted only tells that the process was launched; the connection shows that it
    // listens.
    return m_process.waitForStarted() && pollUntil([&] {
               return m_process.state() == QProcess::Running && acceptsConnections(m_port);
           }) &&
           m_process.state() == QProcess::Running;
}

void Broker::stop() {
    // Makes a second call harmless, such as the destructor's after a test has stopped the broker
    // itself.
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    // Waiting for the end lets start() be called again on the same QProcess, with the same file
    // and port.
    m_process.waitForFinished();
}

QString Broker::output() {
    return QString::fromUtf8(m_process.readAll());
}

Subscriber::Subscriber(int port, const std::string& filter, const Options& options)
    : m_filter(filter)
    , m_client(mosquitto_new(nullptr, true, this)) {
    // Everything is set before mosquitto_loop_start, as the network thread may call back from then
    // on. Each callback gets the object back through the pointer given to mosquitto_new.
    mosquitto_connect_callback_set(m_client, onConnect);
    mosquitto_message_callback_set(m_client, onMessage);
    mosquitto_subscribe_callback_set(m_client, onSubscribe);
    mosquitto_disconnect_callback_set(m_client, onDisconnect);
    mosquitto_reconnect_delay_set(m_client, 1, 1, false);
    if (!options.caFile.empty())
        mosquitto_tls_set(m_client, options.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (!options.username.empty())
        mosquitto_username_pw_set(m_client, options.username.c_str(), options.password.c_str());
    mosquitto_connect_async(m_client, "127.0.0.1", port, 10);
    mosquitto_loop_start(m_client);
}

Subscriber::~Subscriber() {
    mosquitto_disconnect(m_client);
    // Ends the network thread before the client and the members go, since the callbacks use both.
    mosquitto_loop_stop(m_client, true);
    mosquitto_destroy(m_client);
}

std::vector<Received> Subscriber::received() const {
    const std::lock_guard lock(m_mutex);
    return m_received;
}

bool Subscriber::subscribed() const {
    const std::lock_guard lock(m_mutex);
    return m_subscribed;
}

bool Subscriber::waitFor(const std::string& topic, const std::string& payload, int timeoutMs) {
    // The lock is held for each look but not during the sleep, so onMessage can add in between.
    // Messages that came before the call count too.
    return pollUntil(
        [&] {
            const std::lock_guard lock(m_mutex);
            for (const Received& message : m_received)
                if (message.topic == topic && message.payload == payload) return true;
            return false;
        },
        timeoutMs);
}

void Subscriber::onConnect(mosquitto* client, void* self, int rc) {
    auto* subscriber = static_cast<Subscriber*>(self);
    if (rc != 0) return;
    // The client asks for a clean session, so the broker forgets the subscription with the
    // connection and each connect must renew it.
    mosquitto_subscribe(client, nullptr, subscriber->m_filter.c_str(), 1);
}

void Subscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* subscriber = static_cast<Subscriber*>(self);
    const std::lock_guard lock(subscriber->m_mutex);
    // Set on the broker's acknowledgement rather than on connecting, when the subscription is not
    // yet in place.
    subscriber->m_subscribed = true;
}

void Subscriber::onDisconnect(mosquitto*, void* self, int) {
    auto* subscriber = static_cast<Subscriber*>(self);
    const std::lock_guard lock(subscriber->m_mutex);
    subscriber->m_subscribed = false;
}

void Subscriber::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* subscriber = static_cast<Subscriber*>(self);
    const std::lock_guard lock(subscriber->m_mutex);
    // Topic and payload are copied because the library frees the message after the callback; the
    // payload goes by its length, as it need not end in a null.
    subscriber->m_received.push_back(
        {message->topic,
         std::string(static_cast<const char*>(message->payload), std::size_t(message->payloadlen)),
         message->retain});
}
