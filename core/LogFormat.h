#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The two lines that open each logging run in the data log.
inline constexpr const char* kLogHeader = "Begin Logging...Data Format:\r\n"
                                          "WWW MMM DD HH:MM:SS (gmt) YYYY JJJ cccc cccc cccc\r\n";

// "Thu Jul 13 18:03:22 2000": the C library's asctime layout with the day of the month
// zero-padded and no line end.
std::string logTimestamp(const std::tm& utc);
// "Thu Jul 13 18:03:22 2000 194 1234 5678 9012\r\n": time stamp, day of the year counted
// from 0, the three raw counts.
std::string logDataLine(const std::tm& utc, const std::array<std::uint32_t, 3>& counts);
// The line in two parts, for the data log, which writes a line for every sample: the part
// that changes once a second, "Thu Jul 13 18:03:22 2000 194 ", and the counts with the line
// end, "1234 5678 9012\r\n", appended to out (no allocation once out has room).
std::string logLinePrefix(const std::tm& utc);
void appendLogCounts(std::string& out, const std::array<std::uint32_t, 3>& counts);

// What one line of the data log is: the first or the second header line, a sample, or
// something else.
enum class LogLineKind { RunHeader, FormatHeader, Sample, Other };

struct LogLine {
    LogLineKind kind = LogLineKind::Other;
    std::int64_t time = 0; // seconds since 1970-01-01 00:00:00 UTC
    int dayOfYear = 0;
    std::array<std::uint32_t, 3> counts{};
};

// Reads a line without its line end. A sample line must be exactly what logDataLine writes:
// a real date whose weekday and day of the year agree with it, and counts that fit 32 bits.
LogLine parseLogLine(std::string_view line);
