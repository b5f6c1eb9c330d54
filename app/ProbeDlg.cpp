#include "ProbeDlg.h"

#include "AboutDlg.h"
#include "AlarmView.h"
#include "DataExchange.h"
#include "MessageBox.h"
#include "Resources.h"
#include "SerialComponent.h"
#include "SettingsArchive.h"
#include "SettingsExchange.h"
#include "SetupDlg.h"
#include "StatusLine.h"
#include "Win1252.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QStyle>

namespace {

constexpr const char* kSettingsFileName = "vemo.dat";
constexpr int kAboutCommand = 16;
constexpr const char* kTrendMenuText = "&Trend...";
constexpr const char* kAlarmsMenuText = "&Alarms...";
constexpr const char* kCalibrateMenuText = "&Calibrate...";
constexpr const char* kPublishingMenuText = "&Publishing...";
constexpr int kPublishPollMs = 250;

// Why the calibration record at `path` took no row, as the status line's tool tip tells it:
// its full path, in UTF-8 like the tool tip's other texts.
std::string recordFailureText(const QString& path, const std::string& why) {
    const QString full = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    return logFailureText({full.toStdString(), why}, true);
}

} // namespace

CProbeDlg::CProbeDlg(QWidget* parent, Clock clock, TrendClock trendClock, AlarmClock alarmClock)
    : Dialog(dialogTemplate(kMainWindowTemplate), parent)
    , m_hIcon(loadIcon(kMainWindowIcon))
    , m_trendClock(std::move(trendClock))
    , m_notifier([this](const std::string& failure) {
        m_notifyFailure = failure;
        WriteStatusToolTip(m_statusToolTip);
    })
    , m_alarmLoad(loadAlarmSettings(alarmSettingsPath(kSettingsFileName)))
    , m_alarms(m_alarmLoad.settings, *this, std::move(alarmClock))
    , m_pipeline(*this, std::move(clock), m_trendClock) {
    m_pipeline.addListener(*this);
    m_pipeline.addListener(m_alarms);
    m_alarms.addListener(*this);
    m_alarms.addListener(m_notifier);
    startPublishing();
    m_alarms.addListener(m_alarmJournal);
}

// The trend window reads the pipeline's history, so it goes before the history does; the
// alarms window reads the monitor, and the calibration window calls back into this window.
CProbeDlg::~CProbeDlg() {
    delete m_trend;
    delete m_alarmsWindow;
    delete m_calibrate;
}

const MessageTable& CProbeDlg::messageTable() const {
    static const MessageTable table = {
        {Notify::SysCommand, 0, handler<&CProbeDlg::OnSysCommand>()},
        {Notify::Clicked, kSetupButton, handler<&CProbeDlg::OnSetup>()},
    };
    return table;
}

const EventTable& CProbeDlg::eventTable() const {
    static const EventTable table = {
        {kSerialControl, SerialComponent::kOnComm, handler<&CProbeDlg::OnComm>()},
        {kSerialControl, SerialComponent::kOnPortState, handler<&CProbeDlg::OnPortState>()},
    };
    return table;
}

void CProbeDlg::DoDataExchange(DataExchange& dx) {
    m_comm.attach(qobject_cast<SerialComponent*>(component(kSerialControl)));
    // The display texts stand among the settings where the window declares them, so that a
    // run that stops at a count has taken the status text but not the two displays.
    for (const SettingField& field : kSettingFields) {
        exchangeSetting(dx, field, *this);
        if (field.id == kP2MinTemp) dx.text(kStatusLine, m_status);
        if (field.id == kP2MinCounts) {
            dx.text(kP1Display, m_p1Temp);
            dx.text(kP2Display, m_p2Temp);
        }
    }
}

