#pragma once

#include "ProbeSettings.h"
#include "WriteFully.h"

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// The calibration record, calibration.csv beside vemo.dat: one row for each change of a
// probe's running calibration, so that a log can be converted later with the calibration that
// was in force when it was recorded, and a calibration can be traced to where it came from.

// A probe's five calibration fields, as Setup shows them.
struct CalibrationFields {
    std::uint32_t minCounts = 0, fullScaleCounts = 0;
    float minTemp = 0, fullScaleTemp = 0, offset = 0;
    bool operator==(const CalibrationFields&) const = default;
};

// The fields and the channel of probe 0 or 1, taken from or put into the settings.
CalibrationFields probeCalibration(const ProbeSettings& settings, int probe);
void setProbeCalibration(ProbeSettings& settings, int probe, const CalibrationFields& fields);
const std::string& probeChannel(const ProbeSettings& settings, int probe);
// The fields as the conversion of counts takes them, and back.
Calibration calibrationOf(const CalibrationFields& fields);
CalibrationFields calibrationFieldsOf(const Calibration& calibration);
// Whether two calibrations are the same to the bit, as the record keeps them: unlike ==, a
// NaN is the same as itself and -0 differs from 0.
bool sameBits(const CalibrationFields& a, const CalibrationFields& b);

// A reading captured during a guided calibration: the mean count, its spread (standard
// deviation) and the reference temperature it was held at.
struct CalibrationPoint {
    double count = 0, spread = 0, reference = 0;
    bool operator==(const CalibrationPoint&) const = default;
};

inline constexpr const char* kCalibrationSetup = "setup";
inline constexpr const char* kCalibrationGuided = "calibrate";
inline constexpr const char* kCalibrationStartup = "startup"; // vemo-record found it changed

// One row of the record. A guided calibration has points; the fit and the optional texts
// are kept only with them.
struct CalibrationChange {
    std::int64_t time = 0; // seconds since 1970 UTC
    int probe = 0;         // 0 or 1 (written as 1 or 2)
    std::string channel;   // as in vemo.dat, "0".."2"
    std::string source;    // kCalibrationSetup, kCalibrationGuided or kCalibrationStartup
    CalibrationFields before, after;
    std::vector<CalibrationPoint> points;
    double slope = 0, intercept = 0, maxResidual = 0; // °C per count, °C at count 0, °C
    std::string operatorName, reference, note;
    bool operator==(const CalibrationChange&) const = default;
};

// The header row, and one change as a row; both end in "\n". Fields are quoted as RFC 4180
// when they hold a comma, a quote or a line end; floats are the shortest text that reads back
// to the same value.
inline constexpr const char* kCalibrationRecordHeader =
    "time,probe,channel,source,min_counts_before,full_scale_counts_before,min_temp_before,"
    "full_scale_temp_before,offset_before,min_counts,full_scale_counts,min_temp,"
    "full_scale_temp,offset,points,slope,intercept,max_residual,operator,reference,note\n";
std::string calibrationRow(const CalibrationChange& change);

// calibration.csv in the folder of the settings file.
QString calibrationRecordPath(const QString& settingsPath);

// Appends the change's row, after the header row when the file is new or empty; opened and
// closed for this one row, which goes in whole or not at all. Returns why it failed, empty
// when written.
std::string appendCalibrationChange(const QString& path, const CalibrationChange& change,
                                    const FileWrite& write = ::write);

struct CalibrationRecordLoad {
    std::vector<CalibrationChange> changes; // in the order of the file
    // One line for each row left out, or for a file that cannot be read: "PATH:LINE: why".
    std::vector<std::string> problems;
    bool unreadable = false; // the file is there but could not be read: problems tells why
};
// Reads a record. A missing file has no rows and no problem; a damaged row is left out with a
// problem naming its line, and the rest loads.
CalibrationRecordLoad loadCalibrationRecord(const QString& path);
// The same for the text of a record; name goes before the line numbers of the problems.
CalibrationRecordLoad readCalibrationRecord(std::string_view text, const std::string& name);
