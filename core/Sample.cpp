#include "Sample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The literal in either letter case: the line is upper-cased only when it is shown, and no
// character of the code page upper-cases to one of these letters but its own lower case.
bool literalAt(const char* p) {
    constexpr char kLiteral[] = "SMADC";
    for (std::size_t i = 0; i + 1 < sizeof kLiteral; ++i)
        if ((p[i] & ~0x20) != kLiteral[i]) return false;
    return true;
}

bool isSpace(char c) {
    return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; // \t \n \v \f \r
}

bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

constexpr std::uint64_t kTooLarge = std::uint64_t(UINT32_MAX) + 1;

// A %u conversion from p: white space skipped, an optional sign, decimal digits. False when no
// digit follows. A count with a sign, or one too large for 32 bits, sets damaged: the C
// conversion would negate it or keep its low bits, and log and show a count never sent.
bool scanUnsigned(const char*& p, const char* end, std::uint32_t& count, bool& damaged) {
    if (p == end) return false;
    if (!isDigit(*p)) { // a converter sends none of this, so its counts skip these tests
        while (p != end && isSpace(*p))
            ++p;
        const bool sign = p != end && (*p == '+' || *p == '-');
        if (sign) ++p;
        if (p == end || !isDigit(*p)) return false;
        if (sign) damaged = true;
    }
    // Nineteen digits cannot overflow 64 bits, so the common count needs no test a digit; a
    // longer run (leading zeros can make one) is summed again with the value held at a bound.
    const char* const digits = p;
    std::uint64_t value = 0;
    for (; p != end && isDigit(*p); ++p)
        value = value * 10u + std::uint64_t(*p - '0');
    if (p - digits > 19) {
        value = 0;
        for (const char* d = digits; d != p; ++d)
            value = std::min<std::uint64_t>(value * 10u + std::uint64_t(*d - '0'), kTooLarge);
    }
    if (value > UINT32_MAX) {
        damaged = true;
        value = UINT32_MAX;
    }
    count = std::uint32_t(value);
    return true;
}

} // namespace

Sample decodeSample(std::string_view line) {
    Sample sample;
    const char* p = line.data();
    const char* end = p + line.size();
    if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
        sample.damaged = true;
        end = p + nul;
    }
    if (p == end) {
        sample.fields = -1; // end of input before the first conversion
        return sample;
    }
    sample.fields = 1; // the lead character takes any value
    if (end - p < 6 || !literalAt(p + 1)) return sample;
    p += 6;
    for (std::uint32_t& count : sample.counts) {
        if (p == end) return sample;
        ++p; // a separator takes any value
        ++sample.fields;
        if (!scanUnsigned(p, end, count, sample.damaged)) return sample;
        ++sample.fields;
    }
    return sample;
}
