/*
 * Checks the least-squares fit that turns captured points (a count and a reference temperature)
 * into calibration fields, and the parsing of a typed reference. Each test walks a table of named
 * cases and shares nothing with the others. The accepted points are followed from the fitted line
 * through its rounding into the fields and back through convertCounts, the conversion the main
 * window uses. The refused ones must give their exact message and no fit.
 */
#include "CalibrationFit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// A residual is the reference minus the fitted value: with slope 0.009 and intercept 2, count 1000
// reads 11, so a reference of 10 leaves -1.
struct FitCase {
    const char* name;
    std::vector<FitPoint> points;
    double slope, intercept;
    std::vector<double> residuals;
    // fullScaleTemp is the span added to minTemp, not the temperature at the top count: the
    // three-point line runs from 11 at 1000 to 29 at 3000, so the fields hold 18 and 11.
    Calibration fields; // fullScaleTemp, minTemp, offset, fullScaleCounts, minCounts
    double roundingError;
};

// A point with no spread: the fit does not weigh points by it.
FitPoint at(double count, double reference) {
    return {count, 0.5, reference};
}

TEST(CalibrationFit, KeepsTheLineInTheFiveFields) {
    const FitCase cases[] = {
        {"two points give the line through them",
         {at(1000, 0), at(3000, 100)},
         0.05,
         -50,
         {0, 0},
         {100, 0, 0, 3000, 1000},
         0},
        {"the points' order does not matter",
         {at(3000, 100), at(1000, 0)},
         0.05,
         -50,
         {0, 0},
         {100, 0, 0, 3000, 1000},
         0},
        {"three points: least squares with a residual each",
         {at(1000, 10), at(2000, 22), at(3000, 28)},
         0.009,
         2,
         {-1, 2, -1},
         {18, 11, 0, 3000, 1000},
         0},
        {"a falling line: Min Temp is the hottest end and the span is negative",
         {at(1000, 100), at(3000, 0)},
         -0.05,
         150,
         {0, 0},
         {-100, 100, 0, 3000, 1000},
         0},
        {"fractional counts: the fields start at the rounded counts, on the line",
         {at(100.4, 0), at(400.4, 30)},
         0.1,
         -10.04,
         {0, 0},
         {30, -0.04f, 0, 400, 100},
         0},
        {"a span with more than six digits is rounded, which moves the line",
         {at(1000, 0), at(4000, 1234.5678)},
         1234.5678 / 3000,
         -1234.5678 / 3,
         {0, 0},
         {1234.57f, 0, 0, 4000, 1000},
         1234.57f - 1234.5678},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FitOutcome outcome = fitCalibration(c.points);
        // Fatal, because the fit is dereferenced below; a refusal here ends the test and the
        // remaining cases do not run.
        ASSERT_TRUE(outcome.fit) << outcome.refusal;
        EXPECT_EQ(outcome.refusal, "");
        const CalibrationFit& fit = *outcome.fit;
        EXPECT_NEAR(fit.slope, c.slope, 1e-12);
        EXPECT_NEAR(fit.intercept, c.intercept, 1e-9);
        ASSERT_EQ(fit.residuals.size(), c.residuals.size());
        // maxResidual is a magnitude, so the sign is dropped: residuals -1, 2, -1 give 2.
        double largest = 0;
        for (std::size_t i = 0; i < c.residuals.size(); ++i) {
            EXPECT_NEAR(fit.residuals[i], c.residuals[i], 1e-9) << "point " << i;
            largest = std::max(largest, std::fabs(c.residuals[i]));
        }
        EXPECT_NEAR(fit.maxResidual, largest, 1e-9);
        EXPECT_EQ(fit.fields.minCounts, c.fields.minCounts);
        EXPECT_EQ(fit.fields.fullScaleCounts, c.fields.fullScaleCounts);
        // Temperatures are compared exactly: the fields must be the very floats nearest to
        // decimals such as -0.04, with no noise left from the fit's arithmetic.
        EXPECT_EQ(fit.fields.minTemp, c.fields.minTemp);
        EXPECT_EQ(fit.fields.fullScaleTemp, c.fields.fullScaleTemp);
        // minTemp and offset are both plain additions in the conversion, so minTemp carries the
        // whole shift and offset stays zero.
        EXPECT_EQ(fit.fields.offset, 0.0f);
        EXPECT_NEAR(fit.roundingError, c.roundingError, 1e-5);
        // The window's own conversion reads the line at each whole count, off by no more
        // than the rounding error shown.
        for (const FitPoint& p : c.points) {
            // convertCounts takes whole counts only: 100.4 would be cut to 100 and read -0.04
            // where the line gives 0.
            if (p.count != std::floor(p.count)) continue;
            const float read = convertCounts(std::uint32_t(p.count), fit.fields);
            // No tolerance is added, so roundingError must also cover what the float conversion
            // itself loses.
            EXPECT_LE(std::fabs(double(read) - fit.fitted(p.count)), fit.roundingError)
                << "at count " << p.count;
        }
    }
}

