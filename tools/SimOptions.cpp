/*
 * Turns vemo-sim's command line into a SimOptions and writes its help, both from one table. Each
 * entry of that table pairs an option's documentation with a function that checks a value and
 * stores it. parseOptions hands the documentation to the argument parser, then runs the functions
 * of the options that were given; the others keep the defaults of SimOptions. simOptionDocs passes
 * on the documentation alone, for the help and the manual page, so a new entry reaches all of
 * them. A value that fails its check ends the parsing with a UsageError that names the option.
 */
#include "SimOptions.h"

#include <QCommandLineParser>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

namespace {

using V = std::string_view;

// An empty doc.value marks a flag, whose function gets an empty text that it ignores; otherwise
// the function runs once for each value given.
struct SimOption {
    OptionDoc doc;
    std::function<void(SimOptions&, V)> apply; // none for --help and --version
};

// `expected` completes a sentence after "is not", so it must be a noun phrase such as "a folder".
// Since this never returns, callers need no return after it; parsePattern ends on it.
[[noreturn]] void badValue(std::string_view name, std::string_view value,
                           std::string_view expected) {
    throw UsageError("--" + std::string(name) + ": " + quoted(std::string(value)) + " is not " +
                     std::string(expected));
}

// Reads the whole text as one number, or gives nothing. from_chars skips no blanks and takes no
// leading plus, so " 5" and "+5" fail, as does an empty text.
template <typename T> std::optional<T> parseNumber(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters: "12x" reads as 12 but stops before the x. A
    // number too large for T sets the error instead of wrapping round.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Both bounds are allowed values. T may also be int, as for the port: "-5" then reads as a number
// and fails on min, while for an unsigned T the minus sign already fails the reading.
template <typename T>
T parseUnsigned(std::string_view name, std::string_view value, T min, T max,
                std::string_view expected) {
    const auto number = parseNumber<T>(value);
    if (!number || *number < min || *number > max) badValue(name, value, expected);
    return *number;
}

std::uint32_t parseCount(std::string_view name, std::string_view value) {
    return parseUnsigned<std::uint32_t>(name, value, 0, std::numeric_limits<std::uint32_t>::max(),
                                        "a count from 0 to 4294967295");
}

// Counts bytes, so a character that takes several in UTF-8 is refused. A line feed is refused
// because it ends a line, and would cut it in two.
char parseCharacter(std::string_view name, std::string_view value) {
    if (value.size() != 1 || value[0] == '\n')
        badValue(name, value, "a single character other than a line feed");
    return value[0];
}

double parseRate(std::string_view name, std::string_view value) {
    constexpr double kMin = 0.001, kMax = 1e6;
    const auto rate = parseNumber<double>(value);
    // from_chars also reads "inf" and "nan". A NaN compares false with both bounds, so without
    // isfinite it would pass. Zero is let through apart from the range, as it means no pacing;
    // 0.0005 and -1 are refused.
    if (!rate || !std::isfinite(*rate) || (*rate != 0 && (*rate < kMin || *rate > kMax)))
        badValue(name, value, "0 or a number of lines per second from 0.001 to 1000000");
    return *rate;
}

// Takes one count per turn from the front of `rest`. A single bad part refuses the whole value,
// and the message quotes all of it.
Counts parseCounts(std::string_view name, std::string_view value) {
    Counts counts{};
    std::string_view rest = value;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const auto comma = rest.find(',');
        const bool last = i + 1 == counts.size();
        // A comma must follow each count but the last. "1,2" fails at the second count, which has
        // none, and "1,2,3,4" at the third, which still has one.
        if (last != (comma == std::string_view::npos))
            badValue(name, value, "three counts separated by commas, such as 100,200,300");
        // For the last count `comma` is npos, so substr takes all that is left. An empty part, as
        // in "1,,3", is no number and is refused.
        const auto number = parseNumber<std::uint32_t>(rest.substr(0, comma));
        if (!number)
            badValue(name, value, "three counts from 0 to 4294967295, such as 100,200,300");
        counts[i] = *number;
        rest = last ? std::string_view{} : rest.substr(comma + 1);
    }
    return counts;
}

Pattern parsePattern(std::string_view name, std::string_view value) {
    if (value == "wave") return Pattern::Wave;
    if (value == "constant") return Pattern::Constant;
    if (value == "random") return Pattern::Random;
    if (value == "ramp") return Pattern::Ramp;
    badValue(name, value, "one of wave, constant, random, ramp");
}

// The order here is the order of the documentation and that in which parseOptions applies the
// options. Each function repeats its option's name for the error message, and the texts state
// defaults that SimOptions and its members hold: change them together.
const std::vector<SimOption>& simOptions() {
    static const std::vector<SimOption> options{
        {{{"port"}, "N", "link the port as COMN, N from 1 to 99 (default 1)"},
         [](SimOptions& o, V v) {
             o.port = parseUnsigned<int>("port", v, 1, 99, "a port number from 1 to 99");
         }},
        {{{"dir"},
          "PATH",
          "folder for the link (default: the current folder); it must exist; a link of that "
          "name whose target is gone, as a simulator that was killed leaves, is replaced; any "
          "other file there, a link to a device or to another simulator's port too, is left "
          "alone and vemo-sim ends with status 1"},
         [](SimOptions& o, V v) {
             // Only an empty path is refused here; whether the folder exists is not looked at.
             if (v.empty()) badValue("dir", v, "a folder");
             o.dir = v;
         }},
        {{{"rate"}, "R", "lines per second (default 2); 0 sends as fast as they are read"},
         [](SimOptions& o, V v) { o.rate = parseRate("rate", v); }},
        {{{"count"}, "N", "stop after N lines, once they are read (default 0: until stopped)"},
         [](SimOptions& o, V v) {
             o.count = parseUnsigned<std::uint64_t>("count", v, 0,
                                                    std::numeric_limits<std::uint64_t>::max(),
                                                    "a number of lines (0 for no end)");
         }},
        {{{"pattern"},
          "P",
          "counts on the three channels (default wave):",
          {{"wave", "slow sine waves, periods 40, 65 and 90 s, within 0..32767"},
           {"constant", "the counts given by --counts"},
           {"random", "uniform within 0..32767, reproducible by --seed"},
           {"ramp", "the same count on all channels, from --ramp-from to --ramp-to in steps of "
                    "--ramp-step, then again from the start"}}},
         [](SimOptions& o, V v) { o.lines.pattern = parsePattern("pattern", v); }},
        {{{"counts"}, "A,B,C", "the constant pattern's counts (default 100,200,300)"},
         [](SimOptions& o, V v) { o.lines.constant = parseCounts("counts", v); }},
        {{{"ramp-from"}, "N", "first ramp count (default 0)"},
         [](SimOptions& o, V v) { o.lines.rampFrom = parseCount("ramp-from", v); }},
        {{{"ramp-to"}, "N", "last ramp count, at most (default 32767)"},
         [](SimOptions& o, V v) { o.lines.rampTo = parseCount("ramp-to", v); }},
        {{{"ramp-step"}, "N", "ramp step, at least 1 (default 1)"},
         [](SimOptions& o, V v) {
             o.lines.rampStep = parseUnsigned<std::uint32_t>(
                 "ramp-step", v, 1, std::numeric_limits<std::uint32_t>::max(),
                 "a step from 1 to 4294967295");
         }},
        {{{"seed"}, "N", "seed of the random counts and of the malformed lines (default 1)"},
         [](SimOptions& o, V v) {
             o.lines.seed = parseUnsigned<std::uint32_t>("seed", v, 0,
                                                         std::numeric_limits<std::uint32_t>::max(),
                                                         "a seed from 0 to 4294967295");
         }},
        {{{"lead"}, "C", "lead character (default X)"},
         [](SimOptions& o, V v) { o.lines.format.lead = parseCharacter("lead", v); }},
        {{{"separator"},
          "C",
          "separator before each count (default ,); a digit runs into the count before it, so "
          "the reader then sees one long first count"},
         [](SimOptions& o, V v) { o.lines.format.separator = parseCharacter("separator", v); }},
        {{{"crlf"}, "", "end lines with a carriage return and a line feed"},
         [](SimOptions& o, V) { o.lines.format.crlf = true; }},
        {{{"echo"},
          "",
          "send every byte twice but the closing line feed, as the unit does with its echo on"},
         [](SimOptions& o, V) { o.lines.format.echo = true; }},
        {{{"malformed"},
          "PCT",
          "make PCT percent of the lines malformed (missing lead, bad count, cut short or "
          "garbage), chosen by --seed (default 0)"},
         [](SimOptions& o, V v) {
             o.lines.malformedPercent =
                 parseUnsigned<int>("malformed", v, 0, 100, "a percentage from 0 to 100");
         }},
        {{{"wait-open"},
          "",
          "send the first line only once a reader has opened the port; otherwise lines sent "
          "before that wait in the pseudo-terminal"},
         [](SimOptions& o, V) { o.waitOpen = true; }},
        {{{"quiet"}, "", "do not print the port and its link on start"},
         [](SimOptions& o, V) { o.quiet = true; }},
        {{{"h", "help"}, "", "show this help and exit"}, nullptr},
        {{{"v", "version"}, "", "show the version and exit"}, nullptr},
    };
    return options;
}

} // namespace

