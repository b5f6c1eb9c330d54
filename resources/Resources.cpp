/*
 * Builds the program's dialogs as tables of controls and hands them out by resource id, together
 * with the text of the About menu entry. Small helpers make the label, frame, combo box and edit
 * entries, and the labels of settings take their words from findSetting. The main window gets a
 * hidden control for each entry of kSettingFields, while the Setup dialog has visible controls
 * under many of the same setting ids. The tables are built once, on the first request, and then
 * shared.
 */
#include "Resources.h"

#include "SerialComponent.h"
#include "SettingsFile.h"

namespace {

using namespace ControlFlag;
using K = ControlKind;

DialogTemplate aboutBox() {
    DialogTemplate t;
    t.caption = "About Vemo";
    t.size = {217, 55};
    t.controls = {
        {kNoId, K::Icon, kProgramIcon, {11, 17, 20, 20}},
        {kNoId, K::StaticText, "Vemo Version 1.0", {40, 10, 119, 8}},
        {kNoId, K::StaticText, "Temperature probe monitor", {40, 25, 119, 8}},
        {1, K::PushButton, "OK", {178, 7, 32, 14}, TabStop | DefaultButton},
    };
    return t;
}

// A setting's hidden carrier in the main window, of the kind its field needs: only its id and
// its contents matter.
ControlEntry carrier(const SettingField& field) {
    // One rectangle serves all carriers: they are hidden, so it does not matter that they lie on
    // top of each other.
    const QRect rect(0, 0, 20, 12);
    switch (field.kind) {
    case FieldKind::Channel:
        // The channel carrier gets the list of channels along with its id, so a choice can be held
        // as one of the entries.
        return {field.id, K::ComboBox, "",
                rect,     Hidden,      {kChannelEntries.begin(), kChannelEntries.end()}};
    case FieldKind::LineSettings:
        return {field.id, K::StaticText, "", rect, Hidden};
    case FieldKind::Echo:
        return {field.id, K::CheckBox, field.label, rect, Hidden};
    default:
        // A field kind not named above is carried as plain text in an edit.
        return {field.id, K::Edit, "", rect, Hidden};
    }
}

// A label or a frame, and the control it names.
ControlEntry label(const char* text, QRect rect, int labelFor = kNoId, K kind = K::StaticText,
                   unsigned flags = 0) {
    ControlEntry entry(kNoId, kind, text, rect, flags);
    entry.labelFor = labelFor;
    return entry;
}
ControlEntry group(const char* text, QRect rect, int labelFor = kNoId) {
    // Without a labelFor the frame is decoration and names no control.
    return label(text, rect, labelFor, K::GroupBox);
}
// The label of a setting's field, in the words by which messages name the setting; by
// default it names the setting's own control.
ControlEntry settingLabel(int settingId, QRect rect, int labelFor = kNoId, K kind = K::StaticText) {
    // The result of findSetting is used unchecked, so settingId must be one it knows. With
    // kP1Offset alone the label names control kP1Offset; with kPortNumber and kPortBox it shows
    // the port setting's words but names the box, because the Setup dialog's own kPortNumber edit
    // is hidden.
    return label(findSetting(settingId)->label, rect, labelFor == kNoId ? settingId : labelFor,
                 kind);
}

DialogTemplate mainWindow() {
    DialogTemplate t;
    t.caption = "Vemo Temp Probe Interface";
    t.size = {242, 148};
    t.resizable = true;
    // A doubled ampersand in a button's text shows as one; a single one would mark the next
    // character as the shortcut key.
    t.controls = {
        {2, K::PushButton, "Quit", {165, 30, 61, 14}, TabStop},
        label("Probe 1 Temp", {28, 26, 48, 11}, kP1Display),
        label("Probe 2 Temp", {28, 50, 50, 11}, kP2Display),
        {kLoggingSwitch, K::CheckBox, "Logging Disabled", {14, 87, 66, 14}, TabStop | PushLike},
        label("Status", {13, 113, 25, 12}, kStatusLine, K::StaticText, Centered),
        {kStatusLine, K::StaticText, "", {41, 113, 185, 12}, Sunken},
        {kSetupButton, K::PushButton, "Setup...", {165, 87, 61, 14}, TabStop | DefaultButton},
        // Last of the tab stops, so that the focus starts on Quit and Tab still reaches it.
        {1, K::PushButton, "Save && Exit", {165, 12, 61, 14}, TabStop},
        {kP1Display, K::Edit, "", {82, 24, 37, 13}, ReadOnly},
        {kP2Display, K::Edit, "", {82, 49, 38, 13}, ReadOnly},
        {kNoId, K::GroupBox, "Probe Output", {14, 9, 126, 63}},
        {kSerialControl, K::Component, "", {95, 68, 60, 25}, Hidden, {}, kSerialClassId},
    };
    // Carriers have Hidden but not TabStop, so appending them leaves the tab order above as it is.
    // A new entry in kSettingFields gets its carrier here without a change to the table.
    for (const SettingField& field : kSettingFields)
        t.controls.push_back(carrier(field));
    return t;
}

ControlEntry box(int id, QRect rect, unsigned flags = 0) {
    // The flags add to TabStop and cannot remove it. Combo box rectangles are taller than the row
    // spacing: the Speed box starts at y 39 with height 85, yet the next box starts at y 56, so
    // the height is not that of the closed box.
    return {id, K::ComboBox, "", rect, TabStop | flags};
}
ControlEntry edit(int id, QRect rect) {
    return {id, K::Edit, "", rect, TabStop};
}

// Controls stand in tab order; labels and frames sit beside what they describe.
DialogTemplate setupDialog() {
    DialogTemplate t;
    t.caption = "Setup";
    t.size = {282, 237};
    // Moving an entry changes its place in the tab order: the port box, drawn at the top of the
    // Com frame, is reached only after the calibration and log path fields. The combo boxes get no
    // entries here, not even the channel boxes, whose carriers in the main window do.
    t.controls = {
        {1, K::PushButton, "OK", {224, 7, 50, 14}, TabStop | DefaultButton},
        {2, K::PushButton, "Cancel", {224, 25, 50, 14}, TabStop},
        group("Com ", {7, 7, 122, 109}),
        label("Speed", {22, 40, 30, 12}, kSpeedBox),
        box(kSpeedBox, {58, 39, 44, 85}),
        label("Data Bits", {22, 57, 30, 12}, kDataBitsBox),
        box(kDataBitsBox, {58, 56, 44, 58}),
        label("Stop Bits", {22, 74, 30, 12}, kStopBitsBox),
        box(kStopBitsBox, {58, 73, 44, 44}),
        label("Parity", {22, 91, 30, 12}, kParityBox),
        box(kParityBox, {58, 90, 44, 72}),
        group("A/D Channels", {138, 7, 82, 41}),
        settingLabel(kP1Channel, {149, 17, 34, 10}),
        box(kP1Channel, {183, 15, 26, 49}),
        settingLabel(kP2Channel, {149, 31, 34, 10}),
        box(kP2Channel, {183, 31, 26, 41}),
        group("Calibration", {7, 124, 267, 106}),
        settingLabel(kP1FullScaleTemp, {28, 137, 66, 13}),
        edit(kP1FullScaleTemp, {101, 137, 32, 13}),
        settingLabel(kP1MinTemp, {28, 155, 66, 13}),
        edit(kP1MinTemp, {101, 155, 32, 13}),
        settingLabel(kP1FullScaleCounts, {28, 172, 66, 13}),
        edit(kP1FullScaleCounts, {101, 172, 32, 13}),
        settingLabel(kP1MinCounts, {28, 190, 66, 13}),
        edit(kP1MinCounts, {101, 190, 32, 13}),
        settingLabel(kP2FullScaleTemp, {142, 137, 66, 13}),
        edit(kP2FullScaleTemp, {221, 137, 32, 13}),
        settingLabel(kP2MinTemp, {142, 155, 66, 13}),
        edit(kP2MinTemp, {221, 155, 32, 13}),
        settingLabel(kP2FullScaleCounts, {142, 172, 66, 13}),
        edit(kP2FullScaleCounts, {221, 172, 32, 13}),
        settingLabel(kP2MinCounts, {142, 190, 66, 13}),
        edit(kP2MinCounts, {221, 190, 32, 13}),
        settingLabel(kLogPath, {138, 80, 137, 36}, kLogPath, K::GroupBox),
        edit(kLogPath, {149, 93, 114, 12}),
        settingLabel(kP1Offset, {28, 207, 66, 13}),
        edit(kP1Offset, {101, 208, 32, 13}),
        settingLabel(kP2Offset, {142, 207, 66, 13}),
        edit(kP2Offset, {221, 209, 32, 13}),
        settingLabel(kPortNumber, {22, 25, 30, 12}, kPortBox),
        box(kPortBox, {58, 22, 44, 61}, SortedList),
        group("Echo", {138, 50, 82, 28}),
        {kEcho, K::CheckBox, findSetting(kEcho)->label, {162, 62, 34, 9}, TabStop},
        {kLineSettings, K::StaticText, "", {227, 63, 47, 16}, Hidden | Border},
        {kPortNumber, K::Edit, "", {246, 44, 28, 14}, Hidden},
    };
    return t;
}

} // namespace

const DialogTemplate& dialogTemplate(ResourceId id) {
    // All three are built on the first call, whichever id is asked for, and live until the program
    // ends, so callers may keep the reference. Building them here rather than as globals also
    // avoids depending on the initialisation order of other sources.
    static const DialogTemplate about = aboutBox(), main = mainWindow(), setup = setupDialog();
    switch (id) {
    case kAboutBoxTemplate:
        return about;
    case kSetupTemplate:
        return setup;
    // An id that is no dialog, such as kAboutIcon, also gets the main window rather than an error.
    default:
        return main;
    }
}

std::string loadString(ResourceId id) {
    return id == kAboutMenuString ? "&About Vemo..." : "";
}
