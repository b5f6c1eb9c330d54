#pragma once

#include "Component.h"
#include "PortLink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

inline constexpr const char* kSerialClassId = "{648A5600-2C6E-101B-82B6-000000000014}";

// The serial communications component: the port link (PortLink.h) hosted in a window. Its
// characters reach the hosting window one per OnComm event (id 1), each with CommEvent 2 and
// Input holding that one character; a loss and a reopening are told by event kOnPortState.
class SerialComponent final : public Component, private PortListener {
    Q_OBJECT
public:
    static constexpr int kOnComm = 1;
    static constexpr int kOnPortState = 2;
    static constexpr int kRetryMs = PortLink::kRetryMs;
    static constexpr std::int16_t kReceiveEvent = 2;
    static constexpr qint64 kInBufferSize = PortLink::kInBufferSize;

    explicit SerialComponent(QWidget* parent = nullptr);

    void setCommPort(std::int16_t port) { m_link.setCommPort(port); }
    std::int16_t commPort() const { return m_link.commPort(); }
    void setSettings(const std::string& text) { m_link.setSettings(text); }
    void setPortOpen(bool open) { m_link.setPortOpen(open); }
    bool portOpen() const { return m_link.portOpen(); }
    std::int16_t commEvent() const { return m_commEvent; }
    // The character of the event being handled, once; empty when none waits. A plain char,
    // not a string: it is read for every character received.
    std::optional<char> input() {
        const int input = std::exchange(m_input, kNoInput);
        return input == kNoInput ? std::nullopt : std::optional<char>(char(input));
    }
    std::string lastOpenError() const { return m_link.lastOpenError(); }
    QString deviceName() const { return m_link.deviceName(); }

    static void setSystemPorts(SystemPorts ports) { PortLink::setSystemPorts(std::move(ports)); }
    static void setIdentifyDevice(IdentifyDevice identify) {
        PortLink::setIdentifyDevice(std::move(identify));
    }

private:
    void received(char c) override;
    bool receivedAll(std::string_view chars) override;
    void portStateChanged() override { raiseEvent(kOnPortState); }

    PortLink m_link{*this, this};
    // The waiting character as an unsigned char, or kNoInput. One word, written and read
    // whole: a std::optional<char> is written as two bytes and read as one pair, which the
    // processor cannot take from the pending writes, and that stall came with every character.
    static constexpr int kNoInput = -1;
    std::int16_t m_commEvent = 0;
    int m_input = kNoInput;
};

// Makes the component available to dialog templates under kSerialClassId.
void registerSerialComponent();
