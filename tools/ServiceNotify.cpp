/*
 * Tells a service manager about the program over a datagram socket, and works out how often its
 * watchdog wants to hear from it. The constructor reads the environment once; send() then builds
 * the address anew for each message from the stored name and descriptor.
 */
#include "ServiceNotify.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Yields nothing for an unset, empty or overflowing variable, or for one with text after the
// digits, such as "5s".
std::optional<unsigned long long> environmentNumber(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return value;
}

} // namespace

// A failed socket does not throw: the reason is kept for send() to return. Without a usable
// address the watchdog variables are not read either.
ServiceNotify::ServiceNotify() {
    const char* address = std::getenv("NOTIFY_SOCKET");
    if (!address || (address[0] != '/' && address[0] != '@')) return;
    m_address = address;
    if (m_address[0] == '@') m_address[0] = '\0'; // an abstract name
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) m_problem = std::string("cannot make a socket: ") + std::strerror(errno);
    const auto pid = environmentNumber("WATCHDOG_PID");
    const auto usec = environmentNumber("WATCHDOG_USEC");
    if (usec && *usec > 0 && (!pid || *pid == static_cast<unsigned long long>(::getpid())))
        m_watchdog = std::chrono::microseconds(*usec / 2);
}

ServiceNotify::~ServiceNotify() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<std::string> ServiceNotify::send(const std::string& message) const {
    if (m_address.empty()) return std::nullopt;
    if (m_fd < 0) return m_problem;
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    if (m_address.size() >= sizeof to.sun_path) return "NOTIFY_SOCKET is too long";
    std::memcpy(to.sun_path, m_address.data(), m_address.size());
    // An abstract name is counted by its exact bytes, a path with its closing zero: "@abc" adds 4,
    // "/tmp/n" adds 7.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + m_address.size() +
                                  (m_address[0] == '\0' ? 0 : 1));
    const ssize_t sent = ::sendto(m_fd, message.data(), message.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), length);
    if (sent == ssize_t(message.size())) return std::nullopt;
    return sent < 0 ? std::strerror(errno) : "the message was cut short";
}
