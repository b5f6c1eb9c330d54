#include "Sample.h"

#include "Win1252.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

struct DecodeCase {
    std::string line;
    int fields;
    std::array<std::uint32_t, 3> counts;
};

TEST(DecodeSample, ReadsLeadLiteralSeparatorsAndCounts) {
    const DecodeCase cases[] = {
        {"XSMADC,100,200,300", 7, {100, 200, 300}},
        {"XSMADC 100 200 300", 7, {100, 200, 300}},
        {"\rSMADC,1,2,3", 7, {1, 2, 3}},
        {"XSMADC;1;2;3 and more", 7, {1, 2, 3}},
        {"XSMADC/1:2/3:", 7, {1, 2, 3}}, // the characters either side of the digits
        {"XSMADC11,2,3", 7, {1, 2, 3}},  // the separator may be a digit
        {"XSMADC, 4,\t5, 6", 7, {4, 5, 6}},
        {"XSMADC,\n\v\f\r7,\t 8, 9", 7, {7, 8, 9}}, // white space is these six
        {"XSMADC,\b7,8,9", 2, {0, 0, 0}},
        {"XSMADC,\0167,8,9", 2, {0, 0, 0}}, // \016 and 7
        {"XSMADC,4294967295,0,00000000000000000007", 7, {4294967295u, 0, 7}},
        {"XSMADC,0000000000000000000004294967295,0,0", 7, {4294967295u, 0, 0}},
        {"XSMADC,7", 3, {7, 0, 0}},
        {"XSMADC,7,8", 5, {7, 8, 0}},
        {"XSMADC,7,", 4, {7, 0, 0}},
        {"XSMADC,,1,2", 2, {0, 0, 0}},
        {"XSMADC,-,1,2", 2, {0, 0, 0}}, // a sign without digits
        {"XSMADC,7,+", 4, {7, 0, 0}},
        {"XSMADC,   ", 2, {0, 0, 0}},
        {"xsmadc,1,2,3", 7, {1, 2, 3}}, // the literal as the upper-cased line has it
        {"xSmAdC,1,2,3", 7, {1, 2, 3}},
        {"X\323MADC,1,2,3", 1, {0, 0, 0}}, // Ó: only s upper-cases to S
        {"SMADC,1,2,3", 1, {0, 0, 0}},
        {"XSMAD", 1, {0, 0, 0}},
        {"X", 1, {0, 0, 0}},
        {"", -1, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Sample s = decodeSample(c.line);
        EXPECT_EQ(s.fields, c.fields) << '"' << c.line << '"';
        EXPECT_EQ(s.counts, c.counts) << '"' << c.line << '"';
        EXPECT_EQ(s.accepted(), c.fields >= 3) << '"' << c.line << '"';
    }
}

// A C scan would log and show these as counts the converter never sent: 5<NUL> as 5 (and
// the line assembly as 55), -5 as 4294967291, 4294967297 as 1.
TEST(DecodeSample, RefusesLinesWhoseCountsAScanWouldWrapOrCut) {
    const std::string lines[] = {
        "XSMADC,5\0,6,7"s,
        "XSMADC,1\0\0\0"s,
        "XSMADC,1,2,3\0"s,
        "\0XSMADC,1,2,3"s,
        "XSMADC,-5,6,7",
        "XSMADC,+5,6,7",
        "XSMADC,5,6, -7",
        "XSMADC,4294967296,2,3",
        "XSMADC,4294967297,2,3",
        "XSMADC,1,2,99999999999",
        "XSMADC,1,2,0000000000000000000004294967296",
        "XSMADC,1,2,99999999999999999999999",
    };
    for (const auto& line : lines) {
        const Sample s = decodeSample(line);
        EXPECT_TRUE(s.damaged) << '"' << line << '"';
        EXPECT_FALSE(s.accepted()) << '"' << line << '"';
    }
}

// The C library's own scan of the upper-cased line, on lines made of what a converter sends
// and what noise on the line brings, short and long counts at every place in a line. A line
// the scan would misread (a sign, a count beyond 32 bits) is damaged instead, and left out.
TEST(DecodeSample, FindsWhatTheCScanFinds) {
    std::mt19937 random(7);
    const std::string pieces[] = {
        "XSMADC", "xsmadc",     ",",        " ",         "\t", "0", "7", "12345",
        "99999",  "4294967295", "00000000", "123456789", "-",  "+", "S", ";"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), length(0, 12);
    int compared = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string line = i % 2 ? "XSMADC" : "";
        for (std::size_t n = length(random); n > 0; --n)
            line += pieces[pick(random)];
        const Sample sample = decodeSample(line);
        if (sample.damaged) continue;
        std::string upper = line;
        win1252::toUpperInPlace(upper);
        char lead, s1, s2, s3;
        unsigned counts[3] = {};
        const int fields = std::sscanf(upper.c_str(), "%cSMADC%c%u%c%u%c%u", &lead, &s1, &counts[0],
                                       &s2, &counts[1], &s3, &counts[2]);
        ASSERT_EQ(sample.fields, fields) << '"' << line << '"';
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_EQ(sample.counts[c], sample.fields >= int(3 + 2 * c) ? counts[c] : 0u)
                << '"' << line << "\" count " << c;
        ++compared;
    }
    EXPECT_GT(compared, 10000); // most lines hold no sign and no count too large
}

// The window upper-cases a line only to show it: what the scan finds must not depend on it.
TEST(DecodeSample, FindsInALineWhatItFindsInTheLineUpperCased) {
    const std::string lines[] = {
        "xsmadc,100,200,300",       "Xsmadc 1 2 3",
        "\351smadc\3511\3512\3773", // é and ÿ
        "xsmadc,\t+5,6,7",          "xsmadc,5\0,6,7"s, "xsmadcs1s2s3", "xsmad", "\232smadc\2321",
        "xsma\344c,1,2,3", // š, ä
    };
    for (const std::string& line : lines) {
        std::string upper = line;
        win1252::toUpperInPlace(upper);
        const Sample raw = decodeSample(line), upperCased = decodeSample(upper);
        EXPECT_EQ(raw.fields, upperCased.fields) << '"' << line << '"';
        EXPECT_EQ(raw.counts, upperCased.counts) << '"' << line << '"';
        EXPECT_EQ(raw.damaged, upperCased.damaged) << '"' << line << '"';
    }
}

} // namespace
