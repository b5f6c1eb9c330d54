#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

// The two lines that open each logging run in the data log.
inline constexpr const char* kLogHeader = "Begin Logging...Data Format:\r\n"
                                          "WWW MMM DD HH:MM:SS (gmt) YYYY JJJ cccc cccc cccc\r\n";

// "Thu Jul 13 18:03:22 2000": the C library's asctime layout with the day of the month
// zero-padded and no line end.
std::string logTimestamp(const std::tm& utc);
// "Thu Jul 13 18:03:22 2000 194 1234 5678 9012\r\n": time stamp, day of the year counted
// from 0, the three raw counts.
std::string logDataLine(const std::tm& utc, const std::array<std::uint32_t, 3>& counts);
