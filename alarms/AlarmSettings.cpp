#include "AlarmSettings.h"

#include "ConfText.h"
#include "ProblemList.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

const QString kProbeGroups[] = {"probe1", "probe2"};
const QString kAlarmsGroup = "alarms";
const QString kPublishGroup = "publish";

std::string numberText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toStdString();
}

// Reads one file's alarm sections and collects what is wrong with them.
class Reader : ConfReader {
public:
    Reader(const QString& path, TextScan scan, AlarmSettingsLoad& load)
        : ConfReader(path, std::move(scan))
        , m_load(load) {}

    // The value as QSettings reads it; none when the entry is damaged (told) or empty.
    std::optional<QString> givenText(QSettings& file, const QString& group, const QString& key) {
        std::optional<QString> value = text(file, group, key);
        if (value && value->isEmpty()) return std::nullopt;
        return value;
    }

    // A number, at least minimum when given; none when not set or not usable (told).
    std::optional<double> number(QSettings& file, const QString& group, const QString& key,
                                 std::optional<double> minimum) {
        const std::optional<QString> value = givenText(file, group, key);
        if (!value) return std::nullopt;
        bool ok = false;
        const double number = value->toDouble(&ok);
        if (!ok || !std::isfinite(number)) {
            problem(group, key, '"' + value->toStdString() + "\" is not a number; left out");
            return std::nullopt;
        }
        if (minimum && number < *minimum) {
            problem(group, key,
                    '"' + value->toStdString() + "\" is below " + numberText(*minimum) +
                        "; left out");
            return std::nullopt;
        }
        return number;
    }

    void readProbe(QSettings& file, const QString& group, ProbeLimits& limits) {
        const auto limit = [&](std::optional<double>& to) {
            return [&, group](const QString& key) { to = number(file, group, key, std::nullopt); };
        };
        const auto atLeastZero = [&](double& to) {
            return [&, group](const QString& key) {
                if (const auto value = number(file, group, key, 0.0)) to = *value;
            };
        };
        readGroup(file, group,
                  {{"high", limit(limits.high)},
                   {"low", limit(limits.low)},
                   {"high_high", limit(limits.highHigh)},
                   {"low_low", limit(limits.lowLow)},
                   {"hysteresis", atLeastZero(limits.hysteresis)},
                   {"delay", atLeastZero(limits.delaySeconds)}});
        order(group, limits.high, "high", limits.highHigh, "high_high", Drop::Upper);
        order(group, limits.lowLow, "low_low", limits.low, "low", Drop::Lower);
        order(group, limits.low, "low", limits.high, "high", Drop::Lower);
    }

    // A lower limit must lie below the upper one; otherwise the critical one of the pair (for
    // low and high: low) is left out.
    enum class Drop { Lower, Upper };
    void order(const QString& group, std::optional<double>& lower, const char* lowerKey,
               std::optional<double>& upper, const char* upperKey, Drop drop) {
        if (!lower || !upper || *lower < *upper) return;
        const std::string lowerText = std::string(lowerKey) + " " + numberText(*lower);
        const std::string upperText = std::string(upperKey) + " " + numberText(*upper);
        if (drop == Drop::Lower)
            problem(group, lowerKey,
                    numberText(*lower) + " is not below " + upperText + "; left out");
        else
            problem(group, upperKey,
                    numberText(*upper) + " is not above " + lowerText + "; left out");
        (drop == Drop::Lower ? lower : upper).reset();
    }

    void readAlarms(QSettings& file, AlarmSettings& settings) {
        const QString group = kAlarmsGroup;
        const auto path = [&](std::string& to) {
            return [&, group](const QString& key) {
                if (const auto value = givenText(file, group, key)) to = value->toStdString();
            };
        };
        readGroup(file, group,
                  {{"no_data_seconds",
                    [&](const QString& key) {
                        if (const auto value = number(file, group, key, 0.0))
                            settings.noDataSeconds = *value;
                    }},
                   {"command", path(settings.command)},
                   {"event_log", path(settings.eventLog)}});
    }

    void read(QSettings& file) {
        for (int line : m_scan.notEntries)
            lineProblem(line, "not an entry (key=value) nor a [section]; left out");
        for (const QString& key : file.childKeys())
            problem({}, key, "unknown key; left out");
        for (const QString& group : file.childGroups()) {
            if (group == kProbeGroups[0] || group == kProbeGroups[1]) {
                const std::size_t probe = group == kProbeGroups[0] ? 0 : 1;
                readProbe(file, group, m_load.settings.probes[probe]);
            } else if (group == kAlarmsGroup) {
                readAlarms(file, m_load.settings);
            } else if (group == kPublishGroup) {
                // The publishing settings have a reader of their own.
            } else {
                lineProblem(m_scan.groups[group],
                            "unknown section [" + group.toStdString() + "]; left out");
            }
        }
        tellProblems(m_load.problems);
    }

private:
    AlarmSettingsLoad& m_load;
};

// One entry to write: the value as the file gives it, or none to remove the key.
struct Entry {
    QByteArray key;
    std::optional<QByteArray> value;
};
using Entries = std::vector<Entry>;

std::optional<QByteArray> numberEntry(const std::optional<double>& value) {
    if (!value) return std::nullopt;
    return QByteArray::fromStdString(numberText(*value));
}