bool CProbeDlg::OnInitDialog() {
    paceTexts({kStatusLine, kP1Display, kP2Display}); // they change with every received line
    for (int probe : {0, 1})
        setControlTextMaker(probe == 0 ? kP1Display : kP2Display, [this, probe] {
            const Shown& shown = m_shown[std::size_t(probe)];
            return formatTemperature(shown.celsius, shown.calibration);
        });
    auto* logPath = static_cast<QLineEdit*>(control(kLogPath));
    connect(logPath, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_logPath = win1252::fromQString(text); });
    m_loggingSwitch = static_cast<QAbstractButton*>(control(kLoggingSwitch));
    // On every change of state, not only on a click: assistive technology toggles the
    // switch without clicking it.
    m_loggingOn = m_loggingSwitch->isChecked();
    connect(m_loggingSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_loggingOn = on;
        runHandler([this] { OnLogging(); });
    });
    for (int probe : {0, 1}) {
        auto* box = static_cast<QComboBox*>(control(probe == 0 ? kP1Channel : kP2Channel));
        m_channels[std::size_t(probe)] = box->currentIndex();
        connect(box, &QComboBox::currentIndexChanged, this,
                [this, probe](int position) { m_channels[std::size_t(probe)] = position; });
    }
    Dialog::OnInitDialog();
    appendWindowMenuSeparator();
    appendWindowMenuItem(kTrendMenuText, kTrendCommand);
    appendWindowMenuItem(kAlarmsMenuText, kAlarmsCommand);
    appendWindowMenuItem(kCalibrateMenuText, kCalibrateCommand);
    appendWindowMenuItem(kPublishingMenuText, kPublishingCommand);
    const std::string about = loadString(kAboutMenuString);
    if (!about.empty()) appendWindowMenuItem(about, kAboutCommand);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this), &QShortcut::activated, this,
            [this] { sendSysCommand(kTrendCommand); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this), &QShortcut::activated, this,
            [this] { sendSysCommand(kAlarmsCommand); });
    setWindowIcon(m_hIcon);
    LoadSettingsFile();
    StartPort();
    TakeLoadedSettings();
    // Told after the settings file's message, while the port reads and the alarms run; they
    // quote vemo.conf, which is UTF-8.
    for (const std::string& problems : {alarmSettingsMessage(m_alarmLoad.problems),
                                        publishSettingsMessage(m_publishLoad.problems)})
        if (!problems.empty())
            showMessage(win1252::fromUtf8(problems), MessageIcon::Exclamation, this);
    return true;
}

// A value the exchange refuses, or a failed save, keeps the window open and its port
// reading, and the file as it was: the user can fix the cause and save again, or Quit.
void CProbeDlg::OnOK() {
    if (!updateData(true) || !SaveSettingsFile()) return;
    ClosePort();
    endDialog(Ok);
}

void CProbeDlg::OnCancel() {
    ClosePort();
    endDialog(Cancel);
}

void CProbeDlg::OnStopSignal() {
    m_stopping = true;
    ClosePort();
    closeWindowsOnTop();
    endDialog(Cancel);
}

// Each modal window on top (Setup, a message box) ends as cancelled, returning to the code
// that opened it, innermost first.
void CProbeDlg::closeWindowsOnTop() {
    QWidget* top = QApplication::activeModalWidget();
    while (top && top != this) {
        if (auto* dialog = qobject_cast<QDialog*>(top))
            dialog->done(Cancel);
        else
            top->hide();
        QWidget* next = QApplication::activeModalWidget();
        if (next == top) return; // it would not close: the end must not wait on it
        top = next;
    }
}

void CProbeDlg::OnSysCommand(int commandId) {
    if ((commandId & ~0xF) == kAboutCommand) {
        CAboutDlg about(this);
        about.runModal();
    } else if ((commandId & ~0xF) == kTrendCommand) {
        OnTrend();
    } else if ((commandId & ~0xF) == kAlarmsCommand) {
        OnAlarms();
    } else if ((commandId & ~0xF) == kCalibrateCommand) {
        OnCalibrate();
    } else if ((commandId & ~0xF) == kPublishingCommand) {
        OnPublishing();
    } else {
        defaultSysCommand(commandId);
    }
}

// One trend window at a time: a second request raises the open one.
void CProbeDlg::OnTrend() {
    if (!m_trend)
        m_trend = new CTrendDlg(
            *m_pipeline.trendHistory(), m_trendClock,
            [this](int probe) {
                return win1252::toQString(controlText(probe == 0 ? kP1Display : kP2Display));
            },
            this);
    m_trend->setLimits(alarmLimits());
    m_trend->show();
    m_trend->raise();
    m_trend->activateWindow();
}

