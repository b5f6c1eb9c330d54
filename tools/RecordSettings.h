#pragma once

#include "CalibrationRecord.h"
#include "ProbeSetup.h"

#include <cstdint>
#include <string>
#include <vector>

// What the recorder takes from the window's settings file: the port as the window opens it,
// the probes as it converts them, and its log path.
struct RecordSettings {
    std::int16_t port = 1;
    std::string lineSettings;
    bool echo = false;
    ProbeSetup probes;
    std::string logPath;
};

// Loads the settings file through the window's loader. Throws Error with one line when the
// file cannot be read, and with the window's message (naming the file) when the window
// would not use it whole: the recorder runs on no guesses.
RecordSettings loadRecordSettings(const std::string& path);

// The rows the recorder adds to the calibration record when it starts, so that a settings file
// changed elsewhere still leaves a trace: one for each probe with a channel whose calibration
// or channel differs from its last row (the latest in time; of one second, the later in the
// file), and one for a probe without a row yet, its fields before and after alike.
std::vector<CalibrationChange> startupChanges(const ProbeSetup& probes,
                                              const std::vector<CalibrationChange>& recorded,
                                              std::int64_t now);
