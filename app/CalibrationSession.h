#pragma once

#include "CalibrationFit.h"
#include "CountStability.h"

#include <cstdint>
#include <string>
#include <vector>

// The guided calibration of one probe, without widgets: the live counts of its channel and
// their stability, the captured points, and the fit they give.
class CalibrationSession {
public:
    struct Point {
        FitPoint point;
        std::int64_t utcMs = 0; // when it was captured
    };
    // A point as the window lists it; the fitted values stay empty while there is no fit.
    // reads is the display's text, in Windows-1252 as the displays take it.
    struct PointRow {
        std::string count, spread, reference, time, fitted, residual, reads;
    };

    explicit CalibrationSession(CountStability::Rule rule = {})
        : m_stability(rule) {}

    int probe() const { return m_probe; }
    // Another probe starts over: the points and readings were of the other one.
    void setProbe(int probe);
    // The probe's channel changed: its earlier counts are of another input.
    void restartReadings() { m_stability.clear(); }

    void addCount(std::int64_t monotonicMs, std::uint32_t count);
    CountStability::Summary live(std::int64_t monotonicMs) {
        return m_stability.summary(monotonicMs);
    }
    const CountStability::Rule& rule() const { return m_stability.rule(); }

    // Stores the window's mean and spread with the reference typed; returns why not, when the
    // reading is not stable or the reference is not a number.
    std::string capture(const std::string& referenceText, std::int64_t monotonicMs,
                        std::int64_t utcMs);
    void removePoint(std::size_t index);
    const std::vector<Point>& points() const { return m_points; }
    std::vector<FitPoint> fitPoints() const;

    // Refits after each change of the points.
    const FitOutcome& fit() const { return m_fit; }
    std::vector<PointRow> rows() const;

private:
    void refit();

    int m_probe = 0;
    CountStability m_stability;
    std::vector<Point> m_points;
    FitOutcome m_fit;
};

// "Stable when readings have come for 10 s, ..."; the rule the window states.
std::string stabilityRuleText(const CountStability::Rule& rule);
// "2026-03-09 08:00:00 UTC"
std::string formatUtc(std::int64_t utcMs);
