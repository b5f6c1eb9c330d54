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

// Reading must give back what writing put in, for every field, so the two cannot drift.
TEST(DataLogFormat, ReadsBackWhatItWrites) {
    const std::pair<std::time_t, std::array<std::uint32_t, 3>> cases[] = {
        {kJuly13th2000, {1234, 5678, 9012}},
        {946684800, {0, 0, 0}},               // 1 January: day 0
        {978307199, {4294967295u, 32767, 1}}, // 31 December of a leap year: day 365
        {951782400, {1, 2, 3}},               // 29 February 2000
        {0, {7, 8, 9}},                       // the epoch
        {4102444799, {4294967295u, 4294967295u, 4294967295u}}, // 31 December 2099
    };
    for (const auto& [time, counts] : cases) {
        std::string line = logDataLine(utc(time), counts);
        line.resize(line.size() - 2); // the reader takes lines without their end
        const LogLine parsed = parseLogLine(line);
        ASSERT_EQ(parsed.kind, LogLineKind::Sample) << line;
        EXPECT_EQ(parsed.time, time) << line;
        EXPECT_EQ(parsed.dayOfYear, utc(time).tm_yday) << line;
        EXPECT_EQ(parsed.counts, counts) << line;
    }
    const std::string header = kLogHeader;
    const std::size_t end = header.find("\r\n");
    EXPECT_EQ(parseLogLine(header.substr(0, end)).kind, LogLineKind::RunHeader);
    EXPECT_EQ(parseLogLine(header.substr(end + 2, header.size() - end - 4)).kind,
              LogLineKind::FormatHeader);
}

TEST(DataLogFormat, RefusesLinesThatTheProgramNeverWrites) {
    using namespace std::string_literals;
    const std::string lines[] = {
        "",
        "Begin Logging",
        "begin logging...data format:",
        "Thu Jul 13 18:03:22 2000 194 1234 5678",            // a count missing
        "Thu Jul 13 18:03:22 2000 194 1234 5678 9012 7",     // one too many
        "Thu Jul 13 18:03:22 2000 194 1234 5678 4294967296", // beyond 32 bits
        "Thu Jul 13 18:03:22 2000 194 1234 5678 -1",
        "Thu Jul 13 18:03:22 2000 194 1234 5678 +1",
        "Thu Jul 13 18:03:22 2000 194 1234  5678 9012",
        "Thu Jul 13 18:03:22 2000 194 1234 5678 9012 ",
        "Thu Jul 13 18:03:22 2000 194 1234 5678 9012\r", // a CR that the reader left
        "Thu Jul 13 18:03:22 2000 194 1234 5678 9012\0"s,
        "Thu Jul 13 18:03:22 2000 195 1234 5678 9012", // the day of the year disagrees
        "Fri Jul 13 18:03:22 2000 194 1234 5678 9012", // the weekday disagrees
        "Thu Jul  13 18:03:22 2000 194 1234 5678 9012",
        "Thu Jul 13 8:03:22 2000 194 1234 5678 9012",
        "Thu Jul 13 24:03:22 2000 194 1234 5678 9012",
        "Thu Jul 13 18:60:22 2000 194 1234 5678 9012",
        "Thu Jul 13 18:03:60 2000 194 1234 5678 9012",
        "Mon Feb 30 00:00:00 2026 60 1 2 3", // no such day
        "Thu Juli 13 18:03:22 2000 194 1234 5678 9012",
    };
    for (const std::string& line : lines)
        EXPECT_EQ(parseLogLine(line).kind, LogLineKind::Other) << line;
}

} // namespace
