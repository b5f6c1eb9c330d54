#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The floor of the flood benchmark: the least a reader must do to leave the window's log
// behind. It reads the port in large pieces, assembles lines, decodes the three counts and,
// for each sample, opens the log, appends the stamped line in one write and closes it. The
// stamp's text is made once a second; the header goes before the first sample. No event per
// character, no upper-casing, no display, no trend: what is left is the work that no reader
// producing the same file can avoid.
class FloorReader {
public:
    explicit FloorReader(std::string logPath)
        : m_logPath(std::move(logPath)) {}

    // Reads the port (a descriptor in raw mode) until `lines` lines were read or the port
    // ends. False, with the reason on standard error, when the log cannot be written.
    bool read(int fd, long long lines);
    // One piece of the stream, however it was read: its lines assembled, their samples
    // logged. False, with the reason on standard error, when the log cannot be written.
    bool feed(std::string_view chars);
    long long lines() const { return m_lines; }
    long long characters() const { return m_characters; }

private:
    bool line(std::string_view text);
    bool append(const std::array<std::uint32_t, 3>& counts);

    std::string m_logPath;
    std::string m_line;
    std::string m_text;
    std::string m_prefix;
    std::time_t m_prefixOf = -1;
    bool m_headerPending = true;
    long long m_lines = 0;
    long long m_characters = 0;
};

// How a log differs from the floor's log of the same stream, time stamps aside: every line
// must be a header or a sample line, and they must hold the same lines in the same order but
// for `gap` lines in a row that are missing from the log (logging switched off for a while).
// Empty when they agree.
std::string compareWithFloor(const std::string& logPath, const std::string& floorPath,
                             long long gap);
