#pragma once

#include "LogReader.h"
#include "MinMaxColumns.h"
#include "ProbeSetup.h"

#include <QSize>
#include <QString>

class QChartView;
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PlotPoint {
    double time; // seconds since 1970-01-01 00:00:00 UTC
    double celsius;
    bool operator==(const PlotPoint&) const = default;
};

// One probe's line, broken between logging runs and where a run's samples stopped for more
// than a few sample intervals, and its out-of-range samples.
struct ProbeCurve {
    std::vector<std::vector<PlotPoint>> segments;
    std::vector<PlotPoint> outOfRange;
};

// The samples between two times reduced to pixel columns: for each probe the lowest and the
// highest temperature of each column, the same for its out-of-range samples, the runs that
// each column holds and the longest pause before a sample in it. Memory depends on the
// columns only. Temperatures that are not finite cannot be drawn and are left out.
class PlotData {
public:
    // A pause longer than this many of the shortest steps between two samples of a run breaks
    // the line: a sample or two lost, or the seconds of the stamps rounding, do not.
    static constexpr std::int64_t kGapSteps = 3;

    PlotData(std::int64_t from, std::int64_t to, int columns, const ProbeSetup& setup);

    void add(const LogSample& sample);
    std::int64_t from() const { return m_from; }
    std::int64_t to() const { return m_to; }
    // Each column's lowest then highest temperature at the column's start, a new segment
    // wherever the run changes or a pause longer than kGapSteps steps ends.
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
    // Whether a pause before a sample in column i is long enough to break the line.
    bool gapBefore(int i) const;

    const ProbeSetup& m_setup;
    MinMaxColumns m_runs;
    // For each column, the step from the previous sample of the same run when that sample
    // lies in an earlier column (a pause inside one column cannot be drawn).
    MinMaxColumns m_stepsIn;
    std::array<Probe, 2> m_probes;
    std::optional<LogSample> m_previous;
    std::int64_t m_shortestStep = 0; // seconds; 0 until two samples of a run differ in time
};

// A time axis with ticks on round times: the span widened to whole steps of the shortest
// round length (seconds, minutes, hours or days) whose labels fit side by side in the width,
// at most ten steps. Labels show seconds below a minute's step, minutes below a day's, the
// month and day below 90 days' and the year and month from there; the month and day go before
// a time when the ticks span a day or more, so that no two labels read alike. The axis title
// gives the rest of the date.
struct TimeTicks {
    std::int64_t from;
    std::int64_t to;
    int count;      // ticks, both ends included
    QString format; // as QDateTime::toString() takes it
    bool operator==(const TimeTicks&) const = default;
};
// labelWidth gives the width in pixels of a label in a format.
TimeTicks timeTicks(std::int64_t from, std::int64_t to, int width,
                    const std::function<int(const QString& format)>& labelWidth);

// The plot laid out with Qt Charts at the given size in pixels; the caller has a QApplication.
std::unique_ptr<QChartView> plotView(const PlotData& data, const ProbeSetup& setup,
                                     const QString& title, QSize size);

// Draws the plot of plotView() into a .png or .pdf file. The file is replaced only once the whole
// picture is written; returns why it could not be (the system's reason), or an empty text.
std::string renderPlot(const PlotData& data, const ProbeSetup& setup, const QString& title,
                       QSize size, const QString& path);
