#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

// The program's texts are 8-bit strings in Windows-1252. These conversions map all 256 byte
// values one to one, so a text read from a file goes back out byte for byte.
namespace win1252 {

QString toQString(const std::string& text);
// The text in UTF-8, as a terminal, the journal and Qt's std::string conversions take it.
std::string toUtf8(const std::string& text);
// UTF-8 text (a Qt string's, vemo.conf's) as the program's texts hold it; see fromQString.
std::string fromUtf8(const std::string& text);
// Characters that Windows-1252 cannot hold become '?'.
std::string fromQString(const QString& text);
// The first character that Windows-1252 cannot hold, counted in characters from 0.
struct Unmappable {
    qsizetype position;
    char32_t character;
};
std::optional<Unmappable> firstUnmappable(const QString& text);
// "U+0394": how a message names a character.
std::string codePointName(char32_t character);
// Upper case as the Windows-1252 code page defines it (a-z, accented letters, š œ ž ÿ).
char toUpper(char c);
void toUpperInPlace(std::string& text);
// A path as the file system wants it: the locale's encoding.
QByteArray localPath(const std::string& path);

} // namespace win1252
