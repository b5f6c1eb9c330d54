#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The text rules of the data exchange, as plain functions. A number field reads at most its
// first 31 characters, skips leading blanks and tabs, and accepts trailing blanks and tabs
// only. A converted zero counts only when the text starts with the digit 0, so ".0", "-0"
// and an empty field are refused.
namespace exchange {

inline constexpr const char* kNumberMessage = "Please enter a number.";
inline constexpr const char* kPositiveIntegerMessage = "Please enter a positive integer.";
inline constexpr const char* kIntegerMessage = "Please enter an integer.";

// "%.*g" with six significant digits: 25.0 -> "25", 0.1 -> "0.1".
std::string formatFloat(float value);
// Refuses what is no finite float: "nan", "inf", "1e39".
std::optional<float> parseFloat(const std::string& text);
// The same rules, keeping the double: a typed 30.1 stays the 30.1 it reads as. It reads
// "nan" and "inf" as strtod does, for a caller that refuses them with a message of its own.
std::optional<double> parseDouble(const std::string& text);
// As a 32-bit strtoul in base 10: a leading minus wraps modulo 2^32.
std::optional<std::uint32_t> parseUnsigned(const std::string& text);
// As a 32-bit strtol in base 10.
std::optional<std::int32_t> parseSigned(const std::string& text);
// "Please enter an integer between MIN and MAX."
std::string rangeMessage(long long min, long long max);

// A field's text read by its rule: the value when the text converts, and the rule's message
// when it is refused. A value out of range comes with the range message, so that a caller
// that keeps such a value can.
template <class T> struct Reading {
    std::optional<T> value;
    std::string refusal;
    bool refused() const { return !refusal.empty(); }
};
Reading<float> readNumber(const std::string& text);
Reading<std::uint32_t> readUnsigned(const std::string& text, std::uint32_t min, std::uint32_t max);
// The range applies to the number as read, before it is narrowed to its member.
Reading<std::int32_t> readSigned(const std::string& text, std::int32_t min, std::int32_t max);

} // namespace exchange
