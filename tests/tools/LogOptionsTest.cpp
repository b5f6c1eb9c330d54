/*
 * Pins down how the log tool's command line is read. Tables pair a list of arguments, starting at
 * the command and without a program name, with what parseLogOptions must give: a LogOptions value
 * compared as a whole, or the exact text of the UsageError it throws. parseUtcTime has a table of
 * its own, where nullopt stands for a refused text.
 */
#include "LogOptions.h"

#include <gtest/gtest.h>

namespace {

// The tables derive other times from this one: less 22 it is 18:03:00, and less 65002 (18 * 3600 +
// 3 * 60 + 22) it is the midnight before.
constexpr std::int64_t kJuly13th2000 = 963511402; // 2000-07-13T18:03:22Z

// Sets just these two fields, so the rest keep the defaults that the parser must also leave when
// an option is absent.
LogOptions options(LogCommand command, std::vector<std::string> logs) {
    LogOptions o;
    o.command = command;
    o.logs = std::move(logs);
    return o;
}

TEST(LogOptions, ReadsCommandsOptionsAndFiles) {
    auto csv = options(LogCommand::Csv, {"a.log", "-", "-b.log"});
    csv.settings = "s.dat";
    csv.output = "out.csv";
    auto summary = options(LogCommand::Summary, {"a.log"});
    summary.json = true;
    auto plot = options(LogCommand::Plot, {"a.log", "b.log"});
    plot.output = "p.PDF";
    plot.from = kJuly13th2000 - 22;
    plot.to = kJuly13th2000;
    plot.width = 800;
    plot.height = 400;
    LogOptions help;
    help.help = true;
    // --help wins over an unknown option before it: "csv --bogus --help" must give this value and
    // no UsageError.
    auto csvHelp = help;
    csvHelp.command = LogCommand::Csv;
    LogOptions version;
    version.version = true;
    // The command is kept but the logs stay empty: "plot a.log --version" must drop a.log, and
    // must not ask for -o.
    auto plotVersion = version;
    plotVersion.command = LogCommand::Plot;
    // A lone - stays in the list as a log name, and after -- even -b.log is one. Options may stand
    // between the files, whose order is kept.
    const std::pair<std::vector<std::string>, LogOptions> cases[] = {
        {{"csv", "--settings", "s.dat", "a.log", "-o", "out.csv", "-", "--", "-b.log"}, csv},
        {{"csv", "--settings=s.dat", "--output=out.csv", "a.log", "-", "--", "-b.log"}, csv},
        {{"summary", "a.log", "--json"}, summary},
        {{"plot", "--from", "2000-07-13T18:03", "--to=2000-07-13 18:03:22Z", "--size", "800x400",
          "a.log", "-o", "p.PDF", "b.log"},
         plot},
        {{"--help"}, help},
        {{"csv", "--bogus", "--help"}, csvHelp},
        {{"--version"}, version},
        {{"-v"}, version},
        {{"plot", "a.log", "--version"}, plotVersion},
    };
    for (const auto& [args, expected] : cases)
        EXPECT_EQ(parseLogOptions(args), expected) << args[0] << " " << args[1];
}

TEST(LogOptions, RefusesBadUsageWithAMessage) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "no command given: csv, summary or plot"},
        {{"cvs", "a.log"}, "unknown command 'cvs'"},
        {{"csv"}, "no log file given (- reads standard input)"},
        {{"csv", "--json", "a.log"}, "unknown option '--json'"},
        {{"summary", "-o", "x", "a.log"}, "unknown option '-o'"},
        {{"csv", "a.log", "--settings"}, "--settings needs a value"},
        {{"summary", "--json=yes", "a.log"}, "--json takes no value"},
        {{"plot", "a.log"}, "plot needs -o FILE.png or -o FILE.pdf"},
        {{"plot", "-o", "p.svg", "a.log"}, "plot needs -o FILE.png or -o FILE.pdf"},
        {{"plot", "-o", "p.png", "--from", "13.7.2000", "a.log"},
         "--from: '13.7.2000' is not a UTC time such as 2000-07-13T18:03:22Z"},
        {{"plot", "-o", "p.png", "--from", "2000-07-14", "--to", "2000-07-13", "a.log"},
         "--from is later than --to"},
        {{"plot", "-o", "p.png", "--size", "100x400", "a.log"},
         "--size: '100x400' is not WIDTHxHEIGHT in pixels, each from 200 to 10000"},
        {{"plot", "-o", "p.png", "--size", "800x", "a.log"},
         "--size: '800x' is not WIDTHxHEIGHT in pixels, each from 200 to 10000"},
    };
    for (const auto& [args, message] : cases) {
        try {
            parseLogOptions(args);
            // Reached when nothing was thrown. ADD_FAILURE is not fatal, so the remaining rows
            // still run.
            ADD_FAILURE() << message << ": accepted";
        } catch (const UsageError& error) {
            // message is a std::string, so this compares the text and not two pointers.
            EXPECT_EQ(error.what(), message);
        }
    }
}

TEST(LogOptions, UtcTimes) {
    // The optional keeps the epoch, a valid 0, apart from a refused text. Without a time of day
    // midnight is meant and without seconds 0, but an hour alone or an offset such as +01:00 is
    // refused.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"2000-07-13T18:03:22Z", kJuly13th2000},
        {"2000-07-13 18:03:22", kJuly13th2000},
        {"2000-07-13T18:03", kJuly13th2000 - 22},
        {"2000-07-13", kJuly13th2000 - 65002},
        {"1970-01-01Z", 0},
        {"2000-02-29", 951782400},
        {"2001-02-29", std::nullopt},
        {"2000-07-13T24:00", std::nullopt},
        {"2000-07-13T18:60", std::nullopt},
        {"2000-7-13", std::nullopt},
        {"2000-07-13T18", std::nullopt},
        {"2000-07-13T18:03:22+01:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, time] : cases)
        EXPECT_EQ(parseUtcTime(text), time) << text;
}

} // namespace
