#include "Win1252.h"

#include <QFile>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace win1252 {
namespace {

// Code points of the bytes 0x80 to 0x9F. The five bytes the code page leaves undefined
// map to the C1 control with the same value, which keeps the mapping one to one.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t codePoint(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char16_t(byte);
}

char byteFor(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return char(unit);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == unit) return char(0x80 + i);
    return '?';
}

} // namespace

QString toQString(const std::string& text) {
    QString result(qsizetype(text.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < text.size(); ++i)
        result[qsizetype(i)] = QChar(codePoint(static_cast<unsigned char>(text[i])));
    return result;
}

std::string toUtf8(const std::string& text) {
    return toQString(text).toStdString();
}

std::string fromUtf8(const std::string& text) {
    return fromQString(QString::fromStdString(text));
}

std::string fromQString(const QString& text) {
    std::string result;
    result.reserve(std::size_t(text.size()));
    for (QChar c : text)
        result.push_back(byteFor(c.unicode()));
    return result;
}

std::optional<Unmappable> firstUnmappable(const QString& text) {
    qsizetype position = 0;
    for (char32_t c : text.toUcs4()) {
        if (c > 0xFFFF || (c != '?' && byteFor(char16_t(c)) == '?')) return Unmappable{position, c};
        ++position;
    }
    return std::nullopt;
}

char toUpper(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z') return char(byte - 0x20);
    if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return char(byte - 0x20);
    switch (byte) {
    case 0x9A: // š
    case 0x9C: // œ
    case 0x9E: // ž
        return char(byte - 0x10);
    case 0xFF: // ÿ
        return char(0x9F);
    default:
        return c;
    }
}

void toUpperInPlace(std::string& text) {
    static const std::array<char, 256> upper = [] {
        std::array<char, 256> table{};
        for (std::size_t byte = 0; byte < table.size(); ++byte)
            table[byte] = toUpper(char(byte));
        return table;
    }();
    // Eight characters at a time while they are plain ASCII, as a unit sends them. Below 0x80
    // no sum carries into the next byte: the high bit of byte + 0x1F is set from 'a' on, that
    // of byte + 0x05 past 'z', and a lower-case letter loses its 0x20 bit.
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & kHigh) break; // the rest goes through the code page's table
        const std::uint64_t lower = (word + kOnes * (0x80 - 'a')) & ~(word + kOnes * (0x7F - 'z'));
        word ^= (lower & kHigh) >> 2;
        std::memcpy(text.data() + i, &word, 8);
    }
    for (; i < text.size(); ++i)
        text[i] = upper[static_cast<unsigned char>(text[i])];
}

QByteArray localPath(const std::string& path) {
    return QFile::encodeName(toQString(path));
}

std::string codePointName(char32_t character) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", unsigned(character));
    return name;
}

} // namespace win1252
