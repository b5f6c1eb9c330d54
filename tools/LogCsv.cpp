/*
 * Turns log samples into CSV text by appending to a string the caller owns, so that many rows can
 * grow in one buffer. appendCsvRow() writes its fields through the small helpers, which add to the
 * end and leave the rest alone. Numbers go through std::to_chars, which ignores the locale.
 */
#include "LogCsv.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace {

// The value's own type picks the overload: the float 0.1 gives "0.1", but widened to double it
// would give 0.10000000149011612.
void appendNumber(std::string& out, auto value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Two digits with a leading zero.
void appendTwoDigits(std::string& out, unsigned value) {
    out += char('0' + value / 10);
    out += char('0' + value % 10);
}

} // namespace

void appendIsoTime(std::string& out, std::int64_t time) {
    using namespace std::chrono;
    // Rounds down before 1970 too, where plain division rounds towards zero: -1 gives day -1 and
    // second 86399, so 1969-12-31T23:59:59Z.
    const std::int64_t dayNumber = time >= 0 ? time / 86400 : (time - 86399) / 86400;
    const auto secondOfDay = unsigned(time - dayNumber * 86400);
    const year_month_day date{sys_days{days{dayNumber}}};
    const int year = int(date.year());
    if (year >= 0 && year < 1000) out.append(year < 10 ? "000" : year < 100 ? "00" : "0");
    appendNumber(out, year);
    out += '-';
    appendTwoDigits(out, unsigned(date.month()));
    out += '-';
    appendTwoDigits(out, unsigned(date.day()));
    out += 'T';
    appendTwoDigits(out, secondOfDay / 3600);
    out += ':';
    appendTwoDigits(out, secondOfDay / 60 % 60);
    out += ':';
    appendTwoDigits(out, secondOfDay % 60);
    out += 'Z';
}

std::string isoTime(std::int64_t time) {
    std::string text;
    appendIsoTime(text, time);
    return text;
}

void appendFloat(std::string& out, float value) {
    // to_chars may give a NaN a sign or a payload, so NaN is spelled here.
    if (std::isnan(value))
        out += "nan";
    else
        appendNumber(out, value);
}

void appendCsvRow(std::string& out, const LogSample& sample, const ProbeSetup* setup) {
    appendNumber(out, sample.run);
    out += ',';
    appendIsoTime(out, sample.time);
    out += ',';
    appendNumber(out, sample.dayOfYear);
    for (std::uint32_t count : sample.counts) {
        out += ',';
        appendNumber(out, count);
    }
    // Both probes are read first because the two temperature columns come before the two range
    // columns. An empty reading still gets its comma, which keeps the columns in place.
    std::optional<ProbeReading> readings[2];
    for (int probe = 0; probe < 2; ++probe)
        if (setup) readings[probe] = readProbe(*setup, probe, sample.counts);
    for (const auto& reading : readings) {
        out += ',';
        if (reading) appendFloat(out, reading->celsius);
    }
    for (const auto& reading : readings) {
        out += ',';
        if (reading) out += reading->outOfRange ? '1' : '0';
    }
    out += "\r\n";
}
