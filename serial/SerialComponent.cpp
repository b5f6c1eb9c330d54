#include "SerialComponent.h"

SerialComponent::SerialComponent(QWidget* parent)
    : Component(parent) {}

void SerialComponent::received(char c) {
    m_input = c;
    m_commEvent = kReceiveEvent;
    raiseEvent(kOnComm);
    m_input.reset();
}

void registerSerialComponent() {
    ComponentRegistry::registerFactory(kSerialClassId,
                                       [](QWidget* parent) { return new SerialComponent(parent); });
}
