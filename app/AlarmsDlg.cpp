/*
 * Builds the alarms window and moves data between its widgets, the monitor and the journal. Typed
 * limits go from the fields through readLimitTexts() to the monitor and then to the settings file,
 * while refresh() redraws the states, events and failures from what the monitor and the journal
 * hold. The journal's single onChange callback drives refresh() from the end of the constructor
 * until the destructor clears it. Both objects are held by reference and must outlive the window.
 */
#include "AlarmsDlg.h"

#include "Accessibility.h"
#include "AlarmSettings.h"
#include "MessageBox.h"
#include "Win1252.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Both arrays are indexed by LimitField, so their order must follow the enum's. The labels hold a
// degree sign and are read as UTF-8.
const char* const kFieldLabels[kLimitFieldCount] = {
    "High (°C):",    "Low (°C):",        "High High (°C):",
    "Low Low (°C):", "Hysteresis (°C):", "Delay (s):"};
const char* const kFieldNames[kLimitFieldCount] = {"high limit",    "low limit",  "high high limit",
                                                   "low low limit", "hysteresis", "delay"};

QTableWidget* table(const QStringList& headers, const QString& name, QWidget* parent) {
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    // One line of text per row, each column as wide as its texts: the rows are short lists
    // of short words.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAccessibleName(name);
    return table;
}

// Sets a cell's text, making the item when the row is new.
void setCell(QTableWidget& table, int row, int column, const QString& text) {
    // item() is null for a cell that was never filled. setItem() gives the new item to the table,
    // which deletes it with its row.
    if (QTableWidgetItem* item = table.item(row, column))
        item->setText(text);
    else
        table.setItem(row, column, new QTableWidgetItem(text));
}

} // namespace

