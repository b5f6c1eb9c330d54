#pragma once

#include "CalibrationRecord.h"
#include "ProbeSetup.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where the calibration that converted a probe's samples came from: the settings file, or a
// row of the calibration record (its fields after the change, or before it for the samples
// older than the probe's first row).
struct CalibrationOrigin {
    std::optional<std::int64_t> changed; // the row's time; none: the settings file
    std::string source;                  // the row's source; empty for the settings file
    bool before = false;                 // the row's fields before the change
    bool operator==(const CalibrationOrigin&) const = default;
};

// The calibrations in force over time: each probe's rows of the record sorted by time, and
// the settings file for a probe the record has no row for. A sample is converted with the last
// row of its probe at or before its time (a row in the same second counts as before it), and
// a sample older than the probe's first row with that row's fields before the change.
class CalibrationTimeline {
public:
    CalibrationTimeline(const ProbeSetup& settings, const std::vector<CalibrationChange>& changes);

    // The setup in force at the time. The reference stays the same for the timeline's life
    // and is updated by each call, so that a converter may hold it. Samples that come in time
    // order cost a comparison each; one that goes back looks its rows up again.
    const ProbeSetup& at(std::int64_t time);
    const ProbeSetup& current() const { return m_current; }
    // Where the probe's calibration in the last call of at() came from.
    CalibrationOrigin origin(int probe) const;
    // Whether the record has a row for any probe.
    bool recorded() const { return !m_rows[0].empty() || !m_rows[1].empty(); }

private:
    void use(int probe, std::size_t position);

    std::array<std::vector<CalibrationChange>, 2> m_rows;
    // For each probe, how many of its rows lie at or before the last time asked for.
    std::array<std::size_t, 2> m_position{};
    ProbeSetup m_current;
};

// The message for the rows of a calibration record that were left out, one line each; empty
// when there are none.
std::string calibrationRecordMessage(const std::vector<std::string>& problems);
