/*
 * Pins how number text is read and written: each parser gets a table of inputs whose expected
 * value is either a number or nullopt for refused text. Formatting is tied back to parsing by a
 * round trip, and the range message is compared word for word.
 */
#include "ExchangeRules.h"

#include <gtest/gtest.h>

using namespace exchange;

struct FloatCase {
    const char* name;
    std::string text;
    std::optional<float> expected;
};

TEST(ExchangeRules, ParsesNumbersAsTheFieldRulesSay) {
    // A zero is taken only when its text starts with the digit, so "0.0" passes but ".0" and "-0"
    // do not. Thirty blanks plus "12" make 32 characters; the cut after 31 leaves "1", hence 1.0.
    const FloatCase cases[] = {
        {"blanks around", " \t12.5 \t", 12.5f},
        {"plain zero", "0", 0.0f},
        {"zero with fraction", "0.0", 0.0f},
        {"exponent", "1e3", 1000.0f},
        {"negative", "-10", -10.0f},
        {"trailing text", "12.5x", std::nullopt},
        {"zero without leading digit", ".0", std::nullopt},
        {"signed zero", "-0", std::nullopt},
        {"plus zero", "+0", std::nullopt},
        {"empty", "", std::nullopt},
        {"letters", "abc", std::nullopt},
        {"only the first 31 characters count", std::string(30, ' ') + "12", 1.0f},
        {"31 characters hold the number", std::string(29, ' ') + "12", 12.0f},
        {"near the float's largest", "3.4e38", 3.4e38f},
        {"beyond the float range", "1e39", std::nullopt},
        {"beyond the double range", "1e400", std::nullopt},
        {"infinity", "inf", std::nullopt},
        {"minus infinity", "-infinity", std::nullopt},
        {"not a number", "nan", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseFloat(c.text), c.expected) << c.name;
}

TEST(ExchangeRules, FormatsFloatsWithSixSignificantDigits) {
    EXPECT_EQ(formatFloat(25.0f), "25");
    EXPECT_EQ(formatFloat(0.1f), "0.1");
    EXPECT_EQ(formatFloat(12.25f), "12.25");
    EXPECT_EQ(formatFloat(0.0f), "0");
    EXPECT_EQ(formatFloat(1234567.0f), "1.23457e+06");
    // Only values of at most six significant digits survive the round trip; 1234567 would come
    // back as 1234570.
    for (float value : {0.1f, -273.15f, 32767.5f, 1e-5f})
        EXPECT_EQ(parseFloat(formatFloat(value)), value) << value;
}

TEST(ExchangeRules, ParsesUnsignedIntegersLikeStrtoul) {
    // A minus sign wraps modulo 2^32, so "-5" gives 4294967296 - 5 = 4294967291. Too large a
    // number clamps to the maximum instead of being refused, unlike floats.
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {"40000", 40000u},       {" 7 ", 7u},           {"0", 0u},
        {"-5", 4294967291u},     {"-0", std::nullopt},  {"", std::nullopt},
        {"12abc", std::nullopt}, {"1.5", std::nullopt}, {"99999999999", 4294967295u},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseUnsigned(text), expected) << '"' << text << '"';
}

TEST(ExchangeRules, ParsesSignedIntegersLikeStrtol) {
    // Overflow clamps to the nearer 32-bit limit, while 65537 must not wrap to 1 as it would in 16
    // bits.
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {"5", 5},
        {"-2", -2},
        {"65537", 65537},
        {"0x3", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseSigned(text), expected) << '"' << text << '"';
}

TEST(ExchangeRules, RangeMessageNamesBothBounds) {
    EXPECT_EQ(rangeMessage(0, 32767), "Please enter an integer between 0 and 32767.");
    EXPECT_EQ(rangeMessage(1, 4), "Please enter an integer between 1 and 4.");
}