// A text as QSettings reads it back: in double quotes, with \ and \" inside, when it holds
// what would otherwise end, split or change it.
QByteArray textEntry(const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    const bool plain =
        bytes.trimmed() == bytes && !bytes.startsWith('"') &&
        std::none_of(bytes.begin(), bytes.end(), [](char c) {
            return c == ',' || c == ';' || c == '"' || c == '\\' || c == '\n' || c == '\r';
        });
    if (plain) return bytes;
    QByteArray quoted = "\"";
    for (char c : bytes) {
        if (c == '\n')
            quoted += "\\n";
        else if (c == '\r')
            quoted += "\\r";
        else
            quoted += (c == '"' || c == '\\') ? QByteArray("\\") + c : QByteArray(1, c);
    }
    return quoted + '"';
}

Entries probeEntries(const ProbeLimits& limits) {
    return {{"high", numberEntry(limits.high)},
            {"low", numberEntry(limits.low)},
            {"high_high", numberEntry(limits.highHigh)},
            {"low_low", numberEntry(limits.lowLow)},
            {"hysteresis", numberEntry(limits.hysteresis)},
            {"delay", numberEntry(limits.delaySeconds)}};
}

// Where a line's value stands: after the '=' and its blanks, up to the blanks before a ';'
// comment outside double quotes, or the end of the line.
struct ValueSpan {
    qsizetype begin, end;
};
ValueSpan valueSpan(const QByteArray& line, qsizetype equals) {
    qsizetype begin = equals + 1;
    while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t'))
        ++begin;
    qsizetype end = line.size();
    bool quoted = false;
    for (qsizetype i = begin; i < line.size(); ++i) {
        if (line[i] == '\\' && quoted)
            ++i;
        else if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ';' && !quoted) {
            end = i;
            break;
        }
    }
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    return {begin, end};
}

// The file's text with the group's entries set or removed and every other byte as it was, so
// that comments, blank lines, the order of entries and everything the program does not know
// stay. An entry is changed on its own line (each line, should the key stand twice), keeping
// the comment after it; a new one goes after the group's last entry, and a missing group is
// added at the end.
QByteArray withEntries(const QByteArray& text, const QString& group, const Entries& entries) {
    const QByteArray lineEnd = text.contains("\r\n") ? "\r" : ""; // before each '\n'
    QList<QByteArray> lines = text.split('\n');
    const bool endsWithNewline = text.isEmpty() || text.endsWith('\n');
    if (endsWithNewline) lines.removeLast(); // the empty piece after the last newline
    std::vector<bool> written(entries.size(), false);
    qsizetype insertAt = -1; // after the group's last entry, or its header
    bool inGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            inGroup = QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2).trimmed()) == group;
            if (inGroup) insertAt = i + 1;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inGroup || trimmed.startsWith(';') || equals <= 0) continue;
        insertAt = i + 1;
        const QByteArray key = line.left(equals).trimmed();
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (entries[e].key != key) continue;
            written[e] = true;
            if (!entries[e].value) {
                lines.removeAt(i--);
                --insertAt;
                break;
            }
            const ValueSpan span = valueSpan(line, equals);
            lines[i] = line.left(span.begin) + *entries[e].value + lines[i].mid(span.end);
            break;
        }
    }
    QList<QByteArray> added;
    for (std::size_t e = 0; e < entries.size(); ++e)
        if (!written[e] && entries[e].value) added << entries[e].key + '=' + *entries[e].value;
    if (insertAt < 0 && !added.isEmpty()) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << lineEnd;
        lines << '[' + group.toUtf8() + ']' + lineEnd;
        insertAt = lines.size();
    }
    for (const QByteArray& line : added)
        lines.insert(insertAt++, line + lineEnd);
    QByteArray result = lines.join('\n');
    if (!lines.isEmpty() && (endsWithNewline || !added.isEmpty())) result += '\n';
    return result;
}

// Sets the groups' entries in the file at the path, which is replaced whole. Returns why it
// could not be read or written, empty when it was.
std::string writeEntries(const QString& path,
                         const std::vector<std::pair<QString, Entries>>& groups) {
    QByteArray text;
    QFile old(path);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            return "Cannot read " + path.toStdString() + ": " + old.errorString().toStdString();
        text = old.readAll();
    }
    for (const auto& [group, entries] : groups)
        text = withEntries(text, group, entries);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return "Cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
    return {};
}

} // namespace

QString alarmSettingsPath(const QString& settingsPath) {
    return QFileInfo(settingsPath).dir().filePath("vemo.conf");
}

AlarmSettingsLoad loadAlarmSettings(const QString& path) {
    return readConf<AlarmSettingsLoad, Reader>(path, "no alarm is set");
}

std::string saveAlarmSettings(const QString& path, const AlarmSettings& settings) {
    return writeEntries(path, {{kProbeGroups[0], probeEntries(settings.probes[0])},
                               {kProbeGroups[1], probeEntries(settings.probes[1])},
                               {kAlarmsGroup,
                                {{"no_data_seconds", numberEntry(settings.noDataSeconds)},
                                 {"command", textEntry(settings.command)},
                                 {"event_log", textEntry(settings.eventLog)}}}});
}

std::string saveProbeLimits(const QString& path, int probe, const ProbeLimits& limits) {
    return writeEntries(path, {{kProbeGroups[std::size_t(probe)], probeEntries(limits)}});
}

QByteArray eventLogPath(const AlarmSettings& settings, const std::string& dataLogPath) {
    if (!settings.eventLog.empty())
        return QFile::encodeName(QString::fromStdString(settings.eventLog));
    const std::size_t slash = dataLogPath.find_last_of('/');
    return win1252::localPath(dataLogPath.substr(0, slash + 1) + "alarms.csv");
}

std::string alarmSettingsMessage(const std::vector<std::string>& problems) {
    return problemListMessage("These alarm settings cannot be used and were left out; the alarms "
                              "run on the rest:",
                              problems);
}
