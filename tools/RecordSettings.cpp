#include "RecordSettings.h"

#include "Error.h"
#include "ProbeSettings.h"
#include "SettingsArchive.h"
#include "Win1252.h"

#include <QFileInfo>

namespace {

// Keeps the port, line settings and echo too, which the log reader has no use for.
class RecordTarget : public SettingsRecord {
public:
    explicit RecordTarget(RecordSettings& settings)
        : m_settings(settings) {}
    void setPort(const std::string&, std::int16_t port) override { m_settings.port = port; }
    void setLineSettings(const std::string& text) override { m_settings.lineSettings = text; }
    void setEcho(bool on) override { m_settings.echo = on; }

private:
    RecordSettings& m_settings;
};

// The window starts on what it can use of such a file and lets Setup mend the rest; a recorder
// that nobody may watch does not log with settings that nobody chose, and says how to mend them.
// The problems quote the file's Windows-1252 texts; the message is UTF-8, as its file name.
[[noreturn]] void refuse(const std::string& path, SettingsLoadProblems problems) {
    problems.damage = win1252::toUtf8(problems.damage);
    for (std::string& field : problems.fields)
        field = win1252::toUtf8(field);
    throw Error(settingsRefusalMessage(
        QFileInfo(QString::fromLocal8Bit(path)).fileName().toStdString(), problems,
        "vemo-record records only with settings that the window uses whole: open them in vemo, "
        "check Setup and keep them with Save & Exit."));
}

// The window reads channel 0 for a stored position that names no channel; the recorder
// would then log a channel nobody chose.
std::vector<std::string> refusedChannels(const SettingsRecord& record) {
    std::vector<std::string> refused;
    for (const int selector : {kP1Channel, kP2Channel}) {
        const auto position = record.positions.find(selector);
        if (position != record.positions.end() && !isChannelPosition(position->second))
            refused.push_back(refusedFieldText(
                settingName(selector), std::to_string(position->second), kChannelPositionRefusal));
    }
    return refused;
}

} // namespace

RecordSettings loadRecordSettings(const std::string& path) {
    const QString name = QString::fromLocal8Bit(path);
    if (!QFileInfo(name).isFile())
        throw Error(path + ": " +
                    (QFileInfo::exists(name) ? "not a regular file" : "no such settings file"));
    RecordSettings settings;
    RecordTarget record(settings);
    SettingsLoadProblems problems;
    bool loaded = false;
    try {
        loaded = loadSettingsFile(name, record);
    } catch (const DamagedText& damage) {
        problems.damage = damage.what();
        problems.nothingUsed = true;
        refuse(path, problems);
    } catch (const Error& error) {
        problems.damage = error.what();
        refuse(path, problems);
    }
    if (!loaded) throw Error(path + ": cannot be opened: " + settingsOpenFailure(name));
    problems.fields = refusedChannels(record);
    try {
        settings.probes = probeSetupFrom(record);
    } catch (const Error& error) {
        problems.fields.push_back(error.what());
    }
    if (problems.any()) refuse(path, problems);
    if (settings.port <= 0) settings.port = 1; // as the window starts
    settings.logPath = record.texts[kLogPath];
    return settings;
}

std::vector<CalibrationChange> startupChanges(const ProbeSetup& probes,
                                              const std::vector<CalibrationChange>& recorded,
                                              std::int64_t now) {
    std::vector<CalibrationChange> changes;
    for (int probe = 0; probe < 2; ++probe) {
        const int channel = probes.channels[std::size_t(probe)];
        if (channel < 0) continue;
        const CalibrationChange* last = nullptr;
        for (const CalibrationChange& row : recorded)
            if (row.probe == probe && (!last || row.time >= last->time)) last = &row;
        CalibrationChange change;
        change.time = now;
        change.probe = probe;
        change.channel = std::to_string(channel);
        change.source = kCalibrationStartup;
        change.after = calibrationFieldsOf(probes.calibrations[std::size_t(probe)]);
        change.before = last ? last->after : change.after;
        if (!last || last->channel != change.channel || !sameBits(last->after, change.after))
            changes.push_back(std::move(change));
    }
    return changes;
}