// Publishing runs when vemo.conf names a broker: the feed turns the samples and alarm events
// into messages for the publisher's queue, and a timer follows the publisher's state.
void CProbeDlg::startPublishing() {
    m_publishLoad = loadPublishSettings(alarmSettingsPath(kSettingsFileName));
    if (!m_publishLoad.settings.enabled()) return;
    m_publisher = std::make_unique<Publisher>(m_publishLoad.settings);
    m_publishFeed = std::make_unique<PublishFeed>(
        m_publishLoad.settings.maxRate, static_cast<const PipelineInputs&>(*this),
        [this](const std::string& topic, std::string payload) {
            m_publisher->publish(topic, std::move(payload));
        });
    m_pipeline.addListener(*m_publishFeed);
    m_alarms.addListener(*m_publishFeed);
    m_publishTimer.setInterval(kPublishPollMs);
    connect(&m_publishTimer, &QTimer::timeout, this, [this] { followPublishing(); });
    m_publishTimer.start();
}

// A broker that cannot be reached goes under the status line's tool tip, never in a message:
// the probes are read, shown and logged all the same.
void CProbeDlg::followPublishing() {
    const PublishState state = m_publisher->state();
    if (m_publishing) m_publishing->setState(state);
    std::string failure = brokerFailure(m_publisher->settings(), state);
    if (failure == m_publishFailure) return;
    m_publishFailure = std::move(failure);
    WriteStatusToolTip(m_statusToolTip);
}

// One Publishing window at a time: a second request raises the open one.
void CProbeDlg::OnPublishing() {
    if (!m_publishing) m_publishing = new CPublishDlg(m_publisher.get(), this);
    m_publishing->show();
    m_publishing->raise();
    m_publishing->activateWindow();
}

// One alarms window at a time, like the trend window.
void CProbeDlg::OnAlarms() {
    if (!m_alarmsWindow) {
        m_alarmsWindow = new CAlarmsDlg(
            m_alarms, m_alarmJournal,
            QFileInfo(alarmSettingsPath(kSettingsFileName)).absoluteFilePath(), this);
        connect(m_alarmsWindow, &CAlarmsDlg::limitsApplied, this, [this] {
            if (m_trend) m_trend->setLimits(alarmLimits());
        });
    }
    m_alarmsWindow->show();
    m_alarmsWindow->raise();
    m_alarmsWindow->activateWindow();
}

std::array<ProbeLimits, 2> CProbeDlg::alarmLimits() const {
    return {m_alarms.rules().limits(0), m_alarms.rules().limits(1)};
}

// Only a minimized window is painted by hand: it shows the icon centred.
void CProbeDlg::paintEvent(QPaintEvent* event) {
    if (isMinimized())
        OnPaint();
    else
        Dialog::paintEvent(event);
}

void CProbeDlg::OnPaint() {
    QPainter painter(this);
    const int size = style()->pixelMetric(QStyle::PM_LargeIconSize);
    const int x = (width() - size + 1) / 2;
    const int y = (height() - size + 1) / 2;
    m_hIcon.paint(&painter, x, y, size, size);
}

// The caption says the switch's state, however it changed.
void CProbeDlg::OnLogging() {
    setControlText(kLoggingSwitch,
                   m_loggingSwitch->isChecked() ? "Logging Enabled" : "Logging Disabled");
}

void CProbeDlg::OnComm() {
    if (m_comm.GetCommEvent() != SerialComponent::kReceiveEvent) return;
    if (m_pipeline.receive(m_comm.GetInput(), m_echo != 0))
        setControlText(kStatusLine, m_pipeline.lineStatus());
}

// The port was lost, or opened again by itself.
void CProbeDlg::OnPortState() {
    if (!m_comm.GetPortOpen()) m_pipeline.portLost();
    WriteStatusLine();
}

std::array<Calibration, 2> CProbeDlg::calibrations() const {
    return calibrationsOf(*this);
}

