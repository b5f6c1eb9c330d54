#include "SerialComponent.h"

SerialComponent::SerialComponent(QWidget* parent)
    : Component(parent) {}

void SerialComponent::received(char c) {
    m_input = static_cast<unsigned char>(c);
    m_commEvent = kReceiveEvent;
    raiseEvent(kOnComm);
    m_input = kNoInput;
}

// Raises the events of a whole read here, rather than taking a call from the link for each
// character: a flood raises one for every character. A handler that closes the port ends the
// read's events: what was read before the close is gone.
bool SerialComponent::receivedAll(std::string_view chars) {
    m_link.handEach(chars, [this](char c) { received(c); });
    return true;
}

void registerSerialComponent() {
    ComponentRegistry::registerFactory(kSerialClassId,
                                       [](QWidget* parent) { return new SerialComponent(parent); });
}
