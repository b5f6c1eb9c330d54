#include "ProbeSetup.h"

#include "Error.h"
#include "ExchangeRules.h"
#include "ProbeSettings.h"
#include "Win1252.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Takes a carrier's text into its member by the rule of the window's exchange, or raises
// Error naming the field as the window names a field it refuses.
template <class T>
void take(const SettingField& field, const std::string& text, const exchange::Reading<T>& reading,
          ProbeSettings& settings) {
    if (reading.refused())
        throw Error(refusedFieldText(settingName(field.id), text, reading.refusal));
    settingMember<T>(field, settings) = *reading.value;
}

} // namespace

std::string settingsOpenFailure(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return "the file does not exist";
    if (!info.isFile()) return "it is not a regular file";
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? "it cannot be opened"
                                          : win1252::fromQString(file.errorString());
}

std::optional<ProbeReading> readProbe(const ProbeSetup& setup, int probe,
                                      const std::array<std::uint32_t, 3>& counts) {
    const int channel = setup.channels[std::size_t(probe)];
    if (channel < 0 || channel >= int(counts.size())) return std::nullopt;
    const std::uint32_t count = counts[std::size_t(channel)];
    const Calibration& calibration = setup.calibrations[std::size_t(probe)];
    return readCount(count, calibration);
}

void SettingsRecord::setCarrierText(int controlId, const std::string& text) {
    texts[controlId] = text;
}

void SettingsRecord::selectChannel(int selectorId, std::int32_t position) {
    positions[selectorId] = position;
}

// The calibration fields in the order of the window's exchange, which decides the refusal it
// names first.
ProbeSetup probeSetupFrom(const SettingsRecord& record) {
    ProbeSettings settings;
    for (const SettingField& field : kSettingFields) {
        const auto found = record.texts.find(field.id);
        const std::string text = found == record.texts.end() ? std::string() : found->second;
        if (field.kind == FieldKind::Number)
            take(field, text, exchange::readNumber(text), settings);
        else if (field.kind == FieldKind::Count)
            take(field, text, exchange::readUnsigned(text, 0, kMaxCounts), settings);
    }
    ProbeSetup setup;
    setup.calibrations = calibrationsOf(settings);
    const int selectors[] = {kP1Channel, kP2Channel};
    for (std::size_t probe = 0; probe < 2; ++probe) {
        const auto position = record.positions.find(selectors[probe]);
        if (position == record.positions.end()) continue;
        // The window reads the first channel for a position it refuses.
        setup.channels[probe] = isChannelPosition(position->second) ? position->second : 0;
    }
    return setup;
}

ProbeSetup loadProbeSetup(const std::string& path) {
    const QString name = QString::fromLocal8Bit(path);
    SettingsRecord record;
    if (!loadSettingsFile(name, record))
        throw Error("cannot be read: " + settingsOpenFailure(name));
    return probeSetupFrom(record);
}
