#include "SampleLine.h"

#include "DataLog.h"
#include "Win1252.h"

namespace {

void showProbe(LineTarget& target, int probe, const Sample& sample,
               const Calibration& calibration) {
    const int channel = target.channel(probe);
    if (channel < 0 || channel >= int(sample.counts.size())) return;
    const std::uint32_t count = sample.counts[std::size_t(channel)];
    const float temperature = convertCounts(count, calibration);
    if (!countsInRange(count, calibration))
        target.setStatus(probe == 0 ? "P1 Counts Out Of Range" : "P2 Counts Out Of Range");
    target.setDisplay(probe, formatTemperature(temperature, calibration));
}

void logSample(LineTarget& target, DataLog& log, const Sample& sample) {
    target.setStatus("Writing Data...");
    const std::string path = target.logPath();
    const DataLog::Result result = log.append(path, sample.counts);
    target.setStatus(result.written ? "Writing Data"
                                    : "Cannot write log file '" + path + "': " + result.error);
}

} // namespace

void processLine(std::string& line, LineTarget& target, DataLog& log,
                 const std::array<Calibration, 2>& calibrations) {
    win1252::toUpperInPlace(line);
    target.setStatus(line);
    const Sample sample = decodeSample(line);
    if (!sample.accepted()) {
        target.setStatus("Invalid Data: '" + line + "'");
        return;
    }
    if (target.loggingOn())
        logSample(target, log, sample);
    else
        target.setStatus("Data Received");
    for (int probe = 0; probe < 2; ++probe)
        showProbe(target, probe, sample, calibrations[std::size_t(probe)]);
}
