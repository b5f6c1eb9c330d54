#include "PortLink.h"

#include "Error.h"
#include "PortLock.h"
#include "Win1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <algorithm>
#include <unistd.h>
#include <utility>

namespace {

SystemPorts& systemPorts() {
    static SystemPorts ports = presentSystemPorts;
    return ports;
}

IdentifyDevice& identifyDevice() {
    static IdentifyDevice identify = systemDeviceIdentity;
    return identify;
}

} // namespace

PortLink::PortLink(PortListener& listener, QObject* parent)
    : QObject(parent)
    , m_listener(listener) {
    setSettings("9600,n,8,1");
    m_port.setReadBufferSize(kInBufferSize);
    connect(&m_port, &QSerialPort::readyRead, this, &PortLink::deliverReceived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &PortLink::onError);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &PortLink::retryOpen);
}

void PortLink::setSystemPorts(SystemPorts ports) {
    systemPorts() = std::move(ports);
}

void PortLink::setIdentifyDevice(IdentifyDevice identify) {
    identifyDevice() = identify ? std::move(identify) : systemDeviceIdentity;
}

std::string PortLink::portName() const {
    return "COM" + std::to_string(m_commPort);
}

std::string PortLink::deviceLabel() const {
    return portName() + " (" + win1252::fromQString(m_device) + ")";
}

void PortLink::setCommPort(std::int16_t port) {
    if (m_port.isOpen()) throw Error("The port number cannot change while the port is open.");
    if (port != m_commPort) {
        m_bound.reset();
        m_lost = false;
    }
    m_commPort = port;
}

void PortLink::setSettings(const std::string& text) {
    if (text.empty()) return;
    std::string problem;
    m_settings = parseLineSettings(text, problem);
    m_settingsProblem = problem;
}

void PortLink::setPortOpen(bool open) {
    if (open && !m_port.isOpen()) {
        noticeLossWhileClosed();
        openPort();
        // Settings the line cannot use stay unusable until they change: no use trying.
        if (!m_port.isOpen() && m_settings) m_retry.start();
    } else if (!open) {
        m_retry.stop();
        closePort();
    }
}

PortDevice PortLink::deviceToOpen() const {
    if (!m_lost) return findPortDevice(m_commPort, systemPorts());
    if (m_bound->device.linked) return linkedPortDevice(m_commPort);
    return m_bound->device;
}

// Why the bound device cannot be opened at this node now; nothing when it is there, or when
// the COMn entry was made anew or pointed elsewhere since: that is a new binding by the
// user, and it is followed. Only a link left as it was must still lead to the same device.
std::optional<PortLink::Absence> PortLink::boundDeviceAbsence(const PortDevice& device) const {
    if (device.path.isEmpty()) return Absence{"its " + portName() + " entry is gone"};
    const auto identity = identifyDevice()(device.path);
    if (!identity) return Absence{"the device is gone"};
    if (device.link != m_bound->device.link) return std::nullopt;
    if (identity->key == m_bound->identity.key) return std::nullopt;
    return Absence{win1252::fromQString(device.path) + " is now another device, " +
                       identity->description,
                   true};
}

// A node that holds another device now is named in the tool tip, under the loss.
bool PortLink::lostDeviceIsBack(const PortDevice& device) {
    const auto absence = boundDeviceAbsence(device);
    if (!absence) return true;
    m_lastError = m_lossText;
    if (absence->otherDevice) m_lastError += "\nNot opened: " + absence->reason + ".";
    return false;
}

// A bound device that went away while the port was closed (while Setup was open) is lost
// as if it had gone while the port was read.
void PortLink::noticeLossWhileClosed() {
    if (!m_bound || m_lost) return;
    const PortDevice& bound = m_bound->device;
    const auto absence = boundDeviceAbsence(bound.linked ? linkedPortDevice(m_commPort) : bound);
    if (!absence) return;
    m_device = bound.path;
    setLost(" while the port was closed: " + absence->reason);
}

void PortLink::setLost(const std::string& reason) {
    m_lost = true;
    const std::string relink = m_bound->device.linked ? "link " + portName() + " anew or " : "";
    m_lossText = deviceLabel() + " was lost" + reason + ".\nWaiting for " +
                 m_bound->identity.description +
                 " to come back, trying every second; to use another device, " + relink +
                 "change the port number in Setup.";
    m_lastError = m_lossText;
}

// While the lost device stays away, the tool tip keeps saying that it was lost.
void PortLink::retryOpen() {
    const std::string before = m_lastError;
    openPort();
    if (m_port.isOpen())
        m_retry.stop();
    else if (m_lastError == before)
        return;
    m_listener.portStateChanged();
}

