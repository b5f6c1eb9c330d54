#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

// The [publish] section of vemo.conf: where the readings go over MQTT. The password is never
// in vemo.conf: password_file names a file whose first line it is.
struct PublishSettings {
    std::string host; // empty: publishing is off
    std::optional<int> port;
    std::string caFile;   // set: TLS, the broker's certificate checked against this CA
    std::string certFile; // the client's own certificate and key, both or neither
    std::string keyFile;
    std::string username;
    std::string passwordFile;
    std::string clientId;    // empty: the broker's library makes one up
    std::string topicPrefix; // empty: vemo/<host name>
    bool retain = false;
    int qos = 0;
    double maxRate = 10; // messages a second per probe

    bool enabled() const { return !host.empty(); }
    // The port given, else 8883 with TLS and 1883 without.
    int effectivePort() const { return port ? *port : caFile.empty() ? 1883 : 8883; }
    std::string effectiveTopicPrefix() const;
    bool operator==(const PublishSettings&) const = default;
};

struct PublishSettingsLoad {
    PublishSettings settings;
    // One line for each entry left out: "vemo.conf:LINE: KEY in [publish]: reason; left out".
    std::vector<std::string> problems;
};

// Reads [publish] of vemo.conf with QSettings and leaves every other section to its reader; a
// missing file or section leaves publishing off with no problem. A damaged or unknown entry is
// left out with a problem that names it, and the rest loads.
PublishSettingsLoad loadPublishSettings(const QString& path);

// The message for the entries of [publish] that were left out; empty when there are none.
std::string publishSettingsMessage(const std::vector<std::string>& problems);

// The first line of the password file, without its line end; none with the reason when it
// cannot be read.
struct PasswordRead {
    std::optional<std::string> password;
    std::string failure;
};
PasswordRead readPasswordFile(const std::string& path);
