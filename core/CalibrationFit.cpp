/*
 * Turns captured points of count and reference temperature into a straight line and the
 * calibration fields that reproduce it. fitCalibration first refuses points that cannot be fitted,
 * then fits the line, rounds it into the fields as their texts would hold them, and puts those
 * texts through the reading rules of exchange. Only a fit that passes these steps is returned,
 * with the error the rounding cost; otherwise the outcome holds just a refusal text. No state is
 * kept between calls.
 */
#include "CalibrationFit.h"

#include "ExchangeRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

std::string pointName(std::size_t index) {
    return "Point " + std::to_string(index + 1);
}

// The value a temperature field holds once written as its text and read back. A value that
// rounds to a negative zero is written as "0": the text "-0" is not read as a number.
float asFieldKeepsIt(double value) {
    // Adding +0.0f turns -0 into +0 and leaves other values alone. The trip through text then
    // costs digits: 25.123456 is written as "25.1235" and reads back as 25.1235.
    const float rounded = float(value) + 0.0f;
    const auto kept = exchange::parseFloat(exchange::formatFloat(rounded));
    return kept ? *kept : rounded;
}

// Returns an empty string when the points pass. Equal counts are not caught here but in
// fitCalibration, before fitLine divides by their spread.
std::string checkPoints(const std::vector<FitPoint>& points) {
    if (points.size() < 2)
        return "At least two points are needed; " + std::to_string(points.size()) + " captured.";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const FitPoint& p = points[i];
        if (!std::isfinite(p.reference))
            return pointName(i) + ": the reference temperature is not a number.";
        // A negated test, so that a NaN count, for which both comparisons are false, is refused
        // too.
        if (!(p.count >= 0 && p.count <= kMaxCounts))
            return pointName(i) + ": the count " + exchange::formatFloat(float(p.count)) +
                   " is outside 0 to " + std::to_string(kMaxCounts) + ".";
    }
    return {};
}

// Least squares about the means, which for two points is the line through them.
void fitLine(const std::vector<FitPoint>& points, CalibrationFit& fit) {
    // Needs at least two different counts, or sxx is 0 and the slope divides by it. For (100, 0)
    // and (300, 50) the means are 200 and 25, sxx is 20000 and sxy 5000, so the slope is 0.25.
    double meanCount = 0, meanReference = 0;
    for (const FitPoint& p : points) {
        meanCount += p.count;
        meanReference += p.reference;
    }
    meanCount /= double(points.size());
    meanReference /= double(points.size());
    double sxx = 0, sxy = 0;
    for (const FitPoint& p : points) {
        sxx += (p.count - meanCount) * (p.count - meanCount);
        sxy += (p.count - meanCount) * (p.reference - meanReference);
    }
    fit.slope = sxy / sxx;
    const auto lowest = std::min_element(points.begin(), points.end(),
                                         [](auto& a, auto& b) { return a.count < b.count; });
    // Slope and anchor must both be set before the first call of fitted, which reads them. In the
    // example the anchor is (100, 0), so the intercept is 0 + 0.25 * (0 - 100) = -25.
    fit.anchorCount = points.size() == 2 ? lowest->count : meanCount;
    fit.anchorReference = points.size() == 2 ? lowest->reference : meanReference;
    fit.intercept = fit.fitted(0);
    for (const FitPoint& p : points) {
        fit.residuals.push_back(p.reference - fit.fitted(p.count));
        fit.maxResidual = std::max(fit.maxResidual, std::fabs(fit.residuals.back()));
    }
}

