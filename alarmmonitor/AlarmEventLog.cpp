/*
 * Turns an alarm event into text fields, and those into a readable sentence or a CSV row for the
 * alarm log. Both forms start from alarmEventFields, so a change to a field there shows in each,
 * and in the alarm command's environment.
 */
#include "AlarmEventLog.h"

#include "Calibration.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace {

std::string isoTime(std::int64_t utcMs) {
    // Rounds down before 1970 too: -1 ms gives (-1 - 999) / 1000 = -1, where plain division would
    // give 0.
    const std::time_t seconds = std::time_t(utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000);
    std::tm utc{};
    char text[32];
    if (!gmtime_r(&seconds, &utc) || !std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc))
        return "?";
    return text;
}

std::string shortest(double value) {
    char text[32];
    // Without a precision, to_chars writes the fewest digits that read back as the same double:
    // 0.1 stays "0.1", whatever the locale.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

} // namespace

AlarmEventFields alarmEventFields(const AlarmEvent& event) {
    // Probes count from 0 inside and from 1 in text; a negative probe gives an empty field.
    return {
        isoTime(event.utcMs),          event.id.probe < 0 ? "" : std::to_string(event.id.probe + 1),
        alarmKindName(event.id.kind),  alarmStateName(event.state),
        formatOneDecimal(event.value), event.limit ? shortest(*event.limit) : ""};
}

std::string alarmEventText(const AlarmEvent& event) {
    const AlarmEventFields fields = alarmEventFields(event);
    const bool noData = event.id.kind == AlarmKind::NoData;
    // A NoData event carries seconds, not a temperature.
    const char* unit = noData ? " s" : " °C";
    std::string text = (noData ? "" : "P" + fields.probe + " ") + fields.kind + " " + fields.state +
                       ": " + fields.value + unit + (noData ? " without a sample" : "");
    if (event.limit) text += ", limit " + fields.limit + unit;
    return text;
}

std::string alarmEventRow(const AlarmEvent& event) {
    const AlarmEventFields fields = alarmEventFields(event);
    return fields.time + ',' + fields.probe + ',' + fields.kind + ',' + fields.state + ',' +
           fields.value + ',' + fields.limit + "\r\n";
}

std::string appendAlarmEvent(const QByteArray& localPath, const AlarmEvent& event,
                             const FileWrite& write) {
    return appendWhole(localPath, alarmEventRow(event), write, kAlarmLogHeader);
}
