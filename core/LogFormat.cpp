#include "LogFormat.h"

#include <charconv>

namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An index into a table of n names, safe for a hand-made tm whose fields are out of range.
int wrap(int value, int n) {
    return (value % n + n) % n;
}

// Formats without printf: the log takes a line for every sample, so this runs per sample.
void appendNumber(std::string& text, long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

// "%02d"
void appendTwoDigits(std::string& text, int value) {
    if (value >= 0 && value < 10) text.push_back('0');
    appendNumber(text, value);
}

void appendTimestamp(std::string& text, const std::tm& utc) {
    text.append(kDays[wrap(utc.tm_wday, 7)]).push_back(' ');
    text.append(kMonths[wrap(utc.tm_mon, 12)]).push_back(' ');
    appendTwoDigits(text, utc.tm_mday);
    text.push_back(' ');
    appendTwoDigits(text, utc.tm_hour);
    text.push_back(':');
    appendTwoDigits(text, utc.tm_min);
    text.push_back(':');
    appendTwoDigits(text, utc.tm_sec);
    text.push_back(' ');
    appendNumber(text, utc.tm_year + 1900LL);
}

} // namespace

std::string logTimestamp(const std::tm& utc) {
    std::string text;
    text.reserve(32);
    appendTimestamp(text, utc);
    return text;
}

std::string logDataLine(const std::tm& utc, const std::array<std::uint32_t, 3>& counts) {
    std::string line;
    line.reserve(80);
    appendTimestamp(line, utc);
    line.push_back(' ');
    appendNumber(line, utc.tm_yday);
    for (std::uint32_t count : counts) {
        line.push_back(' ');
        appendNumber(line, count);
    }
    line.append("\r\n");
    return line;
}
