/*
 * Derives views of the settings from kSettingFields: the two orders, the lookup by control id and
 * the names for messages, besides each probe's calibration.
 */
#include "ProbeSettings.h"

#include <algorithm>

namespace {

// Places each field at its own position: P1 Min Temp goes to slot 2 in file order and slot 8 in
// Setup order. No slot stays null, because isConsistent checks at compile time that each position
// occurs once.
template <int SettingField::*position> SettingOrder orderBy() {
    SettingOrder order{};
    for (const SettingField& field : kSettingFields)
        order[std::size_t(field.*position)] = &field;
    return order;
}

} // namespace

std::array<Calibration, 2> calibrationsOf(const ProbeSettings& s) {
    return {
        {{s.m_p1FullScaleTemp, s.m_p1MinTemp, s.m_p1Offset, s.m_p1FullScaleCounts, s.m_p1MinCounts},
         {s.m_p2FullScaleTemp, s.m_p2MinTemp, s.m_p2Offset, s.m_p2FullScaleCounts,
          s.m_p2MinCounts}}};
}

const SettingOrder& settingsInFileOrder() {
    static const SettingOrder order = orderBy<&SettingField::filePosition>();
    return order;
}

const SettingOrder& settingsInSetupOrder() {
    static const SettingOrder order = orderBy<&SettingField::setupPosition>();
    return order;
}

const SettingField* findSetting(int id) {
    const auto found = std::find_if(kSettingFields.begin(), kSettingFields.end(),
                                    [id](const SettingField& field) { return field.id == id; });
    return found == kSettingFields.end() ? nullptr : &*found;
}

std::string settingName(int controlId) {
    const SettingField* field = findSetting(controlId);
    // The line settings have no label, so they too are named by number, "control 1062".
    if (!field || !field->label) return "control " + std::to_string(controlId);
    return field->kind == FieldKind::Channel ? field->label + std::string(" channel")
                                             : field->label;
}
