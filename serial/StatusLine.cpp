/*
 * Words the port's state for the user, as a status line and as a tool tip.
 */
#include "StatusLine.h"

#include "Win1252.h"

std::string formatStatusLine(std::int16_t port, bool open, const std::string& settings, int echo) {
    // Port 1, open, with settings "9600,n,8,1" and echo 0 gives "Com 1 OK: 9600,n,8,1 echo:0".
    return "Com " + std::to_string(port) + (open ? " OK: " : " ERR: ") + settings +
           " echo:" + std::to_string(echo);
}

QString statusToolTip(std::int16_t port, bool open, const QString& device,
                      const std::string& problem) {
    // Being open comes first, so a problem text passed along with an open port is not shown.
    if (open) return QStringLiteral("COM%1 is %2").arg(port).arg(device);
    if (!problem.empty()) return win1252::toQString(problem);
    return QStringLiteral("COM%1 is closed").arg(port);
}

QString withInvalidLineCount(const QString& toolTip, std::uint64_t invalidLines) {
    return toolTip + QStringLiteral("\nInvalid lines since start: %1").arg(invalidLines);
}
