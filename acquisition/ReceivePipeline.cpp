/*
 * Hands each completed line to processLine, which reports back through the LineTarget overrides
 * here. They pass displays, counts, rejected lines and log failures on to the listeners; readings
 * go into the optional trend history first. A lost port drops the partial line and breaks the
 * trend.
 */
#include "ReceivePipeline.h"

#include <utility>

ReceivePipeline::ReceivePipeline(const PipelineInputs& inputs, Clock clock, TrendClock trendClock,
                                 std::optional<TrendLimits> trend)
    : m_inputs(inputs)
    , m_dataLog(std::move(clock))
    , m_trendClock(std::move(trendClock)) {
    if (trend) m_trendHistory.emplace(*trend);
}

void ReceivePipeline::process(std::string& line) {
    processLine(line, *this, m_dataLog, m_inputs.calibrations());
}

void ReceivePipeline::portLost() {
    m_lineAssembler.dropPartialLine();
    breakTrendLines();
}

void ReceivePipeline::breakTrendLines() {
    if (m_trendHistory) m_trendHistory->breakLines();
}

void ReceivePipeline::setDisplay(int probe, float celsius, const Calibration& calibration) {
    for (PipelineListener* listener : m_displays)
        listener->display(probe, celsius, calibration);
}

void ReceivePipeline::showLogFailure(const DataLog::Failure* failure) {
    for (PipelineListener* listener : m_listeners)
        listener->logStateChanged(failure);
}

void ReceivePipeline::rejectLine(const std::string& line) {
    ++m_invalidLines;
    for (PipelineListener* listener : m_listeners)
        listener->invalidLine(line);
}

void ReceivePipeline::acceptCounts(const std::array<std::uint32_t, 3>& counts) {
    for (PipelineListener* listener : m_listeners)
        listener->sampleCounts(counts);
}

void ReceivePipeline::plotReadings(const LineReadings& readings) {
    if (m_trendHistory) {
        // The clock is read once, so both probes' readings from one line share the same time.
        const std::int64_t now = m_trendHistory->place(m_trendClock());
        // A probe without a reading adds no point; an out-of-range reading is still passed on,
        // flagged false.
        for (int probe = 0; probe < 2; ++probe)
            if (const auto& reading = readings[std::size_t(probe)])
                m_trendHistory->add(probe, now, reading->celsius, !reading->outOfRange);
    }
    // Told after the history is updated, so a listener that redraws from it is not one sample
    // behind.
    for (PipelineListener* listener : m_listeners)
        listener->sampleAccepted(readings);
}
