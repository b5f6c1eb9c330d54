/*
 * Runs the calibration window on top of a CalibrationSession, which holds the points and computes
 * stability and the fit. Counts enter through countsReceived() and reach the live labels by
 * showLive(); capture() and removePoint() change the session's points and showFit() then redraws
 * the table and the preview. apply() hands the session to the CalibrationTarget, which owns the
 * running calibration. The target is held by reference and must outlive the window.
 */
#include "CalibrateDlg.h"

#include "Accessibility.h"
#include "ExchangeRules.h"
#include "Win1252.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdio>

namespace {

constexpr int kLiveRefreshMs = 1000; // a stream that stops shows as not stable within this
constexpr int kWidth = 760;          // the points' columns side by side without scrolling
constexpr int kPointRowsShown = 4;

// In the order of fieldTexts()' results and of the preview's rows; the three are matched by index.
const char* const kFieldNames[] = {"Min Counts", "Full Scale Counts", "Min Temp", "Full Scale Temp",
                                   "Offset"};

// Formats both the current and the fitted calibration, so equal values read the same in the
// preview's two columns.
std::array<std::string, 5> fieldTexts(const Calibration& c) {
    return {std::to_string(c.minCounts), std::to_string(c.fullScaleCounts),
            exchange::formatFloat(c.minTemp), exchange::formatFloat(c.fullScaleTemp),
            exchange::formatFloat(c.offset)};
}

// Fixed decimals, never an exponent: number(1234.56, 1) gives "1234.6".
QString number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QLabel* valueLabel(const QString& name) {
    auto* label = new QLabel(QStringLiteral("-"));
    label->setAccessibleName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLineEdit* textField(const QString& name) {
    auto* edit = new QLineEdit;
    edit->setAccessibleName(name);
    return edit;
}

} // namespace

CCalibrateDlg::CCalibrateDlg(CalibrationTarget& target, TrendClock clock, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_target(target)
    , m_clock(std::move(clock)) {
    // close() deletes the window, so it must be created with new and not used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Vemo Calibration"));
    installAccessibleInterfaces(); // the probe box is read by its name, with its value
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildLive());
    layout->addWidget(buildPoints(), 1);
    auto* fitAndNotes = new QHBoxLayout;
    fitAndNotes->addWidget(buildPreview(), 1);
    fitAndNotes->addWidget(buildNotes(), 1);
    layout->addLayout(fitAndNotes);
    auto* buttons = new QHBoxLayout;
    m_message = new QLabel;
    m_message->setWordWrap(true);
    m_message->setAccessibleName(tr("Calibration message"));
    buttons->addWidget(m_message, 1);
    m_apply = new QPushButton(tr("&Apply"));
    m_apply->setAccessibleDescription(tr("Sets the probe's five fields to the preview's"));
    connect(m_apply, &QPushButton::clicked, this, &CCalibrateDlg::apply);
    buttons->addWidget(m_apply);
    auto* close = new QPushButton(tr("&Close"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // countsReceived() redraws on incoming lines; the timer redraws when none come, so that the
    // stability shown keeps up with the passing time.
    connect(&m_liveTimer, &QTimer::timeout, this, &CCalibrateDlg::showLive);
    m_liveTimer.start(kLiveRefreshMs);
    // Must follow the build functions and the making of m_apply: it fills the labels and the table
    // and enables or disables the buttons, whose pointers are null until then.
    selectProbe(0);
    // Takes the layout's height but at least kWidth: a hint of 600 by 700 becomes 760 by 700, and
    // one of 900 by 700 stays.
    resize(sizeHint().expandedTo(QSize(kWidth, 0)));
}

QWidget* CCalibrateDlg::buildLive() {
    auto* box = new QGroupBox(tr("Live reading"));
    auto* column = new QVBoxLayout(box);
    auto* form = new QFormLayout;
    column->addLayout(form);
    auto* probeRow = new QHBoxLayout;
    m_probeBox = new QComboBox;
    m_probeBox->addItems({tr("Probe 1"), tr("Probe 2")});
    m_probeBox->setAccessibleName(tr("Probe"));
    // Connected after addItems(), because filling an empty box changes its index from -1 to 0.
    // Connected earlier, selectProbe() would run before the labels it writes to exist.
    connect(m_probeBox, &QComboBox::currentIndexChanged, this, &CCalibrateDlg::selectProbe);
    probeRow->addWidget(m_probeBox);
    m_channelLabel = valueLabel(tr("Channel"));
    probeRow->addWidget(m_channelLabel, 1);
    auto* probeLabel = new QLabel(tr("&Probe:"));
    probeLabel->setBuddy(m_probeBox);
    form->addRow(probeLabel, probeRow);
    m_count = valueLabel(tr("Count"));
    form->addRow(tr("Count:"), m_count);
    m_mean = valueLabel(tr("Mean count"));
    form->addRow(tr("Mean:"), m_mean);
    m_spread = valueLabel(tr("Standard deviation"));
    form->addRow(tr("Standard deviation:"), m_spread);
    m_state = valueLabel(tr("Stability"));
    form->addRow(tr("State:"), m_state);
    auto* rule = new QLabel(QString::fromStdString(stabilityRuleText(m_session.rule())));
    rule->setWordWrap(true);
    column->addWidget(rule);
    auto* captureForm = new QFormLayout;
    column->addLayout(captureForm);
    auto* captureRow = new QHBoxLayout;
    m_reference = textField(tr("Reference temperature"));
    connect(m_reference, &QLineEdit::returnPressed, this, &CCalibrateDlg::capture);
    captureRow->addWidget(m_reference, 1);
    m_capture = new QPushButton(tr("Cap&ture"));
    m_capture->setAccessibleDescription(
        tr("Stores the mean count with the reference temperature as a point"));
    connect(m_capture, &QPushButton::clicked, this, &CCalibrateDlg::capture);
    captureRow->addWidget(m_capture);
    auto* referenceLabel = new QLabel(tr("&Reference (\u00B0C):"));
    referenceLabel->setBuddy(m_reference);
    captureForm->addRow(referenceLabel, captureRow);
    return box;
}

QWidget* CCalibrateDlg::buildPoints() {
    auto* box = new QGroupBox(tr("Points"));
    auto* layout = new QVBoxLayout(box);
    // The seven columns are filled by position in showFit(), so the headers and its cells array
    // must change together.
    m_points = new QTableWidget(0, 7);
    m_points->setAccessibleName(tr("Captured points"));
    m_points->setHorizontalHeaderLabels({tr("Mean count"), tr("Std. dev."), tr("Reference \u00B0C"),
                                         tr("Line \u00B0C"), tr("Residual \u00B0C"),
                                         tr("Window reads"), tr("Captured")});
    m_points->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_points->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_points->setSelectionMode(QAbstractItemView::SingleSelection);
    m_points->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_points->verticalHeader()->setVisible(false);
    // Keeps room for the header, kPointRowsShown rows and both frame edges; further points scroll.
    m_points->setMinimumHeight(m_points->horizontalHeader()->sizeHint().height() +
                               kPointRowsShown * m_points->verticalHeader()->defaultSectionSize() +
                               2 * m_points->frameWidth());
    layout->addWidget(m_points);
    m_remove = new QPushButton(tr("Re&move Point"));
    connect(m_remove, &QPushButton::clicked, this, &CCalibrateDlg::removePoint);
    layout->addWidget(m_remove, 0, Qt::AlignLeft);
    return box;
}

QWidget* CCalibrateDlg::buildPreview() {
    auto* box = new QGroupBox(tr("Fit"));
    auto* column = new QVBoxLayout(box);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    grid->addWidget(new QLabel(tr("Now")), 0, 1);
    grid->addWidget(new QLabel(tr("After Apply")), 0, 2);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const QString name = tr(kFieldNames[i]);
        // Row 0 holds the column headings, so field i goes in row i + 1 and the five fields take
        // rows 1 to 5.
        const int row = int(i) + 1;
        grid->addWidget(new QLabel(name + ':'), row, 0);
        m_fieldsNow[i] = valueLabel(name + tr(" now"));
        grid->addWidget(m_fieldsNow[i], row, 1);
        m_fields[i] = valueLabel(name + tr(" after Apply"));
        grid->addWidget(m_fields[i], row, 2);
    }
    // Row 6 is the first one free after the five fields; another field would need this row number
    // moved.
    grid->addWidget(new QLabel(tr("Rounding error:")), 6, 0);
    m_roundingError = valueLabel(tr("Rounding error"));
    grid->addWidget(m_roundingError, 6, 1, 1, 2);
    m_fitMessage = new QLabel;
    m_fitMessage->setWordWrap(true);
    m_fitMessage->setAccessibleName(tr("Fit"));
    column->addWidget(m_fitMessage);
    column->addStretch();
    grid->setColumnStretch(2, 1);
    return box;
}

// These texts are read in apply() alone, so they can be filled in or changed at any time before
// it.
QWidget* CCalibrateDlg::buildNotes() {
    auto* box = new QGroupBox(tr("For the record (optional)"));
    auto* form = new QFormLayout(box);
    m_operator = textField(tr("Operator"));
    form->addRow(tr("&Operator:"), m_operator);
    m_instrument = textField(tr("Reference instrument"));
    form->addRow(tr("Reference &instrument:"), m_instrument);
    m_note = textField(tr("Note"));
    form->addRow(tr("&Note:"), m_note);
    return box;
}

void CCalibrateDlg::countsReceived(const std::array<std::uint32_t, 3>& counts) {
    // The channel is asked for again with each line, so a change made in the main window is
    // noticed here without being announced. The readings then start over, since counts of two
    // channels must not share one mean.
    const int channel = m_target.channel(m_session.probe());
    if (channel != m_channel) {
        m_channel = channel;
        m_session.restartReadings();
        m_channelLabel->setText(channel < 0 ? tr("no channel selected")
                                            : tr("channel %1").arg(channel));
    }
    // Lines are ignored while no channel is selected or its position is out of range. With counts
    // 100, 200, 300, channel 1 takes 200 and channel 3 takes nothing.
    if (channel < 0 || channel >= int(counts.size())) return;
    m_lastCount = counts[std::size_t(channel)];
    // Monotonic time, so that setting the system clock does not stretch or shrink the window of
    // readings.
    m_session.addCount(m_clock().monotonicMs, counts[std::size_t(channel)]);
    showLive();
}

void CCalibrateDlg::selectProbe(int probe) {
    m_session.setProbe(probe);
    // Remembered here so that the next line is not taken for a change of channel.
    m_channel = m_target.channel(probe);
    m_channelLabel->setText(m_channel < 0 ? tr("no channel selected")
                                          : tr("channel %1").arg(m_channel));
    // -1 means no count yet and shows as "-". The member is a signed 64-bit number, so it also
    // holds every 32-bit count.
    m_lastCount = -1;
    showLive();
    showFit();
}

void CCalibrateDlg::showLive() {
    // The summary is worked out for the present moment, so it can change between two calls with no
    // new count. With no samples there is no mean or spread, and both show "-".
    const CountStability::Summary live = m_session.live(m_clock().monotonicMs);
    m_count->setText(m_lastCount < 0 ? QStringLiteral("-") : QString::number(m_lastCount));
    m_mean->setText(live.samples ? number(live.mean, 1) : QStringLiteral("-"));
    m_spread->setText(live.samples ? number(live.spread, 2) : QStringLiteral("-"));
    m_state->setText(live.stable ? tr("Stable")
                                 : tr("Not stable (readings in the window: %1)").arg(live.samples));
}

void CCalibrateDlg::capture() {
    // One reading of the clock gives both times, so the monotonic and the UTC time of a point
    // belong to the same moment.
    const TrendTime now = m_clock();
    const std::string refusal =
        m_session.capture(m_reference->text().toStdString(), now.monotonicMs, now.utcMs);
    // An empty string means the point was stored. On a refusal the typed temperature stays in its
    // field to be corrected.
    if (!refusal.empty()) return say(QString::fromStdString(refusal));
    say(tr("Point %1 captured.").arg(m_session.points().size()));
    // The temperature belongs to the point just stored; clearing it makes the next point's be
    // typed anew.
    m_reference->clear();
    showFit();
}

void CCalibrateDlg::removePoint() {
    const int row = m_points->currentRow();
    if (row < 0) return say(tr("Select the point to remove."));
    // The table's row is the session's index, as showFit() fills it in the order of rows() and
    // nothing sorts it. Messages count from 1, so row 1 is told as "Point 2 removed."
    m_session.removePoint(std::size_t(row));
    say(tr("Point %1 removed.").arg(row + 1));
    showFit();
}

void CCalibrateDlg::showFit() {
    const auto rows = m_session.rows();
    m_points->setRowCount(int(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        const QString cells[] = {
            QString::fromStdString(row.count),     QString::fromStdString(row.spread),
            QString::fromStdString(row.reference), QString::fromStdString(row.fitted),
            QString::fromStdString(row.residual),  win1252::toQString(row.reads),
            QString::fromStdString(row.time)};
        // setItem() deletes the item it replaces, so refilling the whole table leaves none behind.
        for (int c = 0; c < 7; ++c)
            m_points->setItem(int(r), c, new QTableWidgetItem(cells[c]));
    }
    // The "Now" column comes from the target, not the session, so it shows the calibration in use
    // even when there is no fit.
    const auto now = fieldTexts(m_target.calibration(m_session.probe()));
    const FitOutcome& outcome = m_session.fit();
    // fit is an optional and must not be read when empty. The blank texts used instead are not
    // shown, as the loop below writes "-" then.
    const auto after = outcome.fit ? fieldTexts(outcome.fit->fields) : std::array<std::string, 5>{};
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        m_fieldsNow[i]->setText(QString::fromStdString(now[i]));
        m_fields[i]->setText(outcome.fit ? QString::fromStdString(after[i]) : QStringLiteral("-"));
    }
    if (outcome.fit) {
        const CalibrationFit& fit = *outcome.fit;
        m_roundingError->setText(tr("%1 \u00B0C").arg(number(fit.roundingError, 4)));
        // Slope and intercept give a line: 0.01 °C per count and -20 °C at count 0 make 10 °C at
        // count 3000. They are shown with six significant digits because a small slope such as
        // 0.00123457 would lose most of its digits to fixed decimals.
        m_fitMessage->setText(tr("%1 \u00B0C per count, %2 \u00B0C at count 0; largest residual "
                                 "%3 \u00B0C.")
                                  .arg(QString::number(fit.slope, 'g', 6),
                                       QString::number(fit.intercept, 'g', 6),
                                       number(fit.maxResidual, 3)));
    } else {
        m_roundingError->setText(QStringLiteral("-"));
        m_fitMessage->setText(QString::fromStdString(outcome.refusal));
    }
    // Follows the session after each redraw: Apply needs a fit, Remove at least one point.
    m_apply->setEnabled(outcome.fit.has_value());
    m_remove->setEnabled(!rows.empty());
}

void CCalibrateDlg::apply() {
    // Without a fit there is nothing to hand over, so the session's reason for refusing is told
    // instead.
    if (!m_session.fit().fit) return say(QString::fromStdString(m_session.fit().refusal));
    const int probe = m_session.probe();
    // The whole session is passed, so that the points can be recorded with the change. The three
    // notes fill CalibrationNotes by position: operator, instrument, note.
    if (!m_target.applyCalibration(probe, m_session,
                                   {m_operator->text().toStdString(),
                                    m_instrument->text().toStdString(),
                                    m_note->text().toStdString()}))
        return say(tr("Not applied: the main window's settings could not be read."));
    say(tr("Applied to Probe %1. Save & Exit keeps it in the settings file.").arg(probe + 1));
}

void CCalibrateDlg::calibrationChanged() {
    // Redraws the "Now" column and the fit but not the channel; countsReceived() finds a changed
    // channel at the next line.
    showFit();
}

void CCalibrateDlg::say(const QString& text) {
    // There is one message label, so each message replaces the last.
    m_message->setText(text);
}
