#include "Sample.h"

#include <cstddef>
#include <optional>

namespace {

constexpr std::string_view kLiteral = "SMADC";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A %u conversion: white space skipped, an optional sign, decimal digits; a minus sign
// negates modulo 2^32, and a value too large for 32 bits keeps its low 32 bits.
std::optional<std::uint32_t> scanUnsigned(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const std::size_t digits = pos;
    std::uint32_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = value * 10u + std::uint32_t(text[pos] - '0');
    if (pos == digits) return std::nullopt;
    return negative ? 0u - value : value;
}

} // namespace

Sample decodeSample(std::string_view line) {
    line = line.substr(0, line.find('\0'));
    Sample sample;
    if (line.empty()) {
        sample.fields = -1; // end of input before the first conversion
        return sample;
    }
    sample.fields = 1; // the lead character takes any value
    if (line.substr(1, kLiteral.size()) != kLiteral) return sample;
    std::size_t pos = 1 + kLiteral.size();
    for (std::uint32_t& count : sample.counts) {
        if (pos >= line.size()) return sample;
        ++pos; // a separator takes any value
        ++sample.fields;
        const auto value = scanUnsigned(line, pos);
        if (!value) return sample;
        count = *value;
        ++sample.fields;
    }
    return sample;
}
