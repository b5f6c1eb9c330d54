#pragma once

#include "Calibration.h"
#include "DataLog.h"
#include "Sample.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the line processing writes to and reads from: the receive pipeline.
class LineTarget {
public:
    virtual ~LineTarget() = default;
    // Several per line: only the last is seen, so a target should only keep it.
    virtual void setStatus(std::string_view text) = 0;
    // probe is 0 or 1; the temperature with the calibration that converted it, which a
    // display needs to format it (formatTemperature).
    virtual void setDisplay(int probe, float celsius, const Calibration& calibration) = 0;
    // The probe's selected channel position; -1 when none is selected.
    virtual int channel(int probe) const = 0;
    virtual bool loggingOn() const = 0;
    // Read once for each logged sample, so a new path takes effect at the next one.
    virtual const std::string& logPath() const = 0;
    // Called when a sample could not be logged, and with null once that is over: a sample
    // was written, or logging was switched off.
    virtual void showLogFailure(const DataLog::Failure* failure) = 0;
    // Once per accepted line, after the displays and before its readings: the three
    // channels' counts as received.
    virtual void acceptCounts(const std::array<std::uint32_t, 3>&) {}
    // Once per accepted line, after the displays, with what they show.
    virtual void plotReadings(const LineReadings& readings) = 0;
    // Once per line that is not a sample, after its status.
    virtual void rejectLine(const std::string&) {}
};

// "Cannot write probe.log: No space left on device": the file name alone, short enough for
// the status line, or the path in full.
std::string logFailureText(const DataLog::Failure& failure, bool fullPath);

// Decodes the line (upper-casing it in place when it is not a sample, as it is then shown),
// logs an accepted sample when logging is on, then converts and shows each probe's count.
// The status line ends with the text of the last outcome: invalid data, a range message, or
// what happened to the sample; while a log failure lasts, it leads that text. Texts that the
// same line replaces before anything is drawn (the line itself, "Writing Data..." before the
// append) are not set: nobody could see them, and they cost every line. A probe with no
// channel selected is left alone. Last, the readings go to the trend.
void processLine(std::string& line, LineTarget& target, DataLog& log,
                 const std::array<Calibration, 2>& calibrations);
