#include "Calibration.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// " °C" as the displays show it: the degree sign is the byte 0xB0.
std::string celsius(const std::string& number) {
    return number + " \xB0"
                    "C";
}

const Calibration kProbe = {50.0f, 10.0f, 0.0f, 1000, 0};

TEST(ConvertCounts, ScalesByTheFullScaleTemperatureThenAddsOffsetAndMinimum) {
    EXPECT_EQ(convertCounts(500, kProbe), 35.0f);
    EXPECT_EQ(convertCounts(1000, kProbe), 60.0f);
    EXPECT_EQ(convertCounts(0, {100.0f, 0.0f, 0.5f, 200, 0}), 0.5f);
    // Below the minimum the difference is negative, as it is for a full scale below the
    // minimum (a probe whose counts fall as it warms).
    EXPECT_EQ(convertCounts(99, {100.0f, 0.0f, 0.0f, 1100, 100}), -0.1f);
    EXPECT_EQ(convertCounts(0, {100.0f, 20.0f, 0.0f, 1100, 100}), 10.0f);
    EXPECT_EQ(convertCounts(600, {100.0f, 0.0f, 0.0f, 100, 1100}), 50.0f);
    // A zero span divides by zero without an error.
    EXPECT_EQ(convertCounts(6, {10.0f, 0.0f, 0.0f, 5, 5}), INFINITY);
    EXPECT_TRUE(std::isnan(convertCounts(5, {10.0f, 0.0f, 0.0f, 5, 5})));
    // Rounded once to float: just above the largest float rounds down to it, twice it is
    // infinite.
    const Calibration huge = {FLT_MAX, 0.0f, 0.0f, 1u << 31, 0};
    EXPECT_EQ(convertCounts((1u << 31) + 1, huge), FLT_MAX);
    EXPECT_EQ(convertCounts(4294967295u, huge), INFINITY);
}

TEST(ConvertCounts, RangeIncludesBothBounds) {
    EXPECT_TRUE(countsInRange(0, kProbe));
    EXPECT_TRUE(countsInRange(1000, kProbe));
    EXPECT_FALSE(countsInRange(1001, kProbe));
    EXPECT_FALSE(countsInRange(50, {0, 0, 0, 10, 100})); // minimum above full scale
    EXPECT_TRUE(countsInRange(5, {0, 0, 0, 5, 5}));
    EXPECT_FALSE(countsInRange(4, {0, 0, 0, 5, 5}));
}

TEST(FormatTemperature, OneDecimalHalfAwayFromZeroAndParenthesesOutsideTheRange) {
    const Calibration range = {100.0f, -50.0f, 0.0f, 0, 0};
    const std::pair<float, std::string> cases[] = {
        {20.25f, celsius("20.3")},     {-20.25f, celsius("-20.3")},
        {20.75f, celsius("20.8")},     {-0.75f, celsius("-0.8")},
        {0.35f, celsius("0.3")}, // 0.35f lies below 0.35: no tie
        {35.0f, celsius("35.0")},      {100.0f, celsius("100.0")},
        {-50.0f, celsius("-50.0")},    {100.05f, celsius("(100.1)")},
        {-50.25f, celsius("(-50.3)")}, {429496736.0f, celsius("(429496736.0)")},
        {INFINITY, celsius("(inf)")},  {-INFINITY, celsius("(-inf)")},
        {-NAN, celsius("(nan)")},
    };
    for (const auto& [t, text] : cases)
        EXPECT_EQ(formatTemperature(t, range), text) << t;
    // Ties far from zero, where the tenth cannot be found by scaling by ten.
    EXPECT_EQ(formatOneDecimal(2097152.25), "2097152.3");
    EXPECT_EQ(formatOneDecimal(-1125899906842624.75), "-1125899906842624.8"); // 2^50 + 0.75
    EXPECT_EQ(formatOneDecimal(1e300).size(), 303u);
}

// Displayed temperatures are floats, which take a path of their own: it must print what
// printf prints, wherever in the float range the value lies. Ties are left to the table above.
TEST(FormatOneDecimal, PrintsFloatsAsPrintfDoes) {
    std::vector<float> values;
    for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 99991u) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        values.push_back(-value);
    }
    for (int hundredths = -100000; hundredths <= 100000; hundredths += 7)
        values.push_back(float(hundredths) / 100.0f);
    for (float value : values) {
        const double quarters = std::fabs(double(value)) * 4;
        if (quarters == std::floor(quarters) && std::fmod(quarters, 2.0) == 1.0) continue;
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.1f", double(value));
        ASSERT_EQ(formatOneDecimal(double(value)), expected) << value;
    }
}

} // namespace
