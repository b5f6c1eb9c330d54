#pragma once

#include "DialogTemplate.h"
#include "ProbeSettings.h"

#include <QIcon>
#include <string>

// Resource ids of the program: dialog templates, icons and strings.
enum ResourceId {
    kAboutBoxTemplate = 100,
    kAboutMenuString = 101,
    kMainWindowTemplate = 102,
    kAboutIcon = 128,
    kMainWindowIcon = 132,
    kSetupTemplate = 133,
};

// Control ids of the main window and the Setup dialog besides the settings' own (SettingId).
enum ControlId {
    kSerialControl = 1003,
    kStatusLine = 1023,
    kLoggingSwitch = 1013,
    kSpeedBox = 1045,
    kDataBitsBox = 1046,
    kStopBitsBox = 1047,
    kParityBox = 1048,
    kSetupButton = 1051,
    kP1Display = 1052,
    kP2Display = 1053,
    kPortBox = 1061,
};

// Both icons show the same thermometer; the About icon also has a 16 by 16 image.
inline constexpr const char* kProgramIcon = ":/icons/vemo32.xpm";

const DialogTemplate& dialogTemplate(ResourceId id);
// Empty for an id that has no string.
std::string loadString(ResourceId id);
// In a source of its own (Icons.cpp), so that a program that only reads setting names, such
// as vemo-record, links no Qt library for images.
QIcon loadIcon(ResourceId id);
