/*
 * Turns a stream of live counts and typed reference temperatures into a fitted calibration, and
 * formats the result as text rows. Counts feed the stability window; a capture freezes that
 * window's mean and spread as a point, and each change of the points runs the fit again. The rows
 * read points and fit side by side, so the two must change together.
 */
#include "CalibrationSession.h"

#include "Calibration.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

std::string general(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

} // namespace

void CalibrationSession::setProbe(int probe) {
    // Choosing the current probe again keeps its readings and points.
    if (probe == m_probe) return;
    m_probe = probe;
    m_stability.clear();
    m_points.clear();
    refit();
}

void CalibrationSession::addCount(std::int64_t monotonicMs, std::uint32_t count) {
    m_stability.add(monotonicMs, count);
}

std::string CalibrationSession::capture(const std::string& referenceText, std::int64_t monotonicMs,
                                        std::int64_t utcMs) {
    const auto reference = parseReference(referenceText);
    if (!reference) return "The reference temperature is not a number.";
    // Judged at monotonicMs, the time scale addCount feeds; utcMs only labels the stored point.
    const CountStability::Summary live = m_stability.summary(monotonicMs);
    if (!live.stable) return "The reading is not stable yet.";
    m_points.push_back({{live.mean, live.spread, *reference}, utcMs});
    refit();
    return {};
}

void CalibrationSession::removePoint(std::size_t index) {
    // An index past the end changes nothing, and the fit stays as it was.
    if (index >= m_points.size()) return;
    m_points.erase(m_points.begin() + std::ptrdiff_t(index));
    refit();
}

std::vector<FitPoint> CalibrationSession::fitPoints() const {
    std::vector<FitPoint> points;
    for (const Point& p : m_points)
        points.push_back(p.point);
    return points;
}

void CalibrationSession::refit() {
    m_fit = fitCalibration(fitPoints());
}

std::vector<CalibrationSession::PointRow> CalibrationSession::rows() const {
    std::vector<PointRow> rows;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const FitPoint& p = m_points[i].point;
        PointRow row;
        row.count = fixed(p.count, 1);
        row.spread = fixed(p.spread, 2);
        row.reference = general(p.reference);
        row.time = formatUtc(m_points[i].utcMs);
        if (const auto& fit = m_fit.fit) {
            row.fitted = fixed(fit->fitted(p.count), 3);
            // Relies on residuals holding one entry per point in m_points order, the order in
            // which fitPoints hands them to the fit.
            row.residual = fixed(fit->residuals[i], 3);
            // The display shows whole counts, converted by the fields as they are kept.
            const auto count = std::uint32_t(std::lround(p.count));
            // A mean of 1234.6 counts is converted as 1235, so this text can differ from the
            // fitted value, which uses the unrounded mean.
            row.reads = formatTemperature(convertCounts(count, fit->fields), fit->fields);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string stabilityRuleText(const CountStability::Rule& rule) {
    // Dividing as double keeps fractions: 1500 ms reads as 1.5 s, while 10000 ms reads as 10 s
    // without trailing zeros.
    return "Stable when readings have come for " + general(double(rule.windowMs) / 1000) +
           " s, never more than " + general(double(rule.maxGapMs) / 1000) + " s apart, at least " +
           std::to_string(rule.minSamples) + " of them, with a standard deviation of at most " +
           general(rule.maxSpread) + " counts.";
}

std::string formatUtc(std::int64_t utcMs) {
    // Milliseconds are dropped, not rounded: 1999 gives second 1, shown as 1970-01-01 00:00:01
    // UTC.
    const std::time_t seconds = std::time_t(utcMs / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buffer;
}
