/*
 * Reduces the log samples to a fixed number of time columns and draws both probes' temperatures as
 * a PNG or PDF chart. PlotData::add() takes the samples one by one; once all are in, curve() and
 * temperatureRange() read the columns. plotView() turns those into series and axes, with
 * timeTicks() choosing the time labels, and renderPlot() paints the view into memory before it
 * writes the file. Times are in seconds since 1970 until they are handed to Qt Charts.
 */
#include "LogPlot.h"

#include "OutputFile.h"
#include "PlotStyle.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QScatterSeries>
#include <QTimeZone>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// Where a column's points stand: at its start, so that the line keeps time order.
void appendColumn(std::vector<PlotPoint>& points, double time, const MinMaxColumns::Column& c) {
    // A column with one distinct value gives a single point, which addProbe() relies on to spot a
    // segment that has no line to draw.
    points.push_back({time, c.min});
    if (c.max != c.min) points.push_back({time, c.max});
}

// The least and the greatest value over the filled columns of the reducers.
std::optional<std::pair<double, double>> extent(const std::vector<const MinMaxColumns*>& all) {
    std::optional<std::pair<double, double>> range;
    for (const MinMaxColumns* columns : all)
        for (const auto& c : columns->columns()) {
            if (c.count == 0) continue;
            // The first filled column starts the range, so without any the result is empty rather
            // than 0 to 0.
            if (!range) range = {c.min, c.max};
            range->first = std::min(range->first, c.min);
            range->second = std::max(range->second, c.max);
        }
    return range;
}

// A label of the format at its widest: digits of the same width in most fonts, two-digit
// fields throughout.
QString widestLabel(const QString& format) {
    return QDateTime(QDate(2000, 12, 28), QTime(20, 58, 58), QTimeZone::utc()).toString(format);
}

// "Time (UTC)", with the part of the date that the labels leave out: the day or days of
// times, the year or years of days.
QString timeAxisTitle(const TimeTicks& ticks) {
    const QDateTime first = QDateTime::fromSecsSinceEpoch(ticks.from, QTimeZone::utc());
    const QDateTime last = QDateTime::fromSecsSinceEpoch(ticks.to, QTimeZone::utc());
    // The test is case-sensitive: "HH:mm" has no capital M, so the title gets the day, as in "Time
    // (UTC), 2000-07-13". "MM-dd" lacks only the year, and "yyyy-MM" lacks nothing.
    const QString omitted = !ticks.format.contains('M')   ? "yyyy-MM-dd"
                            : !ticks.format.contains('y') ? "yyyy"
                                                          : "";
    if (omitted.isEmpty()) return "Time (UTC)";
    const QString from = first.toString(omitted), to = last.toString(omitted);
    return "Time (UTC), " + (from == to ? from : from + " to " + to);
}

// Sets the time axis to round ticks over the span that fit the plot area's width, labelled in
// UTC.
void setTimeTicks(QDateTimeAxis& axis, std::int64_t from, std::int64_t to, int width) {
    const QFontMetrics metrics(axis.labelsFont());
    const TimeTicks ticks = timeTicks(from, to, width, [&](const QString& format) {
        return metrics.horizontalAdvance(widestLabel(format));
    });
    axis.setFormat(ticks.format);
    // The count includes both ends of the range, so the evenly spaced ticks fall on the round
    // times only when count and range come from the same TimeTicks.
    axis.setTickCount(ticks.count);
    axis.setRange(QDateTime::fromSecsSinceEpoch(ticks.from, QTimeZone::utc()),
                  QDateTime::fromSecsSinceEpoch(ticks.to, QTimeZone::utc()));
    axis.setTitleText(timeAxisTitle(ticks));
}

QValueAxis* temperatureAxis(std::pair<double, double> range) {
    auto* axis = new QValueAxis;
    axis->setTitleText(QString::fromUtf8("Temperature (\u00B0C)"));
    axis->setRange(range.first, range.second);
    // May widen the range to round numbers, so the limits to clamp to must be read back from the
    // axis afterwards.
    axis->applyNiceNumbers();
    return axis;
}

