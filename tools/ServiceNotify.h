#pragma once

#include <chrono>
#include <optional>
#include <string>

// The service manager's notification socket, by its documented protocol: each message is one
// datagram of "KEY=value" lines to the AF_UNIX address in $NOTIFY_SOCKET (a path, or an
// abstract name written with a leading '@'). Without that variable nothing is sent.
class ServiceNotify {
public:
    // Reads NOTIFY_SOCKET, WATCHDOG_USEC and WATCHDOG_PID from the environment.
    ServiceNotify();
    ~ServiceNotify();
    ServiceNotify(const ServiceNotify&) = delete;
    ServiceNotify& operator=(const ServiceNotify&) = delete;

    // Sends one message; returns why it could not be sent, or nothing when it was (or when
    // there is no socket to send to).
    std::optional<std::string> send(const std::string& message) const;
    // How often the watchdog must hear from the program: half the unit's watchdog time, when
    // the unit asks for one and it is meant for this process.
    std::optional<std::chrono::microseconds> watchdogInterval() const { return m_watchdog; }

private:
    int m_fd = -1;
    std::string m_address;
    std::string m_problem; // why there is no socket
    std::optional<std::chrono::microseconds> m_watchdog;
};
