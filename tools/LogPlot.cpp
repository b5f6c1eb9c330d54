#include "LogPlot.h"

#include "OutputFile.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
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

constexpr const char* kProbeColours[] = {"#1f5fbf", "#d7301f"};

// Where a column's points stand: at its start, so that the line keeps time order.
void appendColumn(std::vector<PlotPoint>& points, double time, const MinMaxColumns::Column& c) {
    points.push_back({time, c.min});
    if (c.max != c.min) points.push_back({time, c.max});
}

// The least and the greatest value over the filled columns of the reducers.
std::optional<std::pair<double, double>> extent(const std::vector<const MinMaxColumns*>& all) {
    std::optional<std::pair<double, double>> range;
    for (const MinMaxColumns* columns : all)
        for (const auto& c : columns->columns()) {
            if (c.count == 0) continue;
            if (!range) range = {c.min, c.max};
            range->first = std::min(range->first, c.min);
            range->second = std::max(range->second, c.max);
        }
    return range;
}

// A time axis over the span on round ticks, labelled in UTC with as much of the date and
// time as the step between ticks needs.
QDateTimeAxis* timeAxis(std::int64_t from, std::int64_t to) {
    const TimeTicks ticks = timeTicks(from, to);
    auto* axis = new QDateTimeAxis;
    axis->setTitleText("Time (UTC)");
    const std::int64_t step = (ticks.to - ticks.from) / (ticks.count - 1);
    axis->setFormat(step < 60 ? "HH:mm:ss" : step < 86400 ? "MM-dd HH:mm" : "yyyy-MM-dd");
    axis->setTickCount(ticks.count);
    axis->setRange(QDateTime::fromSecsSinceEpoch(ticks.from, QTimeZone::utc()),
                   QDateTime::fromSecsSinceEpoch(ticks.to, QTimeZone::utc()));
    return axis;
}

QValueAxis* temperatureAxis(std::pair<double, double> range) {
    auto* axis = new QValueAxis;
    axis->setTitleText(QString::fromUtf8("Temperature (\u00B0C)"));
    axis->setRange(range.first, range.second);
    axis->applyNiceNumbers();
    return axis;
}

template <typename Series>
Series* addSeries(QChart& chart, const std::vector<PlotPoint>& points, const QString& name,
                  std::pair<double, double> clamp) {
    auto* series = new Series;
    series->setName(name);
    QList<QPointF> list;
    list.reserve(qsizetype(points.size()));
    for (const PlotPoint& p : points)
        list.append({p.time * 1000, std::clamp(p.celsius, clamp.first, clamp.second)});
    series->replace(list);
    chart.addSeries(series);
    return series;
}

void addProbe(QChart& chart, const ProbeCurve& curve, int probe, int channel,
              std::pair<double, double> clamp) {
    const QColor colour(kProbeColours[probe]);
    const QString name = QString("Probe %1 (channel %2)").arg(probe + 1).arg(channel);
    for (const auto& segment : curve.segments) {
        auto* line = addSeries<QLineSeries>(chart, segment, name, clamp);
        line->setPen(QPen(colour, 1.5));
        line->setPointsVisible(segment.size() == 1); // a lone point draws no line
        // One legend entry per probe, however many runs break its line.
        if (&segment != &curve.segments.front())
            chart.legend()->markers(line).front()->setVisible(false);
    }
    if (curve.outOfRange.empty()) return;
    auto* marks = addSeries<QScatterSeries>(chart, curve.outOfRange,
                                            QString("Probe %1 out of range").arg(probe + 1), clamp);
    marks->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    marks->setMarkerSize(9);
    marks->setColor(colour.lighter(150));
    marks->setBorderColor(colour.darker(130));
}

// The picture in memory, as PNG or PDF by the path's suffix: the view lays the chart out at
// its size; it is never shown on a screen. Nothing when it cannot be drawn.
std::optional<QByteArray> paint(QChartView& view, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!path.endsWith(".pdf", Qt::CaseInsensitive)) {
        if (!view.grab().save(&buffer, "PNG")) return std::nullopt;
        return bytes;
    }
    QPdfWriter writer(&buffer);
    writer.setResolution(96);
    writer.setPageMargins({});
    writer.setPageSize(QPageSize(QSizeF(view.size()) * 72.0 / 96.0, QPageSize::Point));
    QPainter painter;
    if (!painter.begin(&writer)) return std::nullopt;
    view.render(&painter);
    if (!painter.end()) return std::nullopt;
    return bytes;
}

} // namespace

