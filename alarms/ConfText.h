#pragma once

#include <QByteArray>
#include <QString>
#include <map>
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
