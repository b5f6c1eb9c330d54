#pragma once

#include "Calibration.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

// Control ids of the sixteen settings: the main window's hidden carriers and the Setup
// dialog's fields, which share them.
enum SettingId {
    kP2FullScaleTemp = 1016,
    kP2MinTemp = 1018,
    kP2FullScaleCounts = 1020,
    kP2MinCounts = 1022,
    kP2Offset = 1025,
    kLogPath = 1026,
    kP1FullScaleTemp = 1029,
    kP1MinTemp = 1030,
    kP1FullScaleCounts = 1031,
    kP1MinCounts = 1032,
    kP1Offset = 1033,
    kP2Channel = 1041,
    kP1Channel = 1042,
    kLineSettings = 1062,
    kPortNumber = 1064,
    kEcho = 1067,
};

// The sixteen settings that the Setup dialog edits and the settings file keeps. The main
// window and the Setup dialog each hold one set. Every setting starts at zero or empty.
// kSettingFields below says how each is exchanged and stored.
struct ProbeSettings {
    float m_p1FullScaleTemp = 0;
    float m_p2FullScaleTemp = 0;
    float m_p1MinTemp = 0;
    float m_p2MinTemp = 0;
    std::uint32_t m_p1FullScaleCounts = 0;
    std::uint32_t m_p2FullScaleCounts = 0;
    std::uint32_t m_p1MinCounts = 0;
    std::uint32_t m_p2MinCounts = 0;
    std::string m_logFile;
    std::string m_p1Channel;
    std::string m_p2Channel;
    float m_p1Offset = 0;
    float m_p2Offset = 0;
    std::string m_commSettings; // such as "9600,N,8,1"
    std::int16_t m_commPort = 0;
    int m_echo = 0;
};

// Copies the calibration, channel and log-file fields, leaving port, line settings and echo:
// those three reach the serial control one at a time.
inline void copyProbeFields(const ProbeSettings& from, ProbeSettings& to) {
    ProbeSettings copy = from;
    copy.m_commSettings = std::move(to.m_commSettings);
    copy.m_commPort = to.m_commPort;
    copy.m_echo = to.m_echo;
    to = std::move(copy);
}

// Each probe's calibration, as the receive path converts with it.
std::array<Calibration, 2> calibrationsOf(const ProbeSettings& settings);

inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 4;

// How a setting is exchanged with its control and kept in the settings file.
enum class FieldKind {
    Number,       // a float in an edit box; the file keeps the box's text
    Count,        // 0 to kMaxCounts in an edit box; the file keeps the box's text
    Text,         // any text in an edit box; the file keeps it
    Channel,      // the text a channel selector shows; the file keeps the selected position
    Port,         // kMinPort to kMaxPort in an edit box; the file keeps its text, or "1"
    LineSettings, // any text in a static text; the file keeps it when it has the form
    Echo,         // a check box's state; the file keeps "1" or "0"
};

using SettingMember =
    std::variant<float ProbeSettings::*, std::uint32_t ProbeSettings::*,
                 std::string ProbeSettings::*, std::int16_t ProbeSettings::*, int ProbeSettings::*>;

struct SettingField {
    int id;
    FieldKind kind;
    // The Setup dialog's label of the field, by which messages name it; none for the line
    // settings, which Setup splits over four boxes.
    const char* label;
    int filePosition;  // in the settings file, from 0
    int setupPosition; // in the Setup dialog's exchange, which checks the fields in that order
    SettingMember member;
};

inline constexpr std::size_t kSettingCount = 16;

