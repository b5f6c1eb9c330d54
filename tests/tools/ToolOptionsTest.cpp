/*
 * Checks how one table of option descriptions drives three things: parsing a command line, the
 * --help text and the options part of a manual page. The parsing test feeds argument lists through
 * Qt's parser and compares either the values read or the text of the UsageError thrown. The other
 * two tests render the same table as help and as roff, then look for each option's text in the
 * result with blanks and line ends evened out, so that wrapping does not matter.
 */
#include "ToolOptions.h"
#include "RenderedManual.h"
#include "ScratchDir.h"

#include <QCommandLineParser>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// The long entry is the hard one for roff: a dot or a quote at the start of a line marks a request
// there, and a backslash starts an escape, so each must be escaped to show up as text.
const std::vector<OptionDoc> kOptions{
    {{"o", "output"}, "FILE", "where it goes"},
    {{"count"}, "N", "how many"},
    {{"quiet"}, "", "say nothing"},
    {{"a-very-long-option-name"},
     "VALUE",
     ".starts with a dot, holds a back\\slash and -dashes, and runs on for long enough to be "
     "wrapped onto a second line and a third, as long texts in --help are",
     {{"one", "the first item"}, {"'quoted", "an item whose term starts with a quote"}}},
    {{"h", "help"}, "", "show this help"},
    {{"version"}, "", "show the version"},
};

TEST(ToolOptions, ParsesWithQtAndTellsEachErrorInOneLine) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string error;                // empty: parsed
        std::vector<std::string> outputs; // the values of --output then
    };
    const Case cases[] = {
        {"short and long forms", {"-o", "a", "--output=b", "--output", "c"}, "", {"a", "b", "c"}},
        {"file name bytes that are no UTF-8 come back as they were",
         {"-o", "\xff\xfe.log"},
         "",
         {"\xff\xfe.log"}},
        {"an empty value", {"--output="}, "", {""}},
        {"help wins over errors", {"--bogus", "--help", "--count"}, "", {}},
        {"version wins over errors", {"-x", "--version"}, "", {}},
        {"unknown long option", {"--bogus"}, "unknown option '--bogus'", {}},
        // Qt's own help options are not the tools': they would be parsed and never answered.
        {"Qt's fuller help", {"--help-all", "--output", "a"}, "unknown option '--help-all'", {}},
        {"unknown option with a value", {"--bogus=1"}, "unknown option '--bogus'", {}},
        {"unknown short option", {"-x"}, "unknown option '-x'", {}},
        {"a control character", {"--bo\rgus"}, "unknown option '--bo\\x0Dgus'", {}},
        {"missing value", {"-o"}, "-o needs a value", {}},
        {"missing long value", {"--quiet", "--count"}, "--count needs a value", {}},
        {"switch with a value", {"--quiet=yes"}, "--quiet takes no value", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parser for each case, so that no option or value is carried over from the case
        // before.
        QCommandLineParser parser;
        try {
            parseArguments(parser, kOptions, c.args);
            // Reached only when nothing was thrown, so a case that expects an error fails here if
            // parsing accepts its arguments.
            EXPECT_EQ(c.error, "");
            EXPECT_EQ(optionValues(parser, "output"), c.outputs);
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

TEST(ToolOptions, HelpSetsTextsInAColumnWithinNinetyCharacters) {
    const std::string help = optionsHelp(kOptions);
    EXPECT_NE(help.find("  -o, --output FILE   where it goes\n"), std::string::npos) << help;
    EXPECT_NE(help.find("  --quiet             say nothing\n"), std::string::npos) << help;
    // A name too long for its column puts the text on the next line, in the column.
    EXPECT_NE(help.find("  --a-very-long-option-name VALUE\n                      .starts with"),
              std::string::npos)
        << help;
    // Items are set two further in than the text column, at 24 against 22, with their own texts
    // lined up at 34.
    EXPECT_NE(help.find("\n                        one       the first item\n"), std::string::npos)
        << help;
    std::istringstream lines(help);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_LE(line.size(), 90u) << line;
        EXPECT_FALSE(line.ends_with(' ')) << line;
    }
    // Unwrapped, the six options, the extra line for the long name and the two items would make 9
    // lines.
    EXPECT_GE(count, 10); // the long text took more than one line
    for (const OptionDoc& option : kOptions)
        EXPECT_TRUE(oneLine(help).contains(oneLine(option.text))) << option.text;
}

// The manual's roff shows every text as --help does, whatever characters it holds.
TEST(ToolOptions, TheManualShowsTheSameTexts) {
    ScratchDir dir;
    // The options text is only a part of a page, so the title and the section headings that man
    // needs are put before it.
    dir.write("tool.1", QByteArray(".TH TOOL 1\n.SH NAME\ntool \\- test\n.SH OPTIONS\n") +
                            optionsManual(kOptions).c_str());
    const QString page = renderedManual(QString::fromStdString(dir.file("tool.1")));
    EXPECT_TRUE(page.contains("-o, --output FILE where it goes")) << page.toStdString();
    EXPECT_TRUE(page.contains("--quiet say nothing")) << page.toStdString();
    for (const OptionDoc& option : kOptions) {
        EXPECT_TRUE(page.contains(oneLine(option.text))) << option.text;
        for (const auto& [term, text] : option.items)
            EXPECT_TRUE(page.contains(oneLine(term + " " + text))) << page.toStdString();
    }
}

} // namespace
