/*
 * Turns the log reader's arguments into a LogOptions and builds its help and manual texts from the
 * same table. Each row of logOptions() holds an option's documentation, the commands it serves
 * and, if it takes effect on the result, the function that stores its value. parseLogOptions()
 * finds the command, has the remaining arguments parsed against that command's rows, applies those
 * rows and checks the combination last. Bad input leaves as a UsageError. checkOutputIsNoLog() is
 * a separate step on the parsed result and has to come before the output is opened for writing.
 */
#include "LogOptions.h"

#include <QCommandLineParser>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <functional>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using V = std::string_view;

// An empty apply is also a mark: parseLogOptions() passes over such a row, and logHelpText() lists
// it among the options of the tool itself.
struct LogOption {
    OptionDoc doc;
    std::vector<LogCommand> commands;
    std::function<void(LogOptions&, V)> apply; // none for --help and --version
};

constexpr LogCommand kCsv = LogCommand::Csv, kSummary = LogCommand::Summary,
                     kPlot = LogCommand::Plot;
// Must equal the number of LogCommand values: logManualOptionDocs() puts command names only before
// options that serve fewer than this.
constexpr std::size_t kCommands = 3;

// Never returns, so a caller may use its value right after the check. A bad size reads "--size:
// '10x10' is not WIDTHxHEIGHT in pixels, each from 200 to 10000".
[[noreturn]] void badValue(V option, V value, V expected) {
    throw UsageError(std::string(option) + ": '" + std::string(value) + "' is not " +
                     std::string(expected));
}

std::int64_t timeValue(V option, V value) {
    const auto time = parseUtcTime(value);
    if (!time) badValue(option, value, "a UTC time such as 2000-07-13T18:03:22Z");
    return *time;
}

// Both numbers must use up their whole part of the text, because from_chars stops quietly at the
// first character it cannot use. In "1200x600" the x is at 4, the width ends there and the height
// ends at 8; "1200x600px" fails since the height stops at the p. Without an x, the search gives
// npos, which min() cuts to the text's length. Nothing is stored until both numbers pass. The
// message repeats the limits kMin and kMax, so change them together.
void setSize(LogOptions& o, V value) {
    constexpr int kMin = 200, kMax = 10000;
    const auto x = value.find('x');
    int width = 0, height = 0;
    const auto w = std::from_chars(value.data(), value.data() + std::min(x, value.size()), width);
    const auto h = x == V::npos
                       ? std::from_chars_result{}
                       : std::from_chars(value.data() + x + 1, value.data() + value.size(), height);
    if (x == V::npos || w.ec != std::errc{} || w.ptr != value.data() + x || h.ec != std::errc{} ||
        h.ptr != value.data() + value.size() || width < kMin || width > kMax || height < kMin ||
        height > kMax)
        badValue("--size", value, "WIDTHxHEIGHT in pixels, each from 200 to 10000");
    o.width = width;
    o.height = height;
}

