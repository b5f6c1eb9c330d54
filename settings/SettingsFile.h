#pragma once

#include "FileReplace.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class LoadArchive;
class StoreArchive;

// The settings file "vemo.dat": sixteen fields back to back, no header, in the order that
// kSettingFields gives. Eleven are the texts of the main window's hidden carriers, two the
// positions of the channel selectors, then the port, the line settings and the echo flag as
// texts.

inline constexpr const char* kDefaultLineSettings = "9600,N,8,1";

// Where loaded fields go; each is applied as soon as it has been read, so a file that ends
// early leaves the fields before the end applied.
class SettingsFileTarget {
public:
    virtual ~SettingsFileTarget() = default;
    virtual void setCarrierText(int controlId, const std::string& text) = 0;
    // The position as stored, also when it lies outside the selector's list.
    virtual void selectChannel(int selectorId, std::int32_t position) = 0;
    virtual void setPort(const std::string& carrierText, std::int16_t port) = 0;
    virtual void setLineSettings(const std::string& text) = 0;
    virtual void setEcho(bool on) = 0;
};

// Where saved fields come from.
class SettingsFileSource {
public:
    virtual ~SettingsFileSource() = default;
    virtual std::string carrierText(int controlId) const = 0;
    // -1 when the selector has no selection.
    virtual std::int32_t channelPosition(int selectorId) const = 0;
    virtual std::int16_t commPort() const = 0;
    virtual std::string commSettings() const = 0;
    virtual bool echoChecked() const = 0;
};

// Both raise Error: loading when the file ends early, storing when the device fails.
void loadSettings(LoadArchive& archive, SettingsFileTarget& target);
void storeSettings(StoreArchive& archive, const SettingsFileSource& source);

// The port number in a stored text, read as scanf's "%i" reads it (leading white space, a
// sign, then 0x hexadecimal, leading-0 octal or decimal; the rest ignored), wrapped to 16
// bits; 1 when the text holds no number.
std::int16_t portFromText(const std::string& text);

// A line settings text read as scanf reads "%u,%c,%u,%g", when all four fields convert.
// Like scanf, the scan ends at a NUL byte. Numbers are read as in the "C" locale.
struct LineSettingsFields {
    unsigned speed;
    char parity;
    unsigned dataBits;
    double stopBits;
};
std::optional<LineSettingsFields> scanLineSettings(const std::string& text);
// The channel selectors' three entries: a stored position names one of them or is refused,
// as a probe without a channel would never be read.
inline constexpr std::array<const char*, 3> kChannelEntries = {"0", "1", "2"};
inline constexpr int kChannelCount = int(kChannelEntries.size());
bool isChannelPosition(std::int32_t position);
// Why a stored position outside them is refused, as a load problem says it.
inline constexpr const char* kChannelPositionRefusal = "there are channels 0, 1 and 2 only";
// Whether a channel text typed in Setup names one of them exactly.
bool isChannelText(const std::string& text);

// Whether a line settings text is kept as it is when saved.
bool hasLineSettingsForm(const std::string& text);

// Opens the file and lets serialize read it. Returns false, silently, when the file is
// missing, is not a regular file or cannot be opened; Error from serialize escapes. A file
// with a text it may not hold raises DamagedText before serialize sees it.
bool loadSettingsFile(const QString& path, const std::function<void(LoadArchive&)>& serialize);
bool loadSettingsFile(const QString& path, SettingsFileTarget& target);

// Serializes the whole new content into memory, then lets replaceFile put it in place: the
// file ends up with the new content, or keeps the old one byte for byte and the reason is
// returned. A file without its owner's write permission is left alone, also for root.
// Returns why it failed, or nothing on success.
std::optional<std::string> saveSettingsFile(const QString& path,
                                            const std::function<void(StoreArchive&)>& serialize,
                                            const FileCalls& calls = {});
std::optional<std::string> saveSettingsFile(const QString& path, const SettingsFileSource& source,
                                            const FileCalls& calls = {});

// What a start-up found wrong in a settings file that it used as far as it could.
struct SettingsLoadProblems {
    std::string damage;              // why the file could not be read to its end; empty if it could
    bool nothingUsed = false;        // the damage was found before any field was applied
    std::vector<std::string> fields; // each refused field: its name, stored text and why
    bool any() const { return !damage.empty() || !fields.empty(); }
};
// The message that names the file, what was wrong and what the window uses instead.
std::string settingsLoadMessage(const std::string& fileName, const SettingsLoadProblems& problems);
// The message of a program that does not start on such a file: what was wrong, then `remedy`.
std::string settingsRefusalMessage(const std::string& fileName,
                                   const SettingsLoadProblems& problems, const std::string& remedy);
// A refused field as the message lists it: P1 Full Scale Counts "32w67": why.
std::string refusedFieldText(const std::string& name, const std::string& stored,
                             const std::string& why);
