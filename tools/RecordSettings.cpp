#include "RecordSettings.h"

#include "Error.h"
#include "ProbeSettings.h"
#include "SettingsArchive.h"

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

[[noreturn]] void refuse(const std::string& path, SettingsLoadProblems problems) {
    throw Error(settingsLoadMessage(
        QFileInfo(QString::fromLocal8Bit(path)).fileName().toStdString(), problems));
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
    if (!loaded) throw Error(path + ": cannot be opened");
    try {
        settings.probes = probeSetupFrom(record);
    } catch (const Error& error) {
        problems.fields.push_back(error.what());
        refuse(path, problems);
    }
    if (settings.port <= 0) settings.port = 1; // as the window starts
    settings.logPath = record.texts[kLogPath];
    return settings;
}
