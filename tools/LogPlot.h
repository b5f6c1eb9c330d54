#pragma once

#include "LogReader.h"
#include "MinMaxColumns.h"
#include "ProbeSetup.h"

#include <QSize>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <vector>

struct PlotPoint {
    double time; // seconds since 1970-01-01 00:00:00 UTC
    double celsius;
    bool operator==(const PlotPoint&) const = default;
};

// One probe's line, broken between logging runs, and its out-of-range samples.
struct ProbeCurve {
    std::vector<std::vector<PlotPoint>> segments;
    std::vector<PlotPoint> outOfRange;
};

// The samples between two times reduced to pixel columns: for each probe the lowest and the
// highest temperature of each column, the same for its out-of-range samples, and the runs
// that each column holds. Memory depends on the columns only. Temperatures that are not
// finite cannot be drawn and are left out.
class PlotData {
public:
    PlotData(std::int64_t from, std::int64_t to, int columns, const ProbeSetup& setup);

    void add(const LogSample& sample);
    std::int64_t from() const { return m_from; }
    std::int64_t to() const { return m_to; }
    // Each column's lowest then highest temperature at the column's start, a new segment
    // wherever the run changes.
    ProbeCurve curve(int probe) const;
    // The temperatures the axis covers: those of the samples in range, widened by the
    // out-of-range ones as far as one more such span on either side, so that an excursion
    // shows while a wrapped count (some 4e8 degrees) does not flatten the rest. All samples
    // when none is in range; nothing without samples.
    std::optional<std::pair<double, double>> temperatureRange() const;

private:
    struct Probe {
        MinMaxColumns all, inRange, outOfRange;
    };

    std::int64_t m_from;
    std::int64_t m_to;
    const ProbeSetup& m_setup;
    MinMaxColumns m_runs;
    std::array<Probe, 2> m_probes;
};

// A time axis with ticks on round times: the span widened to whole steps of a round length
// (seconds, minutes, hours or days) that gives four to ten steps.
struct TimeTicks {
    std::int64_t from;
    std::int64_t to;
    int count; // ticks, both ends included
    bool operator==(const TimeTicks&) const = default;
};
TimeTicks timeTicks(std::int64_t from, std::int64_t to);

// Draws the plot with Qt Charts into a .png or .pdf file of the given size in pixels; the
// caller has a QApplication. The file is replaced only once the whole picture is written;
// returns why it could not be (the system's reason), or an empty text.
std::string renderPlot(const PlotData& data, const ProbeSetup& setup, const QString& title,
                       QSize size, const QString& path);
