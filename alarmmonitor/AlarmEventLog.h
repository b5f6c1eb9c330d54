#pragma once

#include "AlarmRules.h"
#include "DataLog.h"

#include <string>

// An event's fields as text, as the event log and the command's environment give them.
struct AlarmEventFields {
    std::string time;  // ISO 8601 UTC to the second: 2026-03-09T08:00:00Z
    std::string probe; // "1" or "2"; empty for no data, which concerns the port
    std::string kind;  // alarmKindName
    std::string state; // alarmStateName
    std::string value; // one decimal as the display shows a temperature; no data: seconds
    std::string limit; // the shortest text that reads back as the limit; empty for a fault
};
AlarmEventFields alarmEventFields(const AlarmEvent& event);

// One line for people: "P1 high active: 31.2 °C, limit 30 °C".
std::string alarmEventText(const AlarmEvent& event);

// The event log's columns, and one event as a row of it; both end in CR LF, as vemo-log's CSV.
inline constexpr const char* kAlarmLogHeader = "time,probe,kind,state,value,limit\r\n";
std::string alarmEventRow(const AlarmEvent& event);

// Appends the event's row to the CSV file at the path (in the system's file name encoding),
// after the header row when the file is empty or new; opened and closed for this one row.
// Returns why it failed, empty when written.
std::string appendAlarmEvent(const QByteArray& localPath, const AlarmEvent& event,
                             const FileWrite& write = ::write);