void PortLink::openPort() {
    m_lastError.clear();
    const PortDevice device = deviceToOpen();
    m_device = device.path;
    if (!m_settings) {
        m_lastError = portName() + ": " + m_settingsProblem;
        return;
    }
    if (m_lost) {
        if (!lostDeviceIsBack(device)) return;
    } else if (device.path.isEmpty()) {
        m_lastError = device.problem;
        return;
    }
    m_port.setPortName(device.path);
    m_port.setBaudRate(m_settings->baudRate);
    m_port.setParity(m_settings->parity);
    m_port.setDataBits(m_settings->dataBits);
    m_port.setStopBits(m_settings->stopBits);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    // A lock left by a program that was killed would otherwise read as busy.
    removeStaleLock(portLockFile(device.path), device.path);
    if (!m_port.open(QIODevice::ReadOnly)) {
        const bool accessible = ::access(QFile::encodeName(m_device).constData(), R_OK) == 0;
        m_lastError = deviceLabel() + ": " +
                      openFailureReason(m_port.error(), m_port.errorString(), accessible);
        return;
    }
    ++m_generation;
    m_bound =
        Binding{device, identifyDevice()(device.path)
                            .value_or(DeviceIdentity{"node " + win1252::fromQString(device.path),
                                                     win1252::fromQString(device.path)})};
    m_lost = false;
    // Pseudo-terminals have no modem lines: a refusal here is not an error of the port.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(false);
    m_port.clearError();
}

void PortLink::closePort() {
    m_readPause.stop();
    m_port.close();
    ++m_generation;
}

// Hands each waiting character to the listener, in arrival order, and stops when
// the buffer is empty or the handler closed the port. Qt never emits readyRead recursively;
// the flag holds this loop to the same promise, so a handler that runs an event loop of its
// own (a message box) is not entered again from here. Characters are copied out a batch at a
// time but leave the port's buffer only once handed on, so no more than its size waits here.
// After the small batches of a line that brings a few characters at a time reading pauses;
// after a big batch, or while a flood comes faster than a pause should hold, it goes on at
// once (ReadPacer).
void PortLink::deliverReceived() {
    if (m_delivering) return;
    m_delivering = true;
    char batch[kInBufferSize];
    const int generation = m_generation;
    qint64 size = 0, largest = 0, taken = 0;
    while (m_port.isOpen() && (size = m_port.peek(batch, sizeof batch)) > 0) {
        largest = std::max(largest, size);
        const std::string_view read(batch, std::size_t(size));
        qint64 handed = size;
        if (!m_listener.receivedAll(read))
            handed = qint64(handEach(read, [this](char c) { m_listener.received(c); }));
        if (m_generation != generation) break; // what was read before is gone
        m_port.skip(handed);
        taken += handed;
    }
    m_delivering = false;
    if (m_generation == generation && m_pacer.restAfter(taken, largest, ReadPacer::Clock::now()))
        pauseReading();
}

void PortLink::pauseReading() {
    QSocketNotifier* notifier = readNotifier();
    if (!notifier) return;
    notifier->setEnabled(false);
    m_readPause.start(int(ReadPacer::kPause.count()), this);
}

void PortLink::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_readPause.timerId()) return QObject::timerEvent(event);
    m_readPause.stop();
    if (QSocketNotifier* notifier = readNotifier()) notifier->setEnabled(true);
}

// QSerialPort watches its descriptor through a socket notifier of its own, made anew at each
// open. Without one to be found, reading simply never pauses.
QSocketNotifier* PortLink::readNotifier() const {
    const auto notifiers = m_port.findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly);
    for (QSocketNotifier* notifier : notifiers)
        if (notifier->type() == QSocketNotifier::Read) return notifier;
    return nullptr;
}

// A device that goes away (an adapter pulled, a pseudo-terminal closed) shows as a read or
// resource error that repeats until the port is closed, so it is closed at once.
void PortLink::onError(QSerialPort::SerialPortError error) {
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) return;
    if (!m_port.isOpen()) return; // told once, however often Qt repeats it
    const std::string reason = lossReason();
    closePort();
    setLost(": " + reason);
    m_retry.start();
    m_listener.portStateChanged();
}

// Qt reports a lost pseudo-terminal with whatever errno text was left over, so the reason
// comes from whether the device node is still there.
std::string PortLink::lossReason() const {
    if (!QFileInfo::exists(m_device))
        return "the device is gone (unplugged, or closed at its other end)";
    return "it cannot be read (" + win1252::fromQString(m_port.errorString()) + ")";
}