SimOptions parseOptions(const std::vector<std::string>& args) {
    QCommandLineParser parser;
    parseArguments(parser, simOptionDocs(), args);
    SimOptions options;
    options.help = parser.isSet("help");
    options.version = parser.isSet("version");
    // Leaves before any value is checked, so "--help --port 0" gives no error for the port.
    if (options.help || options.version) return options;
    if (const auto extra = positionalArguments(parser); !extra.empty())
        throw UsageError("unexpected argument " + quoted(extra.front()));
    // Each option in turn, each of its values in the order given: the last one holds.
    for (const SimOption& option : simOptions()) {
        // The long name comes last in `names`, as in "h", "help".
        const std::string& name = option.doc.names.back();
        if (!option.apply) continue;
        // Earlier values of a repeated option are checked too: "--port 0 --port 2" is refused,
        // although 2 would hold.
        if (option.doc.value.empty() && parser.isSet(QString::fromStdString(name)))
            option.apply(options, {});
        else if (!option.doc.value.empty())
            for (const std::string& value : optionValues(parser, name))
                option.apply(options, value);
    }
    // Checked after the loop, when both ends are final, so the order of the two options does not
    // matter. It holds for every pattern, and against a default too: "--ramp-from 40000" alone
    // exceeds the default end of 32767. Equal ends are allowed.
    if (options.lines.rampFrom > options.lines.rampTo)
        throw UsageError("--ramp-from must not be above --ramp-to");
    return options;
}

const std::vector<OptionDoc>& simOptionDocs() {
    // Copied from the table on the first call and kept until the program ends, so callers may hold
    // the reference.
    static const std::vector<OptionDoc> docs = [] {
        std::vector<OptionDoc> out;
        for (const SimOption& option : simOptions())
            out.push_back(option.doc);
        return out;
    }();
    return docs;
}

// The manual page takes only the option list from the table, so a change to the text around it
// here does not reach that page.
std::string helpText() {
    return R"(Usage: vemo-sim [OPTION]...
Simulates the temperature probes' converter unit on a pseudo-terminal linked as COMn, so
that a vemo started in that folder reads it on port n.

Each line is a lead character, "SMADC" and three counts, each count preceded by a
separator, then a line feed: XSMADC,100,200,300

)" + optionsHelp(simOptionDocs()) +
           R"(
Lines wait while the reader is slow, and while no one has the port open after a reader
closed it. The link is removed on exit: after --count lines, or on SIGINT, SIGTERM or
SIGHUP; a simulator that was killed leaves it dangling, and the next one replaces it.
Exit status: 0 done or stopped, 1 failure (such as a COMn that is not a dangling link),
2 bad options.
)";
}
