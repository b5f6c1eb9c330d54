#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// One decoded line: the number of fields a "%cSMADC%c%u%c%u%c%u" scan assigns (-1 for an
// empty line) and the three channel counts. Counts the line does not carry stay 0.
struct Sample {
    int fields = 0;
    std::array<std::uint32_t, 3> counts{};
    // The line holds something no converter sends, which a C scan would turn into a wrong
    // count: a NUL, a count with a sign, or a count beyond 32 bits.
    bool damaged = false;
    bool accepted() const { return fields >= 3 && !damaged; }
};

// Scans a line as the C library's sscanf would with the format above once the line is
// upper-cased: the literal is taken in either letter case, and upper-casing changes nothing
// else that the scan reads, so a line need not be upper-cased unless it is shown. Where the
// scan would wrap a count (a sign, more than 32 bits) or stop at a NUL, the line is damaged
// instead.
Sample decodeSample(std::string_view line);