// Points are numbered from 1 in the messages. Counts must differ after rounding too: 500.2 and
// 499.6 both become 500, which would leave a count span of zero to divide by. The range applies to
// the count as captured, so 32767.5 is refused. References of -3e38 and 3e38 each fit a float, but
// their span of 6e38 does not.
TEST(CalibrationFit, RefusesWithAReasonAndNoFields) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::vector<FitPoint> points;
        const char* refusal;
    } cases[] = {
        {"no point", {}, "At least two points are needed; 0 captured."},
        {"one point", {at(100, 0)}, "At least two points are needed; 1 captured."},
        {"two points at one count",
         {at(500, 0), at(500, 100)},
         "All points lie at one count: capture points at different temperatures."},
        {"counts that round to one",
         {at(500.2, 0), at(499.6, 100)},
         "The counts all round to 500: capture points further apart."},
        {"a negative count",
         {at(-1, 0), at(100, 10)},
         "Point 1: the count -1 is outside 0 to 32767."},
        {"a count above the converter's",
         {at(100, 0), at(32767.5, 10)},
         "Point 2: the count 32767.5 is outside 0 to 32767."},
        {"a count that is not a number",
         {at(100, 0), at(nan, 10)},
         "Point 2: the count nan is outside 0 to 32767."},
        {"a reference that is not a number",
         {at(100, nan), at(200, 10)},
         "Point 1: the reference temperature is not a number."},
        {"an infinite reference",
         {at(100, 0), at(200, inf)},
         "Point 2: the reference temperature is not a number."},
        {"equal references",
         {at(100, 20), at(200, 20)},
         "The reference temperatures are all equal: the counts cannot be told apart."},
        {"a span beyond what a field holds",
         {at(0, -3e38), at(32767, 3e38)},
         "The fit's Full Scale Temp (inf) is beyond what the field holds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FitOutcome outcome = fitCalibration(c.points);
        EXPECT_FALSE(outcome.fit);
        EXPECT_EQ(outcome.refusal, c.refusal);
    }
}

// Blanks around the number are accepted but not inside it, and so is a single leading plus. The
// whole text must be used up, so "21,5" is refused rather than read as 21, and "1e999" is refused
// because it overflows a double.
TEST(CalibrationFit, ReferenceIsAFiniteDecimalNumber) {
    const struct {
        const char* text;
        // Empty means refused, which keeps a valid 0 distinct from a failed parse.
        std::optional<double> value;
    } cases[] = {
        {"0", 0.0},  {" 21.5\t", 21.5}, {"-12.25", -12.25}, {"+4", 4.0}, {"1e2", 100.0},
        {"", {}},    {"  ", {}},        {"21,5", {}},       {"abc", {}}, {"12 3", {}},
        {"nan", {}}, {"inf", {}},       {"1e999", {}},      {"+-1", {}}, {"+", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseReference(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
