/*
 * Reads the [publish] section into PublishSettings, and a password file into a string.
 * loadPublishSettings uses Reader, whose read gives each key a handler that checks and stores one
 * value or reports it as left out. A value left out keeps the field's default, so one bad entry
 * does not cost the others. Only after the single keys are read is the certificate pair checked as
 * a whole.
 */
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

// Reads one file's [publish] section and collects what is wrong with it.
class Reader : ConfReader {
public:
    Reader(const QString& path, TextScan scan, PublishSettingsLoad& load)
        : ConfReader(path, std::move(scan))
        , m_load(load) {}

    void leftOut(const QString& key, const std::string& why) {
        problem(kGroup, key, why + "; left out");
    }
    std::optional<QString> text(QSettings& file, const QString& key) {
        return ConfReader::text(file, kGroup, key);
    }

    void read(QSettings& file) {
        PublishSettings& s = m_load.settings;
        // Makes the handler of a plain text key. The parameter is itself a reference, so the inner
        // lambda writes straight into the settings field, and an absent value leaves the field as
        // it was.
        const auto string = [&](std::string& to) {
            return [&](const QString& key) {
                if (const auto value = text(file, key)) to = value->toStdString();
            };
        };
        const std::map<QString, Handler> handlers = {
            {"host", string(s.host)},
            {"port",
             [&](const QString& key) {
                 const auto value = text(file, key);
                 // An empty value counts as not given, so effectivePort goes on choosing 1883 or
                 // 8883 by ca_file.
                 if (!value || value->isEmpty()) return;
                 bool ok = false;
                 const int port = value->toInt(&ok);
                 // toInt clears ok unless the whole text is a number, so 1883x is refused like 0
                 // and 65536.
                 if (ok && port >= 1 && port <= 65535)
                     s.port = port;
                 else
                     leftOut(key, '"' + value->toStdString() + "\" is not a port (1 to 65535)");
             }},
            {"ca_file", string(s.caFile)},
            {"cert_file", string(s.certFile)},
            {"key_file", string(s.keyFile)},
            {"username", string(s.username)},
            {"password_file", string(s.passwordFile)},
            {"password",
             [&](const QString& key) {
                 // The value is neither read nor quoted here; only the key and this advice are
                 // reported.
                 leftOut(key, "a password is never kept in vemo.conf: put it in a file of its "
                              "own and name that file with password_file");
             }},
            {"client_id", string(s.clientId)},
            {"topic_prefix",
             [&](const QString& key) {
                 const auto value = text(file, key);
                 // An empty prefix passes, and effectiveTopicPrefix then builds one from the host
                 // name.
                 if (!value) return;
                 // A wildcard cannot be published to, and a trailing slash would double.
                 if (value->contains('#') || value->contains('+') || value->endsWith('/'))
                     leftOut(key, '"' + value->toStdString() +
                                      "\" holds # or + or ends with /, which a topic cannot");
                 else
                     s.topicPrefix = value->toStdString();
             }},
            {"retain",
             [&](const QString& key) {
                 const auto value = text(file, key);
                 if (!value || value->isEmpty()) return;
                 // Lower case first, so True and YES are taken as well.
                 const QString word = value->toLower();
                 if (word == "true" || word == "yes" || word == "on" || word == "1")
                     s.retain = true;
                 else if (word == "false" || word == "no" || word == "off" || word == "0")
                     s.retain = false;
                 else
                     leftOut(key, '"' + value->toStdString() + "\" is not true or false");
             }},
            {"qos",
             [&](const QString& key) {
                 const auto value = text(file, key);
                 if (!value || value->isEmpty()) return;
                 // The text is compared and not the number, so 01 is refused as well as 2.
                 if (*value == "0" || *value == "1")
                     s.qos = value->toInt();
                 else
                     leftOut(key, '"' + value->toStdString() + "\" is not 0 or 1");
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
                     leftOut(key, '"' + value->toStdString() + "\" is not a number above 0");
             }},
        };
        readGroup(file, kGroup, handlers);
        // True when exactly one of the two is set. It waits for the handlers, as either key may
        // come first in the file.
        if (s.certFile.empty() != s.keyFile.empty()) {
            // The problem names the entry that is there: with cert_file alone, keyFile is empty
            // and cert_file is reported. Both are then cleared, so no half pair reaches the TLS
            // setup.
            const QString given = s.certFile.empty() ? "key_file" : "cert_file";
            leftOut(given, "the client's certificate needs both cert_file and key_file");
            s.certFile.clear();
            s.keyFile.clear();
        }
        // Comes last, so that the pair's problem is told too.
        tellProblems(m_load.problems);
    }

private:
    PublishSettingsLoad& m_load;
};

} // namespace

std::string PublishSettings::effectiveTopicPrefix() const {
    if (!topicPrefix.empty()) return topicPrefix;
    // A host named lab1 gives vemo/lab1.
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
    // readLine gives an empty array for a failed read as well as for an empty file. Without this
    // check a failure would pass for an empty password.
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, "password_file " + path + " cannot be read (" +
                                  file.errorString().toStdString() + ")"};
    // Takes off LF and CRLF alike, but leaves blanks, which may belong to the password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // An empty file gives an empty password, which is not the same as none.
    return {line.toStdString(), {}};
}