void CProbeDlg::OnSetup() {
    CSetupDlg setup(this);
    updateData(true);
    static_cast<ProbeSettings&>(setup) = *this;
    m_pipeline.breakTrendLines(); // nothing is read while Setup is open
    ClosePort();
    if (setup.runModal() == Ok) {
        m_commPort = setup.m_commPort;
        m_comm.SetCommPort(m_commPort);
        m_commSettings = setup.m_commSettings;
        m_comm.SetSettings(m_commSettings);
        m_echo = setup.m_echo;
        TakeProbeFields(setup);
    }
    ReopenPort();
}

void CProbeDlg::StartPort() {
    if (m_commPort <= 0) {
        m_commPort = 1;
        setControlText(kPortNumber, "1");
    }
    m_comm.SetSettings(m_commSettings);
    m_comm.SetCommPort(m_commPort);
    m_comm.SetPortOpen(true);
    m_alarms.setPortWanted(true);
    setCheckState(kEcho, m_echo != 0 ? 1 : 0);
    WriteStatusLine();
}

// Also on a port that is closed: a port that was lost or did not open is tried again until
// it is closed on purpose. No data is watched only while the port is meant to be open.
void CProbeDlg::ClosePort() {
    m_comm.SetPortOpen(false);
    m_alarms.setPortWanted(false);
}

void CProbeDlg::ReopenPort() {
    if (m_stopping) return;
    m_comm.SetPortOpen(true);
    m_alarms.setPortWanted(true);
    WriteStatusLine();
}

void CProbeDlg::WriteStatusLine() {
    const bool open = m_comm.GetPortOpen();
    const std::int16_t port = m_comm.GetCommPort();
    setControlText(kStatusLine, formatStatusLine(port, open, m_commSettings, checkState(kEcho)));
    WriteStatusColour();
    WritePortToolTip();
}

void CProbeDlg::WriteStatusColour() {
    setControlColour(kStatusLine, QPalette::WindowText,
                     statusLineColour(m_comm.GetPortOpen(), m_pipeline.logFailing()));
}

void CProbeDlg::WritePortToolTip() {
    WriteStatusToolTip(statusToolTip(m_comm.GetCommPort(), m_comm.GetPortOpen(),
                                     m_comm.GetDeviceName(), m_comm.GetLastOpenError()));
}

void CProbeDlg::WriteStatusToolTip(const QString& text) {
    m_statusToolTip = text;
    setControlToolTip(
        kStatusLine,
        withInvalidLineCount(
            withAlarmFailures(text, {m_eventLogFailure, m_commandFailure, m_notifyFailure,
                                     m_calibrationRecordFailure, m_publishFailure}),
            m_pipeline.invalidLines()));
}

// A damaged file is told once the port is reading, with what could be loaded.
void CProbeDlg::LoadSettingsFile() {
    try {
        loadSettingsFile(kSettingsFileName, [this](LoadArchive& archive) { Serialize(archive); });
    } catch (const DamagedText& damage) {
        m_loadProblems.damage = damage.what();
        m_loadProblems.nothingUsed = true;
    } catch (const Error& error) {
        m_loadProblems.damage = error.what();
    }
}

// Takes the loaded carriers into the members, past any field that cannot be used: that
// member keeps what it had, and its carrier is rewritten from it, so that the window, Setup
// and the next save agree. One message then names the file and every refused field.
void CProbeDlg::TakeLoadedSettings() {
    const auto refusals = updateDataCollecting();
    for (const auto& refusal : refusals)
        m_loadProblems.fields.push_back(
            refusedFieldText(settingName(refusal.controlId), refusal.text, refusal.message));
    if (!refusals.empty()) updateData(false);
    if (!m_loadProblems.any()) return;
    showMessage(settingsLoadMessage(kSettingsFileName, m_loadProblems),
                m_loadProblems.damage.empty() ? MessageIcon::Exclamation : MessageIcon::Stop, this);
}

bool CProbeDlg::SaveSettingsFile() {
    const auto failure =
        saveSettingsFile(kSettingsFileName, [this](StoreArchive& archive) { Serialize(archive); });
    if (failure)
        showMessage(std::string("The settings could not be saved to ") + kSettingsFileName + ": " +
                        *failure +
                        "\n\nFix this and choose Save & Exit again, or Quit to leave "
                        "without saving.",
                    MessageIcon::Exclamation, this);
    return !failure;
}

