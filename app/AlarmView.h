#pragma once

#include <QString>
#include <string>
#include <vector>

// The message for the entries of vemo.conf that were left out, one line each; empty when
// there are none.
std::string alarmSettingsMessage(const std::vector<std::string>& problems);

// The status line's tool tip with the alarms' failures under it: the event log that cannot be
// written, and the latest failure of the alarm command; either may be empty.
QString withAlarmFailures(const QString& toolTip, const std::string& eventLogFailure,
                          const std::string& commandFailure);
