#pragma once

#include "Calibration.h"

#include <optional>
#include <string>
#include <vector>

// A captured point: the mean count while the probe was held at a known temperature, the
// counts' standard deviation then, and that reference temperature in °C.
struct FitPoint {
    double count = 0;
    double spread = 0;
    double reference = 0;
};

// The straight line through the points (least squares from three points on) and the five
// fields that keep it, as the settings texts hold them.
struct CalibrationFit {
    double slope = 0;     // °C per count
    double intercept = 0; // °C at count 0
    // Per point, in the order given: the reference minus the line at the point's count.
    std::vector<double> residuals;
    double maxResidual = 0; // the largest residual's size
    // Min and Full Scale Counts are the lowest and highest counts rounded; Min Temp is the
    // line at Min Counts and Full Scale Temp the rise from there to Full Scale Counts (a
    // span, not an end point); Offset is 0. The temperatures are rounded as their texts
    // keep them, six significant digits.
    Calibration fields;
    // The largest difference at the points between the line and what the fields give.
    double roundingError = 0;

    // A point the line passes through: the lowest point for two, the means for more. The
    // line is evaluated from there rather than from count 0, so that a temperature of 0 at
    // a point stays exactly 0 instead of the cancellation of two large terms.
    double anchorCount = 0, anchorReference = 0;

    double fitted(double count) const { return anchorReference + slope * (count - anchorCount); }
};

// A fit, or why there is none.
struct FitOutcome {
    std::optional<CalibrationFit> fit;
    std::string refusal;
};

// Refused: fewer than two points, a count outside 0 to kMaxCounts, a reference that is not a
// finite number, all points at one count (or at counts that round to one), references that
// are all equal, and fields that cannot hold the line or that the settings' text rules would
// refuse.
FitOutcome fitCalibration(const std::vector<FitPoint>& points);

// What the fields give at a count that need not be whole, evaluated as convertCounts does:
// at a whole count the two agree exactly.
float fieldsTemperature(double count, const Calibration& fields);

// A reference temperature as typed: a finite decimal number, blanks around it allowed.
std::optional<double> parseReference(const std::string& text);