// The chart takes ownership of the series. The points are collected first and set by one
// replace(), which spares the series an update for each point.
template <typename Series>
Series* addSeries(QChart& chart, const std::vector<PlotPoint>& points, const QString& name,
                  std::pair<double, double> clamp) {
    auto* series = new Series;
    series->setName(name);
    QList<QPointF> list;
    list.reserve(qsizetype(points.size()));
    // The time axis counts in milliseconds, hence the factor 1000. Clamping puts a far-off
    // temperature on the edge of the plot instead of outside it.
    for (const PlotPoint& p : points)
        list.append({p.time * 1000, std::clamp(p.celsius, clamp.first, clamp.second)});
    series->replace(list);
    chart.addSeries(series);
    return series;
}

void addProbe(QChart& chart, const ProbeCurve& curve, int probe, int channel,
              std::pair<double, double> clamp) {
    const QString name = QString("Probe %1 (channel %2)").arg(probe + 1).arg(channel);
    // Must iterate by reference, as the legend test below compares the segment's address with that
    // of the first.
    for (const auto& segment : curve.segments) {
        auto* line = addSeries<QLineSeries>(chart, segment, name, clamp);
        line->setPen(plotStyle::probePen(probe));
        line->setPointsVisible(segment.size() == 1); // a lone point draws no line
        // One legend entry per probe, however many runs break its line.
        if (&segment != &curve.segments.front())
            chart.legend()->markers(line).front()->setVisible(false);
    }
    if (curve.outOfRange.empty()) return;
    auto* marks = addSeries<QScatterSeries>(chart, curve.outOfRange, "", clamp);
    plotStyle::styleOutOfRangeMarks(*marks, probe);
}

// The picture in memory, as PNG or PDF by the path's suffix: the view lays the chart out at
// its size; it is never shown on a screen. Nothing when it cannot be drawn.
std::optional<QByteArray> paint(QChartView& view, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Any suffix but .pdf gives a PNG; checkComplete() lets only these two through for plot.
    if (!path.endsWith(".pdf", Qt::CaseInsensitive)) {
        if (!view.grab().save(&buffer, "PNG")) return std::nullopt;
        return bytes;
    }
    QPdfWriter writer(&buffer);
    writer.setResolution(96);
    writer.setPageMargins({});
    // Points are 1/72 inch and the writer runs at 96 dots per inch, so a view 1200 pixels wide
    // gives a page of 900 points, which is again 1200 dots.
    writer.setPageSize(QPageSize(QSizeF(view.size()) * 72.0 / 96.0, QPageSize::Point));
    QPainter painter;
    if (!painter.begin(&writer)) return std::nullopt;
    view.render(&painter);
    // Ending the painter completes the PDF, so the bytes may be returned only after it.
    if (!painter.end()) return std::nullopt;
    return bytes;
}

} // namespace

// The other reducers are copies of m_runs while it is still empty. All therefore share one span
// and column count, and index i means the same stretch of time in each, which curve() depends on.
PlotData::PlotData(std::int64_t from, std::int64_t to, int columns, const ProbeSetup& setup)
    : m_from(from)
    , m_to(to)
    , m_setup(setup)
    , m_runs(double(from), double(to), columns)
    , m_stepsIn(m_runs)
    , m_probes{{{m_runs, m_runs, m_runs}, {m_runs, m_runs, m_runs}}} {}

void PlotData::add(const LogSample& sample) {
    const auto time = double(sample.time);
    // The run number is stored as the value, so a column's min and max tell which runs fall in it.
    m_runs.add(time, sample.run);
    // Only a forward step within one run counts, so the pause between two runs is not measured as
    // a gap. The shortest step serves as the log's usual interval, and 0 means none has been seen
    // yet.
    if (m_previous && m_previous->run == sample.run && sample.time > m_previous->time) {
        const std::int64_t step = sample.time - m_previous->time;
        if (m_shortestStep == 0 || step < m_shortestStep) m_shortestStep = step;
        // A step within one column cannot show as a gap. One that crosses columns is filed under
        // the later sample's column, which is where gapBefore() looks.
        if (m_runs.columnOf(double(m_previous->time)) < m_runs.columnOf(time))
            m_stepsIn.add(time, double(step));
    }
    m_previous = sample;
    for (int i = 0; i < 2; ++i) {
        const auto reading = readProbe(m_setup, i, sample.counts);
        // An infinite or NaN temperature would spoil the minimum and maximum, and the axis with
        // them.
        if (!reading || !std::isfinite(reading->celsius)) continue;
        Probe& probe = m_probes[std::size_t(i)];
        probe.all.add(time, reading->celsius);
        (reading->outOfRange ? probe.outOfRange : probe.inRange).add(time, reading->celsius);
    }
}

