/*
 * Finds the line number of each entry and section in the raw text, so that problems with the
 * values QSettings returns can name their line. The result of scanText goes into a ConfReader,
 * whose readGroup hands each key to a handler. Problems gather in one map keyed by line until
 * tellProblems copies them out, so that call comes last.
 */
#include "ConfText.h"

#include <QList>
#include <QVariant>

TextScan scanText(const QByteArray& text) {
    TextScan scan;
    QString group;
    int number = 0;
    for (const QByteArray& bytes : text.split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(bytes).trimmed();
        const qsizetype equals = line.indexOf('=');
        // A '#' line holding '=' is not skipped: "#high=5" is recorded as an entry with the key
        // "#high".
        if (line.isEmpty() || line.startsWith(';') || (line.startsWith('#') && equals < 0))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            group = line.mid(1, line.size() - 2).trimmed();
            if (group == "General") group.clear(); // QSettings' name for no group
            scan.groups.try_emplace(group, number);
        } else if (equals > 0) {
            const QString key = line.left(equals).trimmed();
            // A key that stands twice keeps the line and raw text of its last place.
            scan.entries[group.isEmpty() ? key : group + '/' + key] = {
                number, line.mid(equals + 1).trimmed()};
        } else {
            // A line such as "=5" also lands here, since its '=' is at position 0 and leaves no
            // key.
            scan.notEntries.push_back(number);
        }
    }
    return scan;
}

void ConfReader::problem(const QString& group, const QString& key, const std::string& what) {
    const auto entry = m_scan.entries.find(group.isEmpty() ? key : group + '/' + key);
    const int line = entry != m_scan.entries.end() ? entry->second.line : 0;
    lineProblem(line, (group.isEmpty() ? key.toStdString() + " outside any section"
                                       : key.toStdString() + " in [" + group.toStdString() + "]") +
                          ": " + what);
}

void ConfReader::lineProblem(int line, const std::string& what) {
    m_problems.emplace(line, m_path.toStdString() + ":" + std::to_string(line) + ": " + what);
}

std::optional<QString> ConfReader::text(QSettings& file, const QString& group, const QString& key) {
    const QString raw = m_scan.entries[group + '/' + key].raw;
    // QSettings drops double quotes inside a value and splits it at commas: written so, the
    // value would not be what it looks like.
    if (raw.contains('"') && !raw.startsWith('"')) {
        problem(group, key,
                "a value holding a double quote must be written whole in double quotes, "
                "each quote inside as \\\"; left out");
        return std::nullopt;
    }
    // The key is looked up without its group, so this relies on the beginGroup in readGroup.
    const QVariant value = file.value(key);
    // An unquoted 1,5 comes back from QSettings as a list of two strings, not as one string.
    if (value.typeId() != QMetaType::QString) {
        problem(group, key,
                "a value holding a comma must be written whole in double quotes; left out");
        return std::nullopt;
    }
    return value.toString();
}

void ConfReader::readGroup(QSettings& file, const QString& group,
                           const std::map<QString, Handler>& handlers) {
    file.beginGroup(group);
    for (const QString& key : file.childKeys()) {
        const auto handler = handlers.find(key);
        if (handler == handlers.end())
            problem(group, key, "unknown key; left out");
        else
            handler->second(key);
    }
    file.endGroup();
}

void ConfReader::tellProblems(std::vector<std::string>& problems) const {
    for (const auto& [line, text] : m_problems)
        problems.push_back(text);
}
