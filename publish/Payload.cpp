/*
 * Builds the JSON texts by plain concatenation, with the numbers that may be non-finite going
 * through jsonNumber, so a NaN becomes null and the object stays valid JSON.
 */
#include "Payload.h"

#include <QDateTime>
#include <charconv>
#include <cmath>

namespace {

// The shortest text that reads back as the same number; null for NaN and infinities, which
// JSON has no words for.
template <typename Number> std::string jsonNumber(Number value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    // to_chars writes no terminating zero, so the string is cut at result.ptr. The shortest digits
    // depend on the type: a float 0.1 gives 0.1, not the longer digits of its value as a double.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

std::string utcMillisText(std::int64_t utcMs) {
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

std::string probePayload(std::int64_t utcMs, const ProbeReading& reading, std::uint32_t count,
                         int channel) {
    return "{\"time\":\"" + utcMillisText(utcMs) +
           "\",\"temperature\":" + jsonNumber(reading.celsius) +
           ",\"count\":" + std::to_string(count) + ",\"channel\":" + std::to_string(channel) +
           ",\"out_of_range\":" + (reading.outOfRange ? "true" : "false") + "}";
}

std::string alarmPayload(const AlarmEvent& event) {
    // Probes count from 0 inside and from 1 in the payload: 0 becomes 1, and a negative probe
    // becomes null.
    return "{\"time\":\"" + utcMillisText(event.utcMs) + "\",\"probe\":" +
           (event.id.probe < 0 ? std::string("null") : std::to_string(event.id.probe + 1)) +
           ",\"alarm\":\"" + alarmKindName(event.id.kind) + "\",\"state\":\"" +
           alarmStateName(event.state) + "\",\"value\":" + jsonNumber(event.value) +
           ",\"limit\":" + (event.limit ? jsonNumber(*event.limit) : std::string("null")) + "}";
}
