#pragma once

#include "WriteFully.h"

#include <QByteArray>
#include <string>
#include <string_view>

// Appends text to the file at localPath, opened for this call alone (created when missing,
// never waited for) and closed again; headerIfEmpty goes first when the file is empty. The
// text goes in whole or not at all: a write cut short (a full disk) is cut back off the file,
// so the next text never joins a broken line. Returns why it failed, empty when all went out.
std::string appendWhole(const QByteArray& localPath, std::string_view text, const FileWrite& write,
                        std::string_view headerIfEmpty = {});
