#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The largest count a converter sends, and the largest the count fields accept.
inline constexpr std::uint32_t kMaxCounts = 32767;

// A probe's linear calibration.
struct Calibration {
    float fullScaleTemp = 0;
    float minTemp = 0;
    float offset = 0;
    std::uint32_t fullScaleCounts = 0;
    std::uint32_t minCounts = 0;
};

// (count - min) / (fullScale - min) * fullScaleTemp + offset + minTemp, the differences
// signed (a count below the minimum, or a full scale below it, reads as the formula says),
// evaluated in double from left to right and rounded once to float. A zero span gives an
// infinity, or NaN for the minimum count itself.
float convertCounts(std::uint32_t count, const Calibration& calibration);
// minCounts <= count <= fullScaleCounts: empty when the minimum lies above full scale.
bool countsInRange(std::uint32_t count, const Calibration& calibration);

// A count read as the window shows and flags it.
struct ProbeReading {
    float celsius;
    bool outOfRange;
    bool operator==(const ProbeReading&) const = default;
};

// Both probes' readings of one line; empty for a probe with no channel selected.
using LineReadings = std::array<std::optional<ProbeReading>, 2>;

ProbeReading readCount(std::uint32_t count, const Calibration& calibration);
// "%.1f °C" inside the temperature range, "(%.1f) °C" outside it (NaN included); the degree
// sign is the byte 0xB0.
std::string formatTemperature(float temperature, const Calibration& calibration);
// "%.1f" with a value exactly halfway between two tenths rounded away from zero, and
// non-finite values as "inf", "-inf" and "nan".
std::string formatOneDecimal(double value);
