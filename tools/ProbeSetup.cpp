#include "ProbeSetup.h"

#include "Error.h"
#include "ExchangeRules.h"
#include "ProbeSettings.h"
#include "Resources.h"

#include <QFile>
#include <QFileInfo>

namespace {

// One calibration field of the window's exchange: a number or a count of a probe.
struct ExchangeStep {
    int controlId;
    int probe;
    float Calibration::*number;
    std::uint32_t Calibration::*count;
};

// The order in which the window's exchange visits the calibration fields, and so which
// refusal it shows first.
constexpr ExchangeStep kSteps[] = {
    {kP1FullScaleTemp, 0, &Calibration::fullScaleTemp, nullptr},
    {kP2FullScaleTemp, 1, &Calibration::fullScaleTemp, nullptr},
    {kP1MinTemp, 0, &Calibration::minTemp, nullptr},
    {kP2MinTemp, 1, &Calibration::minTemp, nullptr},
    {kP1FullScaleCounts, 0, nullptr, &Calibration::fullScaleCounts},
    {kP2FullScaleCounts, 1, nullptr, &Calibration::fullScaleCounts},
    {kP1MinCounts, 0, nullptr, &Calibration::minCounts},
    {kP2MinCounts, 1, nullptr, &Calibration::minCounts},
    {kP1Offset, 0, &Calibration::offset, nullptr},
    {kP2Offset, 1, &Calibration::offset, nullptr},
};

// Named as the window names a field it refuses.
[[noreturn]] void refuse(const ExchangeStep& step, const std::string& text,
                         const std::string& message) {
    throw Error(refusedFieldText(settingName(step.controlId), text, message));
}

void exchangeField(const ExchangeStep& step, const std::string& text, Calibration& calibration) {
    if (step.number) {
        const auto value = exchange::parseFloat(text);
        if (!value) refuse(step, text, exchange::kNumberMessage);
        calibration.*step.number = *value;
        return;
    }
    const auto value = exchange::parseUnsigned(text);
    if (!value) refuse(step, text, exchange::kPositiveIntegerMessage);
    if (*value > kMaxCounts) refuse(step, text, exchange::rangeMessage(0, kMaxCounts));
    calibration.*step.count = *value;
}

std::string openFailure(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return "the file does not exist";
    if (!info.isFile()) return "it is not a regular file";
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? "it cannot be opened"
                                          : file.errorString().toLocal8Bit().toStdString();
}

} // namespace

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

ProbeSetup probeSetupFrom(const SettingsRecord& record) {
    ProbeSetup setup;
    for (const ExchangeStep& step : kSteps) {
        const auto text = record.texts.find(step.controlId);
        exchangeField(step, text == record.texts.end() ? std::string() : text->second,
                      setup.calibrations[std::size_t(step.probe)]);
    }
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
    if (!loadSettingsFile(name, record)) throw Error("cannot be read: " + openFailure(name));
    return probeSetupFrom(record);
}
