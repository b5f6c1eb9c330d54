/*
 * Checks generated sample lines from both ends: against the exact bytes expected, and by sending
 * them through the receive code, LineAssembler and then decodeSample. Counts become text, the text
 * becomes a framed line, and decoding must give the same counts back, or reject the line when it
 * was malformed on purpose. Random draws use fixed seeds, so a failure repeats on the next run.
 * The ramp, wave and schedule functions get their index or time as an argument, so their tests
 * need neither a clock nor waiting.
 */
#include "LineGenerator.h"
#include "LineAssembler.h"
#include "SampleLine.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The program's receive path: one byte per receive event, then sample decoding.
std::vector<std::string> receive(std::string_view bytes, bool echo) {
    // One assembler serves the whole byte string, since a line builds up over many one-byte calls;
    // bytes after the last complete line give no entry.
    LineAssembler assembler;
    std::vector<std::string> lines;
    // The view points at the loop's own copy of the byte, so it is valid only during this call.
    for (char c : bytes)
        if (auto line = assembler.feed(std::string_view(&c, 1), echo)) lines.push_back(*line);
    return lines;
}

// Lead and separator go into the text, line ending and echo into the framing; taking both from one
// format keeps the two steps consistent.
std::string framed(const Counts& counts, const LineFormat& format) {
    return frameLine(sampleText(counts, format.lead, format.separator), format);
}

