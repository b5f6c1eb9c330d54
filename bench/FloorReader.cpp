/*
 * Turns a byte stream from a port into a log of samples, and compares another log with the result.
 * Bytes pass from read() through feed() and line() to append(), and a failed append travels back
 * up as false and ends the reading. The unfinished line, the line count and the cached stamp live
 * in the object, so they carry over between calls. compareWithFloor() uses none of that state: it
 * works on two finished files.
 */
#include "FloorReader.h"

#include "LogFormat.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

bool FloorReader::read(int fd, long long lines) {
    // Static, so all readers share it: two of them must not read at the same time.
    static char buffer[65536];
    // The target counts lines since construction, not since this call, and the last piece may run
    // past it, because feed() takes a piece whole.
    while (m_lines < lines) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true; // the simulator closed the port
        if (!feed(std::string_view(buffer, std::size_t(n)))) return false;
    }
    return true;
}

bool FloorReader::feed(std::string_view chars) {
    m_characters += static_cast<long long>(chars.size());
    for (const char c : chars) {
        // A piece can end in mid-line; m_line keeps the start until a later piece brings the
        // newline.
        if (c != '\n') {
            m_line.push_back(c);
            continue;
        }
        if (!line(m_line)) return false;
        m_line.clear();
    }
    return true;
}

// A lead character, "SMADC", then up to three counts, each behind a separator; a line
// without a first count is no sample.
bool FloorReader::line(std::string_view text) {
    ++m_lines;
    // The length test comes first because compare() throws when its start lies beyond the end, as
    // with an empty line.
    if (text.size() < 6 || text.compare(1, 5, "SMADC") != 0) return true;
    std::array<std::uint32_t, 3> counts{};
    const char* p = text.data() + 6;
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < counts.size() && p < end; ++i) {
        // p stands on the separator, whatever character that is. From "xSMADC 12\r" the first
        // count is 12; the second finds no digits after the CR and stays 0, as does the third.
        const auto [stop, error] = std::from_chars(p + 1, end, counts[i]);
        if (i == 0 && (error != std::errc{} || stop == p + 1)) return true;
        p = stop;
    }
    return append(counts);
}

bool FloorReader::append(const std::array<std::uint32_t, 3>& counts) {
    const std::time_t now = std::time(nullptr);
    if (now != m_prefixOf) {
        std::tm utc{};
        gmtime_r(&now, &utc);
        m_prefix = logLinePrefix(utc);
        m_prefixOf = now;
    }
    m_text.assign(m_headerPending ? kLogHeader : "");
    m_text.append(m_prefix);
    // Enough for three counts of up to ten digits with two spaces, CR and LF: 34 characters.
    char digits[40];
    char* o = digits;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        o = std::to_chars(o, std::end(digits), counts[i]).ptr;
        *o++ = i + 1 < counts.size() ? ' ' : '\r';
    }
    *o++ = '\n';
    m_text.append(digits, std::size_t(o - digits));
    const int log = ::open(m_logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    // A short write counts as a failure too.
    const bool written =
        log >= 0 && ::write(log, m_text.data(), m_text.size()) == ssize_t(m_text.size());
    // The close is tested first so that the descriptor is released even after a failed write.
    if ((log >= 0 && ::close(log) != 0) || !written) {
        std::fprintf(stderr, "floor: cannot write %s: %s\n", m_logPath.c_str(),
                     std::strerror(errno));
        return false;
    }
    // Cleared only after success, so a failed first append leaves the header due.
    m_headerPending = false;
    return true;
}

namespace {

// A log's lines without their time stamps: the header lines as they are, each sample as its
// counts. A line of any other kind, or without its CR LF, is kept as it is, marked.
std::vector<std::string> linesWithoutStamps(const std::string& path, std::string& problem) {
    std::ifstream file(path, std::ios::binary);
    if (!file) problem = "cannot read " + path;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) line.pop_back();
        const LogLine parsed = parseLogLine(line);
        if (!crlf || parsed.kind == LogLineKind::Other) {
            lines.push_back("broken: " + line);
        } else if (parsed.kind == LogLineKind::Sample) {
            std::ostringstream counts;
            counts << parsed.counts[0] << ' ' << parsed.counts[1] << ' ' << parsed.counts[2];
            lines.push_back(counts.str());
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace

std::string compareWithFloor(const std::string& logPath, const std::string& floorPath,
                             long long gap) {
    std::string problem;
    const std::vector<std::string> log = linesWithoutStamps(logPath, problem);
    const std::vector<std::string> floor = linesWithoutStamps(floorPath, problem);
    if (!problem.empty()) return problem;
    std::size_t i = 0;
    while (i < log.size() && i < floor.size() && log[i] == floor[i])
        ++i;
    const auto at = [&](const std::vector<std::string>& lines, std::size_t j) {
        return j < lines.size() ? "'" + lines[j] + "'" : std::string("the end");
    };
    // A negative gap is refused before the cast could turn it into a huge size.
    if (gap < 0 || log.size() + std::size_t(gap) != floor.size())
        return std::to_string(log.size()) + " lines against the floor's " +
               std::to_string(floor.size()) + " with " + std::to_string(gap) +
               " switched off; first apart at line " + std::to_string(i + 1) + ": " + at(log, i) +
               ", the floor's " + at(floor, i);
    // Past the common start, the rest must match shifted by the gap. With floor A B C D E, log A B
    // E and gap 2, i is 2 and log[2] meets floor[4]. The size check above keeps that index in
    // range.
    for (std::size_t j = i; j < log.size(); ++j)
        if (log[j] != floor[j + std::size_t(gap)])
            return "line " + std::to_string(j + 1) + " is " + at(log, j) + ", the floor's " +
                   at(floor, j + std::size_t(gap));
    return {};
}
