/*
 * Draws both probes' readings over time with the alarm limits as lines, and lets the user zoom,
 * pan, save and copy the chart. New samples, a resize or a range chosen by the user start a
 * single-shot timer; when it fires, the chart is either drawn or, if it is not yet due, only the
 * texts are updated and the timer runs again. A redraw settles the time range first, then fills
 * the lines and marks, scales the value axis over readings and limits, and sets the time labels
 * last. The measured cost of one drawing decides how soon the next may follow.
 */
#include "TrendDlg.h"

#include "Accessibility.h"
#include "AlarmView.h"
#include "MessageBox.h"
#include "OutputFile.h"
#include "PlotStyle.h"
#include "Win1252.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QShortcut>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <span>

namespace {

// Indexed by Span, so the order has to match that of the enum; SinceStart has no entry and is
// handled before the lookup in followedRange.
constexpr std::int64_t kSpanMs[] = {60'000, 600'000, 3'600'000};
constexpr std::int64_t kShortestRangeMs = 1'000;
constexpr int kTickSpacing = 90; // pixels between time labels, at least
constexpr int kMarkSpacing = 12; // pixels between marks, at least

QString chooseImageFile(QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, QObject::tr("Save Image"), "vemo-trend.png",
                                        QObject::tr("PNG images (*.png)"));
}

// One chooser for all trend windows, created on first use and replaced through setFileChooser.
CTrendDlg::FileChooser& fileChooser() {
    static CTrendDlg::FileChooser chooser = chooseImageFile;
    return chooser;
}

QList<QPointF> toPoints(std::span<const TrendPoint> points) {
    QList<QPointF> result;
    result.reserve(qsizetype(points.size()));
    for (const TrendPoint& p : points)
        result.append(QPointF(double(p.timeMs), double(p.value)));
    return result;
}

} // namespace

// The chart view with the time axis under the user's hand: drag to zoom into a stretch,
// the wheel zooms about the pointer, Shift+wheel and the arrow keys pan, + and - zoom. It
// times its painting, which is part of what a redraw costs.
class TrendChartView : public QChartView {
public:
    using QChartView::QChartView;
    std::int64_t lastPaintNs() const { return m_paintNs; }
    std::int64_t totalPaintNs() const { return m_totalPaintNs; }

protected:
    // The time measured here goes into the next redraw's cost, so slow painting makes redraws
    // rarer.
    void paintEvent(QPaintEvent* event) override {
        QElapsedTimer timer;
        timer.start();
        QChartView::paintEvent(event);
        m_paintNs = timer.nsecsElapsed();
        m_totalPaintNs += m_paintNs;
    }

