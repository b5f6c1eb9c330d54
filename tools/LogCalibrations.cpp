/*
 * Keeps one ProbeSetup matched to the time last asked for. The constructor deals the rows out by
 * probe, sorts them and loads the fields before each probe's first row. at() then moves each
 * probe's position, and use() rewrites that probe's calibration and channel when the position
 * changes. origin() reads the same position, so it answers for the latest at() call.
 */
#include "LogCalibrations.h"
#include "ProblemList.h"

#include <algorithm>

CalibrationTimeline::CalibrationTimeline(const ProbeSetup& settings,
                                         const std::vector<CalibrationChange>& changes)
    : m_current(settings) {
    // The probe number is used as an index unchecked, so it must be 0 or 1.
    for (const CalibrationChange& change : changes)
        m_rows[std::size_t(change.probe)].push_back(change);
    for (int probe = 0; probe < 2; ++probe) {
        // Rows of the same second stay in the order of the record: the last one holds.
        std::stable_sort(
            m_rows[std::size_t(probe)].begin(), m_rows[std::size_t(probe)].end(),
            [](const CalibrationChange& a, const CalibrationChange& b) { return a.time < b.time; });
        if (!m_rows[std::size_t(probe)].empty()) use(probe, 0);
    }
}

const ProbeSetup& CalibrationTimeline::at(std::int64_t time) {
    for (int probe = 0; probe < 2; ++probe) {
        const std::vector<CalibrationChange>& rows = m_rows[std::size_t(probe)];
        std::size_t position = m_position[std::size_t(probe)];
        // The loop below only moves forward, so going back needs a search. With rows at 100 and
        // 200, at(150) leaves position 1; at(50) then finds the row at 100 too late, and
        // upper_bound gives 0.
        if (position > 0 && rows[position - 1].time > time)
            position = std::size_t(std::upper_bound(rows.begin(), rows.end(), time,
                                                    [](std::int64_t t, const CalibrationChange& c) {
                                                        return t < c.time;
                                                    }) -
                                   rows.begin());
        while (position < rows.size() && rows[position].time <= time)
            ++position;
        if (position != m_position[std::size_t(probe)]) use(probe, position);
    }
    return m_current;
}

// Needs at least one row, since even position 0 reads rows[0]. A probe without rows never gets
// here: its position stays 0.
void CalibrationTimeline::use(int probe, std::size_t position) {
    const std::vector<CalibrationChange>& rows = m_rows[std::size_t(probe)];
    const CalibrationChange& row = rows[position == 0 ? 0 : position - 1];
    m_position[std::size_t(probe)] = position;
    m_current.calibrations[std::size_t(probe)] =
        calibrationOf(position == 0 ? row.before : row.after);
    // "2" gives channel 2; text that is no channel gives -1.
    m_current.channels[std::size_t(probe)] = isChannelText(row.channel) ? row.channel[0] - '0' : -1;
}

CalibrationOrigin CalibrationTimeline::origin(int probe) const {
    const std::vector<CalibrationChange>& rows = m_rows[std::size_t(probe)];
    if (rows.empty()) return {};
    const std::size_t position = m_position[std::size_t(probe)];
    const CalibrationChange& row = rows[position == 0 ? 0 : position - 1];
    return {row.time, row.source, position == 0};
}

std::string calibrationRecordMessage(const std::vector<std::string>& problems) {
    return problemListMessage("These rows of the calibration record cannot be used and were left "
                              "out; the samples are converted with the rows around them:",
                              problems);
}
