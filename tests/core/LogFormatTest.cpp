#include "LogFormat.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

constexpr std::time_t kJuly13th2000 = 963511402; // Thu Jul 13 18:03:22 2000 UTC

std::tm utc(std::time_t t) {
    std::tm result{};
    gmtime_r(&t, &result);
    return result;
}

TEST(DataLogFormat, TimeStampAndDayOfTheYear) {
    const std::pair<std::time_t, std::string> cases[] = {
        {kJuly13th2000, "Thu Jul 13 18:03:22 2000 194 1234 5678 9012\r\n"},
        {962582400, "Mon Jul 03 00:00:00 2000 184 1234 5678 9012\r\n"},
        {946684800, "Sat Jan 01 00:00:00 2000 0 1234 5678 9012\r\n"},
        {978307199, "Sun Dec 31 23:59:59 2000 365 1234 5678 9012\r\n"}, // leap year
        {1924991999, "Tue Dec 31 23:59:59 2030 364 1234 5678 9012\r\n"},
    };
    for (const auto& [time, line] : cases)
        EXPECT_EQ(logDataLine(utc(time), {1234, 5678, 9012}), line);
    EXPECT_EQ(logTimestamp(utc(kJuly13th2000)), "Thu Jul 13 18:03:22 2000");
    // A breakdown made by hand with names out of range still names a day and a month.
    std::tm odd = utc(kJuly13th2000);
    odd.tm_wday = -1;
    odd.tm_mon = 12;
    EXPECT_EQ(logTimestamp(odd), "Sat Jan 13 18:03:22 2000");
}

} // namespace
