#include "DataLog.h"

#include "Win1252.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

// Writes all of text, or returns the reason it could not.
std::string writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) return "nothing could be written";
        text.remove_prefix(std::size_t(n));
    }
    return {};
}

} // namespace

std::time_t systemClock() {
    return std::time(nullptr);
}

DataLog::Result DataLog::append(const std::string& path,
                                const std::array<std::uint32_t, 3>& counts) {
    if (path.empty()) return {false, "the path is empty (set the Log File in Setup)"};
    const std::time_t now = m_clock();
    if (now != m_utcOf) { // the calendar time changes once a second, not with every sample
        m_utcOf.reset();
        if (!gmtime_r(&now, &m_utc)) return {false, "the clock gives no calendar time"};
        m_utcOf = now;
    }

    if (path != m_path) { // the conversion is done once for each new path, not per sample
        m_path = path;
        m_localPath = win1252::localPath(path);
    }
    const int fd = ::open(m_localPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return {false, std::strerror(errno)};
    std::string error = m_headerPending ? writeAll(fd, kLogHeader) : std::string();
    const bool headerWritten = m_headerPending && error.empty();
    if (error.empty()) error = writeAll(fd, logDataLine(m_utc, counts));
    const bool closed = ::close(fd) == 0;
    if (!closed && error.empty()) error = std::strerror(errno);
    // A header that reached the file stays there even when the data line did not follow.
    if (headerWritten && closed) m_headerPending = false;
    if (!error.empty()) return {false, error};
    return {true, {}};
}
