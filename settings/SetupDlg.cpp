#include "SetupDlg.h"

#include "DataExchange.h"
#include "ExchangeRules.h"
#include "MessageBox.h"
#include "Resources.h"
#include "SettingsExchange.h"
#include "SettingsFile.h"
#include "Win1252.h"

#include <array>
#include <cstdio>

namespace {

struct List {
    int id;
    std::vector<std::string> items;
};

const std::array<List, 7> kLists = {{
    {kPortBox, {"1", "2", "3", "4"}},
    {kSpeedBox, {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400"}},
    {kDataBitsBox, {"4", "5", "6", "7", "8"}},
    {kStopBitsBox, {"1", "1.5", "2"}},
    {kParityBox, {"E", "M", "N", "O", "S"}},
    {kP1Channel, {kChannelEntries.begin(), kChannelEntries.end()}},
    {kP2Channel, {kChannelEntries.begin(), kChannelEntries.end()}},
}};

struct LineSettingsTexts {
    std::string speed = "9600", parity = "N", dataBits = "8", stopBits = "1";
};

// The four box values of a line settings text; the defaults unless all four fields convert.
LineSettingsTexts splitLineSettings(const std::string& text) {
    const auto fields = scanLineSettings(text);
    if (!fields) return {};
    char stopBits[32];
    std::snprintf(stopBits, sizeof stopBits, "%g", fields->stopBits);
    return {std::to_string(fields->speed), std::string(1, fields->parity),
            std::to_string(fields->dataBits), stopBits};
}

} // namespace

CSetupDlg::CSetupDlg(QWidget* owner)
    : Dialog(dialogTemplate(kSetupTemplate), owner) {}

void CSetupDlg::DoDataExchange(DataExchange& dx) {
    for (const SettingField* field : settingsInSetupOrder())
        exchangeSetting(dx, *field, *this);
}

void CSetupDlg::FillLists() {
    for (const List& list : kLists)
        for (const std::string& item : list.items)
            addComboItem(list.id, item);
}

bool CSetupDlg::OnInitDialog() {
    FillLists();
    updateData(false);
    selectComboPrefix(kPortBox, controlText(kPortNumber));
    const LineSettingsTexts line = splitLineSettings(m_commSettings);
    ShowLineValue(kSpeedBox, line.speed);
    ShowLineValue(kParityBox, line.parity);
    ShowLineValue(kDataBitsBox, line.dataBits);
    ShowLineValue(kStopBitsBox, line.stopBits);
    return true;
}

// A value that no list entry begins with, such as a speed of 115200 typed in an earlier
// Setup, stays as the box's text, so that OK without a change keeps it.
void CSetupDlg::ShowLineValue(int boxId, const std::string& value) {
    if (!selectComboPrefix(boxId, value)) setControlText(boxId, value);
}

// The settings file holds Windows-1252 text: a character outside it would be saved as '?',
// and two different log paths would then name one file.
bool CSetupDlg::RefuseUnmappableText() {
    const auto found = findUnmappableText();
    if (!found) return false;
    showMessage("This text holds the character " +
                    win1252::codePointName(found->unmappable.character) + " (character " +
                    std::to_string(found->unmappable.position + 1) +
                    "), which the settings file cannot keep: it holds Windows-1252 text only. "
                    "Please use other characters.",
                MessageIcon::Exclamation, this);
    focusControl(found->id);
    return true;
}

// A channel that names no entry would leave the main window's selector as it was, and the
// probe on another channel than the one shown here.
bool CSetupDlg::RefuseUnknownChannel() {
    for (int id : {kP1Channel, kP2Channel}) {
        if (isChannelText(controlText(id))) continue;
        showMessage(exchange::rangeMessage(0, kChannelCount - 1), MessageIcon::Exclamation, this);
        focusControl(id);
        return true;
    }
    return false;
}

void CSetupDlg::OnOK() {
    if (RefuseUnmappableText() || RefuseUnknownChannel()) return;
    const std::string speed = controlText(kSpeedBox);
    const std::string dataBits = controlText(kDataBitsBox);
    const std::string parity = controlText(kParityBox);
    const std::string stopBits = controlText(kStopBitsBox);
    setControlText(kLineSettings, speed + "," + parity + "," + dataBits + "," + stopBits);
    setControlText(kPortNumber, controlText(kPortBox));
    if (!updateData(true)) {
        if (failedControl() == kPortNumber) // the hidden field stands for the Port box
            focusControl(kPortBox);
        return;
    }
    m_echo = checkState(kEcho) == 1 ? 1 : 0;
    endDialog(Ok);
}
