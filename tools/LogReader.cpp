/*
 * Reads data logs in large pieces, cuts them into lines and passes each sample on with the number
 * of its logging run. readLogFile() opens the file, and readOpenLog() brackets the pieces from
 * readPieces() with beginFile() and endFile(). feed() joins lines split between pieces, line()
 * sorts them by kind and skip() limits the warnings. Only the run number outlives a file.
 */
#include "LogReader.h"

#include "LogFormat.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Far longer than any log line: a longer one is dropped as it arrives, not kept.
constexpr std::size_t kMaxLineLength = 1024;
constexpr std::uint64_t kWarningsPerFile = 10;
// 256 KiB. The size does not affect the result, as feed() takes a split at any byte.
constexpr std::size_t kReadSize = 1 << 18;

} // namespace

LogReader::LogReader(SampleHandler onSample, WarningHandler onWarning)
    : m_onSample(std::move(onSample))
    , m_onWarning(std::move(onWarning)) {}

// Leaves m_run alone, so that the next file continues the run numbers.
void LogReader::beginFile(std::string name) {
    m_name = std::move(name);
    m_partial.clear();
    m_overlong = false;
    m_lineNumber = 0;
    m_skipped = 0;
}

void LogReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (end == std::string_view::npos) {
            // With 1000 bytes held, a piece of 100 makes 1100 and marks the line overlong. The
            // mark stays until the line ends, and m_partial never exceeds the limit.
            if (m_partial.size() + piece.size() > kMaxLineLength)
                m_overlong = true;
            else
                m_partial.append(piece);
            return;
        }
        bytes.remove_prefix(end + 1);
        // A line that lies whole in the piece is passed on without a copy. The mark is tested too,
        // since an overlong start may have left m_partial empty.
        if (m_partial.empty() && !m_overlong) {
            line(piece);
            continue;
        }
        if (m_partial.size() + piece.size() > kMaxLineLength) m_overlong = true;
        if (!m_overlong) m_partial.append(piece);
        // line() reads both m_partial and m_overlong, so they are reset only afterwards.
        line(m_partial);
        m_partial.clear();
        m_overlong = false;
    }
}

void LogReader::endFile() {
    // The unfinished line is counted but not parsed: a count cut short could still look like a
    // valid sample.
    if (!m_partial.empty() || m_overlong) {
        ++m_lineNumber;
        skip("has no line end (the file is cut short or still being written)");
    }
    // With 13 lines skipped, ten were told one by one and this reports 3 more.
    if (m_skipped > kWarningsPerFile)
        m_onWarning(m_name + ": " + std::to_string(m_skipped - kWarningsPerFile) +
                    " more lines were skipped");
    beginFile({});
}

void LogReader::line(std::string_view text) {
    // Counts skipped lines too, so that warnings give the line's true place in the file.
    ++m_lineNumber;
    if (m_overlong) return skip("is not a log line");
    if (text.ends_with('\r')) text.remove_suffix(1);
    const LogLine parsed = parseLogLine(text);
    switch (parsed.kind) {
    case LogLineKind::RunHeader:
        ++m_run;
        break;
    case LogLineKind::FormatHeader:
        break;
    case LogLineKind::Sample:
        m_onSample({m_run, parsed.time, parsed.dayOfYear, parsed.counts});
        break;
    case LogLineKind::Other:
        skip("is not a log line");
        break;
    }
}

void LogReader::skip(const std::string& why) {
    if (++m_skipped <= kWarningsPerFile)
        m_onWarning(m_name + ":" + std::to_string(m_lineNumber) + ": skipped: the line " + why);
}

std::string readLogFile(const std::string& path, LogReader& reader,
                        const std::function<void(std::string_view)>& keep) {
    const bool standardInput = path == "-";
    // A name from the command line is already in the file system's encoding.
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    const std::string error = readOpenLog(fd, path, reader, keep);
    // The error is already held as text, so close() cannot change it. Standard input stays open.
    if (!standardInput) ::close(fd);
    return error;
}

std::string readOpenLog(int fd, const std::string& path, LogReader& reader,
                        const std::function<void(std::string_view)>& keep) {
    reader.beginFile(path == "-" ? "(standard input)" : path);
    const std::string error = readPieces(fd, [&](std::string_view piece) {
        reader.feed(piece);
        if (keep) keep(piece);
        return true;
    });
    // Runs after a failed read as well, so the lines skipped up to there are still reported.
    reader.endFile();
    return error;
}

std::string readPieces(int fd, const std::function<bool(std::string_view)>& take) {
    std::vector<char> buffer(kReadSize);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before any data came, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0 || !take({buffer.data(), std::size_t(n)})) return {};
    }
}
