#pragma once

#include "Calibration.h"
#include "DataLog.h"
#include "LineAssembler.h"
#include "SampleLine.h"
#include "TrendHistory.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the pipeline reads for each line: the window reads its controls, a program without a
// window its settings.
class PipelineInputs {
public:
    virtual ~PipelineInputs() = default;
    // The probe's selected channel position; -1 when none is selected.
    virtual int channel(int probe) const = 0;
    virtual bool loggingOn() const = 0;
    // Read once for each logged sample, so a new path takes effect at the next one.
    virtual const std::string& logPath() const = 0;
    virtual std::array<Calibration, 2> calibrations() const = 0;
};

// Who is told what came of each line. Each listener takes what it needs.
class PipelineListener {
public:
    virtual ~PipelineListener() = default;
    // probe is 0 or 1; the converted temperature with the calibration that converted it.
    // Only a listener that shows it formats it (formatTemperature): a program without a
    // window makes no text for it. Told only to a listener that shows the readings.
    virtual void display(int, float, const Calibration&) {}
    // Whether display() is to be told, asked when the listener is added: each line has two
    // displays, and a program without a window should make no call for them.
    virtual bool showsReadings() const { return false; }
    // A line decoded as a sample, after its displays: its three channels' counts as received.
    virtual void sampleCounts(const std::array<std::uint32_t, 3>&) {}
    // A line decoded as a sample, after its displays and the trend, with its readings.
    virtual void sampleAccepted(const LineReadings&) {}
    // A line that is not a sample, upper-cased as shown.
    virtual void invalidLine(const std::string&) {}
    // A sample could not be logged (the failure), or that is over (null): a sample was
    // written, or logging was switched off.
    virtual void logStateChanged(const DataLog::Failure*) {}
};

// The receive path from the port's characters to the log and the trend: line assembly with
// the echo rule, decoding, the data log, the conversion and the trend history. Its state lasts
// as long as the object, whatever happens to the port.
class ReceivePipeline : private LineTarget {
public:
    // Without trend limits it keeps no trend history: a program that draws no trend saves the
    // history's memory, taken in full when it is made.
    explicit ReceivePipeline(const PipelineInputs& inputs, Clock clock = systemClock,
                             TrendClock trendClock = systemTrendTime,
                             std::optional<TrendLimits> trend = TrendLimits{});

    // Listeners are told in the order they were added; each must outlive the pipeline.
    void addListener(PipelineListener& listener) {
        m_listeners.push_back(&listener);
        if (listener.showsReadings()) m_displays.push_back(&listener);
    }

    // One receive event: its character, or none. True when it ended a line, which has then
    // gone to the listeners. Inline, as it runs once for every character received.
    bool receive(std::optional<char> input, bool echo) {
        std::string* line =
            input ? m_lineAssembler.feedChar(*input, echo) : m_lineAssembler.feed({}, echo);
        if (line) process(*line);
        return line != nullptr;
    }
    // A receive event for each character of `chars`, without echo, as receive() would take
    // them one by one.
    void receiveEach(std::string_view chars) {
        m_lineAssembler.feedEach(chars, [this](std::string& line) { process(line); });
    }
    // The port was lost: a line cut off by the loss is dropped, never joined to the first
    // line after it, and the trend's lines break.
    void portLost();
    // Nothing is read for a while (the port is closed on purpose): the trend's lines break.
    void breakTrendLines();

    // The status of the last line: of the several texts a line gives, the last, which is what
    // a status line shows (see processLine).
    const std::string& lineStatus() const { return m_lineStatus; }
    // Whether the last sample meant for the log could not be written to it.
    bool logFailing() const { return m_dataLog.failure().has_value(); }
    // Null when the pipeline keeps no trend.
    const TrendHistory* trendHistory() const { return m_trendHistory ? &*m_trendHistory : nullptr; }
    // The lines that were not samples since the pipeline was made.
    std::uint64_t invalidLines() const { return m_invalidLines; }

private:
    // Out of line: a line ends once in some twenty characters, and inlined into receive() its
    // frame would be set up for every one.
    void process(std::string& line);
    // LineTarget
    void setStatus(std::string_view text) override { m_lineStatus = text; }
    void setDisplay(int probe, float celsius, const Calibration& calibration) override;
    int channel(int probe) const override { return m_inputs.channel(probe); }
    bool loggingOn() const override { return m_inputs.loggingOn(); }
    const std::string& logPath() const override { return m_inputs.logPath(); }
    void showLogFailure(const DataLog::Failure* failure) override;
    void rejectLine(const std::string& line) override;
    void acceptCounts(const std::array<std::uint32_t, 3>& counts) override;
    void plotReadings(const LineReadings& readings) override;

    const PipelineInputs& m_inputs;
    std::vector<PipelineListener*> m_listeners;
    std::vector<PipelineListener*> m_displays; // those of m_listeners that show the readings
    LineAssembler m_lineAssembler;
    DataLog m_dataLog;
    std::optional<TrendHistory> m_trendHistory;
    TrendClock m_trendClock;
    std::uint64_t m_invalidLines = 0;
    std::string m_lineStatus;
};
