/*
 * Compares the OPTIONS sections of the two built manual pages with the option tables and checks
 * which options each log command's help lists. The expected text is built from a table, the actual
 * one is cut out of the page that man renders, and both are brought to one line with single
 * blanks, so that only the words and their order count.
 */
#include "LogOptions.h"
#include "RenderedManual.h"
#include "SimOptions.h"

#include <gtest/gtest.h>

namespace {

// The OPTIONS section as the table tells it, in the words man shows.
QString expectedOptions(const std::vector<OptionDoc>& options) {
    std::string text;
    for (const OptionDoc& option : options) {
        // The first name is told by its address and gets no comma before it. The names "o" and
        // "output" with the value FILE become "-o, --output FILE".
        for (const std::string& name : option.names)
            text += (&name == &option.names.front() ? "" : ", ") +
                    std::string(name.size() == 1 ? "-" : "--") + name;
        text += (option.value.empty() ? "" : " " + option.value) + " " + option.text + " ";
        for (const auto& [term, meaning] : option.items)
            text += term + " " + meaning + " ";
    }
    return oneLine(text);
}

QString optionsSection(const QString& page) {
    const auto start = page.indexOf(" OPTIONS ");
    const auto end = page.indexOf(" EXIT STATUS ");
    EXPECT_GE(start, 0);
    EXPECT_GT(end, start);
    // The 9 is the length of " OPTIONS " with its two blanks. The cut ends before the blank in
    // front of EXIT, so it matches the trimmed text of expectedOptions.
    return page.mid(start + 9, end - start - 9);
}

// The built manual pages list exactly the options the tools parse, with the texts of their
// --help, and nothing else in their OPTIONS sections but the introduction before the list.
TEST(ManualPage, OptionsAreTheTablesTheToolsParseWith) {
    const QString sim = optionsSection(renderedManual(VEMO_SIM_MANUAL));
    EXPECT_EQ(sim, expectedOptions(simOptionDocs()));
    for (const OptionDoc& option : simOptionDocs())
        EXPECT_TRUE(oneLine(helpText()).contains(oneLine(option.text))) << option.text;

    const QString log = optionsSection(renderedManual(VEMO_LOG_MANUAL));
    EXPECT_TRUE(log.endsWith(expectedOptions(logManualOptionDocs()))) << log.toStdString();
    EXPECT_TRUE(log.startsWith("Without --settings, vemo.dat")) << log.toStdString();
}

TEST(ManualPage, EachCommandsHelpListsItsOptions) {
    const std::pair<LogCommand, std::vector<const char*>> cases[] = {
        {LogCommand::Csv, {"--settings FILE", "-o, --output OUT", "-h, --help", "-v, --version"}},
        {LogCommand::Summary, {"--settings FILE", "--json", "-h, --help", "-v, --version"}},
        {LogCommand::Plot,
         {"--settings FILE", "-o, --output OUT", "--from T", "--to T", "--size WxH", "-h, --help",
          "-v, --version"}},
    };
    for (const auto& [command, names] : cases) {
        const std::string help = logHelpText(command);
        std::size_t at = 0;
        for (const char* name : names) {
            // Each search starts at the previous match, so a name listed too early is not found.
            // Once one is not found, the later ones fail too, as the search then starts at npos.
            at = help.find("\n  " + std::string(name) + " ", at);
            EXPECT_NE(at, std::string::npos) << name << " in order in\n" << help;
        }
        EXPECT_EQ(help.find("--json") != std::string::npos, command == LogCommand::Summary);
    }
}

} // namespace