// Built at the first call and shared from then on. The order of the rows is the order in which
// options are applied and documented. The two output rows serve different commands, so a command
// sees just one of them, and they must stay next to each other for logManualOptionDocs() to join
// them.
const std::vector<LogOption>& logOptions() {
    static const std::vector<LogOption> options{
        {{{"settings"},
          "FILE",
          "the settings file (default: vemo.dat in the current folder, when there is one; "
          "without any, no temperatures are given)"},
         {kCsv, kSummary, kPlot},
         [](LogOptions& o, V v) { o.settings = std::string(v); }},
        {{{"calibrations"},
          "FILE",
          "the calibration record (default: calibration.csv beside the settings file, when "
          "there is one): each sample is converted with the calibration in force at its time"},
         {kCsv, kSummary, kPlot},
         [](LogOptions& o, V v) { o.calibrations = std::string(v); }},
        {{{"settings-only"},
          "",
          "convert every sample with the settings file's calibration, leaving the record out"},
         {kCsv, kSummary, kPlot},
         [](LogOptions& o, V) { o.settingsOnly = true; }},
        {{{"o", "output"}, "OUT", "write to OUT instead of standard output"},
         {kCsv},
         [](LogOptions& o, V v) { o.output = v; }},
        {{{"o", "output"}, "OUT", "the picture: .png or .pdf"},
         {kPlot},
         [](LogOptions& o, V v) { o.output = v; }},
        {{{"json"}, "", "the same as JSON"}, {kSummary}, [](LogOptions& o, V) { o.json = true; }},
        {{{"from"},
          "T",
          "only the samples from a UTC time such as 2000-07-13, 2000-07-13T18:03 or "
          "2000-07-13T18:03:22Z"},
         {kPlot},
         [](LogOptions& o, V v) { o.from = timeValue("--from", v); }},
        {{{"to"}, "T", "only the samples up to a UTC time, in the forms of --from"},
         {kPlot},
         [](LogOptions& o, V v) { o.to = timeValue("--to", v); }},
        {{{"size"}, "WxH", "the picture's size in pixels (default 1200x600)"}, {kPlot}, setSize},
        {{{"h", "help"}, "", "show this help and exit"}, {kCsv, kSummary, kPlot}, nullptr},
        {{{"v", "version"}, "", "show the version and exit"}, {kCsv, kSummary, kPlot}, nullptr},
    };
    return options;
}

bool appliesTo(const LogOption& option, LogCommand command) {
    return std::find(option.commands.begin(), option.commands.end(), command) !=
           option.commands.end();
}

std::vector<OptionDoc> commandOptionDocs(LogCommand command) {
    std::vector<OptionDoc> docs;
    for (const LogOption& option : logOptions())
        if (appliesTo(option, command)) docs.push_back(option.doc);
    return docs;
}

std::string commandName(LogCommand command) {
    switch (command) {
    case kCsv:
        return "csv";
    case kSummary:
        return "summary";
    case kPlot:
        return "plot";
    }
    return {};
}

// The inverse of commandName(), so a new command needs a line in both. The match is exact: "CSV"
// is unknown.
std::optional<LogCommand> commandNamed(V name) {
    if (name == "csv") return kCsv;
    if (name == "summary") return kSummary;
    if (name == "plot") return kPlot;
    return std::nullopt;
}

// Holds the rules that span several options. It runs after every option is applied, since a
// repeated option may still change a value until then.
void checkComplete(const LogOptions& o) {
    if (o.logs.empty()) throw UsageError("no log file given (- reads standard input)");
    if (o.calibrations && o.settingsOnly)
        throw UsageError("--calibrations and --settings-only exclude each other");
    // The rules below are the plot's. For csv an empty output is valid and means standard output.
    if (o.command != kPlot) return;
    auto lower = o.output;
    // Setting bit 0x20 makes an ASCII capital small ('P' 0x50 becomes 'p' 0x70) and leaves the
    // dot, 0x2E, as it is, so ".PNG" passes. Other characters may change too, so the copy serves
    // only this test and o.output keeps its spelling.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c | 0x20; });
    if (!lower.ends_with(".png") && !lower.ends_with(".pdf"))
        throw UsageError("plot needs -o FILE.png or -o FILE.pdf");
    if (o.from && o.to && *o.from > *o.to) throw UsageError("--from is later than --to");
}

} // namespace

