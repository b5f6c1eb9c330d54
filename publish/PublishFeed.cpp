/*
 * Turns readings and alarm events into sink calls. sampleAccepted offers a reading to its probe's
 * limiter and sends what comes back; flush later sends what was held. Alarm events pass no
 * limiter.
 */
#include "PublishFeed.h"

#include "Payload.h"

namespace {
const std::string kProbeTopics[] = {"probe1", "probe2"};
}

PublishFeed::PublishFeed(double maxRate, const PipelineInputs& inputs, FeedSink sink,
                         AlarmClock clock)
    : m_inputs(inputs)
    , m_sink(std::move(sink))
    , m_clock(std::move(clock))
    , m_limiters{RateLimiter<Reading>(maxRate), RateLimiter<Reading>(maxRate)} {
    m_tick.setInterval(kFlushMs);
    QObject::connect(&m_tick, &QTimer::timeout, [this] { flush(); });
    m_tick.start();
}

void PublishFeed::flush() {
    const std::int64_t now = m_clock();
    for (std::size_t probe = 0; probe < 2; ++probe)
        if (const auto reading = m_limiters[probe].due(now)) send(probe, *reading);
}

void PublishFeed::sampleAccepted(const LineReadings& readings) {
    const std::int64_t now = m_clock();
    for (std::size_t probe = 0; probe < 2; ++probe) {
        if (!readings[probe]) continue;
        const int channel = m_inputs.channel(int(probe));
        // The count is from the latest sampleCounts call, which therefore has to come before this
        // one for the same sample. The reading keeps this time, so one that is held back goes out
        // with it and not with the time of sending.
        const Reading reading{now, *readings[probe], m_counts[std::size_t(channel)], channel};
        if (const auto due = m_limiters[probe].offer(reading, now)) send(probe, *due);
    }
}

void PublishFeed::send(std::size_t probe, const Reading& reading) {
    m_sink(kProbeTopics[probe],
           probePayload(reading.utcMs, reading.reading, reading.count, reading.channel));
}

void PublishFeed::alarmEvent(const AlarmEvent& event) {
    m_sink("alarm", alarmPayload(event));
}