ProbeCurve PlotData::curve(int probe) const {
    const Probe& p = m_probes[std::size_t(probe)];
    ProbeCurve curve;
    std::optional<double> lastRun;
    bool gap = false; // before the next column this probe has points in
    for (int i = 0; i < int(m_runs.columns().size()); ++i) {
        // Gaps are carried over columns where this probe has no points, so that one found there
        // still breaks the line at the next filled column.
        gap = gap || gapBefore(i);
        const auto& column = p.all.columns()[std::size_t(i)];
        if (column.count == 0) continue;
        const auto& runs = m_runs.columns()[std::size_t(i)];
        // A column holding run 2 after one holding run 1 starts a new segment, as its lowest run
        // differs from the last highest.
        if (!lastRun || runs.min != *lastRun || gap) curve.segments.emplace_back();
        lastRun = runs.max;
        gap = false;
        const double time = m_runs.columnStart(i);
        appendColumn(curve.segments.back(), time, column);
        const auto& out = p.outOfRange.columns()[std::size_t(i)];
        if (out.count > 0) appendColumn(curve.outOfRange, time, out);
    }
    return curve;
}

// Compares with the shortest step of the whole log, so the answer is final only after the last
// add(). A column with a step implies that m_shortestStep is above 0.
bool PlotData::gapBefore(int i) const {
    const MinMaxColumns::Column& steps = m_stepsIn.columns()[std::size_t(i)];
    return steps.count > 0 && steps.max > double(kGapSteps * m_shortestStep);
}

std::optional<std::pair<double, double>> PlotData::temperatureRange() const {
    auto range = extent({&m_probes[0].inRange, &m_probes[1].inRange});
    if (!range) return extent({&m_probes[0].all, &m_probes[1].all});
    const auto outside = extent({&m_probes[0].outOfRange, &m_probes[1].outOfRange});
    if (!outside) return range;
    // Out-of-range values may stretch the axis by at most the in-range span on each side, taken as
    // at least 1 degree. With 20 to 30 in range and 35 to 4e8 outside, the span is 10 and the
    // result is 20 to 40.
    const double span = std::max(range->second - range->first, 1.0);
    return std::pair{std::min(range->first, std::max(outside->first, range->first - span)),
                     std::max(range->second, std::min(outside->second, range->second + span))};
}

namespace {

// Rounds down for negative times too: -1 with step 60 gives -60, where plain division would give
// 0.
std::int64_t floorTo(std::int64_t t, std::int64_t step) {
    return (t >= 0 ? t : t - step + 1) / step * step;
}

constexpr std::int64_t kDay = 86400;

// Labels as short as the step allows; a time takes the date in front only where times of
// day would repeat.
QString tickFormat(std::int64_t step, std::int64_t first, std::int64_t last) {
    if (step >= 90 * kDay) return "yyyy-MM";
    if (step >= kDay) return "MM-dd";
    const QString time = step < 60 ? "HH:mm:ss" : "HH:mm";
    return last - first >= kDay ? "MM-dd " + time : time;
}

} // namespace

