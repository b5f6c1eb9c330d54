#pragma once

#include "AlarmMonitor.h"
#include "RateLimiter.h"
#include "ReceivePipeline.h"

#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

// Where a feed's messages go: the subtopic ("probe1", "alarm") and the payload.
using FeedSink = std::function<void(const std::string& subtopic, std::string payload)>;

// Turns the pipeline's samples and the alarm events into messages: each accepted probe
// reading to probe1 or probe2 at most maxRate a second, the newest one held back by the rate
// sent by the flush tick; every alarm event to alarm. Runs on the receive path's thread: a
// sample costs a look at the clock and the rate, a payload is built only for what is sent,
// and the sink must not wait.
class PublishFeed : public PipelineListener, public AlarmListener {
public:
    static constexpr int kFlushMs = 100;

    PublishFeed(double maxRate, const PipelineInputs& inputs, FeedSink sink,
                AlarmClock clock = systemAlarmTime);

    // Sends the held readings whose slot has come; the timer calls it every kFlushMs.
    void flush();

    // PipelineListener
    void sampleCounts(const std::array<std::uint32_t, 3>& counts) override { m_counts = counts; }
    void sampleAccepted(const LineReadings& readings) override;
    // AlarmListener
    void alarmEvent(const AlarmEvent& event) override;

private:
    const PipelineInputs& m_inputs;
    FeedSink m_sink;
    AlarmClock m_clock;
    std::array<std::uint32_t, 3> m_counts{};
    // What a reading's payload is built from.
    struct Reading {
        std::int64_t utcMs;
        ProbeReading reading;
        std::uint32_t count;
        int channel;
    };
    void send(std::size_t probe, const Reading& reading);

    std::array<RateLimiter<Reading>, 2> m_limiters;
    QTimer m_tick;
};
