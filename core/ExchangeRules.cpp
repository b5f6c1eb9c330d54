/*
 * Turns the text of number fields into values and back, and words the refusals. Each parser first
 * cuts the text down with numberField; integers then go through scanInteger, which yields a sign
 * and a 64-bit magnitude that parseUnsigned and parseSigned narrow in their own ways. The read
 * functions wrap a parser's result in a Reading, where an empty refusal means the text was
 * accepted.
 */
#include "ExchangeRules.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace exchange {
namespace {

constexpr std::size_t kMaxNumberChars = 31;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

struct Field {
    std::string text; // at most 31 characters, leading blanks removed
    bool startsWithZero() const { return !text.empty() && text[0] == '0'; }
};

// The cut comes before the blanks are skipped, so leading blanks use up the 31 characters: 30
// blanks followed by "12" read as "1".
Field numberField(const std::string& raw) {
    std::string text = raw.substr(0, kMaxNumberChars);
    std::size_t first = 0;
    while (first < text.size() && isBlank(text[first]))
        ++first;
    return {text.substr(first)};
}

bool onlyBlanksFrom(const char* p) {
    while (isBlank(*p))
        ++p;
    return *p == '\0';
}

// Magnitude and sign of a decimal integer as strtoul/strtol see it, saturated at 2^64-1.
struct Integer {
    bool ok = false;
    bool negative = false;
    unsigned long long magnitude = 0;
};

Integer scanInteger(const Field& field) {
    const char* begin = field.text.c_str();
    const char* p = begin;
    Integer result;
    if (*p == '+' || *p == '-') result.negative = *p++ == '-';
    // strtoull would itself skip blanks and take a second sign, so requiring a digit here refuses
    // "- 5" and "+-5".
    if (*p < '0' || *p > '9')
        return result; // no digits: converts to zero, which the zero rule then refuses
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so a stale ERANGE would saturate a good
    // number.
    errno = 0;
    result.magnitude = std::strtoull(p, &end, 10);
    if (errno == ERANGE) result.magnitude = ~0ull;
    result.ok = onlyBlanksFrom(end) && (result.magnitude != 0 || field.startsWithZero());
    return result;
}

} // namespace

std::string formatFloat(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", 6, double(value));
    return buffer;
}

std::optional<float> parseFloat(const std::string& text) {
    const auto value = parseDouble(text);
    // A field that held "nan", "inf" or a number beyond the float range would make every
    // reading of its probe "(nan)" or "(inf)" from then on.
    if (!value || !std::isfinite(float(*value))) return std::nullopt;
    return float(*value);
}

std::optional<double> parseDouble(const std::string& text) {
    const Field field = numberField(text);
    char* end = nullptr;
    const double value = std::strtod(field.text.c_str(), &end);
    // strtod also returns 0 when it converts nothing, so the leading digit tells a typed "0.0"
    // from "abc". "1e-400", which underflows to 0, is refused too.
    if ((value == 0 && !field.startsWithZero()) || !onlyBlanksFrom(end)) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> parseUnsigned(const std::string& text) {
    const Integer n = scanInteger(numberField(text));
    if (!n.ok) return std::nullopt;
    // Tested before the sign is applied: "-1" wraps to 4294967295, and "-4294967296" saturates to
    // that same value.
    if (n.magnitude > UINT32_MAX) return UINT32_MAX; // a 32-bit strtoul saturates on overflow
    const auto value = std::uint32_t(n.magnitude);
    return n.negative ? std::uint32_t(0u - value) : value;
}

std::optional<std::int32_t> parseSigned(const std::string& text) {
    const Integer n = scanInteger(numberField(text));
    if (!n.ok) return std::nullopt;
    // The negative side reaches one further, to 2147483648, so the negation is done in 64 bits
    // before narrowing.
    if (n.negative)
        return n.magnitude > 2147483648ull ? INT32_MIN
                                           : std::int32_t(-static_cast<long long>(n.magnitude));
    return n.magnitude > INT32_MAX ? INT32_MAX : std::int32_t(n.magnitude);
}

std::string rangeMessage(long long min, long long max) {
    return "Please enter an integer between " + std::to_string(min) + " and " +
           std::to_string(max) + ".";
}

Reading<float> readNumber(const std::string& text) {
    const auto value = parseFloat(text);
    if (!value) return {{}, kNumberMessage};
    return {value, {}};
}

namespace {

template <class T> Reading<T> inRange(std::optional<T> value, T min, T max, const char* message) {
    if (!value) return {{}, message};
    // The value is kept beside the message; "-1" read as unsigned with a maximum of 32767 arrives
    // here as 4294967295.
    if (*value < min || *value > max) return {value, rangeMessage(min, max)};
    return {value, {}};
}

} // namespace

Reading<std::uint32_t> readUnsigned(const std::string& text, std::uint32_t min, std::uint32_t max) {
    return inRange(parseUnsigned(text), min, max, kPositiveIntegerMessage);
}

Reading<std::int32_t> readSigned(const std::string& text, std::int32_t min, std::int32_t max) {
    return inRange(parseSigned(text), min, max, kIntegerMessage);
}

} // namespace exchange