void CProbeDlg::Serialize(LoadArchive& archive) {
    loadSettings(archive, *this);
}
void CProbeDlg::Serialize(StoreArchive& archive) {
    storeSettings(archive, *this);
}

// The display's text is made only when it is read or shown (see OnInitDialog).
void CProbeDlg::display(int probe, float celsius, const Calibration& calibration) {
    m_shown[std::size_t(probe)] = {celsius, calibration};
    controlTextChanged(probe == 0 ? kP1Display : kP2Display);
}

int CProbeDlg::channel(int probe) const {
    return m_channels[std::size_t(probe)];
}
bool CProbeDlg::loggingOn() const {
    return m_loggingOn;
}
const std::string& CProbeDlg::logPath() const {
    return m_logPath;
}

// The status line says which file and why; its tool tip gives the file's full path.
void CProbeDlg::logStateChanged(const DataLog::Failure* failure) {
    WriteStatusColour();
    if (!failure) return WritePortToolTip();
    DataLog::Failure full = *failure;
    if (!full.path.empty())
        full.path =
            win1252::fromQString(QDir::current().absoluteFilePath(win1252::toQString(full.path)));
    WriteStatusToolTip(win1252::toQString(logFailureText(full, true)));
}

void CProbeDlg::sampleAccepted(const LineReadings&) {
    if (m_trend) m_trend->sampleAdded();
}

void CProbeDlg::invalidLine(const std::string&) {
    WriteStatusToolTip(m_statusToolTip);
}

// Only events change the alarms' states, so the displays follow them here. A converter
// silent for the no-data time breaks the trend's lines, as a lost port does: a line drawn
// across the silence would show readings that never came.
void CProbeDlg::alarmEvent(const AlarmEvent& event) {
    if (event.id.kind == AlarmKind::NoData && event.state == AlarmState::Active)
        m_pipeline.breakTrendLines();
    WriteDisplayLooks();
}

void CProbeDlg::WriteDisplayLooks() {
    for (int probe : {0, 1}) {
        const int id = probe == 0 ? kP1Display : kP2Display;
        const DisplayLook look = displayLook(m_alarms.rules(), probe);
        setControlColour(id, QPalette::Base, look.background);
        setControlToolTip(id, look.toolTip);
    }
}

