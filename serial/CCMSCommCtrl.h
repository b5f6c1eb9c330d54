#pragma once

#include "SerialComponent.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

// The program's only way to the serial component: one accessor per property. It keeps no
// state but the component it is attached to.
class CCMSCommCtrl {
public:
    void attach(SerialComponent* component) { m_component = component; }

    void SetCommPort(short port);
    short GetCommPort() const;
    void SetSettings(const std::string& settings);
    void SetPortOpen(bool open);
    bool GetPortOpen() const;
    // Inline: both are read for every character received.
    short GetCommEvent() const { return component().commEvent(); }
    std::optional<char> GetInput() { return component().input(); }
    std::string GetLastOpenError() const;
    QString GetDeviceName() const;

private:
    SerialComponent& component() const {
        if (!m_component) unavailable();
        return *m_component;
    }
    [[noreturn]] static void unavailable();

    SerialComponent* m_component = nullptr;
};
