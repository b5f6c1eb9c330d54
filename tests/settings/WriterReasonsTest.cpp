#include "AppendWhole.h"
#include "FileReplace.h"
#include "FrenchLocale.h"
#include "OutputFile.h"
#include "ScratchDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// A writer's reason for a failure goes into the program's English texts, most of them
// Windows-1252 (the status line, the message boxes): in a French locale it stays English, as
// the system's translation, in UTF-8, would show garbled in them ("le pÃ©riphÃ©rique").
TEST(WriterReasons, StayEnglishInATranslatedLocale) {
    ScratchDir dir;
    dir.write("file", "");
    FrenchLocale french;
    if (!french.translates()) GTEST_SKIP() << "no French locale (packages locales, libc-l10n)";
    const std::pair<const char*, std::function<std::optional<std::string>()>> writers[] = {
        {"appended text (the logs)",
         [] {
             const std::string reason = appendWhole("file/probe.log", "1 2 3\r\n", ::write);
             return reason.empty() ? std::nullopt : std::optional(reason);
         }},
        {"output file (exports)", [] { return OutputFile("file/out.csv").finish(); }},
        {"replaced file (settings)", [] { return replaceFile("file/vemo.dat", "x"); }},
    };
    for (const auto& [name, write] : writers)
        EXPECT_EQ(write(), "Not a directory") << name;
}

} // namespace
