#include "AlarmSettings.h"

#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cmath>
#include <functional>
#include <map>

namespace {

const QString kProbeGroups[] = {"probe1", "probe2"};
const QString kAlarmsGroup = "alarms";

std::string numberText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toStdString();
}

// Where each entry stands in the text: QSettings gives the values but no lines.
struct TextScan {
    struct Entry {
        int line;
        QString raw; // the value as written
    };
    std::map<QString, Entry> entries; // by "group/key", as QSettings names them
    std::map<QString, int> groups;    // the line of each group's first header
    std::vector<int> notEntries;      // lines that are neither an entry nor a header
};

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

// Reads one file's entries and collects what is wrong with them.
class Reader {
public:
    Reader(const QString& path, TextScan scan, AlarmSettingsLoad& load)
        : m_path(path)
        , m_scan(std::move(scan))
        , m_load(load) {}

    // "vemo.conf:12: high in [probe1]: ..."
    void problem(const QString& group, const QString& key, const std::string& what) {
        const auto entry = m_scan.entries.find(group.isEmpty() ? key : group + '/' + key);
        const int line = entry != m_scan.entries.end() ? entry->second.line : 0;
        lineProblem(line,
                    (group.isEmpty() ? key.toStdString() + " outside any section"
                                     : key.toStdString() + " in [" + group.toStdString() + "]") +
                        ": " + what);
    }
    void lineProblem(int line, const std::string& what) {
        m_problems.emplace(line, m_path.toStdString() + ":" + std::to_string(line) + ": " + what);
    }

    // The value as QSettings reads it; none when the entry is damaged (told) or empty.
    std::optional<QString> text(QSettings& file, const QString& group, const QString& key) {
        const QString raw = m_scan.entries[group + '/' + key].raw;
        // QSettings drops double quotes inside a value and splits it at commas: written so,
        // the value would not be what it looks like.
        if (raw.contains('"') && !raw.startsWith('"')) {
            problem(group, key,
                    "a value holding a double quote must be written whole in double quotes, "
                    "each quote inside as \\\"; left out");
            return std::nullopt;
        }
        const QVariant value = file.value(key);
        if (value.typeId() != QMetaType::QString) {
            problem(group, key,
                    "a value holding a comma must be written whole in double quotes; left out");
            return std::nullopt;
        }
        if (value.toString().isEmpty()) return std::nullopt;
        return value.toString();
    }

    // A number, at least minimum when given; none when not set or not usable (told).
    std::optional<double> number(QSettings& file, const QString& group, const QString& key,
                                 std::optional<double> minimum) {
        const std::optional<QString> value = text(file, group, key);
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

    using Handler = std::function<void(const QString& key)>;
    // Reads every key of a group with its handler; a key without one is unknown.
    void readGroup(QSettings& file, const QString& group,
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
                if (const auto value = text(file, group, key)) to = value->toStdString();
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
            } else {
                lineProblem(m_scan.groups[group],
                            "unknown section [" + group.toStdString() + "]; left out");
            }
        }
        // In the order of the file, as a person reads it.
        for (const auto& [line, text] : m_problems)
            m_load.problems.push_back(text);
    }

private:
    QString m_path;
    TextScan m_scan;
    AlarmSettingsLoad& m_load;
    std::multimap<int, std::string> m_problems; // by line
};

void setOrRemove(QSettings& file, const QString& key, const std::optional<double>& value) {
    if (value)
        file.setValue(key, QString::fromStdString(numberText(*value)));
    else
        file.remove(key);
}

void writeProbeLimits(QSettings& file, std::size_t probe, const ProbeLimits& limits) {
    file.beginGroup(kProbeGroups[probe]);
    setOrRemove(file, "high", limits.high);
    setOrRemove(file, "low", limits.low);
    setOrRemove(file, "high_high", limits.highHigh);
    setOrRemove(file, "low_low", limits.lowLow);
    file.setValue("hysteresis", QString::fromStdString(numberText(limits.hysteresis)));
    file.setValue("delay", QString::fromStdString(numberText(limits.delaySeconds)));
    file.endGroup();
}

// Writes the file out; why it could not be, empty when it was.
std::string synced(QSettings& file, const QString& path) {
    file.sync();
    if (file.status() == QSettings::NoError) return {};
    // QSettings tells no reason; the folder is where a replaced file is written.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    return "Cannot write " + path.toStdString() + ": " +
           (folder.isWritable() ? "the file could not be replaced" : "its folder is not writable");
}

} // namespace

QString alarmSettingsPath(const QString& settingsPath) {
    return QFileInfo(settingsPath).dir().filePath("vemo.conf");
}

AlarmSettingsLoad loadAlarmSettings(const QString& path) {
    AlarmSettingsLoad load;
    QFile file(path);
    if (!file.exists()) return load;
    if (!file.open(QIODevice::ReadOnly)) {
        load.problems.push_back(path.toStdString() + ": cannot be read (" +
                                file.errorString().toStdString() + "); no alarm is set");
        return load;
    }
    Reader reader(path, scanText(file.readAll()), load);
    QSettings settings(path, QSettings::IniFormat);
    reader.read(settings);
    return load;
}

std::string saveAlarmSettings(const QString& path, const AlarmSettings& settings) {
    QSettings file(path, QSettings::IniFormat);
    for (std::size_t probe = 0; probe < 2; ++probe)
        writeProbeLimits(file, probe, settings.probes[probe]);
    file.beginGroup(kAlarmsGroup);
    file.setValue("no_data_seconds", QString::fromStdString(numberText(settings.noDataSeconds)));
    file.setValue("command", QString::fromStdString(settings.command));
    file.setValue("event_log", QString::fromStdString(settings.eventLog));
    file.endGroup();
    return synced(file, path);
}

std::string saveProbeLimits(const QString& path, int probe, const ProbeLimits& limits) {
    QSettings file(path, QSettings::IniFormat);
    writeProbeLimits(file, std::size_t(probe), limits);
    return synced(file, path);
}

QByteArray eventLogPath(const AlarmSettings& settings, const std::string& dataLogPath) {
    if (!settings.eventLog.empty())
        return QFile::encodeName(QString::fromStdString(settings.eventLog));
    const std::size_t slash = dataLogPath.find_last_of('/');
    return win1252::localPath(dataLogPath.substr(0, slash + 1) + "alarms.csv");
}

std::string alarmSettingsMessage(const std::vector<std::string>& problems) {
    if (problems.empty()) return {};
    std::string message = "These alarm settings cannot be used and were left out; the alarms "
                          "run on the rest:\n";
    for (const std::string& problem : problems)
        message += "    " + problem + "\n";
    return message;
}
