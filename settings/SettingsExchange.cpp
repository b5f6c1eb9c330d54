/*
 * Picks the DataExchange call and the member type that fit a setting's kind, so that
 * CSetupDlg::DoDataExchange can loop over its fields without knowing their types.
 */
#include "SettingsExchange.h"

#include "DataExchange.h"

void exchangeSetting(DataExchange& dx, const SettingField& field, ProbeSettings& settings) {
    switch (field.kind) {
    case FieldKind::Number:
        return dx.number(field.id, settingMember<float>(field, settings));
    case FieldKind::Count:
        return dx.unsignedInteger(field.id, settingMember<std::uint32_t>(field, settings), 0,
                                  kMaxCounts);
    case FieldKind::Text:
    // Line settings travel as one whole text; CSetupDlg::OnOK joins its four boxes into that
    // control before the exchange.
    case FieldKind::LineSettings:
        return dx.text(field.id, settingMember<std::string>(field, settings));
    case FieldKind::Channel:
        return dx.comboText(field.id, settingMember<std::string>(field, settings));
    case FieldKind::Port:
        return dx.shortInteger(field.id, settingMember<std::int16_t>(field, settings), kMinPort,
                               kMaxPort);
    case FieldKind::Echo:
        return dx.checkBox(field.id, settingMember<int>(field, settings));
    }
}
