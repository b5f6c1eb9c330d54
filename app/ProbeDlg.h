#pragma once

#include "AlarmMonitor.h"
#include "AlarmNotifier.h"
#include "AlarmsDlg.h"
#include "CCMSCommCtrl.h"
#include "CalibrateDlg.h"
#include "CalibrationRecord.h"
#include "Dialog.h"
#include "ProbeSettings.h"
#include "PublishDlg.h"
#include "PublishFeed.h"
#include "ReceivePipeline.h"
#include "SettingsFile.h"
#include "TrendDlg.h"

#include <QIcon>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LoadArchive;
class QAbstractButton;
class QComboBox;
class StoreArchive;

// The main window: shows the two probe temperatures, the logging switch and the status
// line, hosts the serial control and carries the probe settings in hidden controls. The
// settings members are bound to those controls by DoDataExchange. The received characters
// go to the receive pipeline, which reads the window's controls and reports back to it; the
// alarms of vemo.conf hang on the pipeline.
class CProbeDlg : public Dialog,
                  public ProbeSettings,
                  private PipelineInputs,
                  private PipelineListener,
                  private AlarmListener,
                  private SettingsFileTarget,
                  private SettingsFileSource,
                  private CalibrationTarget {
public:
    explicit CProbeDlg(QWidget* parent = nullptr, Clock clock = systemClock,
                       TrendClock trendClock = systemTrendTime,
                       AlarmClock alarmClock = systemAlarmTime);
    ~CProbeDlg() override;

    // The window-menu command that opens the trend window (the About box is 16).
    static constexpr int kTrendCommand = 32;
    // The window-menu command that opens the alarms window.
    static constexpr int kAlarmsCommand = 48;
    // The window-menu command that opens the calibration window.
    static constexpr int kCalibrateCommand = 64;
    // The one that opens the Publishing window.
    static constexpr int kPublishingCommand = 80;

    // Ends the program as Quit does when a stop signal came: the port closes (and its lock
    // goes), nothing is saved, and a window open on top (Setup, a message) ends too.
    void OnStopSignal();

    // Reads or writes the settings file's sixteen fields through the carriers.
    void Serialize(LoadArchive& archive);
    void Serialize(StoreArchive& archive);

    // Display texts, bound to the status line and the two temperature displays.
    std::string m_status;
    std::string m_p1Temp;
    std::string m_p2Temp;

    CCMSCommCtrl m_comm;
    QIcon m_hIcon;

protected:
    void DoDataExchange(DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const MessageTable& messageTable() const override;
    const EventTable& eventTable() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnComm();
    void OnPortState();
    void OnLogging();
    void OnSetup();
    void OnSysCommand(int commandId);
    void OnTrend();
    void OnPaint();

    // The port sequences at start-up, around the Setup dialog and on leaving.
    void closeWindowsOnTop();
    void StartPort();
    void ClosePort();
    void ReopenPort();
    void WriteStatusLine();
    void WriteStatusColour();
    void WritePortToolTip();
    void WriteStatusToolTip(const QString& text);
    void WriteDisplayLooks();
    // An invalid colour gives the control its own colour for the role back.
    void setControlColour(int id, QPalette::ColorRole role, const QColor& colour);
    void LoadSettingsFile();
    void TakeLoadedSettings();
    bool SaveSettingsFile();

    // PipelineInputs, CalibrationTarget
    int channel(int probe) const override;
    bool loggingOn() const override;
    const std::string& logPath() const override;
    std::array<Calibration, 2> calibrations() const override;
    // PipelineListener
    void display(int probe, float celsius, const Calibration& calibration) override;
    bool showsReadings() const override { return true; }
    void logStateChanged(const DataLog::Failure* failure) override;
    void sampleAccepted(const LineReadings& readings) override;
    void invalidLine(const std::string& line) override;
    // AlarmListener
    void alarmEvent(const AlarmEvent& event) override;
    void eventLogStateChanged(const DataLog::Failure* failure) override;
    void commandFailed(const std::string& failure) override;
    // SettingsFileTarget
    void setCarrierText(int controlId, const std::string& text) override;
    void selectChannel(int selectorId, std::int32_t position) override;
    void setPort(const std::string& carrierText, std::int16_t port) override;
    void setLineSettings(const std::string& text) override;
    void setEcho(bool on) override;
    // SettingsFileSource
    std::string carrierText(int controlId) const override;
    std::int32_t channelPosition(int selectorId) const override;
    std::int16_t commPort() const override;
    std::string commSettings() const override;
    bool echoChecked() const override;

    // What the start-up found wrong in the settings file.
    SettingsLoadProblems m_loadProblems;
    // Set once a stop signal came: the port stays closed whatever was under way.
    bool m_stopping = false;
    // Each display's latest temperature with the calibration that converted it.
    struct Shown {
        float celsius;
        Calibration calibration;
    };
    std::array<Shown, 2> m_shown{};
    // The status line's tool tip before the count of invalid lines is added to it.
    QString m_statusToolTip;
    // The log path control's text, kept as it changes rather than converted for every sample.
    std::string m_logPath;
    QAbstractButton* m_loggingSwitch = nullptr;
    // What the line's work reads of the controls, kept as they change: asked of the widgets,
    // every line would reach into their private data, and a combo box's through its model,
    // memory that the log's file operations have pushed out of the caches by then.
    bool m_loggingOn = false;
    std::array<int, 2> m_channels{-1, -1};
    TrendClock m_trendClock;
    // The desktop notifications, and why there are none (told once).
    AlarmNotifier m_notifier;
    std::string m_notifyFailure;
    // The alarms window, and what it lists, kept from the start: the journal is one of the
    // monitor's listeners, so it is declared before the monitor and outlives it.
    void OnAlarms();
    // The limits the alarms run on, as the trend window draws them.
    std::array<ProbeLimits, 2> alarmLimits() const;
    AlarmJournal m_alarmJournal;
    QPointer<CAlarmsDlg> m_alarmsWindow;

    // vemo.conf as read at the start, and its alarms: they outlive the pipeline that calls them.
    AlarmSettingsLoad m_alarmLoad;
    AlarmMonitor m_alarms;
    // Why the event log cannot be written, and the alarm command's latest failure.
    std::string m_eventLogFailure;
    std::string m_commandFailure;
    // Publishing to the MQTT broker of vemo.conf: the settings as read at the start, the
    // publisher and its feed from the pipeline and the alarms (none without a host; the feed
    // outlives the pipeline that calls it), the state as last polled, why the broker cannot
    // be reached (under the status line's tool tip), and the Publishing window.
    void startPublishing();
    void followPublishing();
    void OnPublishing();
    PublishSettingsLoad m_publishLoad;
    std::unique_ptr<Publisher> m_publisher;
    std::unique_ptr<PublishFeed> m_publishFeed;
    QTimer m_publishTimer;
    std::string m_publishFailure;
    QPointer<CPublishDlg> m_publishing;

    // The receive path, kept for the whole run whatever happens to the port; its trend
    // history holds every accepted line's readings, whether or not the trend window is open.
    ReceivePipeline m_pipeline;
    QPointer<CTrendDlg> m_trend;

    // Guided calibration, and the record of every change of a probe's calibration.
    void OnCalibrate();
    // Makes from's probe fields (calibrations, channels, log file) the running ones, as Setup's
    // OK does, and records each probe whose calibration or channel changed; guided, when
    // given, is the row of the calibration window's Apply, recorded even without a change.
    void TakeProbeFields(const ProbeSettings& from, const CalibrationChange* guided = nullptr);
    void RecordCalibrationChanges(const ProbeSettings& before, const CalibrationChange* guided);
    // PipelineListener
    void sampleCounts(const std::array<std::uint32_t, 3>& counts) override;
    // CalibrationTarget
    Calibration calibration(int probe) const override;
    bool applyCalibration(int probe, const CalibrationSession& session,
                          const CalibrationNotes& notes) override;
    // Why the calibration record could not be written, until a row is.
    std::string m_calibrationRecordFailure;
    QPointer<CCalibrateDlg> m_calibrate;
};
