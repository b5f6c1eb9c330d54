#pragma once

#include <QByteArray>
#include <QFile>
#include <array>
#include <stdexcept>
#include <string>

// The settings files every test, script and benchmark starts from, read from the files that
// are their one source.
inline QByteArray readSettingsBytes(const char* path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("cannot read ") + path);
    return file.readAll();
}

// The example: probe 1 at 0 and 32767 counts for 0 and 100 degrees on channel 0, probe 2 at
// 0 and 32767 counts for -10 and 50 degrees with offset 0.5 on channel 1, log probe.log,
// line settings 9600,N,8,1, with the given port text (one character) and echo text ('0' or
// '1'); the file itself holds port 1 and echo off.
inline QByteArray exampleSettingsFile(char port = '1', char echo = '0') {
    QByteArray bytes = readSettingsBytes(VEMO_EXAMPLE_SETTINGS);
    // The file ends with the port, the line settings and the echo flag as counted strings:
    // 01 "1" 0A "9600,N,8,1" 01 "0".
    bytes[bytes.size() - 14] = port;
    bytes[bytes.size() - 1] = echo;
    return bytes;
}

// What the first Save & Exit writes when the program started without a settings file: every
// number field "0", an empty log path, channel 0 for both probes, port 1, 9600,N,8,1, echo off.
inline QByteArray firstSaveFile() {
    return readSettingsBytes(VEMO_FIRST_SAVE_SETTINGS);
}

// The example file cut into its sixteen fields: counted strings in the
// one-byte form, except the two channel positions, which are 32-bit integers.
inline std::array<QByteArray, 16> exampleFields() {
    const QByteArray file = exampleSettingsFile();
    std::array<QByteArray, 16> fields;
    qsizetype at = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const qsizetype size = i == 11 || i == 12 ? 4 : 1 + quint8(file[at]);
        fields[i] = file.mid(at, size);
        at += size;
    }
    return fields;
}

// The example with field `number` (1 to 16) replaced by `bytes`.
inline QByteArray exampleWith(int number = 0, const QByteArray& bytes = {}) {
    const std::array<QByteArray, 16> fields = exampleFields();
    QByteArray file;
    for (int i = 0; i < int(fields.size()); ++i)
        file += i + 1 == number ? bytes : fields[std::size_t(i)];
    return file;
}

// A counted string in the one-byte form.
inline QByteArray shortString(const std::string& text) {
    return QByteArray(1, char(text.size())) + QByteArray::fromStdString(text);
}