// The one list of the settings, in the order of the members and of the main window's
// exchange, which decides which refused value the window names first. The Setup dialog's
// exchange, the settings file, the main window's hidden carriers and the tools that read the
// file are all built from it.
inline constexpr std::array<SettingField, kSettingCount> kSettingFields = {{
    // clang-format off
    {kP1FullScaleTemp,   FieldKind::Number,       "P1 Full Scale Temp",   3,  3, &ProbeSettings::m_p1FullScaleTemp},
    {kP2FullScaleTemp,   FieldKind::Number,       "P2 Full Scale Temp",   7,  7, &ProbeSettings::m_p2FullScaleTemp},
    {kP1MinTemp,         FieldKind::Number,       "P1 Min Temp",          2,  8, &ProbeSettings::m_p1MinTemp},
    {kP2MinTemp,         FieldKind::Number,       "P2 Min Temp",          6,  9, &ProbeSettings::m_p2MinTemp},
    {kP1FullScaleCounts, FieldKind::Count,        "P1 Full Scale Counts", 1,  2, &ProbeSettings::m_p1FullScaleCounts},
    {kP2FullScaleCounts, FieldKind::Count,        "P2 Full Scale Counts", 5,  4, &ProbeSettings::m_p2FullScaleCounts},
    {kP1MinCounts,       FieldKind::Count,        "P1 Min Counts",        0,  5, &ProbeSettings::m_p1MinCounts},
    {kP2MinCounts,       FieldKind::Count,        "P2 Min Counts",        4,  6, &ProbeSettings::m_p2MinCounts},
    {kLogPath,           FieldKind::Text,         "Log File",             10, 10, &ProbeSettings::m_logFile},
    {kP1Channel,         FieldKind::Channel,      "Probe 1",              11, 0, &ProbeSettings::m_p1Channel},
    {kP2Channel,         FieldKind::Channel,      "Probe 2",              12, 1, &ProbeSettings::m_p2Channel},
    {kP1Offset,          FieldKind::Number,       "P1 Offset",            8,  11, &ProbeSettings::m_p1Offset},
    {kP2Offset,          FieldKind::Number,       "P2 Offset",            9,  12, &ProbeSettings::m_p2Offset},
    {kLineSettings,      FieldKind::LineSettings, nullptr,                14, 13, &ProbeSettings::m_commSettings},
    {kPortNumber,        FieldKind::Port,         "Port",                 13, 14, &ProbeSettings::m_commPort},
    {kEcho,              FieldKind::Echo,         "Echo",                 15, 15, &ProbeSettings::m_echo},
    // clang-format on
}};

// The member of a field, of the type its kind holds.
template <class T> T& settingMember(const SettingField& field, ProbeSettings& settings) {
    return settings.*std::get<T ProbeSettings::*>(field.member);
}

using SettingOrder = std::array<const SettingField*, kSettingCount>;
// The fields in the order the settings file holds them.
const SettingOrder& settingsInFileOrder();
// The fields in the order of the Setup dialog's exchange.
const SettingOrder& settingsInSetupOrder();
// The field with the control id, or null.
const SettingField* findSetting(int id);
// The name a message gives a setting: its label in the Setup dialog ("P1 Full Scale Counts",
// "Probe 1 channel", "Port"), or "control N" for an id that names none.
std::string settingName(int controlId);

namespace settings_table {

// Counts an aggregate's members: the most values it can be built from.
struct AnyValue {
    template <class T> operator T() const;
};
template <class T, class... Values> consteval std::size_t memberCount() {
    if constexpr (requires { T{Values{}..., AnyValue{}}; })
        return memberCount<T, Values..., AnyValue>();
    else
        return sizeof...(Values);
}

// Both positions are orders of all the fields; each member is named once, with the type
// its kind holds.
consteval bool isConsistent() {
    std::array<int, kSettingCount> inFile{}, inSetup{};
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const SettingField& field = kSettingFields[i];
        if (field.filePosition < 0 || field.filePosition >= int(kSettingCount) ||
            field.setupPosition < 0 || field.setupPosition >= int(kSettingCount))
            return false;
        ++inFile[std::size_t(field.filePosition)];
        ++inSetup[std::size_t(field.setupPosition)];
        for (std::size_t j = 0; j < i; ++j)
            if (kSettingFields[j].member == field.member) return false;
        const std::size_t type = field.member.index();
        switch (field.kind) {
        case FieldKind::Number:
            if (type != 0) return false;
            break;
        case FieldKind::Count:
            if (type != 1) return false;
            break;
        case FieldKind::Text:
        case FieldKind::Channel:
        case FieldKind::LineSettings:
            if (type != 2) return false;
            break;
        case FieldKind::Port:
            if (type != 3) return false;
            break;
        case FieldKind::Echo:
            if (type != 4) return false;
            break;
        }
    }
    for (std::size_t i = 0; i < kSettingCount; ++i)
        if (inFile[i] != 1 || inSetup[i] != 1) return false;
    return true;
}

} // namespace settings_table

static_assert(settings_table::memberCount<ProbeSettings>() == kSettingCount,
              "every member of ProbeSettings has a row in kSettingFields");
static_assert(settings_table::isConsistent(),
              "kSettingFields: positions are orders, members are distinct and of their kind");
