#pragma once

#include "AlarmRules.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <string>
#include <vector>

// The alarm settings of vemo.conf, an INI file beside vemo.dat:
//   [probe1] and [probe2]: high, low, high_high, low_low (°C, each optional), hysteresis (°C,
//   default 0.5), delay (seconds, default 0);
//   [alarms]: no_data_seconds (default 10, 0 is off), command, event_log.
struct AlarmSettings {
    std::array<ProbeLimits, 2> probes;
    double noDataSeconds = 10;
    std::string command;  // empty: none
    std::string eventLog; // empty: alarms.csv beside the data log
    bool operator==(const AlarmSettings&) const = default;
};

struct AlarmSettingsLoad {
    AlarmSettings settings;
    // One line for each entry left out, naming the file, the line and the key.
    std::vector<std::string> problems;
};

// vemo.conf in the folder of the settings file.
QString alarmSettingsPath(const QString& settingsPath);

// Reads the file with QSettings; a missing file gives the defaults and no problem. An entry
// that is damaged or unknown is left out with a problem that names it, and the rest loads.
AlarmSettingsLoad loadAlarmSettings(const QString& path);

// The message for the entries of vemo.conf that were left out, one line each; empty when
// there are none.
std::string alarmSettingsMessage(const std::vector<std::string>& problems);

// Writes the settings into the file, changing only the lines of their entries: comments,
// blank lines, the order of the entries and entries it does not know stay as they are; a
// limit that is not set is removed, a new entry goes after its section's last one. Returns why
// the file could not be read or written, empty when it was.
std::string saveAlarmSettings(const QString& path, const AlarmSettings& settings);

// Where the event log goes, in the system's file name encoding: event_log when set, otherwise
// alarms.csv in the folder of the data log (whose path is program text, Windows-1252).
// Writes one probe's (0 or 1) limits into its section the same way, leaving every other line
// as it is. Returns why the file could not be read or written, empty when it was.
std::string saveProbeLimits(const QString& path, int probe, const ProbeLimits& limits);

QByteArray eventLogPath(const AlarmSettings& settings, const std::string& dataLogPath);
