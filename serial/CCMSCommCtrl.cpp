/*
 * Forwards each property to the attached component; a call made while none is attached ends in an
 * Error.
 */
#include "CCMSCommCtrl.h"

#include "Error.h"

// Must not return: component() dereferences its pointer right after this call, relying on the
// throw to stop a null one.
void CCMSCommCtrl::unavailable() {
    throw Error("The serial control is not available.");
}

void CCMSCommCtrl::SetCommPort(short port) {
    component().setCommPort(port);
}
short CCMSCommCtrl::GetCommPort() const {
    return component().commPort();
}
void CCMSCommCtrl::SetSettings(const std::string& settings) {
    component().setSettings(settings);
}
void CCMSCommCtrl::SetPortOpen(bool open) {
    component().setPortOpen(open);
}
bool CCMSCommCtrl::GetPortOpen() const {
    return component().portOpen();
}
std::string CCMSCommCtrl::GetLastOpenError() const {
    return component().lastOpenError();
}
QString CCMSCommCtrl::GetDeviceName() const {
    return component().deviceName();
}
