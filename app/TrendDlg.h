#pragma once

#include "AlarmRules.h"
#include "ClockTicks.h"
#include "TrendHistory.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <utility>
#include <vector>

class QCategoryAxis;
class QChart;
class QColor;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QValueAxis;
class QXYSeries;
class TrendChartView;

// The pause before the next redraw of the chart after one that took drawingNs to compute and
// paint, on a time axis of msPerPixel milliseconds a pixel: at least a quarter of a second, as
// often as a person follows a moving line; at least the time the line takes to move by a
// pixel, before which a redraw would look the same; and long enough that drawing takes at most
// a hundredth of the time. Up to two seconds, so a dense plot never slows the receive path and
// a long span still shows a new sample soon.
int redrawIntervalMs(std::int64_t drawingNs, std::int64_t msPerPixel);

// The title of a saved or copied picture: "Vemo Trend, 2026-03-09 08:00:00 to 08:10:00 UTC",
// the end's date given only when it is another day.
QString trendTitle(std::int64_t fromUtcMs, std::int64_t toUtcMs);

// The trend window: both probes' temperatures over UTC time, drawn from the history the main
// window keeps. It follows the newest sample over the chosen span until the user zooms or
// pans, and redraws at most four times a second (fewer when drawing is slow or the span long),
// only while it is open and after a change. The probes' texts above the chart follow the
// displays four times a second whenever a redraw waits.
class CTrendDlg : public QWidget {
    Q_OBJECT
public:
    enum Span { OneMinute, TenMinutes, OneHour, SinceStart };
    // The span box's entry while the user's own range is shown.
    static constexpr int kCustomSpan = SinceStart + 1;
    // The text a probe's display shows now.
    using CurrentText = std::function<QString(int probe)>;
    // Asks for the file Save Image... writes; empty when the user cancels.
    using FileChooser = std::function<QString(QWidget* parent)>;
    static constexpr int kRedrawMs = 250;
    // Stretches of one probe's line drawn apart; past them the rest are drawn as one.
    static constexpr std::size_t kMaxStretches = 64;

    CTrendDlg(const TrendHistory& history, TrendClock clock, CurrentText currentText,
              QWidget* parent);

    // Called for every new sample: schedules a redraw unless one is pending.
    void sampleAdded();
    void setSpan(Span span);
    bool following() const { return m_following; }
    // Returns to following the newest samples.
    void follow();
    void saveImage();
    void copyImage();
    // The chart as Save Image... and Copy take it, under imageTitle(): the range shown in UTC
    // and the current values.
    QImage image() const;
    QStringList imageTitle() const;
    QComboBox* spanBox() const { return m_spanBox; }

    QChart* chart() const { return m_chart; }
    QLineSeries* series(int probe) const { return m_lines[std::size_t(probe)]; }
    // The probe's line as drawn: its first stretch, then one series per stretch after a break
    // (the pooled series beyond them are empty).
    std::vector<QLineSeries*> stretches(int probe) const;
    QScatterSeries* marks(int probe) const { return m_marks[std::size_t(probe)]; }
    QLabel* currentLabel(int probe) const { return m_current[std::size_t(probe)]; }
    int redraws() const { return m_redraws; }
    // The time spent computing redraws and painting the chart since the window opened.
    std::int64_t drawingNs() const;
    bool redrawPending() const { return m_redrawTimer.isActive(); }
    QPushButton* followButton() const { return m_followButton; }

    // The alarm limits drawn as level lines across the plot: dashed, amber for high and low,
    // red for high_high and low_low, probe 2's with a dash-dot pattern, each named in the
    // legend. A limit that is not set has no line; the value axis takes in every line.
    void setLimits(const std::array<ProbeLimits, 2>& limits);
    static constexpr std::array<AlarmKind, 4> kLimitKinds = {
        AlarmKind::High, AlarmKind::Low, AlarmKind::HighHigh, AlarmKind::LowLow};
    QLineSeries* limitLine(int probe, AlarmKind kind) const;

    static void setFileChooser(FileChooser chooser);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildChart();
    void buildLimitLines();
    // The limits' lines over the range shown; widens low and high to take them in.
    void showLimitLines(std::int64_t fromMs, std::int64_t toMs, float& low, float& high);
    void addSeries(QXYSeries* series);
    void showLine(int probe, const TrendPlot& plot);
    QLineSeries* stretchSeries(int probe, std::size_t stretch);
    QLabel* currentValueLabel(const QColor& color);
    QWidget* buildButtons();
    void redraw();
    void onRedrawTimer();
    void showCurrentTexts();
    void updateTicks(std::int64_t fromMs, std::int64_t toMs);
    std::pair<std::int64_t, std::int64_t> followedRange() const;
    void setTimeRange(std::int64_t fromMs, std::int64_t toMs);
    void onUserRange();

    const TrendHistory& m_history;
    TrendClock m_clock;
    CurrentText m_currentText;
    Span m_span = TenMinutes;
    bool m_following = true;
    bool m_settingRange = false;
    int m_redraws = 0;
    std::int64_t m_redrawNs = 0;
    QTimer m_redrawTimer;
    // What the last redraw took, and its time axis's milliseconds a pixel (0 once the user or
    // a new size changed the range, so that it is drawn without waiting for a pixel).
    std::int64_t m_lastDrawingNs = 0, m_lastMsPerPixel = 0;
    QElapsedTimer m_sinceRedraw;

    QChart* m_chart = nullptr;
    TrendChartView* m_view = nullptr;
    QCategoryAxis* m_timeAxis = nullptr;
    QValueAxis* m_valueAxis = nullptr;
    std::array<QLineSeries*, 2> m_lines{};
    // The series of each probe's stretches after the first, made when first needed and kept
    // for later redraws, up to kMaxStretches in all.
    std::array<std::vector<QLineSeries*>, 2> m_moreStretches;
    std::array<QScatterSeries*, 2> m_marks{};
    std::array<QLabel*, 2> m_current{};
    std::array<ProbeLimits, 2> m_limits;
    std::array<std::array<QLineSeries*, kLimitKinds.size()>, 2> m_limitLines{};
    QComboBox* m_spanBox = nullptr;
    QPushButton* m_followButton = nullptr;
    std::vector<ClockTick> m_ticks;
};
