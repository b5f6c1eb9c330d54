#pragma once

#include "ProbeSetup.h"

#include <cstdint>
#include <string>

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
