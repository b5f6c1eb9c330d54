/*
 * Turns strings and 32-bit integers into the settings file's bytes and back. On loading, a
 * string's length prefix is decoded and checked against the text limit before its bytes are read,
 * and UTF-16 text is converted to Windows-1252; failures leave as exceptions. On storing,
 * everything passes through one buffer in call order, and flush() must come last, since no
 * destructor writes out the remainder.
 */
#include "SettingsArchive.h"

#include "Error.h"
#include "Win1252.h"

#include <QBuffer>
#include <QIODevice>
#include <QString>

namespace {

// Prefix values: 0xFF leads to a 16-bit length; of those, 0xFFFE marks UTF-16 text and
// 0xFFFF leads to a 32-bit length.
constexpr std::uint32_t kLong = 0xFF;
constexpr std::uint32_t kWide = 0xFFFE;
constexpr std::uint32_t kLonger = 0xFFFF;

} // namespace

QByteArray LoadArchive::readBytes(qint64 count) {
    // Checked before reading, so a length from the file never sizes an allocation alone.
    if (count > m_device.bytesAvailable()) throw Error(kEndOfFileMessage);
    QByteArray bytes = m_device.read(count);
    if (bytes.size() != count) throw Error(kEndOfFileMessage);
    return bytes;
}

std::uint32_t LoadArchive::readLittleEndian(int bytes) {
    const QByteArray raw = readBytes(bytes);
    std::uint32_t value = 0;
    // The last byte read is the most significant, so the loop runs backwards: 2C 01 gives 0x01,
    // then 0x012C, which is 300.
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(raw[i]);
    return value;
}

// A length in one of the three forms; the UTF-16 mark is returned as -1.
qint64 LoadArchive::readLength() {
    const std::uint32_t byte = readLittleEndian(1);
    if (byte < kLong) return byte;
    const std::uint32_t word = readLittleEndian(2);
    if (word == kWide) return -1;
    if (word < kLonger) return word;
    // Widened to qint64, even 0xFFFFFFFF stays positive, so a 32-bit length cannot be mistaken for
    // the -1 mark.
    return readLittleEndian(4);
}

std::string LoadArchive::readString() {
    const qint64 length = readLength();
    if (length > kMaxTextLength) throw TextTooLong();
    if (length >= 0) return readBytes(length).toStdString();
    // The character count after a UTF-16 mark has one of the three plain forms only.
    const qint64 characters = readLength();
    if (characters < 0) throw Error(kEndOfFileMessage);
    if (characters > kMaxTextLength) throw TextTooLong();
    // The limit above keeps this product at 2 MiB or less; each character takes two bytes, low
    // byte first.
    const QByteArray utf16 = readBytes(characters * 2);
    QString text(qsizetype(characters), Qt::Uninitialized);
    for (qsizetype i = 0; i < characters; ++i)
        text[i] = QChar(char16_t(static_cast<unsigned char>(utf16[2 * i]) |
                                 static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
    if (const auto unmappable = win1252::firstUnmappable(text))
        throw UnmappableText(unmappable->character);
    return win1252::fromQString(text);
}

UnmappableText::UnmappableText(char32_t character)
    : DamagedText("a text holds the character " + win1252::codePointName(character) +
                  ", which the settings file cannot keep: it holds Windows-1252 text only") {}

std::int32_t LoadArchive::readInt() {
    return std::int32_t(readLittleEndian(4));
}

void StoreArchive::writeLittleEndian(std::uint32_t value, int bytes) {
    char raw[4];
    for (int i = 0; i < bytes; ++i, value >>= 8)
        raw[i] = char(value & 0xFF);
    write(raw, bytes);
}

void StoreArchive::writeString(const std::string& text) {
    const std::size_t length = text.size();
    if (qint64(length) > kMaxTextLength)
        throw Error("A text longer than 1 MiB (" + std::to_string(kMaxTextLength) +
                    " characters) cannot be stored.");
    // A length takes the shortest form that cannot be read as a mark: 254 is FE, 300 is FF 2C 01,
    // and 65534, equal to the UTF-16 mark, needs the 32-bit form FF FF FF FE FF 00 00.
    if (length < kLong) {
        writeLittleEndian(std::uint32_t(length), 1);
    } else if (length < kWide) {
        writeLittleEndian(kLong, 1);
        writeLittleEndian(std::uint32_t(length), 2);
    } else {
        writeLittleEndian(kLong, 1);
        writeLittleEndian(kLonger, 2);
        writeLittleEndian(std::uint32_t(length), 4);
    }
    write(text.data(), qsizetype(length));
}

void StoreArchive::writeInt(std::int32_t value) {
    writeLittleEndian(std::uint32_t(value), 4);
}

void StoreArchive::write(const char* data, qsizetype size) {
    // Older bytes go out first, which keeps the order when a large text bypasses the buffer. With
    // 4000 bytes held, 97 more cause a flush, 96 do not.
    if (m_buffer.size() + size > kBufferSize) flush();
    if (size >= kBufferSize)
        writeToDevice(data, size);
    else
        m_buffer.append(data, size);
}

void StoreArchive::writeToDevice(const char* data, qsizetype size) {
    if (m_device.write(data, size) != size)
        throw Error(win1252::fromQString(m_device.errorString()));
}

void StoreArchive::flush() {
    if (m_buffer.isEmpty()) return;
    writeToDevice(m_buffer.constData(), m_buffer.size());
    // Reached only when the write succeeded; after a throw the bytes are still buffered.
    m_buffer.clear();
}

QByteArray storeToBytes(const std::function<void(StoreArchive&)>& serialize) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    StoreArchive archive(buffer);
    serialize(archive);
    archive.flush();
    return bytes;
}
