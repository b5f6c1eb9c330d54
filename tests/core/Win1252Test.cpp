#include "Win1252.h"

#include <gtest/gtest.h>

TEST(Win1252, EveryByteRoundTripsThroughQString) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(char(b));
    const QString text = win1252::toQString(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(win1252::fromQString(text), all);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x81], QChar(0x0081));
    EXPECT_EQ(text[0xB0], QChar(0x00B0));
    EXPECT_EQ(win1252::fromQString(QString(QChar(0x4E2D))), "?");
}

TEST(Win1252, UpperCasesLikeTheCodePage) {
    std::string text = "xsmadc \xE9\xFF\x9A\x9C\x9E\xF7\xB5\xDF 1";
    win1252::toUpperInPlace(text);
    EXPECT_EQ(text, "XSMADC \xC9\x9F\x8A\x8C\x8E\xF7\xB5\xDF 1");
}

// Plain ASCII is upper-cased eight characters at a time: every byte, at every place in such a
// run and in the rest after it, and where a byte of the upper half ends the runs, gives what
// upper-casing it alone gives.
TEST(Win1252, UpperCasesRunsOfPlainAsciiLikeEachCharacterAlone) {
    std::string ascii;
    for (int b = 0; b < 0x80; ++b)
        ascii.push_back(char(b));
    for (int high : {-1, 0, 5, 8, 13, 127}) {
        for (std::size_t shift = 0; shift < 8; ++shift) {
            std::string text = ascii.substr(shift) + ascii.substr(0, shift) + "az";
            if (high >= 0) text[std::size_t(high)] = '\xE9';
            std::string expected = text;
            for (char& c : expected)
                c = win1252::toUpper(c);
            win1252::toUpperInPlace(text);
            EXPECT_EQ(text, expected) << "shift " << shift << ", high byte at " << high;
        }
    }
}

TEST(Win1252, FindsTheFirstCharacterItCannotHold) {
    struct Case {
        QString text;
        std::optional<std::pair<qsizetype, char32_t>> found;
    };
    const Case cases[] = {
        {QStringLiteral("probe.log"), std::nullopt},
        {QStringLiteral("a?b"), std::nullopt}, // a question mark is no stand-in
        {QStringLiteral("\u20AC \u0178 \u00FF \u0081"), std::nullopt},
        {QStringLiteral("Temp-\u0394.log"), {{5, 0x394}}},
        {QStringLiteral("\U0001F600\u0394"), {{0, 0x1F600}}}, // one character, two UTF-16 units
        {QStringLiteral("x\u20AC\u2070"), {{2, 0x2070}}},
    };
    for (const auto& c : cases) {
        const auto found = win1252::firstUnmappable(c.text);
        EXPECT_EQ(found ? std::optional(std::pair(found->position, found->character))
                        : std::nullopt,
                  c.found)
            << c.text.toStdString();
    }
}
