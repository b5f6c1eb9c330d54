#include "Calibration.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>

namespace {

// The degree sign is the Windows-1252 byte 0xB0, split off so the hex escape ends before C.
constexpr std::string_view kCelsius = " \xB0"
                                      "C";

// "%.1f" of a value that a float holds exactly, below 1e15, with halfway rounded away from
// zero, written at out; returns the end. Ten times such a value is exact in a double, so
// rounding its tenths here is exact as well, and far cheaper than printf's arithmetic; the
// displays format two numbers a sample.
constexpr std::size_t kTenthsMax = 20; // "-999999999999999.9"
char* writeFloatTenths(char* out, double value) {
    const double tenths = std::fabs(value) * 10;
    double rounded = std::floor(tenths);
    if (tenths - rounded >= 0.5) rounded += 1;
    const auto n = static_cast<unsigned long long>(rounded);
    if (std::signbit(value)) *out++ = '-';
    out = std::to_chars(out, out + kTenthsMax, n / 10).ptr;
    *out++ = '.';
    *out++ = char('0' + n % 10);
    return out;
}

bool fitsTenths(double value) {
    return std::fabs(value) < 1e15 && double(float(value)) == value;
}

} // namespace

float convertCounts(std::uint32_t count, const Calibration& c) {
    // Signed differences, exact in double: a count just below the minimum reads just below the
    // minimum temperature. Taken modulo 2^32 it would read some four billion counts up, a
    // probe a little under its range as millions of degrees and a high alarm when it is cold.
    const double offsetCounts = double(count) - double(c.minCounts);
    const double span = double(c.fullScaleCounts) - double(c.minCounts);
    double t = offsetCounts / span;
    t = t * double(c.fullScaleTemp);
    t = t + double(c.offset);
    t = t + double(c.minTemp);
    return float(t); // IEEE rounding: beyond the float range this gives an infinity
}

bool countsInRange(std::uint32_t count, const Calibration& c) {
    return count >= c.minCounts && count <= c.fullScaleCounts;
}

ProbeReading readCount(std::uint32_t count, const Calibration& calibration) {
    return {convertCounts(count, calibration), !countsInRange(count, calibration)};
}

// printf rounds a value exactly halfway between two tenths to even. Such a value is an odd
// number of quarters (x.25, x.75), which "%.2f" prints exactly; dropping its final 5 and
// raising the tenth (2 or 7, so no carry) rounds it away from zero instead.
std::string formatOneDecimal(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (fitsTenths(value)) {
        char buffer[kTenthsMax];
        return std::string(buffer, writeFloatTenths(buffer, value));
    }
    const double quarters = std::fabs(value) * 4;
    const bool halfway = quarters == std::floor(quarters) && std::fmod(quarters, 2.0) == 1.0;
    char buffer[400]; // the largest double has 309 integer digits
    // As "%.1f" or "%.2f" print it, without the cost of printf on every displayed sample.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                   halfway ? 2 : 1)
                         .ptr;
    std::string text(buffer, end);
    if (halfway) {
        text.pop_back();
        ++text.back();
    }
    return text;
}

std::string formatTemperature(float temperature, const Calibration& c) {
    const bool inRange = c.minTemp <= temperature && temperature <= c.fullScaleTemp;
    char buffer[kTenthsMax + 8];
    char* end = buffer;
    if (!inRange) *end++ = '(';
    if (fitsTenths(temperature)) { // the usual case, without building strings
        end = writeFloatTenths(end, temperature);
        if (!inRange) *end++ = ')';
        return std::string(buffer, end).append(kCelsius);
    }
    std::string text(buffer, end);
    text += formatOneDecimal(double(temperature));
    if (!inRange) text += ')';
    return text += kCelsius;
}
