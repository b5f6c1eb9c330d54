#pragma once

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <map>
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
