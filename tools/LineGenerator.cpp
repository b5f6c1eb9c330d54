/*
 * Builds the text lines the simulator sends and works out when each is due. LineGenerator::next()
 * picks the counts for the pattern, has them written by sampleText() or spoiled by
 * malformedText(), and passes the text to frameLine() for echo and ending. The generator's state
 * is its line index and two random streams, so calls must come once per line and in order.
 * linePeriod() and nextDue() keep no state; the caller carries the due time along.
 */
#include "LineGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::string sampleText(const Counts& counts, char lead, char separator) {
    std::string text{lead};
    text += "SMADC";
    for (std::uint32_t count : counts) {
        text += separator;
        text += std::to_string(count);
    }
    return text;
}

// With echo every character comes twice except the closing line feed, as the receiving
// program expects of a unit with echo on: a second line feed would end a second, empty line.
std::string frameLine(std::string_view text, const LineFormat& format) {
    std::string line(text);
    if (format.crlf) line += '\r';
    if (format.echo) {
        std::string doubled;
        doubled.reserve(2 * line.size() + 1);
        for (char c : line)
            doubled.append(2, c);
        line = std::move(doubled);
    }
    return line + '\n';
}

Counts waveCounts(double seconds) {
    constexpr double kMid = 16384, kAmplitude = 12000;
    constexpr std::array<double, 3> kPeriods{40, 65, 90};
    constexpr std::array<double, 3> kPhases{0, 2, 4};
    Counts counts{};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // The phases are in radians. Channel 0 starts at 16384 and peaks a quarter period later,
        // at 10 seconds, with 28384; the counts stay within 4384 and 28384.
        const double angle = 2 * std::numbers::pi * seconds / kPeriods[i] + kPhases[i];
        counts[i] = static_cast<std::uint32_t>(std::lround(kMid + kAmplitude * std::sin(angle)));
    }
    return counts;
}

std::uint32_t rampValue(std::uint32_t from, std::uint32_t to, std::uint32_t step,
                        std::uint64_t index) {
    // Counted in 64 bits because a ramp over the full range has 2^32 values, which 32 bits would
    // turn into 0 and so into a division by zero. From 10 to 20 in steps of 4 there are 10 / 4 + 1
    // = 3 values: 10, 14, 18, and index 3 gives 10 again.
    const std::uint64_t values = (std::uint64_t{to} - from) / step + 1;
    return static_cast<std::uint32_t>(from + index % values * step);
}

std::string malformedText(Malformation kind, const Counts& counts, char lead, char separator,
                          std::mt19937& random) {
    const std::string text = sampleText(counts, lead, separator);
    switch (kind) {
    case Malformation::MissingLead:
        return text.substr(1);
    case Malformation::BadCount:
        // '?' can start no number, whatever the separator before it.
        return std::string{lead} + "SMADC" + separator + '?' + separator +
               std::to_string(counts[1]) + separator + std::to_string(counts[2]);
    case Malformation::Truncated:
        // Cut before count 0: within the lead, the literal or the first separator.
        return text.substr(0, 1 + random() % 7);
    case Malformation::Garbage: {
        static constexpr std::string_view kChars = "0123456789 ,.;:-+*#/=";
        std::string garbage(1 + random() % 20, ' ');
        std::generate(garbage.begin(), garbage.end(),
                      [&] { return kChars[random() % kChars.size()]; });
        return garbage;
    }
    }
    return text;
}

LineGenerator::LineGenerator(const GeneratorSettings& settings)
    : m_settings(settings) {
    // Separate streams, so that malformed lines leave the random counts as they were.
    std::seed_seq countSeed{settings.seed, 1u}, faultSeed{settings.seed, 2u};
    m_countRandom.seed(countSeed);
    m_faultRandom.seed(faultSeed);
}

Counts LineGenerator::countsFor(double seconds) {
    switch (m_settings.pattern) {
    case Pattern::Wave:
        return waveCounts(seconds);
    case Pattern::Constant:
        return m_settings.constant;
    case Pattern::Random: {
        Counts counts{};
        // 2^32 is a multiple of 32768, so the remainder is uniform.
        for (auto& count : counts)
            count = static_cast<std::uint32_t>(m_countRandom() % 32768);
        return counts;
    }
    case Pattern::Ramp: {
        const auto value =
            rampValue(m_settings.rampFrom, m_settings.rampTo, m_settings.rampStep, m_index);
        return {value, value, value};
    }
    }
    return {};
}

std::string LineGenerator::next(double seconds) {
    // Counts are drawn and the index advanced before the line's fate is decided, so a malformed
    // line uses up its ramp value or random counts like a good one.
    const Counts counts = countsFor(seconds);
    ++m_index;
    const LineFormat& format = m_settings.format;
    // The draw lies in 0 to 99: a setting of 0 spoils no line, 100 spoils each one.
    if (static_cast<int>(m_faultRandom() % 100) >= m_settings.malformedPercent)
        return frameLine(sampleText(counts, format.lead, format.separator), format);
    // The 4 must match the number of Malformation values, or some kinds would not occur or the
    // cast would give none of them.
    const auto kind = static_cast<Malformation>(m_faultRandom() % 4);
    return frameLine(malformedText(kind, counts, format.lead, format.separator, m_faultRandom),
                     format);
}

Nanos linePeriod(double linesPerSecond) {
    if (linesPerSecond <= 0) return Nanos{0};
    // 4 lines per second give 0.25 s, that is 250,000,000 ns.
    return std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(1 / linesPerSecond));
}

Nanos nextDue(Nanos due, Nanos now, Nanos period) {
    // Due at 100 with a period of 10, the next line is due at 110 if now is 105, but at 150 if now
    // is 150; the missed times are dropped.
    return std::max(due + period, now);
}