void CProbeDlg::setControlColour(int id, QPalette::ColorRole role, const QColor& colour) {
    QWidget* widget = control(id);
    QPalette palette = QApplication::palette(widget);
    if (colour.isValid()) palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The alarms' failures go under the status line's tool tip, not in a message: nobody may be
// there to answer one, and the reading goes on. The event log's path is in UTF-8, as the
// monitor decoded it from the system's file name encoding.
void CProbeDlg::eventLogStateChanged(const DataLog::Failure* failure) {
    m_eventLogFailure.clear();
    if (failure) {
        const QString path =
            QDir::current().absoluteFilePath(QString::fromStdString(failure->path));
        m_eventLogFailure = logFailureText({path.toStdString(), failure->reason}, true);
    }
    WriteStatusToolTip(m_statusToolTip);
}

void CProbeDlg::commandFailed(const std::string& failure) {
    m_commandFailure = failure;
    WriteStatusToolTip(m_statusToolTip);
}

void CProbeDlg::setCarrierText(int controlId, const std::string& text) {
    setControlText(controlId, text);
}

// A probe without a channel would never be read: a stored position that names none is
// refused, and the probe reads channel 0, as on a first run.
void CProbeDlg::selectChannel(int selectorId, std::int32_t position) {
    if (!isChannelPosition(position)) {
        m_loadProblems.fields.push_back(
            refusedFieldText(settingName(selectorId), std::to_string(position),
                             std::string(kChannelPositionRefusal) + "; channel 0 is read"));
        position = 0;
    }
    setComboSelection(selectorId, position);
    (selectorId == kP1Channel ? m_p1Channel : m_p2Channel) = controlText(selectorId);
}

void CProbeDlg::setPort(const std::string& carrierText, std::int16_t port) {
    setControlText(kPortNumber, carrierText);
    m_commPort = port;
}

void CProbeDlg::setLineSettings(const std::string& text) {
    m_commSettings = text;
    setControlText(kLineSettings, text);
    m_comm.SetSettings(text);
}

void CProbeDlg::setEcho(bool on) {
    m_echo = on ? 1 : 0;
    setCheckState(kEcho, m_echo);
}

std::string CProbeDlg::carrierText(int controlId) const {
    return controlText(controlId);
}
std::int32_t CProbeDlg::channelPosition(int selectorId) const {
    return comboSelection(selectorId);
}
std::int16_t CProbeDlg::commPort() const {
    return m_commPort;
}
std::string CProbeDlg::commSettings() const {
    return m_commSettings;
}
bool CProbeDlg::echoChecked() const {
    return checkState(kEcho) == 1;
}

// One calibration window at a time: a second request raises the open one.
void CProbeDlg::OnCalibrate() {
    if (!m_calibrate) m_calibrate = new CCalibrateDlg(*this, m_trendClock, this);
    m_calibrate->show();
    m_calibrate->raise();
    m_calibrate->activateWindow();
}

void CProbeDlg::TakeProbeFields(const ProbeSettings& from, const CalibrationChange* guided) {
    const ProbeSettings before = *this;
    copyProbeFields(from, *this);
    updateData(false);
    RecordCalibrationChanges(before, guided);
    if (m_calibrate) m_calibrate->calibrationChanged();
}

// A row that cannot be written is told under the status line and stops nothing: the new
// calibration is in force either way.
void CProbeDlg::RecordCalibrationChanges(const ProbeSettings& before,
                                         const CalibrationChange* guided) {
    const QString path = calibrationRecordPath(kSettingsFileName);
    bool recorded = false; // a row was meant for the record in this change
    std::string failure;   // the first row that could not be written: a later one hides none
    for (int probe : {0, 1}) {
        const bool applied = guided && guided->probe == probe;
        CalibrationChange change = applied ? *guided : CalibrationChange{};
        change.probe = probe;
        change.source = applied ? kCalibrationGuided : kCalibrationSetup;
        change.channel = probeChannel(*this, probe);
        change.before = probeCalibration(before, probe);
        change.after = probeCalibration(*this, probe);
        if (!applied && change.before == change.after &&
            probeChannel(before, probe) == change.channel)
            continue;
        change.time = m_trendClock().utcMs / 1000;
        const std::string why = appendCalibrationChange(path, change);
        if (!why.empty() && failure.empty()) failure = recordFailureText(path, why);
        recorded = true;
    }
    if (recorded) m_calibrationRecordFailure = failure;
    WriteStatusToolTip(m_statusToolTip);
}

void CProbeDlg::sampleCounts(const std::array<std::uint32_t, 3>& counts) {
    if (m_calibrate) m_calibrate->countsReceived(counts);
}

Calibration CProbeDlg::calibration(int probe) const {
    return calibrationsOf(*this)[std::size_t(probe)];
}

// The fit's fields go in as Setup's OK puts a probe's fields in; the rest of the settings
// are the window's own, with whatever the user changed in its controls.
bool CProbeDlg::applyCalibration(int probe, const CalibrationSession& session,
                                 const CalibrationNotes& notes) {
    const auto& fit = session.fit().fit;
    if (!fit || !updateData(true)) return false;
    ProbeSettings next = *this;
    setProbeCalibration(next, probe,
                        {fit->fields.minCounts, fit->fields.fullScaleCounts, fit->fields.minTemp,
                         fit->fields.fullScaleTemp, fit->fields.offset});
    CalibrationChange guided;
    guided.probe = probe;
    for (const FitPoint& p : session.fitPoints())
        guided.points.push_back({p.count, p.spread, p.reference});
    guided.slope = fit->slope;
    guided.intercept = fit->intercept;
    guided.maxResidual = fit->maxResidual;
    guided.operatorName = notes.operatorName;
    guided.reference = notes.instrument;
    guided.note = notes.note;
    TakeProbeFields(next, &guided);
    return true;
}
