#include "Sample.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

constexpr std::string_view kLiteral = "SMADC";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A %u conversion: white space skipped, an optional sign, decimal digits. Nothing when no
// digit follows. A count with a sign, or one too large for 32 bits, sets damaged: the C
// conversion would negate it or keep its low bits, and log and show a count never sent.
std::optional<std::uint32_t> scanUnsigned(std::string_view text, std::size_t& pos, bool& damaged) {
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    const bool sign = pos < text.size() && (text[pos] == '+' || text[pos] == '-');
    if (sign) ++pos;
    const std::size_t digits = pos;
    std::uint64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10u + std::uint64_t(text[pos] - '0');
        if (value > UINT32_MAX) {
            damaged = true;
            value = UINT32_MAX;
        }
    }
    if (pos == digits) return std::nullopt;
    if (sign) damaged = true;
    return std::uint32_t(value);
}

} // namespace

Sample decodeSample(std::string_view line) {
    Sample sample;
    if (line.find('\0') != std::string_view::npos) {
        sample.damaged = true;
        line = line.substr(0, line.find('\0'));
    }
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
        const auto value = scanUnsigned(line, pos, sample.damaged);
        if (!value) return sample;
        count = *value;
        ++sample.fields;
    }
    return sample;
}
