#pragma once

#include <QColor>
#include <QString>
#include <string>
#include <vector>

class AlarmRules;

// The status line's tool tip with the alarms' failures under it, one line each (the event log
// that cannot be written, the latest failure of the alarm command, why no desktop notification
// is shown); empty ones are left out.
QString withAlarmFailures(const QString& toolTip, const std::vector<std::string>& failures);

// How a temperature display shows its probe's alarms, keeping its text: amber while a warning
// is active, red while a critical alarm or a probe fault is, and grey, saying since when, while
// no data comes, as its reading is then old whatever it says. Returned alarms colour nothing.
struct DisplayLook {
    QColor background; // invalid: the display's own
    QString toolTip;
    bool operator==(const DisplayLook&) const = default;
};
inline const QColor kWarningColour{255, 191, 0};
inline const QColor kCriticalColour{255, 80, 80};
inline const QColor kNoDataColour{170, 170, 170};
DisplayLook displayLook(const AlarmRules& rules, int probe);

// The status line's text colour: red while the port is not open (its "ERR" line) or the data
// log cannot be written, the two failures that stop samples from being recorded; otherwise its
// own (invalid).
inline const QColor kErrColour{200, 0, 0};
QColor statusLineColour(bool portOpen, bool logFailing);
