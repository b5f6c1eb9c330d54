#include "ConfText.h"

#include <QList>

TextScan scanText(const QByteArray& text) {
    TextScan scan;
    QString group;
    int number = 0;
    for (const QByteArray& bytes : text.split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(bytes).trimmed();
        const qsizetype equals = line.indexOf('=');
        if (line.isEmpty() || line.startsWith(';') || (line.startsWith('#') && equals < 0))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            group = line.mid(1, line.size() - 2).trimmed();
            if (group == "General") group.clear(); // QSettings' name for no group
            scan.groups.try_emplace(group, number);
        } else if (equals > 0) {
            const QString key = line.left(equals).trimmed();
            scan.entries[group.isEmpty() ? key : group + '/' + key] = {
                number, line.mid(equals + 1).trimmed()};
        } else {
            scan.notEntries.push_back(number);
        }
    }
    return scan;
}
