#pragma once

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Where each entry of vemo.conf stands in the text: QSettings gives the values but no lines,
// and each reader of the file names the line of an entry it leaves out.
struct TextScan {
    struct Entry {
        int line;
        QString raw; // the value as written
    };
    std::map<QString, Entry> entries; // by "group/key", as QSettings names them
    std::map<QString, int> groups;    // the line of each group's first header
    std::vector<int> notEntries;      // lines that are neither an entry nor a header
};

TextScan scanText(const QByteArray& text);

// What every reader of vemo.conf's sections shares: where the entries stand, the problems
// found with them, told in the order of the file's lines, and the checks any value goes through.
class ConfReader {
public:
    using Handler = std::function<void(const QString& key)>;

protected:
    ConfReader(const QString& path, TextScan scan)
        : m_scan(std::move(scan))
        , m_path(path) {}

    // "vemo.conf:12: high in [probe1]: what"; a key outside any section has no group.
    void problem(const QString& group, const QString& key, const std::string& what);
    // "vemo.conf:12: what"
    void lineProblem(int line, const std::string& what);
    // The value as QSettings reads it, in the group the file is in; none when the entry is
    // damaged (told).
    std::optional<QString> text(QSettings& file, const QString& group, const QString& key);
    // Reads every key of a group with its handler; a key without one is unknown (told).
    void readGroup(QSettings& file, const QString& group,
                   const std::map<QString, Handler>& handlers);
    // Appends what was found wrong, in the order of the file, as a person reads it.
    void tellProblems(std::vector<std::string>& problems) const;

    TextScan m_scan;

private:
    QString m_path;
    std::multimap<int, std::string> m_problems; // by line
};

// Reads vemo.conf at path into a Load (its settings and problems) with a Reader of the sections
// it takes. A missing file leaves the defaults; one that cannot be read is one problem, which
// ends with what goes on without it (such as "no alarm is set").
template <class Load, class Reader> Load readConf(const QString& path, const std::string& without) {
    Load load;
    QFile file(path);
    if (!file.exists()) return load;
    if (!file.open(QIODevice::ReadOnly)) {
        load.problems.push_back(path.toStdString() + ": cannot be read (" +
                                file.errorString().toStdString() + "); " + without);
        return load;
    }
    Reader reader(path, scanText(file.readAll()), load);
    QSettings settings(path, QSettings::IniFormat);
    reader.read(settings);
    return load;
}
