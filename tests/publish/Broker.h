#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

// Polls until the condition holds or timeoutMs pass; true when it held.
bool pollUntil(const std::function<bool()>& condition, int timeoutMs = 15000);

// A free TCP port of 127.0.0.1, as the system hands one out.
int freePort();

// A Mosquitto broker of the test's own on 127.0.0.1 and a free port, from a configuration
// file it writes in the given folder with the given extra lines. It is killed when the object
// goes, whatever the test did.
class Broker {
public:
    Broker(const QString& folder, const QStringList& extraConfig = {});
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    int port() const { return m_port; }
    // Started and taking connections; false with the broker's output when it did not.
    bool start();
    void stop();
    QString output();

private:
    QString m_config;
    int m_port;
    QProcess m_process;
};

struct Received {
    std::string topic;
    std::string payload;
    bool retained;
};

// A client of the test's own that subscribes to a topic filter on each connect (it reconnects
// within a second) and keeps what it receives, on the library's thread.
class Subscriber {
public:
    struct Options {
        std::string caFile, username, password;
    };
    Subscriber(int port, const std::string& filter, const Options& options);
    Subscriber(int port, const std::string& filter)
        : Subscriber(port, filter, Options{}) {}
    ~Subscriber();

    std::vector<Received> received() const;
    // Polls until a message with this topic and payload came.
    bool waitFor(const std::string& topic, const std::string& payload, int timeoutMs = 15000);
    // Connected and subscribed: what is published from now on comes.
    bool subscribed() const;

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* qos);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onMessage(mosquitto*, void* self, const struct mosquitto_message* message);

    std::string m_filter;
    mosquitto* m_client;
    mutable std::mutex m_mutex;
    std::vector<Received> m_received;
    bool m_subscribed = false;
};
