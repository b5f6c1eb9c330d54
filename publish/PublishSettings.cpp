#include "PublishSettings.h"

#include "ConfText.h"
#include "ProblemList.h"

#include <QFile>
#include <QSettings>
#include <QSysInfo>
#include <cmath>
#include <functional>
#include <map>

namespace {

const QString kGroup = "publish";

class Reader {
public:
    Reader(const QString& path, TextScan scan, PublishSettingsLoad& load)
        : m_path(path)
        , m_scan(std::move(scan))
        , m_load(load) {}

    void problem(const QString& key, const std::string& what) {
        const auto entry = m_scan.entries.find(kGroup + '/' + key);
        const int line = entry != m_scan.entries.end() ? entry->second.line : 0;
        m_problems.emplace(line, m_path.toStdString() + ":" + std::to_string(line) + ": " +
                                     key.toStdString() + " in [publish]: " + what + "; left out");
    }

    // The value as QSettings reads it; none when the entry is damaged (told).
    std::optional<QString> text(QSettings& file, const QString& key) {
        const QString raw = m_scan.entries[kGroup + '/' + key].raw;
        // QSettings drops double quotes inside a value and splits it at commas: written so,
        // the value would not be what it looks like.
        if (raw.contains('"') && !raw.startsWith('"')) {
            problem(key, "a value holding a double quote must be written whole in double "
                         "quotes, each quote inside as \\\"");
            return std::nullopt;
        }
        const QVariant value = file.value(key);
        if (value.typeId() != QMetaType::QString) {
            problem(key, "a value holding a comma must be written whole in double quotes");
            return std::nullopt;
        }
        return value.toString();
    }

    void read(QSettings& file) {
        PublishSettings& s = m_load.settings;
        const auto string = [&](std::string& to) {
            return [&](const QString& key) {
                if (const auto value = text(file, key)) to = value->toStdString();
            };
        };
        const std::map<QString, std::function<void(const QString&)>> handlers = {
            {"host", string(s.host)},
            {"port",
             [&](const QString& key) {
                 const auto value = text(file, key);
                 if (!value || value->isEmpty()) return;
                 bool ok = false;
                 const int port = value->toInt(&ok);
                 if (ok && port >= 1 && port <= 65535)
                     s.port = port;
                 else
                     problem(key, '"' + value->toStdString() + "\" is not a port (1 to 65535)");
             }},
            {"ca_file", string(s.caFile)},
            {"cert_file", string(s.certFile)},
            {"key_file", string(s.keyFile)},
            {"username", string(s.username)},
            {"password_file", string(s.passwordFile)},
            {"password",
             [&](const QString& key) {
                 problem(key, "a password is never kept in vemo.conf: put it in a file of its "
                              "own and name that file with password_file");
             }},
            {"client_id", string(s.clientId)},
            {"topic_prefix",
             [&](const QString& key) {
                 const auto value = text(file, key);
                 if (!value) return;
                 // A wildcard cannot be published to, and a trailing slash would double.
                 if (value->contains('#') || value->contains('+') || value->endsWith('/'))
                     problem(key, '"' + value->toStdString() +
                                      "\" holds # or + or ends with /, which a topic cannot");
                 else
                     s.topicPrefix = value->toStdString();
             }},
            {"retain",
             [&](const QString& key) {
                 const auto value = text(file, key);
                 if (!value || value->isEmpty()) return;
                 const QString word = value->toLower();
                 if (word == "true" || word == "yes" || word == "on" || word == "1")
                     s.retain = true;
                 else if (word == "false" || word == "no" || word == "off" || word == "0")
                     s.retain = false;
                 else
                     problem(key, '"' + value->toStdString() + "\" is not true or false");
             }},
            {"qos",
             [&](const QString& key) {
                 const auto value = text(file, key);
                 if (!value || value->isEmpty()) return;
                 if (*value == "0" || *value == "1")
                     s.qos = value->toInt();
                 else
                     problem(key, '"' + value->toStdString() + "\" is not 0 or 1");
             }},
            {"max_rate",
             [&](const QString& key) {
                 const auto value = text(file, key);
                 if (!value || value->isEmpty()) return;
                 bool ok = false;
                 const double rate = value->toDouble(&ok);
                 if (ok && std::isfinite(rate) && rate > 0)
                     s.maxRate = rate;
                 else
                     problem(key, '"' + value->toStdString() + "\" is not a number above 0");
             }},
        };
        file.beginGroup(kGroup);
        for (const QString& key : file.childKeys()) {
            const auto handler = handlers.find(key);
            if (handler == handlers.end())
                problem(key, "unknown key");
            else
                handler->second(key);
        }
        file.endGroup();
        if (s.certFile.empty() != s.keyFile.empty()) {
            const QString given = s.certFile.empty() ? "key_file" : "cert_file";
            problem(given, "the client's certificate needs both cert_file and key_file");
            s.certFile.clear();
            s.keyFile.clear();
        }
        for (const auto& [line, text] : m_problems)
            m_load.problems.push_back(text);
    }

private:
    QString m_path;
    TextScan m_scan;
    PublishSettingsLoad& m_load;
    std::multimap<int, std::string> m_problems; // by line, as a person reads the file
};

} // namespace

std::string PublishSettings::effectiveTopicPrefix() const {
    if (!topicPrefix.empty()) return topicPrefix;
    return "vemo/" + QSysInfo::machineHostName().toStdString();
}

PublishSettingsLoad loadPublishSettings(const QString& path) {
    return readConf<PublishSettingsLoad, Reader>(path, "nothing is published");
}

std::string publishSettingsMessage(const std::vector<std::string>& problems) {
    return problemListMessage("These publishing settings cannot be used and were left out; "
                              "publishing runs on the rest:",
                              problems);
}

PasswordRead readPasswordFile(const std::string& path) {
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, "password_file " + path + " cannot be read (" +
                                  file.errorString().toStdString() + ")"};
    QByteArray line = file.readLine();
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, "password_file " + path + " cannot be read (" +
                                  file.errorString().toStdString() + ")"};
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return {line.toStdString(), {}};
}