    void wheelEvent(QWheelEvent* event) override {
        const QPoint delta = event->angleDelta();
        // A sideways wheel movement pans even without Shift.
        const bool pan = event->modifiers() & Qt::ShiftModifier || delta.x() != 0;
        // Only the direction counts: each wheel event is one step, however large its delta.
        const int steps = (delta.y() != 0 ? delta.y() : delta.x()) > 0 ? 1 : -1;
        if (pan)
            panBy(-steps);
        else
            zoomAbout(event->position().x(), steps > 0 ? 0.8 : 1.25);
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override {
        const QRectF area = chart()->plotArea();
        switch (event->key()) {
        case Qt::Key_Left:
            return panBy(-1);
        case Qt::Key_Right:
            return panBy(1);
        case Qt::Key_Plus:
            return zoomAbout(area.center().x(), 0.8);
        case Qt::Key_Minus:
            return zoomAbout(area.center().x(), 1.25);
        default:
            QChartView::keyPressEvent(event);
        }
    }

private:
    // One step is a tenth of the plot's width: with 10 minutes in view, the range moves by one
    // minute.
    void panBy(int tenths) { chart()->scroll(tenths * chart()->plotArea().width() / 10, 0); }

    // Keeps the instant under x at the same place in the plot. With the plot from 0 to 1000, x at
    // 250 and factor 0.8, the new view is 50 to 850, where 250 is again a quarter of the way in.
    // Factor 1.25 gives a rectangle wider than the plot, so zoomIn then zooms out; as 0.8 times
    // 1.25 is 1, a step in and a step out cancel. The full height leaves the value axis alone.
    void zoomAbout(qreal x, qreal factor) {
        const QRectF area = chart()->plotArea();
        // The pointer may be over the axis labels or the margin; it then counts as the nearest
        // edge of the plot.
        x = std::clamp(x, area.left(), area.right());
        chart()->zoomIn(QRectF(x - (x - area.left()) * factor, area.top(), area.width() * factor,
                               area.height()));
    }

    std::int64_t m_paintNs = 0, m_totalPaintNs = 0;
};

// The interval is 100 times the drawing time, which keeps drawing to about one percent of the
// time, or the time the line needs to move by one pixel if that is longer. A 5 ms drawing asks for
// 500 ms, but 10 minutes over 600 pixels is 1000 ms a pixel, so 1000 wins. The upper bound of 2000
// ms holds from 20 ms of drawing on, where the share rises above one percent.
int redrawIntervalMs(std::int64_t drawingNs, std::int64_t msPerPixel) {
    const std::int64_t needed = std::max(drawingNs * 100 / 1'000'000, msPerPixel);
    return int(std::clamp<std::int64_t>(needed, CTrendDlg::kRedrawMs, 2000));
}

void CTrendDlg::setFileChooser(FileChooser chooser) {
    // An empty chooser brings the file dialog back.
    fileChooser() = chooser ? std::move(chooser) : chooseImageFile;
}

CTrendDlg::CTrendDlg(const TrendHistory& history, TrendClock clock, CurrentText currentText,
                     QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_history(history)
    , m_clock(std::move(clock))
    , m_currentText(std::move(currentText)) {
    installAccessibleInterfaces();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Vemo Trend"));
    m_redrawTimer.setSingleShot(true);
    connect(&m_redrawTimer, &QTimer::timeout, this, &CTrendDlg::onRedrawTimer);
    // Has to come before the layouts, since it makes the value labels and the chart view placed in
    // them.
    buildChart();
    auto* values = new QHBoxLayout;
    values->setSpacing(24);
    for (QLabel* label : m_current)
        values->addWidget(label);
    values->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildButtons());
    layout->addLayout(values);
    layout->addWidget(m_view, 1);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    resize(780, 480);
}

void CTrendDlg::buildChart() {
    m_chart = new QChart;
    m_timeAxis = new QCategoryAxis;
    // Puts each label at its own instant; by default a category axis centres it between two
    // values.
    m_timeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_timeAxis->setTitleText(tr("Time (UTC)"));
    m_valueAxis = new QValueAxis;
    m_valueAxis->setTitleText(tr("Temperature (%1C)").arg(QChar(0xB0)));
    m_valueAxis->setLabelFormat("%.1f");
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    for (int probe = 0; probe < 2; ++probe) {
        auto* line = new QLineSeries;
        line->setName(tr("Probe %1").arg(probe + 1));
        line->setPen(plotStyle::probePen(probe));
        addSeries(line);
        m_lines[std::size_t(probe)] = line;
        m_current[std::size_t(probe)] = currentValueLabel(line->color());
    }
    for (int probe = 0; probe < 2; ++probe) {
        auto* marks = new QScatterSeries;
        plotStyle::styleOutOfRangeMarks(*marks, probe);
        addSeries(marks);
        m_marks[std::size_t(probe)] = marks;
    }
    buildLimitLines();
    // Fires for the window's own setTimeRange as well as for zooming and panning; onUserRange
    // tells them apart by m_settingRange.
    connect(m_timeAxis, &QValueAxis::rangeChanged, this, &CTrendDlg::onUserRange);
    m_view = new TrendChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    // Dragging chooses a stretch of time only; the value axis is scaled by redraw.
    m_view->setRubberBand(QChartView::HorizontalRubberBand);
    // The arrow, + and - keys reach the view only while it has the focus, which it can get by Tab
    // or by a click.
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setAccessibleName(tr("Trend chart"));
    m_view->viewport()->setAccessibleName(tr("Plot of both probes' temperatures over time"));
}

// Makes one line per probe and kind of limit, once; showLimitLines later only moves, shows or
// hides them. The colour tells critical from warning, the dash pattern tells the probes apart.
void CTrendDlg::buildLimitLines() {
    for (int probe = 0; probe < 2; ++probe)
        for (std::size_t i = 0; i < kLimitKinds.size(); ++i) {
            auto* line = new QLineSeries;
            QPen pen(isCritical(kLimitKinds[i]) ? kCriticalColour : kWarningColour, 1.5,
                     probe == 0 ? Qt::DashLine : Qt::DashDotLine);
            line->setPen(pen);
            addSeries(line);
            line->setVisible(false);
            m_limitLines[std::size_t(probe)][i] = line;
        }
}

// The position in kLimitKinds is the index into the probe's lines, so kind has to be one of those
// listed there.
QLineSeries* CTrendDlg::limitLine(int probe, AlarmKind kind) const {
    const auto* at = std::find(kLimitKinds.begin(), kLimitKinds.end(), kind);
    return m_limitLines[std::size_t(probe)][std::size_t(at - kLimitKinds.begin())];
}

void CTrendDlg::setLimits(const std::array<ProbeLimits, 2>& limits) {
    m_limits = limits;
    redraw();
}

// Besides placing the lines, it widens low and high so that every limit set stays in view. It
// therefore has to run after the readings have been taken into them and before the value axis is
// set.
void CTrendDlg::showLimitLines(std::int64_t fromMs, std::int64_t toMs, float& low, float& high) {
    for (int probe = 0; probe < 2; ++probe) {
        const ProbeLimits& limits = m_limits[std::size_t(probe)];
        // In the order of kLimitKinds, as both are read with the same index below; a limit moved
        // here alone would get another kind's name and colour.
        const std::optional<double> values[] = {limits.high, limits.low, limits.highHigh,
                                                limits.lowLow};
        for (std::size_t i = 0; i < kLimitKinds.size(); ++i) {
            QLineSeries* line = m_limitLines[std::size_t(probe)][i];
            const std::optional<double>& value = values[i];
            line->setVisible(value.has_value());
            if (!value) continue;
            line->setName(tr("P%1 %2").arg(probe + 1).arg(alarmKindName(kLimitKinds[i])));
            // Two points are enough for a level line, but they have to be set anew at each redraw
            // because the time range moves.
            line->replace({QPointF(double(fromMs), *value), QPointF(double(toMs), *value)});
            low = std::min(low, float(*value));
            high = std::max(high, float(*value));
        }
    }
}

// The order matters: a series can be attached to an axis only once both belong to the chart. The
// chart also takes ownership of the series, so the pointers kept in the members are not to be
// deleted.
void CTrendDlg::addSeries(QXYSeries* series) {
    m_chart->addSeries(series);
    series->attachAxis(m_timeAxis);
    series->attachAxis(m_valueAxis);
}

// A probe's current value, large and in its line's colour.
QLabel* CTrendDlg::currentValueLabel(const QColor& color) {
    auto* label = new QLabel(this);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QWidget* CTrendDlg::buildButtons() {
    auto* bar = new QWidget(this);
    bar->setAccessibleName(tr("Trend tools"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* spanLabel = new QLabel(tr("&Span:"), bar);
    m_spanBox = new QComboBox(bar);
    // In the order of Span, because the chosen index is cast to it. "Custom" comes and goes behind
    // these, at index kCustomSpan.
    m_spanBox->addItems({tr("1 min"), tr("10 min"), tr("1 h"), tr("Since start")});
    m_spanBox->setCurrentIndex(m_span);
    spanLabel->setBuddy(m_spanBox);
    m_spanBox->setAccessibleName(tr("Span"));
    m_spanBox->view()->setAccessibleName(tr("Spans"));
    // The activated signal comes only from a choice by the user, also of the entry already shown,
    // so the setCurrentIndex calls in follow and onUserRange do not lead back here.
    connect(m_spanBox, &QComboBox::activated, this, [this](int index) {
        if (index != kCustomSpan) setSpan(Span(index));
    });
    m_followButton = new QPushButton(tr("&Follow"), bar);
    m_followButton->setToolTip(tr("Follow the newest samples again after zooming or panning"));
    m_followButton->setEnabled(false);
    connect(m_followButton, &QPushButton::clicked, this, &CTrendDlg::follow);
    auto* save = new QPushButton(tr("Save &Image..."), bar);
    connect(save, &QPushButton::clicked, this, &CTrendDlg::saveImage);
    auto* copy = new QPushButton(tr("&Copy"), bar);
    connect(copy, &QPushButton::clicked, this, &CTrendDlg::copyImage);
    row->addWidget(spanLabel);
    row->addWidget(m_spanBox);
    row->addWidget(m_followButton);
    row->addStretch();
    row->addWidget(save);
    row->addWidget(copy);
    return bar;
}

// Minimized, the window draws nothing until it is restored.
void CTrendDlg::sampleAdded() {
    // A running timer is left alone, so samples arriving together share one redraw. Restarting it
    // for each would put the redraw off for as long as samples came faster than the interval.
    if (!m_redrawTimer.isActive() && !isMinimized()) m_redrawTimer.start(kRedrawMs);
}

void CTrendDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Catches up on the samples that sampleAdded passed over while the window was minimized.
    if (event->type() == QEvent::WindowStateChange && !isMinimized()) redraw();
}

void CTrendDlg::setSpan(Span span) {
    m_span = span;
    follow();
}

// The span box shows the span followed, and "Custom" while the user's own range is shown.
void CTrendDlg::follow() {
    // m_span is kept while a range of the user's own is shown, so Follow returns to the span
    // chosen before it.
    m_following = true;
    m_followButton->setEnabled(false);
    if (m_spanBox->count() > kCustomSpan) m_spanBox->removeItem(kCustomSpan);
    m_spanBox->setCurrentIndex(m_span);
    redraw();
}

void CTrendDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    redraw();
}

void CTrendDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_lastMsPerPixel = 0; // the plot's column count changed: drawn as soon as drawing allows
    sampleAdded();
}

// The chosen span up to the newest sample, or up to now before the first one.
std::pair<std::int64_t, std::int64_t> CTrendDlg::followedRange() const {
    const auto newest = m_history.latestMs();
    const std::int64_t latest = newest ? *newest : m_history.timeline().placeOf(m_clock());
    const std::int64_t from =
        m_span == SinceStart ? m_history.firstMs().value_or(latest) : latest - kSpanMs[m_span];
    return {std::min(from, latest - kShortestRangeMs), latest};
}

void CTrendDlg::setTimeRange(std::int64_t fromMs, std::int64_t toMs) {
    // The axis emits rangeChanged from within setRange, so the flag has to be up during the call.
    // Without it onUserRange would take each followed range for the user's and stop following.
    m_settingRange = true;
    m_timeAxis->setRange(double(fromMs), double(toMs));
    m_settingRange = false;
}

// A range the window did not set came from the user: stop following.
void CTrendDlg::onUserRange() {
    if (m_settingRange) return;
    m_following = false;
    m_followButton->setEnabled(true);
    // Added only once, as each further step of a zoom or pan comes here again.
    if (m_spanBox->count() == kCustomSpan) m_spanBox->addItem(tr("Custom"));
    m_spanBox->setCurrentIndex(kCustomSpan);
    m_lastMsPerPixel = 0; // drawn as soon as drawing allows
    sampleAdded();
}

// Until the chart is due, the probes' texts alone are brought up to date. A range the user
// chose, or a new size, is drawn as soon as drawing allows; new samples wait for the line to
// move by a pixel as well.
void CTrendDlg::onRedrawTimer() {
    const std::int64_t intervalMs = redrawIntervalMs(m_lastDrawingNs, m_lastMsPerPixel);
    // Before the first redraw there is nothing to wait for, so the chart is drawn at once.
    const std::int64_t waitMs = m_sinceRedraw.isValid() ? intervalMs - m_sinceRedraw.elapsed() : 0;
    if (waitMs <= 0) return redraw();
    showCurrentTexts();
    // Waits in steps of at most kRedrawMs, so the texts stay current while the chart is not due.
    // With an interval of 1000 ms and 300 gone, 700 remain, which may take several steps. The
    // timer goes on by itself until the chart is drawn, even if no further sample comes.
    m_redrawTimer.start(int(std::min<std::int64_t>(waitMs, kRedrawMs)));
}

void CTrendDlg::showCurrentTexts() {
    for (int probe = 0; probe < 2; ++probe)
        m_current[std::size_t(probe)]->setText(
            tr("Probe %1: %2").arg(probe + 1).arg(m_currentText(probe)));
}

void CTrendDlg::redraw() {
    QElapsedTimer timer;
    timer.start();
    ++m_redraws;
    // This drawing also covers whatever a pending timer was started for.
    m_redrawTimer.stop();
    // When not following, the axis itself holds the user's range; it is only read, rounded to
    // whole milliseconds, and not set again.
    const auto [from, to] =
        m_following ? followedRange()
                    : std::pair<std::int64_t, std::int64_t>(std::llround(m_timeAxis->min()),
                                                            std::llround(m_timeAxis->max()));
    if (m_following) setTimeRange(from, to);
    // Columns two pixels wide still show every spike, with half the points to draw; marks
    // closer than their own size would only hide the line and cost drawing time.
    const int width = int(m_chart->plotArea().width());
    // A plot 600 pixels wide gets 300 columns and 50 mark columns; the lower bound of 1 covers a
    // plot that has no width yet.
    const int columns = std::max(1, width / 2), markColumns = std::max(1, width / kMarkSpacing);
    // Start the wrong way round, so that low stays above high if neither a reading nor a limit is
    // found.
    float low = INFINITY, high = -INFINITY;
    for (int probe = 0; probe < 2; ++probe) {
        const TrendPlot plot = m_history.trace(probe).plot(from, to, columns, markColumns);
        showLine(probe, plot);
        m_marks[std::size_t(probe)]->replace(toPoints(plot.marks));
        for (const TrendPoint& p : plot.line)
            if (p.timeMs >= from) {
                low = std::min(low, p.value);
                high = std::max(high, p.value);
            }
    }
    showCurrentTexts();
    showLimitLines(from, to, low, high);
    // With nothing to show, the axis keeps its range. Readings from 20 to 40 get a margin of 1,
    // five percent of their spread; from 20 to 22 that would be 0.1, so the minimum of 0.5
    // applies. The minimum also gives a height to a flat line or a single limit, where low equals
    // high.
    if (low <= high) {
        const float margin = std::max((high - low) * 0.05f, 0.5f);
        m_valueAxis->setRange(double(low - margin), double(high + margin));
        m_valueAxis->applyNiceNumbers();
    }
    updateTicks(from, to);
    const std::int64_t redrawNs = timer.nsecsElapsed();
    m_redrawNs += redrawNs;
    // The chart is painted later, from the event loop, so the paint time added here is that of the
    // last painting done.
    m_lastDrawingNs = redrawNs + m_view->lastPaintNs();
    m_lastMsPerPixel = (to - from) / std::max(width, 1);
    // Started at the end, so the interval counts from when this redraw finished.
    m_sinceRedraw.start();
}

// Each stretch in a series of its own, since a line series draws through every point (a NaN
// point is skipped, not a gap). The series are pooled: a redraw makes none unless more
// stretches are in view than ever before.
void CTrendDlg::showLine(int probe, const TrendPlot& plot) {
    const std::span<const TrendPoint> line(plot.line);
    const std::size_t stretches = std::min(plot.stretchStarts.size() + 1, kMaxStretches);
    std::size_t begin = 0;
    for (std::size_t stretch = 0; stretch < stretches; ++stretch) {
        const std::size_t end = stretch + 1 < stretches ? plot.stretchStarts[stretch] : line.size();
        stretchSeries(probe, stretch)->replace(toPoints(line.subspan(begin, end - begin)));
        begin = end;
    }
    // Empties the series an earlier redraw filled and this one does not need; otherwise old
    // stretches would stay in the chart. Stretch n is entry n - 1 of the pool, so running up to
    // and including its size covers the pool without making it grow.
    for (std::size_t stretch = stretches; stretch <= m_moreStretches[std::size_t(probe)].size();
         ++stretch)
        if (QLineSeries* unused = stretchSeries(probe, stretch); unused->count() > 0)
            unused->clear();
}

// The first stretch is the probe's own series; the others look the same and share its
// legend entry.
QLineSeries* CTrendDlg::stretchSeries(int probe, std::size_t stretch) {
    QLineSeries* first = m_lines[std::size_t(probe)];
    if (stretch == 0) return first;
    std::vector<QLineSeries*>& more = m_moreStretches[std::size_t(probe)];
    while (more.size() < stretch) {
        auto* series = new QLineSeries;
        addSeries(series);
        series->setPen(first->pen());
        for (QLegendMarker* marker : m_chart->legend()->markers(series))
            marker->setVisible(false);
        more.push_back(series);
    }
    return more[stretch - 1];
}

std::vector<QLineSeries*> CTrendDlg::stretches(int probe) const {
    std::vector<QLineSeries*> result{m_lines[std::size_t(probe)]};
    result.insert(result.end(), m_moreStretches[std::size_t(probe)].begin(),
                  m_moreStretches[std::size_t(probe)].end());
    return result;
}

void CTrendDlg::updateTicks(std::int64_t fromMs, std::int64_t toMs) {
    const int width = int(m_chart->plotArea().width());
    // About one label per kTickSpacing pixels: 630 pixels allow 7, and a very narrow plot still
    // asks for 2.
    auto ticks = timelineTicks(m_history.timeline().shifts(fromMs, toMs), toMs,
                               std::max(2, width / kTickSpacing));
    if (ticks == m_ticks) return;
    m_ticks = std::move(ticks);
    // The old labels have to go first, since the axis refuses a label it already has and an end
    // value not above the one before.
    for (const QString& label : m_timeAxis->categoriesLabels())
        m_timeAxis->remove(label);
    m_timeAxis->setStartValue(double(fromMs));
    for (const ClockTick& tick : m_ticks)
        m_timeAxis->append(tick.label, double(tick.timeMs));
}

std::int64_t CTrendDlg::drawingNs() const {
    return m_redrawNs + m_view->totalPaintNs();
}

// The chart under a title of what it shows, so that a saved picture stands alone.
QImage CTrendDlg::image() const {
    const QImage chart = m_view->grab().toImage();
    const QStringList title = imageTitle();
    QFont font = this->font();
    font.setBold(true);
    // Half a line is left free above and below the title: with a line height of 16 and two title
    // lines, the chart begins at 8 + 32 + 8 = 48.
    const int lineHeight = QFontMetrics(font).height(), top = lineHeight / 2;
    const int chartTop = top + int(title.size()) * lineHeight + top;
    QImage image(chart.width(), chartTop + chart.height(), QImage::Format_RGB32);
    // A new QImage has undefined contents, and the chart covers only the part below the title.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < title.size(); ++i)
        painter.drawText(QRect(0, top + i * lineHeight, image.width(), lineHeight), Qt::AlignCenter,
                         title[i]);
    painter.drawImage(0, chartTop, chart);
    return image;
}

QStringList CTrendDlg::imageTitle() const {
    const TrendTimeline& timeline = m_history.timeline();
    return {trendTitle(timeline.utcAt(std::llround(m_timeAxis->min())),
                       timeline.utcAt(std::llround(m_timeAxis->max()))),
            m_current[0]->text() + "    " + m_current[1]->text()};
}

QString trendTitle(std::int64_t fromUtcMs, std::int64_t toUtcMs) {
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(fromUtcMs, Qt::UTC);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(toUtcMs, Qt::UTC);
    // The end's date is left out when it is the same day as the start's; a range across midnight
    // names both.
    const QString end = to.toString(from.date() == to.date() ? "HH:mm:ss" : "yyyy-MM-dd HH:mm:ss");
    return QObject::tr("Vemo Trend, %1 to %2 UTC").arg(from.toString("yyyy-MM-dd HH:mm:ss"), end);
}

void CTrendDlg::saveImage() {
    QString path = fileChooser()(this);
    if (path.isEmpty()) return;
    // A name without an ending gets one: "trend" becomes "trend.png". Any other ending is kept,
    // and the contents are PNG all the same.
    if (QFileInfo(path).suffix().isEmpty()) path += ".png";
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in memory first, so a failure to do so leaves the chosen file
    // untouched. Stays empty on success; otherwise it holds the reason shown to the user.
    const std::optional<std::string> failure =
        image().save(&buffer, "PNG")
            ? writeFileWhole(path.toLocal8Bit().toStdString(),
                             std::string_view(png.constData(), std::size_t(png.size())))
            : "the picture cannot be drawn";
    if (failure)
        showMessage("The image could not be saved to " + win1252::fromQString(path) + ": " +
                        *failure,
                    MessageIcon::Exclamation, this);
}

void CTrendDlg::copyImage() {
    QApplication::clipboard()->setImage(image());
}