PlotData::PlotData(std::int64_t from, std::int64_t to, int columns, const ProbeSetup& setup)
    : m_from(from)
    , m_to(to)
    , m_setup(setup)
    , m_runs(double(from), double(to), columns)
    , m_probes{{{m_runs, m_runs, m_runs}, {m_runs, m_runs, m_runs}}} {}

void PlotData::add(const LogSample& sample) {
    const auto time = double(sample.time);
    m_runs.add(time, sample.run);
    for (int i = 0; i < 2; ++i) {
        const auto reading = readProbe(m_setup, i, sample.counts);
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
    for (int i = 0; i < int(m_runs.columns().size()); ++i) {
        const auto& column = p.all.columns()[std::size_t(i)];
        if (column.count == 0) continue;
        const auto& runs = m_runs.columns()[std::size_t(i)];
        if (!lastRun || runs.min != *lastRun) curve.segments.emplace_back();
        lastRun = runs.max;
        const double time = m_runs.columnStart(i);
        appendColumn(curve.segments.back(), time, column);
        const auto& out = p.outOfRange.columns()[std::size_t(i)];
        if (out.count > 0) appendColumn(curve.outOfRange, time, out);
    }
    return curve;
}

std::optional<std::pair<double, double>> PlotData::temperatureRange() const {
    auto range = extent({&m_probes[0].inRange, &m_probes[1].inRange});
    if (!range) return extent({&m_probes[0].all, &m_probes[1].all});
    const auto outside = extent({&m_probes[0].outOfRange, &m_probes[1].outOfRange});
    if (!outside) return range;
    const double span = std::max(range->second - range->first, 1.0);
    return std::pair{std::min(range->first, std::max(outside->first, range->first - span)),
                     std::max(range->second, std::min(outside->second, range->second + span))};
}

TimeTicks timeTicks(std::int64_t from, std::int64_t to) {
    constexpr std::int64_t kSteps[] = {1,     2,     5,      10,     15,      30,     60,    120,
                                       300,   600,   900,    1800,   3600,    7200,   10800, 21600,
                                       43200, 86400, 172800, 604800, 1209600, 2592000};
    constexpr std::int64_t kMaxSteps = 10;
    const auto floorTo = [](std::int64_t t, std::int64_t step) {
        return (t >= 0 ? t : t - step + 1) / step * step;
    };
    if (to <= from) { // one instant: a minute around it
        from -= 30;
        to += 30;
    }
    for (std::int64_t step : kSteps) {
        const std::int64_t first = floorTo(from, step);
        const std::int64_t last = floorTo(to + step - 1, step);
        const std::int64_t steps = std::max<std::int64_t>((last - first) / step, 1);
        if (steps <= kMaxSteps || step == std::end(kSteps)[-1])
            return {first, first + steps * step, int(steps + 1)};
    }
    return {from, to, 2};
}

std::string renderPlot(const PlotData& data, const ProbeSetup& setup, const QString& title,
                       QSize size, const QString& path) {
    auto* chart = new QChart;
    QChartView view(chart);
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(size);
    view.setFrameShape(QFrame::NoFrame);
    view.setBackgroundBrush(Qt::white);
    chart->setBackgroundRoundness(0);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    auto range = data.temperatureRange().value_or(std::pair{0.0, 1.0});
    if (range.first == range.second) range = {range.first - 0.5, range.second + 0.5};
    QValueAxis* yAxis = temperatureAxis(range);
    for (int probe = 0; probe < 2; ++probe)
        if (setup.channels[std::size_t(probe)] >= 0)
            addProbe(*chart, data.curve(probe), probe, setup.channels[std::size_t(probe)],
                     {yAxis->min(), yAxis->max()});
    QDateTimeAxis* xAxis = timeAxis(data.from(), data.to());
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    const std::optional<QByteArray> picture = paint(view, path);
    if (!picture) return "the picture cannot be drawn";
    return writeFileWhole(path.toLocal8Bit().toStdString(),
                          std::string_view(picture->constData(), std::size_t(picture->size())))
        .value_or("");
}