TEST(LineFormat, FramesTheSampleTextAsTheUnitSendsIt) {
    struct Case {
        const char* name;
        Counts counts;
        LineFormat format;
        std::string bytes;
    };
    // Positional formats read lead, separator, crlf, echo. Echo doubles the carriage return too,
    // so CR LF goes out as "\r\r\n".
    const Case cases[] = {
        {"defaults", {100, 200, 300}, {}, "XSMADC,100,200,300\n"},
        {"own lead and separator", {0, 32767, 7}, {'\r', ' '}, "\rSMADC 0 32767 7\n"},
        {"CR LF", {1, 2, 3}, {.crlf = true}, "XSMADC,1,2,3\r\n"},
        {"echo doubles every byte but the line feed",
         {1, 2, 3},
         {.echo = true},
         "XXSSMMAADDCC,,11,,22,,33\n"},
        {"echo with CR LF", {4, 5, 6}, {'Y', ';', true, true}, "YYSSMMAADDCC;;44;;55;;66\r\r\n"},
        {"largest count", {4294967295u, 0, 0}, {}, "XSMADC,4294967295,0,0\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(framed(c.counts, c.format), c.bytes) << c.name;
}

TEST(LineFormat, TheProgramReadsTheCountsBack) {
    // 4294967295 is the largest 32-bit count, so a decoder limited to signed numbers or to 32767
    // would fail here.
    const Counts first{100, 200, 300}, second{0, 32767, 4294967295u};
    const LineFormat formats[] = {
        {}, {.crlf = true}, {.echo = true}, {'Y', ';', true, true}, {'\r', ' '}, {'x', '+'},
    };
    for (const auto& format : formats) {
        // Two lines in one stream also show that nothing of the first, such as a half-handled
        // echo, leaks into the second.
        const auto lines = receive(framed(first, format) + framed(second, format), format.echo);
        ASSERT_EQ(lines.size(), 2u) << "lead " << int(format.lead);
        for (std::size_t i = 0; i < 2; ++i) {
            const Sample sample = decodeSample(lines[i]);
            EXPECT_TRUE(sample.accepted()) << lines[i];
            EXPECT_EQ(sample.counts, i == 0 ? first : second) << lines[i];
        }
    }
}

TEST(RampValue, StepsFromTheStartUpToTheEndThenWraps) {
    struct Case {
        const char* name;
        std::uint32_t from, to, step;
        std::uint64_t firstIndex;
        std::vector<std::uint32_t> values;
    };
    // The cycle holds (to - from) / step + 1 values: 5 to 10 by 2 gives 5, 7, 9, and index 3 is 5
    // again. For the whole 32-bit range that is 4294967296 values, one more than 32 bits hold, and
    // near the top 4294967294 + 4 would wrap to 2, so the arithmetic needs more than 32 bits.
    const Case cases[] = {
        {"by one", 0, 3, 1, 0, {0, 1, 2, 3, 0, 1}},
        {"a step that misses the end stops below it", 5, 10, 2, 0, {5, 7, 9, 5, 7}},
        {"a single value", 7, 7, 1, 0, {7, 7, 7}},
        {"the whole 32-bit range", 0, 4294967295u, 1, 4294967294u, {4294967294u, 4294967295u, 0}},
        {"a step near the top does not overflow",
         4294967290u,
         4294967295u,
         4,
         0,
         {4294967290u, 4294967294u, 4294967290u}},
        {"a step larger than the range", 10, 20, 100, 0, {10, 10}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> values;
        for (std::uint64_t i = 0; i < c.values.size(); ++i)
            values.push_back(rampValue(c.from, c.to, c.step, c.firstIndex + i));
        EXPECT_EQ(values, c.values) << c.name;
    }
}

TEST(WaveCounts, VarySlowlyWithinTheConverterRange) {
    // The extremes start reversed, low at the top and high at zero, so the first reading replaces
    // both.
    Counts low{32767, 32767, 32767}, high{};
    Counts previous = waveCounts(0);
    EXPECT_NE(previous[0], previous[1]);
    EXPECT_NE(previous[1], previous[2]);
    // 0.5 is exact in binary, so the steps add up without rounding and the last one is exactly
    // 600.
    for (double t = 0.5; t <= 600; t += 0.5) {
        const Counts counts = waveCounts(t);
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_LE(counts[i], 32767u) << "channel " << i << " at " << t << " s";
            // Counts are unsigned: 5 - 7 would wrap to 4294967294, so the smaller is taken from
            // the larger.
            const auto step = std::max(counts[i], previous[i]) - std::min(counts[i], previous[i]);
            EXPECT_LE(step, 1000u) << "channel " << i << " at " << t << " s";
            low[i] = std::min(low[i], counts[i]);
            high[i] = std::max(high[i], counts[i]);
        }
        previous = counts;
    }
    // Without this a constant wave would pass the limits above.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_GT(high[i] - low[i], 20000u) << "channel " << i;
}

// Each call builds a new generator, so equal settings start from the same random state and can be
// compared run against run.
std::vector<std::string> generate(const GeneratorSettings& settings, int lines) {
    LineGenerator generator(settings);
    std::vector<std::string> out;
    for (int i = 0; i < lines; ++i)
        out.push_back(generator.next(0.5 * i));
    return out;
}

GeneratorSettings settingsFor(Pattern pattern, std::uint32_t seed = 1, int malformedPercent = 0) {
    GeneratorSettings settings;
    settings.pattern = pattern;
    settings.seed = seed;
    settings.malformedPercent = malformedPercent;
    return settings;
}

TEST(LineGenerator, ConstantAndRampPatterns) {
    GeneratorSettings constant = settingsFor(Pattern::Constant);
    constant.constant = {5, 6, 7};
    constant.format.separator = ' ';
    EXPECT_EQ(generate(constant, 2),
              (std::vector<std::string>{"XSMADC 5 6 7\n", "XSMADC 5 6 7\n"}));

    GeneratorSettings ramp = settingsFor(Pattern::Ramp);
    // The ramp crosses 32767 to show that its counts are not held to the converter range; the
    // fourth line wraps to the start.
    ramp.rampFrom = 32766;
    ramp.rampTo = 32768;
    EXPECT_EQ(generate(ramp, 4), (std::vector<std::string>{
                                     "XSMADC,32766,32766,32766\n", "XSMADC,32767,32767,32767\n",
                                     "XSMADC,32768,32768,32768\n", "XSMADC,32766,32766,32766\n"}));
}

TEST(LineGenerator, RandomCountsCoverTheRangeAndFollowTheSeed) {
    const auto lines = generate(settingsFor(Pattern::Random, 7), 1000);
    EXPECT_EQ(generate(settingsFor(Pattern::Random, 7), 1000), lines);
    EXPECT_NE(generate(settingsFor(Pattern::Random, 8), 1000), lines);

    std::uint32_t low = 32767, high = 0;
    for (const auto& line : lines) {
        // The default format ends in a lone line feed, which is cut off because decodeSample takes
        // the text without it.
        const Sample sample = decodeSample(line.substr(0, line.size() - 1));
        ASSERT_TRUE(sample.accepted()) << line;
        for (auto count : sample.counts) {
            ASSERT_LE(count, 32767u) << line;
            low = std::min(low, count);
            high = std::max(high, count);
        }
    }
    // 1000 lines give 3000 counts; spread evenly, about 46 of them fall within 500 of either end,
    // so missing one points to a wrong range.
    EXPECT_LT(low, 500u);
    EXPECT_GT(high, 32267u);
}

TEST(Malformation, EveryKindIsRejectedWhateverTheLeadAndSeparator) {
    const Malformation kinds[] = {Malformation::MissingLead, Malformation::BadCount,
                                  Malformation::Truncated, Malformation::Garbage};
    const char leads[] = {'X', 'S', '\r', ' '};
    // The awkward separators are the point: '5' runs the counts together into one number, '?'
    // equals the mark of a bad count, and '+' or '-' can look like a sign.
    const char separators[] = {',', ' ', '5', '?', '+', '-', '\r', 'S'};
    std::mt19937 random(3);
    for (auto kind : kinds)
        for (char lead : leads)
            for (char separator : separators)
                for (int draw = 0; draw < 20; ++draw) {
                    const std::string text =
                        malformedText(kind, {12, 345, 6789}, lead, separator, random);
                    // A line feed inside the text would end the line early and turn one malformed
                    // line into two.
                    EXPECT_EQ(text.find('\n'), std::string::npos);
                    EXPECT_FALSE(decodeSample(text).accepted())
                        << "kind " << int(kind) << ": '" << text << "'";
                }
}

TEST(Malformation, ShapesOfTheDefaultLine) {
    std::mt19937 random(1);
    const Counts counts{1, 2, 3};
    EXPECT_EQ(malformedText(Malformation::MissingLead, counts, 'X', ',', random), "SMADC,1,2,3");
    EXPECT_EQ(malformedText(Malformation::BadCount, counts, 'X', ',', random), "XSMADC,?,2,3");
    for (int draw = 0; draw < 20; ++draw) {
        const std::string cut = malformedText(Malformation::Truncated, counts, 'X', ',', random);
        EXPECT_FALSE(cut.empty());
        // substr stops at the seven characters there are, so a cut that reached into the counts
        // would compare unequal.
        EXPECT_EQ(std::string_view("XSMADC,").substr(0, cut.size()), cut);
    }
}

TEST(LineGenerator, MalformedShareFollowsThePercentageAndTheSeed) {
    struct Case {
        int percent;
        int low, high; // malformed lines out of 1000
    };
    // For 30 percent, 300 malformed lines are expected with a standard deviation of about 14.5, so
    // 230 to 370 leaves almost five on each side; 0 and 100 percent must match exactly.
    for (const Case c : {Case{0, 0, 0}, Case{30, 230, 370}, Case{100, 1000, 1000}}) {
        GeneratorSettings settings = settingsFor(Pattern::Random, 11, c.percent);
        settings.format.crlf = true;
        const auto lines = generate(settings, 1000);
        EXPECT_EQ(generate(settings, 1000), lines) << c.percent << "%";
        // The same seed without malformed lines gives the reference: line i must carry the same
        // counts however many lines before it were malformed.
        settings.malformedPercent = 0;
        const auto clean = generate(settings, 1000);
        int malformed = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_TRUE(lines[i].ends_with("\r\n")) << lines[i];
            const auto received = receive(lines[i], false);
            // Malformed lines keep their framing, so the receiver still sees exactly one line and
            // the next one starts in step.
            ASSERT_EQ(received.size(), 1u) << lines[i];
            if (decodeSample(received[0]).accepted())
                EXPECT_EQ(lines[i], clean[i]) << "well-formed lines keep the seed's counts";
            else
                ++malformed;
        }
        EXPECT_GE(malformed, c.low) << c.percent << "%";
        EXPECT_LE(malformed, c.high) << c.percent << "%";
    }
}

TEST(LineSchedule, PeriodFromTheRate) {
    using namespace std::chrono_literals;
    EXPECT_EQ(linePeriod(2), 500ms);
    // Rate 0 means no pause between lines and must not end in a division by zero.
    EXPECT_EQ(linePeriod(0), 0ns);
    EXPECT_EQ(linePeriod(0.001), 1000s);
    EXPECT_EQ(linePeriod(1e6), 1us);
}

TEST(LineSchedule, NextLineIsOnePeriodOnButNeverInThePast) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        Nanos due, now, period, next;
    };
    // The expected time is the later of due + period and now. Due at 1 s but only reached at 5 s,
    // eight lines would be owed at 500 ms each; one goes at 5 s and the rest are dropped.
    const Case cases[] = {
        {"on time", 0s, 1ms, 500ms, 500ms},
        {"late within a period keeps the pace", 1000ms, 1300ms, 500ms, 1500ms},
        {"after a stall the next line goes at once, without a burst", 1s, 5s, 500ms, 5s},
        {"rate 0 sends at once", 3s, 4s, 0s, 4s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextDue(c.due, c.now, c.period), c.next) << c.name;
}

} // namespace
