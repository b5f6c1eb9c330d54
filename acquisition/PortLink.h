#pragma once

#include "LineSettings.h"
#include "PortDevice.h"
#include "ReadPacer.h"

#include <QBasicTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QSocketNotifier;

// Who is told what the port link receives and how its port fares.
class PortListener {
public:
    virtual ~PortListener() = default;
    // One received character, in arrival order. The listener may close the port: then what
    // was read before it is not handed on.
    virtual void received(char c) = 0;
    // All characters of one read, in arrival order, for a listener that takes them whole: it
    // returns true then, and false to have them handed to received(char) one by one. One that
    // hands them on itself does so through PortLink::handEach.
    virtual bool receivedAll(std::string_view /*chars*/) { return false; }
    // The port was lost, opened again by itself, or why it stays away changed.
    virtual void portStateChanged() = 0;
};

// A receive-only serial port by number. It starts as port 2 with "9600,n,8,1", no flow
// control, DTR raised while open and RTS low; NUL characters are passed on.
//
// A port that is meant to be open and is not (the open failed, or the device was lost) is
// tried again about once a second until it opens or the port is closed on request. Once a
// device is lost, port n stays bound to it until the port number changes, across closing
// and opening again: only it is tried (the same device node, or the same COMn entry when the
// device was found through one), never whatever is the n-th port by then, and a node that
// now holds another device (see DeviceIdentity) is not opened through the same link left as
// it was; a COMn entry made anew or pointed elsewhere is the user's new binding, and what it
// names is opened. A device that went away while the port was closed counts as lost when
// the port opens again.
class PortLink : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 1000;
    // At most this many received bytes wait inside the program; the rest wait in the line, in
    // the kernel's terminal buffer. As large as that buffer, so that a flood is read in a few
    // large pieces: read in 1024-byte pieces, it cost a quarter more CPU a line.
    static constexpr qint64 kInBufferSize = 4096;

    explicit PortLink(PortListener& listener, QObject* parent = nullptr);

    // Takes effect at the next open, and a new number ends the binding to a lost device;
    // refused while the port is open.
    void setCommPort(std::int16_t port);
    std::int16_t commPort() const { return m_commPort; }
    // An empty text keeps the current settings. A text the line cannot use is taken without
    // complaint and makes the next open fail with its reason.
    void setSettings(const std::string& text);
    // True opens the port and keeps trying while it does not open; false closes it and
    // ends the trying, also on a port that is closed already. Neither ends the binding.
    void setPortOpen(bool open);
    bool portOpen() const { return m_port.isOpen(); }
    // Why the last open failed or the open port was lost, as program text (Windows-1252);
    // empty while all is well.
    std::string lastOpenError() const { return m_lastError; }
    // Hands each of `chars` to receive in arrival order, and stops once a handler closes the
    // port or opens it again: what was read before is gone then. Returns how many it handed.
    template <class Receive> std::size_t handEach(std::string_view chars, Receive&& receive) const {
        const int generation = m_generation;
        std::size_t handed = 0;
        while (handed < chars.size() && m_generation == generation)
            receive(chars[handed++]);
        return handed;
    }
    QString deviceName() const { return m_device; }

    // Where the system's ports come from; tests replace it so that no real device is used.
    static void setSystemPorts(SystemPorts ports);
    // How a device node is identified; tests replace it to stand in for USB adapters.
    static void setIdentifyDevice(IdentifyDevice identify);

private:
    void openPort();
    void closePort();
    PortDevice deviceToOpen() const;
    struct Absence {
        std::string reason;
        bool otherDevice = false; // the node is there and holds another device
    };
    std::optional<Absence> boundDeviceAbsence(const PortDevice& device) const;
    bool lostDeviceIsBack(const PortDevice& device);
    void noticeLossWhileClosed();
    void retryOpen();
    void deliverReceived();
    void pauseReading();
    void timerEvent(QTimerEvent* event) override;
    QSocketNotifier* readNotifier() const;
    void onError(QSerialPort::SerialPortError error);
    std::string lossReason() const;
    void setLost(const std::string& reason);
    std::string portName() const;
    std::string deviceLabel() const;

    PortListener& m_listener;
    QSerialPort m_port{this};
    std::int16_t m_commPort = 2;
    std::optional<LineSettings> m_settings;
    std::string m_settingsProblem;
    bool m_delivering = false;
    // Counts every open and close, so that a batch read before either is not handed on; one
    // comparison per character tells both.
    int m_generation = 0;
    std::string m_lastError;
    QString m_device;
    QTimer m_retry{this};
    ReadPacer m_pacer{kInBufferSize};
    QBasicTimer m_readPause;
    // The device the port last opened, and whether it was lost: then it alone is tried
    // again until the port number changes.
    struct Binding {
        PortDevice device;
        DeviceIdentity identity;
    };
    std::optional<Binding> m_bound;
    bool m_lost = false;
    std::string m_lossText; // what the tool tip says while the lost device stays away
};
