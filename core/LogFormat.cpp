#include "LogFormat.h"

#include <cstdio>

namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An index into a table of n names, safe for a hand-made tm whose fields are out of range.
int wrap(int value, int n) {
    return (value % n + n) % n;
}

} // namespace

std::string logTimestamp(const std::tm& utc) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s %s %02d %02d:%02d:%02d %d",
                  kDays[wrap(utc.tm_wday, 7)], kMonths[wrap(utc.tm_mon, 12)], utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, utc.tm_year + 1900);
    return buffer;
}

std::string logDataLine(const std::tm& utc, const std::array<std::uint32_t, 3>& counts) {
    return logTimestamp(utc) + " " + std::to_string(utc.tm_yday) + " " + std::to_string(counts[0]) +
           " " + std::to_string(counts[1]) + " " + std::to_string(counts[2]) + "\r\n";
}
