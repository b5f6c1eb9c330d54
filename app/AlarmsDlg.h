#pragma once

#include "AlarmTables.h"

#include <QString>
#include <QWidget>
#include <array>

class AlarmMonitor;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The alarms window: each probe's limits, edited and applied at once to the running alarms
// and saved to vemo.conf; every alarm's state with Acknowledge and Acknowledge All; the latest
// events; and the failures of the event log and the command. It shows what the monitor and
// the journal hold, and follows the journal's changes while it is open.
class CAlarmsDlg : public QWidget {
    Q_OBJECT
public:
    CAlarmsDlg(AlarmMonitor& monitor, AlarmJournal& journal, QString confPath, QWidget* parent);
    ~CAlarmsDlg() override;

    QLineEdit* limitField(int probe, LimitField field) const {
        return m_fields[std::size_t(probe)][std::size_t(field)];
    }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* acknowledgeButton() const { return m_acknowledge; }
    QPushButton* acknowledgeAllButton() const { return m_acknowledgeAll; }
    QTableWidget* stateTable() const { return m_states; }
    QTableWidget* eventTable() const { return m_events; }
    QLabel* failureLabel() const { return m_failures; }

    // Takes the limits typed in both probes' fields: a refused field is told, with nothing
    // applied; otherwise the limits that changed apply at once and are saved, and a failed
    // save is told while they still apply.
    void applyLimits();
    void acknowledgeSelected();

signals:
    void limitsApplied();

private:
    QWidget* buildLimits(int probe);
    QWidget* buildStates();
    QWidget* buildEvents();
    void showLimits();
    void refresh();

    AlarmMonitor& m_monitor;
    AlarmJournal& m_journal;
    QString m_confPath;
    std::array<std::array<QLineEdit*, kLimitFieldCount>, 2> m_fields{};
    QPushButton* m_apply = nullptr;
    QTableWidget* m_states = nullptr;
    QPushButton* m_acknowledge = nullptr;
    QPushButton* m_acknowledgeAll = nullptr;
    QTableWidget* m_events = nullptr;
    QLabel* m_failures = nullptr;
};
