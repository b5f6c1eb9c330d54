#include "SerialComponent.h"

SerialComponent::SerialComponent(QWidget* parent)
    : Component(parent) {}

void SerialComponent::received(char c) {
    receivedAll(std::string_view(&c, 1));
}

// Raises the events of a whole read here, rather than taking a call from the link for each
// character: a flood raises one for every character, and the handler is found once for all
// of them. A handler that closes the port ends the read's events: what was read before the
// close is gone.
bool SerialComponent::receivedAll(std::string_view chars) {
    const Handler onComm = eventHandler(kOnComm);
    m_link.handEach(chars, [&](char c) {
        m_input = static_cast<unsigned char>(c);
        m_commEvent = kReceiveEvent;
        runEvent(onComm);
        m_input = kNoInput;
    });
    return true;
}

void registerSerialComponent() {
    ComponentRegistry::registerFactory(kSerialClassId,
                                       [](QWidget* parent) { return new SerialComponent(parent); });
}
