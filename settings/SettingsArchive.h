#pragma once

#include "Error.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <string>

class QIODevice;

// "%1" of the end-of-file message stays empty, hence the two blanks.
inline constexpr const char* kEndOfFileMessage = "An attempt was made to access  past its end.";

// The longest text the settings file may hold: 1 MiB, in bytes or in UTF-16 characters.
// No setting needs more, and a control laying out a text of many megabytes takes seconds or
// crashes, so a file with a longer one counts as damaged.
inline constexpr qint64 kMaxTextLength = 1 << 20;

// A text the file may not hold, which makes the whole file damaged: none of its fields is
// applied, where a file that merely ends early gives the fields before its end.
class DamagedText : public Error {
public:
    using Error::Error;
};

// A text longer than kMaxTextLength.
class TextTooLong : public DamagedText {
public:
    TextTooLong()
        : DamagedText(kEndOfFileMessage) {}
};

// A UTF-16 text with a character outside Windows-1252: converted, it would silently become
// '?', and two log paths would name one file.
class UnmappableText : public DamagedText {
public:
    explicit UnmappableText(char32_t character);
};

// Reads the settings file's two encodings: counted strings and 32-bit little-endian
// integers. A counted string's length is one byte (0-254), or 0xFF and 16 bits (up to
// 65533), or 0xFF 0xFFFF and 32 bits; 0xFF 0xFFFE announces a UTF-16 text whose character
// count follows in one of those forms. Reading past the end of the device raises
// Error(kEndOfFileMessage), a length beyond kMaxTextLength TextTooLong, a UTF-16 text that
// Windows-1252 cannot hold UnmappableText; nothing larger than
// what is left of the device is ever allocated. The device does its own read buffering.
class LoadArchive {
public:
    explicit LoadArchive(QIODevice& device)
        : m_device(device) {}
    std::string readString();
    std::int32_t readInt();

private:
    QByteArray readBytes(qint64 count);
    std::uint32_t readLittleEndian(int bytes);
    qint64 readLength();

    QIODevice& m_device;
};

// Writes the same encodings through a 4096-byte buffer; texts longer than the buffer go to
// the device directly. flush() writes out what is buffered. A failed device write raises
// Error with the device's errorString(), a text longer than kMaxTextLength Error too.
class StoreArchive {
public:
    explicit StoreArchive(QIODevice& device)
        : m_device(device) {}
    void writeString(const std::string& text);
    void writeInt(std::int32_t value);
    void flush();

private:
    void writeLittleEndian(std::uint32_t value, int bytes);
    void write(const char* data, qsizetype size);
    void writeToDevice(const char* data, qsizetype size);

    static constexpr qsizetype kBufferSize = 4096;
    QIODevice& m_device;
    QByteArray m_buffer;
};

// What serialize stores, as bytes in memory; Error from serialize escapes.
QByteArray storeToBytes(const std::function<void(StoreArchive&)>& serialize);