LogOptions parseLogOptions(const std::vector<std::string>& args) {
    LogOptions options;
    if (args.empty()) throw UsageError("no command given: csv, summary or plot");
    // Looked at before the command is, because help and version are valid without one;
    // options.command then stays empty.
    options.help = args[0] == "--help" || args[0] == "-h";
    options.version = args[0] == "--version" || args[0] == "-v";
    if (options.help || options.version) return options;
    options.command = commandNamed(args[0]);
    if (!options.command) throw UsageError("unknown command '" + args[0] + "'");
    QCommandLineParser parser;
    parseArguments(parser, commandOptionDocs(*options.command), {args.begin() + 1, args.end()});
    options.help = parser.isSet("help");
    options.version = parser.isSet("version");
    // Returns before any value is converted or checked, so help after a command needs neither a
    // log file nor a valid --size.
    if (options.help || options.version) return options;
    // Each option in turn, each of its values in the order given: the last one holds.
    for (const LogOption& option : logOptions()) {
        // The last name is the long one ("output" after "o"), and the parser is asked by it.
        const std::string& name = option.doc.names.back();
        if (!option.apply || !appliesTo(option, *options.command)) continue;
        // An option without a value name is a flag: it is applied once with an empty text, however
        // often it was given.
        if (option.doc.value.empty() && parser.isSet(QString::fromStdString(name)))
            option.apply(options, {});
        else if (!option.doc.value.empty())
            for (const std::string& value : optionValues(parser, name))
                option.apply(options, value);
    }
    options.logs = positionalArguments(parser);
    checkComplete(options);
    return options;
}

// Restricted options get their commands in front, as in "plot: the picture's size in pixels
// (default 1200x600)"; those that serve all commands keep their text alone.
std::vector<OptionDoc> logManualOptionDocs() {
    std::vector<OptionDoc> docs;
    for (const LogOption& option : logOptions()) {
        std::string text = option.doc.text;
        if (option.commands.size() < kCommands) {
            std::string names;
            for (LogCommand command : option.commands)
                names += (names.empty() ? "" : ", ") + commandName(command);
            text = names + ": " + text;
        }
        // Joins a row to the one before it when their names match, so -o appears once with the csv
        // text, a semicolon and the plot text. Only neighbours are compared, and the value name is
        // taken from the first row.
        if (!docs.empty() && docs.back().names == option.doc.names)
            docs.back().text += "; " + text;
        else
            docs.push_back({option.doc.names, option.doc.value, text});
    }
    return docs;
}

void checkOutputIsNoLog(const LogOptions& options) {
    struct stat output {};
    // An output that cannot be found is not an existing log, and an empty one means standard
    // output; neither has anything to compare.
    if (options.output.empty() || ::stat(options.output.c_str(), &output) != 0 ||
        S_ISCHR(output.st_mode))
        return;
    for (const std::string& log : options.logs) {
        struct stat input {};
        // Standard input has no path, so its descriptor is asked; this finds the file behind a
        // shell redirection. A log that cannot be examined matches nothing here, and opening it
        // later gives the reason.
        const int found = log == "-" ? ::fstat(STDIN_FILENO, &input) : ::stat(log.c_str(), &input);
        // Inode numbers are unique only within one file system, so the device has to match as
        // well.
        if (found == 0 && input.st_dev == output.st_dev && input.st_ino == output.st_ino)
            throw UsageError("-o " + options.output + " is the log " +
                             (log == "-" ? "on standard input" : log) +
                             ", which the output would replace");
    }
}

std::optional<std::int64_t> parseUtcTime(std::string_view text) {
    using namespace std::chrono;
    // Compiled once, as building a regex is costly. Hours and minutes come together or not at all,
    // so "2000-07-13T18" does not match; seconds need both.
    static const std::regex form(
        R"((\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?Z?)");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(text.begin(), text.end(), m, form)) return std::nullopt;
    // A part left out counts as 0, so a date alone means its midnight, also for --to.
    const auto field = [&m](std::size_t i) { return m[i].matched ? std::stoi(m[i].str()) : 0; };
    const year_month_day date{year(field(1)), month(unsigned(field(2))), day(unsigned(field(3)))};
    // The pattern checks only digits. ok() refuses days the calendar lacks, such as 2001-02-29,
    // and a leap second's 60 is refused too.
    if (!date.ok() || field(4) > 23 || field(5) > 59 || field(6) > 59) return std::nullopt;
    // 2000-07-13T18:03:22 is day 11151: 11151 * 86400 + 64800 + 180 + 22 = 963511402. The LL keeps
    // the product in 64 bits, as 32 bits would overflow in January 2038. Dates before 1970 come
    // out negative.
    return sys_days(date).time_since_epoch().count() * 86400LL + field(4) * 3600 + field(5) * 60 +
           field(6);
}

