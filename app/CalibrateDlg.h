#pragma once

#include "CalibrationSession.h"
#include "TrendHistory.h"

#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The optional words an operator adds to a guided calibration's record.
struct CalibrationNotes {
    std::string operatorName, instrument, note;
};

// What the calibration window needs of the main window.
class CalibrationTarget {
public:
    virtual ~CalibrationTarget() = default;
    // The probe's selected channel position; -1 when none is selected.
    virtual int channel(int probe) const = 0;
    virtual Calibration calibration(int probe) const = 0;
    // Makes the session's fit the probe's running calibration, as Setup's OK does, and
    // records the change with the points it came from; false when nothing was changed.
    virtual bool applyCalibration(int probe, const CalibrationSession& session,
                                  const CalibrationNotes& notes) = 0;
};

// The "Vemo Calibration" window: one probe at a time, its channel's live count with the mean
// and spread of the last seconds and whether they are stable, the points captured at known
// temperatures, the fit they give and the five fields it would set, and Apply.
class CCalibrateDlg : public QWidget {
    Q_OBJECT
public:
    CCalibrateDlg(CalibrationTarget& target, TrendClock clock, QWidget* parent);

    // Each accepted line's three channel counts.
    void countsReceived(const std::array<std::uint32_t, 3>& counts);
    // A probe's calibration or channel changed, by Setup or by Apply.
    void calibrationChanged();

    const CalibrationSession& session() const { return m_session; }
    QComboBox* probeBox() const { return m_probeBox; }
    QLineEdit* referenceEdit() const { return m_reference; }
    QPushButton* captureButton() const { return m_capture; }
    QPushButton* applyButton() const { return m_apply; }
    QLabel* countLabel() const { return m_count; }
    QLabel* stateLabel() const { return m_state; }
    QLabel* messageLabel() const { return m_message; }
    QTableWidget* pointsTable() const { return m_points; }

private:
    QWidget* buildLive();
    QWidget* buildPoints();
    QWidget* buildPreview();
    QWidget* buildNotes();
    void selectProbe(int probe);
    void capture();
    void removePoint();
    void apply();
    void showLive();
    void showFit();
    void say(const QString& text);

    CalibrationTarget& m_target;
    TrendClock m_clock;
    CalibrationSession m_session;
    // The channel the readings came from, so that a change of it starts them over.
    int m_channel = -1;
    std::int64_t m_lastCount = -1;
    QTimer m_liveTimer;

    QComboBox* m_probeBox = nullptr;
    QLabel* m_channelLabel = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_mean = nullptr;
    QLabel* m_spread = nullptr;
    QLabel* m_state = nullptr;
    QLineEdit* m_reference = nullptr;
    QPushButton* m_capture = nullptr;
    QPushButton* m_remove = nullptr;
    QTableWidget* m_points = nullptr;
    // The five fields: as they are now, and as Apply would set them.
    std::array<QLabel*, 5> m_fieldsNow{};
    std::array<QLabel*, 5> m_fields{};
    QLabel* m_roundingError = nullptr;
    QLabel* m_fitMessage = nullptr;
    QLineEdit* m_operator = nullptr;
    QLineEdit* m_instrument = nullptr;
    QLineEdit* m_note = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_message = nullptr;
};
