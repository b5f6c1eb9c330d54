#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// One decoded line: the number of fields a "%cSMADC%c%u%c%u%c%u" scan assigns (-1 for an
// empty line) and the three channel counts. Counts the line does not carry stay 0.
struct Sample {
    int fields = 0;
    std::array<std::uint32_t, 3> counts{};
    bool accepted() const { return fields >= 3; }
};

// Scans an upper-cased line as the C library's sscanf would with the format above. Letter
// case matters: the caller upper-cases first. A NUL ends the line, as it ends a C string.
Sample decodeSample(std::string_view upperLine);