TimeTicks timeTicks(std::int64_t from, std::int64_t to, int width,
                    const std::function<int(const QString& format)>& labelWidth) {
    constexpr std::int64_t kSteps[] = {
        1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400,
        172800, 604800, 1209600, 2592000,
        // 90, 182, 365, 730, 1826, 3652, 7305 and 18262 days
        7776000, 15724800, 31536000, 63072000, 157766400, 315532800, 631152000, 1577836800};
    constexpr std::int64_t kMaxSteps = 10;
    constexpr int kLabelGap = 16; // pixels between two labels, at least
    // Widening the span here means every later step count is at least 1, so the axis never has
    // zero length.
    if (to <= from) {             // one instant: a minute around it
        from -= 30;
        to += 30;
    }
    // When no step fits: the shortest that holds the span in one, else the longest.
    std::optional<TimeTicks> fallback;
    TimeTicks ticks;
    // The steps run from short to long, so the first that fits gives the finest ticks. For 18:03
    // to 18:50, 300 seconds is the first with no more than ten steps: 18:00 to 18:50, with 11
    // ticks.
    for (std::int64_t step : kSteps) {
        const std::int64_t first = floorTo(from, step);
        const std::int64_t last = floorTo(to + step - 1, step);
        const std::int64_t steps = std::max<std::int64_t>((last - first) / step, 1);
        ticks = {first, first + steps * step, int(steps + 1), tickFormat(step, first, last)};
        // Neighbouring ticks stand width / steps apart, and each such distance must hold a label
        // and its gap. The label width is asked for only once the number of steps is acceptable.
        if (steps <= kMaxSteps && steps * (labelWidth(ticks.format) + kLabelGap) <= width)
            return ticks;
        if (steps == 1 && !fallback) fallback = ticks;
    }
    // A span across 1970-01-01 00:00 needs two steps at every length, since 0 is a multiple of
    // them all. It never sets the fallback, and ticks still holds the longest step tried.
    return fallback.value_or(ticks);
}

// Builds the finished chart in a view that is never shown. These are widgets, so a QApplication
// must exist. The setup should be the one the data was collected with, as its channels decide
// which probes are drawn and how they are named.
std::unique_ptr<QChartView> plotView(const PlotData& data, const ProbeSetup& setup,
                                     const QString& title, QSize size) {
    auto* chart = new QChart;
    // The view owns the chart, and the chart owns the series and axes added to it, so releasing
    // the view frees them all.
    auto view = std::make_unique<QChartView>(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->resize(size);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::white);
    chart->setBackgroundRoundness(0);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    // Without a single reading the axis runs from 0 to 1. If all readings are equal, half a degree
    // on each side gives it a height: 21 becomes 20.5 to 21.5.
    auto range = data.temperatureRange().value_or(std::pair{0.0, 1.0});
    if (range.first == range.second) range = {range.first - 0.5, range.second + 0.5};
    QValueAxis* yAxis = temperatureAxis(range);
    for (int probe = 0; probe < 2; ++probe)
        if (setup.channels[std::size_t(probe)] >= 0)
            addProbe(*chart, data.curve(probe), probe, setup.channels[std::size_t(probe)],
                     {yAxis->min(), yAxis->max()});
    auto* xAxis = new QDateTimeAxis;
    // A first choice of ticks for the full picture width. It gives the layout real labels to make
    // room for; the plot area is narrower, so the choice is made again below.
    setTimeTicks(*xAxis, data.from(), data.to(), size.width());
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // A series can be attached only to axes the chart already has, so this follows addAxis().
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    // The labels must fit the plot area, which is known once the chart is laid out.
    chart->resize(size);
    chart->layout()->activate();
    setTimeTicks(*xAxis, data.from(), data.to(), int(chart->plotArea().width()));
    // The new labels may take different room, so the chart is laid out again before it is painted.
    chart->layout()->activate();
    return view;
}

// Returns an empty string on success and otherwise the reason. The picture is complete in memory
// before the file is touched, so a failed drawing writes nothing.
std::string renderPlot(const PlotData& data, const ProbeSetup& setup, const QString& title,
                       QSize size, const QString& path) {
    const std::unique_ptr<QChartView> view = plotView(data, setup, title, size);
    const std::optional<QByteArray> picture = paint(*view, path);
    if (!picture) return "the picture cannot be drawn";
    return writeFileWhole(path.toLocal8Bit().toStdString(),
                          std::string_view(picture->constData(), std::size_t(picture->size())))
        .value_or("");
}