// Only the option lists come from the table. The usage lines and descriptions are written by hand,
// so a new option or command has to be added to them too.
std::string logHelpText(std::optional<LogCommand> command) {
    const std::string end = R"(
Several log files are read in order, as if joined; - reads standard input. Exit status:
0 done, 1 a file could not be read or written, 2 bad usage.
)";
    if (!command) {
        std::vector<OptionDoc> own; // --help and --version, which need no command
        for (const LogOption& option : logOptions())
            if (!option.apply) own.push_back(option.doc);
        return R"(Usage: vemo-log COMMAND [OPTION]... LOG...
Reads the data logs that vemo records and turns them into CSV, a summary or a plot, with
the calibration of the settings file converted exactly as the window converts it.

Commands:
  csv       one CSV row per sample, with both probes' temperatures
  summary   per logging run: times, samples, longest gap, each probe's temperatures and
            the alarm episodes of vemo.conf's limits
  plot      both probes' temperatures against time, as a PNG or PDF picture

Options:
)" + optionsHelp(own) +
               R"(
The settings file is vemo.dat in the current folder unless --settings names another. Each
sample is converted with the calibration in force at its time, from calibration.csv beside
the settings file when there is one. A line that is not part of a log is skipped with a
warning. `vemo-log COMMAND --help` tells more.
)" + end;
    }
    const std::string options = "\n" + optionsHelp(commandOptionDocs(*command)) + end;
    switch (*command) {
    case LogCommand::Csv:
        // The column names repeat kCsvHeader from LogCsv.h and must change with it.
        return R"(Usage: vemo-log csv [--settings FILE] [--calibrations FILE|--settings-only]
                    [-o OUT] LOG...
Writes one CSV row per sample (RFC 4180, CR LF line ends) under this header row:
  run,time,day_of_year,count0,count1,count2,probe1_c,probe2_c,probe1_out_of_range,probe2_out_of_range
run counts the "Begin Logging" headers (0 before the first); time is ISO 8601 UTC; the
counts are as logged; probeN_c is the probe's count converted with its calibration, the
float the window shows, written as the shortest text that reads back to it; its range
column is 1 when the count is outside the probe's calibrated counts. A probe whose stored
channel is none leaves its two columns empty.
)" + options;
    case LogCommand::Summary:
        return R"(Usage: vemo-log summary [--settings FILE] [--calibrations FILE|--settings-only]
                        [--json] LOG...
Prints for each logging run the first and last time, the number of samples and the longest
gap between two samples, and for each probe the minimum, mean and maximum temperature and
the number of samples whose count is out of range. Out-of-range samples count in the
temperatures too. When the vemo.conf beside the settings file sets limits, a third table
lists each run's alarm episodes (start, end or open, kind, probe, extreme, limit), replayed
through the window's alarm rules with the log's time stamps as the clock. With a
calibration record, a last table lists the calibrations each run used, and a run whose
calibration changed is warned about on standard error.
)" + options;
    case LogCommand::Plot:
        return R"(Usage: vemo-log plot [--settings FILE] [--calibrations FILE|--settings-only]
                     [--from T] [--to T] [--size WxH] -o OUT.png|OUT.pdf LOG...
Draws both probes' temperatures against UTC time, a break between logging runs and a
marker on each out-of-range sample. Each pixel column shows the lowest and the highest
temperature that fall in it, so any number of samples draws quickly. The temperature axis
covers the samples in range and the out-of-range ones near them; farther ones (a count
below the minimum wraps to some 4e8 degrees) are drawn at its edge. Needs no display.
)" + options;
    }
    return {};
}