// The texts the settings keep, read back by the same rules as Setup reads its fields.
std::string checkFieldTexts(const Calibration& fields) {
    const std::pair<const char*, float> temperatures[] = {
        {"Min Temp", fields.minTemp},
        {"Full Scale Temp", fields.fullScaleTemp},
        {"Offset", fields.offset},
    };
    for (const auto& [label, value] : temperatures) {
        const std::string text = exchange::formatFloat(value);
        // Tested before readNumber, which would take the text "inf" as a number because strtod
        // does.
        if (!std::isfinite(value))
            return std::string("The fit's ") + label + " (" + text +
                   ") is beyond what the field holds.";
        const auto reading = exchange::readNumber(text);
        if (reading.refused())
            return std::string("The fit's ") + label + " \"" + text +
                   "\" would be refused: " + reading.refusal;
    }
    for (const auto& [label, value] : {std::pair{"Min Counts", fields.minCounts},
                                       std::pair{"Full Scale Counts", fields.fullScaleCounts}}) {
        const auto reading = exchange::readUnsigned(std::to_string(value), 0, kMaxCounts);
        if (reading.refused())
            return std::string("The fit's ") + label + " " + std::to_string(value) +
                   " would be refused: " + reading.refusal;
    }
    return {};
}

} // namespace

FitOutcome fitCalibration(const std::vector<FitPoint>& points) {
    if (std::string refusal = checkPoints(points); !refusal.empty()) return {{}, refusal};
    const auto [lowest, highest] =
        std::minmax_element(points.begin(), points.end(),
                            [](const auto& a, const auto& b) { return a.count < b.count; });
    if (lowest->count == highest->count)
        return {{}, "All points lie at one count: capture points at different temperatures."};
    CalibrationFit fit;
    fit.fields.minCounts = std::uint32_t(std::lround(lowest->count));
    fit.fields.fullScaleCounts = std::uint32_t(std::lround(highest->count));
    // Mean counts such as 100.2 and 100.4 differ yet both round to 100; the fields' span would
    // then be 0, and fieldsTemperature divides by it.
    if (fit.fields.minCounts == fit.fields.fullScaleCounts)
        return {{},
                "The counts all round to " + std::to_string(fit.fields.minCounts) +
                    ": capture points further apart."};
    fitLine(points, fit);
    if (fit.slope == 0)
        return {{}, "The reference temperatures are all equal: the counts cannot be told apart."};
    // The line itself gives the temperature at Min Counts and the rise to Full Scale
    // Counts; only writing them as texts rounds them.
    fit.fields.minTemp = asFieldKeepsIt(fit.fitted(fit.fields.minCounts));
    // Negative for a probe whose counts fall as it warms. With slope 0.25 and counts 100 to 300 it
    // is 0.25 * 200 = 50.
    fit.fields.fullScaleTemp =
        asFieldKeepsIt(fit.slope * double(fit.fields.fullScaleCounts - fit.fields.minCounts));
    fit.fields.offset = 0;
    if (std::string refusal = checkFieldTexts(fit.fields); !refusal.empty()) return {{}, refusal};
    // Runs last because fieldsTemperature needs the finished, rounded fields.
    for (const FitPoint& p : points)
        fit.roundingError =
            std::max(fit.roundingError, std::fabs(fit.fitted(p.count) -
                                                  double(fieldsTemperature(p.count, fit.fields))));
    return {std::move(fit), {}};
}

float fieldsTemperature(double count, const Calibration& c) {
    // The count stays a double, so a mean such as 100.5 keeps its fraction. The steps follow
    // convertCounts in order; regrouping them could change the last bit and break the agreement at
    // whole counts.
    double t = (count - double(c.minCounts)) / double(c.fullScaleCounts - c.minCounts);
    t = t * double(c.fullScaleTemp);
    t = t + double(c.offset);
    t = t + double(c.minTemp);
    return float(t);
}

std::optional<double> parseReference(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars takes no leading plus, so one is skipped here. A lone "+" leaves an empty range,
    // which from_chars refuses.
    if (*begin == '+' && ++begin != end && *begin == '-') return std::nullopt; // "+-1"
    double value = 0;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    // The ptr test refuses trailing text, as in "25 C". from_chars also reads "inf" and "nan",
    // which the finite test refuses.
    if (error != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}
