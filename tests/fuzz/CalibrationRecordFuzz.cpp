// The calibration record's reader over any text: every row it takes, written again, must read
// back as the same row, so that nothing it accepts is changed by a later write.
#include "CalibrationRecord.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CalibrationRecordLoad load = readCalibrationRecord(text, "fuzz");
    std::string written = kCalibrationRecordHeader;
    for (const CalibrationChange& change : load.changes)
        written += calibrationRow(change);
    const CalibrationRecordLoad again = readCalibrationRecord(written, "fuzz");
    if (!again.problems.empty() || again.changes.size() != load.changes.size()) std::abort();
    std::string rewritten = kCalibrationRecordHeader;
    for (const CalibrationChange& change : again.changes)
        rewritten += calibrationRow(change);
    if (rewritten != written) std::abort();
    return 0;
}
