/*
 * Turns alarm states and failure messages into tool tips and colours, as plain functions that keep
 * no state between calls.
 */
#include "AlarmView.h"

#include "AlarmRules.h"

#include <QDateTime>

QString withAlarmFailures(const QString& toolTip, const std::vector<std::string>& failures) {
    QString text = toolTip;
    for (const std::string& failure : failures)
        if (!failure.empty()) text += '\n' + QString::fromStdString(failure);
    return text;
}

DisplayLook displayLook(const AlarmRules& rules, int probe) {
    // Tested first and returned at once, so grey replaces whatever the probe's own alarms would
    // show; the -1 names no probe.
    if (isActive(rules.state({-1, AlarmKind::NoData})))
        return {kNoDataColour, "No data since " +
                                   QDateTime::fromMSecsSinceEpoch(rules.dataSince(), Qt::UTC)
                                       .toString("yyyy-MM-dd HH:mm:ss") +
                                   " UTC"};
    DisplayLook look;
    QStringList active;
    for (AlarmKind kind : ProbeAlarms::kKinds) {
        if (!isActive(rules.state({probe, kind}))) continue;
        active << alarmKindName(kind);
        // Critical overwrites, while a warning fills only an unset background, so the order of
        // kKinds does not matter: a warning before or after a critical alarm still ends red.
        if (isCritical(kind))
            look.background = kCriticalColour;
        else if (!look.background.isValid())
            look.background = kWarningColour;
    }
    if (!active.isEmpty()) look.toolTip = "Active alarms: " + active.join(", ");
    return look;
}

QColor statusLineColour(bool portOpen, bool logFailing) {
    return portOpen && !logFailing ? QColor() : kErrColour;
}
