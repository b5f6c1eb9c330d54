#include "AlarmView.h"

std::string alarmSettingsMessage(const std::vector<std::string>& problems) {
    if (problems.empty()) return {};
    std::string message = "These alarm settings cannot be used and were left out; the alarms "
                          "run on the rest:\n";
    for (const std::string& problem : problems)
        message += "    " + problem + "\n";
    return message;
}

QString withAlarmFailures(const QString& toolTip, const std::string& eventLogFailure,
                          const std::string& commandFailure) {
    QString text = toolTip;
    for (const std::string* failure : {&eventLogFailure, &commandFailure})
        if (!failure->empty()) text += '\n' + QString::fromStdString(*failure);
    return text;
}
