#include "SampleLine.h"

#include "DataLog.h"
#include "VectorState.h"
#include "Win1252.h"

namespace {

// A status that comes after a log failure, in the same line or in a later one while logging
// stays on, is shown behind the failure, so that the failure stays in sight until a sample
// is written.
void report(LineTarget& target, const DataLog& log, std::string_view text) {
    if (const auto& failure = log.failure())
        target.setStatus(logFailureText(*failure, false) + "; " + std::string(text));
    else
        target.setStatus(text);
}

// The probe's reading goes straight into its slot: an optional returned and copied in was
// built on the stack a flag byte at a time and read back as a whole word, which stalled the
// processor for each probe of each line.
void showProbe(LineTarget& target, const DataLog& log, int probe, const Sample& sample,
               const Calibration& calibration, std::optional<ProbeReading>& slot) {
    const int channel = target.channel(probe);
    if (channel < 0 || channel >= int(sample.counts.size())) return;
    const std::uint32_t count = sample.counts[std::size_t(channel)];
    const ProbeReading& reading = slot.emplace(readCount(count, calibration));
    if (reading.outOfRange)
        report(target, log, probe == 0 ? "P1 Counts Out Of Range" : "P2 Counts Out Of Range");
    target.setDisplay(probe, reading.celsius, calibration);
}

// A NUL shows as <NUL>: a status text cannot hold it, and left out the line would look whole.
std::string visibleLine(const std::string& line) {
    std::string shown;
    for (char c : line)
        shown += c == '\0' ? std::string_view("<NUL>") : std::string_view(&c, 1);
    return shown;
}

void logSample(LineTarget& target, DataLog& log, const Sample& sample) {
    const bool wasFailing = log.failure().has_value();
    if (log.append(target.logPath(), sample.counts).written) {
        target.setStatus("Writing Data");
        if (wasFailing) target.showLogFailure(nullptr);
    } else {
        target.setStatus(logFailureText(*log.failure(), false));
        target.showLogFailure(&*log.failure());
    }
}

} // namespace

std::string logFailureText(const DataLog::Failure& failure, bool fullPath) {
    std::string name = failure.path;
    if (!fullPath) name.erase(0, name.find_last_of('/') + 1);
    if (name.empty()) name = failure.path.empty() ? "the log file" : failure.path;
    return "Cannot write " + name + ": " + failure.reason;
}

void processLine(std::string& line, LineTarget& target, DataLog& log,
                 const std::array<Calibration, 2>& calibrations) {
    clearVectorUpperHalves(); // see VectorState.h: left in use, they slow the whole line
    // Switching logging off ends a log failure: no sample is meant to be written then.
    if (log.failure() && !target.loggingOn()) {
        log.forgetFailure();
        target.showLogFailure(nullptr);
    }
    const Sample sample = decodeSample(line);
    if (!sample.accepted()) {
        win1252::toUpperInPlace(line); // as shown; a sample's text is never shown
        report(target, log, "Invalid Data: '" + visibleLine(line) + "'");
        target.rejectLine(line);
        return;
    }
    if (target.loggingOn())
        logSample(target, log, sample);
    else
        target.setStatus("Data Received");
    LineReadings readings;
    for (int probe = 0; probe < 2; ++probe)
        showProbe(target, log, probe, sample, calibrations[std::size_t(probe)],
                  readings[std::size_t(probe)]);
    target.acceptCounts(sample.counts);
    target.plotReadings(readings);
}