CAlarmsDlg::CAlarmsDlg(AlarmMonitor& monitor, AlarmJournal& journal, QString confPath,
                       QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_monitor(monitor)
    , m_journal(journal)
    , m_confPath(std::move(confPath)) {
    installAccessibleInterfaces();
    // Closing deletes the window, so it must be created with new, and a pointer kept to it is dead
    // after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Vemo Alarms"));
    auto* limits = new QHBoxLayout;
    limits->addWidget(buildLimits(0));
    limits->addWidget(buildLimits(1));
    m_apply = new QPushButton(tr("A&pply Limits"), this);
    m_apply->setToolTip(tr("Use both probes' limits now and save them to vemo.conf"));
    connect(m_apply, &QPushButton::clicked, this, &CAlarmsDlg::applyLimits);
    auto* applyRow = new QHBoxLayout;
    applyRow->addStretch();
    applyRow->addWidget(m_apply);
    m_failures = new QLabel(this);
    m_failures->setWordWrap(true);
    m_failures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failures->setStyleSheet("color: rgb(200, 0, 0)");
    m_failures->setAccessibleName(tr("Alarm failures"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(limits);
    layout->addLayout(applyRow);
    // The stretch factors share the height 3 to 2 between states and events, as far as their
    // minimum sizes allow.
    layout->addWidget(buildStates(), 3);
    layout->addWidget(buildEvents(), 2);
    layout->addWidget(m_failures);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    // The callback captures a raw this and uses the tables and the failure label, so it is set
    // once they are built. onChange holds one callable: setting it replaces any earlier one.
    m_journal.onChange = [this] { refresh(); };
    showLimits();
    refresh();
    resize(640, 800);
}

CAlarmsDlg::~CAlarmsDlg() {
    // The journal lives on after the window; without this its next change would call refresh() on
    // a deleted object.
    m_journal.onChange = nullptr;
}

QWidget* CAlarmsDlg::buildLimits(int probe) {
    auto* box = new QGroupBox(tr("Probe %1 limits").arg(probe + 1), this);
    auto* form = new QFormLayout(box);
    for (std::size_t i = 0; i < kLimitFieldCount; ++i) {
        auto* field = new QLineEdit(box);
        field->setAccessibleName(tr("Probe %1 %2").arg(probe + 1).arg(kFieldNames[i]));
        // The four fields before Hysteresis may stay empty, which means no limit; hysteresis and
        // delay need a number and get no such hint. This relies on the enum's order.
        if (i < std::size_t(LimitField::Hysteresis)) field->setPlaceholderText(tr("none"));
        // Enter in any field does the same as the button: it applies both probes' limits, not just
        // this field's.
        connect(field, &QLineEdit::returnPressed, this, &CAlarmsDlg::applyLimits);
        form->addRow(QString::fromUtf8(kFieldLabels[i]), field);
        m_fields[std::size_t(probe)][i] = field;
    }
    return box;
}

QWidget* CAlarmsDlg::buildStates() {
    auto* box = new QGroupBox(tr("Alarms"), this);
    m_states = table({tr("Probe"), tr("Alarm"), tr("State"), tr("Limit")}, tr("Alarm states"), box);
    // Every alarm in view without scrolling.
    const int rows = int(AlarmRules::alarms().size());
    // The header, the rows and the frame's two edges: a 24 pixel header, 10 rows of 22 and a frame
    // of 1 give 24 + 220 + 2 = 246. table() has already set the row height read here.
    m_states->setMinimumHeight(m_states->horizontalHeader()->sizeHint().height() +
                               rows * m_states->verticalHeader()->defaultSectionSize() +
                               2 * m_states->frameWidth());
    m_acknowledge = new QPushButton(tr("&Acknowledge"), box);
    m_acknowledge->setToolTip(tr("Acknowledge the selected alarm"));
    connect(m_acknowledge, &QPushButton::clicked, this, &CAlarmsDlg::acknowledgeSelected);
    m_acknowledgeAll = new QPushButton(tr("Acknowledge A&ll"), box);
    connect(m_acknowledgeAll, &QPushButton::clicked, this, [this] { m_monitor.acknowledgeAll(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_acknowledge);
    buttons->addWidget(m_acknowledgeAll);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(m_states);
    layout->addLayout(buttons);
    return box;
}

QWidget* CAlarmsDlg::buildEvents() {
    auto* box = new QGroupBox(tr("Latest events"), this);
    m_events =
        table({tr("Time (UTC)"), tr("Probe"), tr("Alarm"), tr("State"), tr("Value"), tr("Limit")},
              tr("Latest alarm events, newest first"), box);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(m_events);
    return box;
}

// Overwrites whatever is typed with the limits in force. It is therefore kept out of refresh(), or
// an alarm event would wipe an edit in progress.
void CAlarmsDlg::showLimits() {
    for (int probe : {0, 1}) {
        const LimitTexts texts = limitTexts(m_monitor.rules().limits(probe));
        for (std::size_t i = 0; i < kLimitFieldCount; ++i)
            m_fields[std::size_t(probe)][i]->setText(QString::fromStdString(texts[i]));
    }
}

void CAlarmsDlg::applyLimits() {
    // Both probes are read before anything is applied. If probe 1's fields are good and probe 2's
    // high limit is refused, the function returns with probe 1's new limits unapplied too.
    std::array<ProbeLimits, 2> limits;
    for (int probe : {0, 1}) {
        LimitTexts texts;
        for (std::size_t i = 0; i < kLimitFieldCount; ++i)
            texts[i] = m_fields[std::size_t(probe)][i]->text().toStdString();
        const LimitsReading reading = readLimitTexts(texts);
        if (!reading.limits) {
            showMessage(reading.message, MessageIcon::Exclamation, this);
            QLineEdit* field = limitField(probe, reading.refused);
            field->setFocus();
            field->selectAll();
            return;
        }
        limits[std::size_t(probe)] = *reading.limits;
    }
    std::string failure;
    for (int probe : {0, 1}) {
        // An unchanged probe is skipped, so neither its running alarms nor its saved limits are
        // touched.
        if (limits[std::size_t(probe)] == m_monitor.rules().limits(probe)) continue;
        // Limits take effect before they are saved, so a failed save does not hold them back.
        // After a failure for probe 1, probe 2's limits still apply but are not saved, and the
        // first failure is the one told.
        m_monitor.setLimits(probe, limits[std::size_t(probe)]);
        if (failure.empty())
            failure = saveProbeLimits(m_confPath, probe, limits[std::size_t(probe)]);
    }
    // Puts the values in force back in limitTexts()' form, whatever way they were typed. The state
    // table shows limits too, hence the refresh.
    showLimits();
    refresh();
    // Emitted after every accepted reading, even when no limit changed or the save failed.
    emit limitsApplied();
    if (!failure.empty())
        showMessage("The new limits apply now but could not be saved, so the next start will "
                    "not have them.\n\n" +
                        win1252::fromUtf8(failure), // it names vemo.conf in UTF-8
                    MessageIcon::Exclamation, this);
}

void CAlarmsDlg::acknowledgeSelected() {
    const int row = m_states->currentRow();
    if (row < 0) return;
    // The row number is used as an index into alarms(), so alarmRows() must keep that order and
    // the table must stay unsorted. currentRow() is -1 when no row is current.
    m_monitor.acknowledge(AlarmRules::alarms()[std::size_t(row)]);
}

void CAlarmsDlg::refresh() {
    const std::vector<AlarmRow> rows = alarmRows(m_monitor.rules());
    m_states->setRowCount(int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        const AlarmRow& alarm = rows[std::size_t(row)];
        for (const auto& [column, text] :
             {std::pair{0, alarm.probe}, {1, alarm.kind}, {2, alarm.state}, {3, alarm.limit}})
            setCell(*m_states, row, column, text);
    }
    const auto& events = m_journal.events();
    // The newest event is row 0, so a new one shifts the others down a row; rewriting all the
    // cells keeps them right.
    m_events->setRowCount(int(events.size()));
    for (int row = 0; row < int(events.size()); ++row)
        for (int column = 0; column < int(std::tuple_size_v<EventListRow>); ++column)
            setCell(*m_events, row, column, events[std::size_t(row)][std::size_t(column)]);
    QStringList failures;
    if (!m_journal.eventLogFailure().empty())
        failures << tr("Event log: %1").arg(QString::fromStdString(m_journal.eventLogFailure()));
    if (!m_journal.commandFailure().empty())
        failures << tr("Command: %1").arg(QString::fromStdString(m_journal.commandFailure()));
    m_failures->setText(failures.join('\n'));
    // Hidden when there is nothing to tell, so the empty label takes no room in the layout.
    m_failures->setVisible(!failures.isEmpty());
}
