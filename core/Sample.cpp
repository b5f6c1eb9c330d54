#include "Sample.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
constexpr std::uint64_t kOnes = 0x0101010101010101;

// The eight bytes from p as one word, the first in its lowest byte; the bytes past end are
// zeros, which are no digits. The line must hold eight bytes before end.
std::uint64_t eightFrom(const char* p, const char* end) {
    std::uint64_t word;
    if (end - p >= 8) {
        std::memcpy(&word, p, 8);
        return word;
    }
    std::memcpy(&word, end - 8, 8);
    return word >> (8 * (8 - (end - p))); // p is before end
}

struct Digits {
    int count;
    std::uint32_t value;
};

// The digits that lead a word of eight bytes, as a count and a value, in a few operations for
// all of them rather than several for each: a line's counts are read three times a line.
// XOR with '0' leaves a digit's value, no bit above the low nibble, to which 6 can be added
// without a carry out of the byte; any other byte then has a bit above it.
Digits leadingDigits(std::uint64_t word) {
    const std::uint64_t values = word ^ (kOnes * '0');
    const std::uint64_t high = kOnes * 0xF0;
    const std::uint64_t others = (values & high) | (((values & ~high) + kOnes * 6) & high);
    const int count = others ? std::countr_zero(others) / 8 : 8;
    if (count == 0) return {0, 0};
    // The digits moved up behind zeros, as eight digits with leading zeros, then summed in
    // pairs, fours and the eight.
    std::uint64_t v = values << (8 * (8 - count));
    v = v * 10 + (v >> 8);
    v = ((v & 0x000000FF000000FF) * (100 + (1000000ull << 32)) +
         ((v >> 16) & 0x000000FF000000FF) * (1 + (10000ull << 32))) >>
        32;
    return {count, std::uint32_t(v)};
}

// A %u conversion from p: white space skipped, an optional sign, decimal digits. False when no
// digit follows. A count with a sign, or one too large for 32 bits, sets damaged: the C
// conversion would negate it or keep its low bits, and log and show a count never sent.
bool scanUnsigned(const char*& p, const char* begin, const char* end, std::uint32_t& count,
                  bool& damaged) {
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
    if (std::endian::native == std::endian::little && end - begin >= 8) {
        const Digits first = leadingDigits(eightFrom(p, end));
        value = first.value;
        p += first.count;
    }
    for (; p != end && isDigit(*p); ++p) // past eight digits, or in a line of fewer bytes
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
        if (!scanUnsigned(p, line.data(), end, count, sample.damaged)) return sample;
        ++sample.fields;
    }
    return sample;
}
