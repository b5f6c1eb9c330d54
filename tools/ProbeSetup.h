#pragma once

#include "Calibration.h"
#include "SettingsFile.h"

#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// What the window converts a sample with: each probe's calibration and channel.
struct ProbeSetup {
    std::array<Calibration, 2> calibrations{};
    std::array<int, 2> channels{-1, -1}; // -1: no channel selected, the probe is not read
};

// A probe's temperature for one sample, as the window computes and flags it; nothing when
// the probe has no channel.
std::optional<ProbeReading> readProbe(const ProbeSetup& setup, int probe,
                                      const std::array<std::uint32_t, 3>& counts);

// Keeps what a load of the settings file applies to the window's carriers.
class SettingsRecord : public SettingsFileTarget {
public:
    std::map<int, std::string> texts;
    std::map<int, std::int32_t> positions;

    void setCarrierText(int controlId, const std::string& text) override;
    void selectChannel(int selectorId, std::int32_t position) override;
    void setPort(const std::string&, std::int16_t) override {}
    void setLineSettings(const std::string&) override {}
    void setEcho(bool) override {}
};

// The window's exchange from the carriers for the calibration fields, in its order, and the
// stored channel positions (one outside the selector's three entries reads channel 0, as the
// window does). Throws
// Error with the message the window shows for the first field it refuses, naming the field.
ProbeSetup probeSetupFrom(const SettingsRecord& record);
// Why the settings file at path could not be loaded when the loader could not open it, such
// as "Permission denied".
std::string settingsOpenFailure(const QString& path);
// Loads a settings file through the program's own loader. Throws Error when the file cannot
// be opened, when it ends early (the program's end-of-file message) or as above; the window's
// texts, Windows-1252 like the file's.
ProbeSetup loadProbeSetup(const std::string& path);
