/*
 * Turns the simulator's command line into a SimOptions and holds its help text. parseOptions()
 * looks each argument up by name in the table from optionSpecs(), whose entry converts the value
 * with one of the parse functions and stores it in the options. A value that does not fit ends in
 * badValue(), so the first mistake met raises UsageError and the caller gets no half-filled
 * options. Only the order of the two ramp ends is checked across options, once all arguments are
 * read.
 */
#include "SimOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

namespace {

// One option of the command line. The name has no leading dashes, and apply gets an empty text
// when takesValue is false.
struct OptionSpec {
    std::string_view name;
    bool takesValue;
    std::function<void(SimOptions&, std::string_view)> apply;
};

// The text in quotes, control characters written as escapes, so a message stays on one line.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (const char character : text) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20; as
        // unsigned they pass unchanged, so UTF-8 text stays readable.
        const auto c = static_cast<unsigned char>(character);
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            // A line feed becomes \x0A: four characters and the closing zero, well within the
            // buffer.
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

// Since this never returns, callers may use a parsed number right after their check, and
// parsePattern() can end without a return.
[[noreturn]] void badValue(std::string_view name, std::string_view value,
                           std::string_view expected) {
    throw UsageError("--" + std::string(name) + ": " + quoted(value) + " is not " +
                     std::string(expected));
}

// The whole text must be the number: from_chars skips no leading blanks, takes no plus sign and
// ignores the locale. "12x" stops at the x and gives nothing, as do an empty text and 4294967296
// read into 32 bits.
template <typename T> std::optional<T> parseNumber(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Both bounds are allowed values. Text that is no number and a number out of range get the same
// message, so expected has to name the range.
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

// One character means one byte, so a letter that UTF-8 writes in two bytes is refused. A line feed
// is refused because it ends the line.
char parseCharacter(std::string_view name, std::string_view value) {
    if (value.size() != 1 || value[0] == '\n')
        badValue(name, value, "a single character other than a line feed");
    return value[0];
}

double parseRate(std::string_view name, std::string_view value) {
    constexpr double kMin = 0.001, kMax = 1e6;
    const auto rate = parseNumber<double>(value);
    // from_chars also reads "inf" and "nan", and a NaN would slip through both comparisons, hence
    // the test for a finite value. 0 is let through below the minimum because it stands for
    // sending without a pace.
    if (!rate || !std::isfinite(*rate) || (*rate != 0 && (*rate < kMin || *rate > kMax)))
        badValue(name, value, "0 or a number of lines per second from 0.001 to 1000000");
    return *rate;
}

Counts parseCounts(std::string_view name, std::string_view value) {
    Counts counts{};
    std::string_view rest = value;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const auto comma = rest.find(',');
        const bool last = i + 1 == counts.size();
        // Only the last count may lack a comma after it. "1,2" fails at the second count, which
        // has none, and "1,2,3,4" at the third, which still has one.
        if (last != (comma == std::string_view::npos))
            badValue(name, value, "three counts separated by commas, such as 100,200,300");
        // Without a comma, substr takes all that is left, which is the last count. An empty place,
        // as in "1,,3", is no number and is refused.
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

// Built on the first call and kept, so the references and iterators that parseOptions() takes into
// it stay valid. "help" is not among the entries, as parseOptions() handles it before the lookup.
const std::vector<OptionSpec>& optionSpecs() {
    using V = std::string_view;
    static const std::vector<OptionSpec> specs{
        {"port", true,
         [](SimOptions& o, V v) {
             o.port = parseUnsigned<int>("port", v, 1, 99, "a port number from 1 to 99");
         }},
        {"dir", true,
         [](SimOptions& o, V v) {
             // Reached by "--dir=" or an empty argument.
             if (v.empty()) badValue("dir", v, "a folder");
             o.dir = v;
         }},
        {"rate", true, [](SimOptions& o, V v) { o.rate = parseRate("rate", v); }},
        {"count", true,
         [](SimOptions& o, V v) {
             o.count = parseUnsigned<std::uint64_t>("count", v, 0,
                                                    std::numeric_limits<std::uint64_t>::max(),
                                                    "a number of lines (0 for no end)");
         }},
        {"pattern", true, [](SimOptions& o, V v) { o.lines.pattern = parsePattern("pattern", v); }},
        {"counts", true, [](SimOptions& o, V v) { o.lines.constant = parseCounts("counts", v); }},
        {"ramp-from", true,
         [](SimOptions& o, V v) { o.lines.rampFrom = parseCount("ramp-from", v); }},
        {"ramp-to", true, [](SimOptions& o, V v) { o.lines.rampTo = parseCount("ramp-to", v); }},
        {"ramp-step", true,
         [](SimOptions& o, V v) {
             // The least step is 1, since a ramp with step 0 would never leave its first count.
             o.lines.rampStep = parseUnsigned<std::uint32_t>(
                 "ramp-step", v, 1, std::numeric_limits<std::uint32_t>::max(),
                 "a step from 1 to 4294967295");
         }},
        {"seed", true,
         [](SimOptions& o, V v) {
             o.lines.seed = parseUnsigned<std::uint32_t>("seed", v, 0,
                                                         std::numeric_limits<std::uint32_t>::max(),
                                                         "a seed from 0 to 4294967295");
         }},
        {"lead", true, [](SimOptions& o, V v) { o.lines.format.lead = parseCharacter("lead", v); }},
        {"separator", true,
         [](SimOptions& o, V v) { o.lines.format.separator = parseCharacter("separator", v); }},
        {"crlf", false, [](SimOptions& o, V) { o.lines.format.crlf = true; }},
        {"echo", false, [](SimOptions& o, V) { o.lines.format.echo = true; }},
        {"malformed", true,
         [](SimOptions& o, V v) {
             o.lines.malformedPercent =
                 parseUnsigned<int>("malformed", v, 0, 100, "a percentage from 0 to 100");
         }},
        {"wait-open", false, [](SimOptions& o, V) { o.waitOpen = true; }},
        {"quiet", false, [](SimOptions& o, V) { o.quiet = true; }},
    };
    return specs;
}

} // namespace

// Options apply from left to right, so a repeated one overwrites its earlier value.
SimOptions parseOptions(const std::vector<std::string>& args) {
    SimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help") {
            // Ends the parse at once: later arguments are not looked at, and the ramp check is
            // skipped.
            options.help = true;
            return options;
        }
        if (!arg.starts_with("--")) throw UsageError("unexpected argument " + quoted(arg));
        const auto equals = arg.find('=');
        // For "--port=7" the sign is at 6, so four characters from 2 on give "port". Only the
        // first sign divides, so "--separator==" sets the separator to "=".
        const std::string_view name = arg.substr(2, equals == arg.npos ? arg.npos : equals - 2);
        const auto& specs = optionSpecs();
        const auto spec = std::find_if(specs.begin(), specs.end(),
                                       [&](const OptionSpec& s) { return s.name == name; });
        if (spec == specs.end())
            throw UsageError("unknown option " + quoted(arg.substr(0, equals)));
        std::string_view value;
        if (!spec->takesValue) {
            // Even an empty value is refused here, as in "--crlf=".
            if (equals != arg.npos) throw UsageError("--" + std::string(name) + " takes no value");
        } else if (equals != arg.npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // Moves i on, so the loop does not read the value as an option. The next argument is
            // taken whatever it looks like, even with leading dashes.
            value = args[++i];
        } else {
            throw UsageError("--" + std::string(name) + " needs a value");
        }
        spec->apply(options, value);
    }
    // Waits until the end because the two may come in either order. It also covers a default:
    // --ramp-from 40000 alone is above the default last count of 32767 and is refused. Equal ends
    // are allowed.
    if (options.lines.rampFrom > options.lines.rampTo)
        throw UsageError("--ramp-from must not be above --ramp-to");
    return options;
}

// Written by hand, not drawn from the table: a new option, range or default has to be entered here
// too. The raw string keeps line breaks and indentation as typed.
std::string helpText() {
    return R"(Usage: vemo-sim [OPTION]...
Simulates the temperature probes' converter unit on a pseudo-terminal linked as COMn, so
that a vemo started in that folder reads it on port n.

Each line is a lead character, "SMADC" and three counts, each count preceded by a
separator, then a line feed: XSMADC,100,200,300

  --port N            link the port as COMN, N from 1 to 99 (default 1)
  --dir PATH          folder for the link (default: the current folder); a stale link
                      of that name is replaced, any other file there is left alone
  --rate R            lines per second (default 2); 0 sends as fast as they are read
  --count N           stop after N lines, once they are read (default 0: until stopped)
  --pattern P         counts on the three channels (default wave):
                        wave      slow sine waves, periods 40, 65 and 90 s, within 0..32767
                        constant  the counts given by --counts
                        random    uniform within 0..32767, reproducible by --seed
                        ramp      the same count on all channels, from --ramp-from to
                                  --ramp-to in steps of --ramp-step, then again from the start
  --counts A,B,C      the constant pattern's counts (default 100,200,300)
  --ramp-from N       first ramp count (default 0)
  --ramp-to N         last ramp count, at most (default 32767)
  --ramp-step N       ramp step, at least 1 (default 1)
  --seed N            seed of the random counts and of the malformed lines (default 1)
  --lead C            lead character (default X)
  --separator C       separator before each count (default ,); a digit runs into the
                      count before it, so the reader then sees one long first count
  --crlf              end lines with a carriage return and a line feed
  --echo              send every byte twice but the closing line feed, as the unit
                      does with its echo on
  --malformed PCT     make PCT percent of the lines malformed (missing lead, bad count,
                      cut short or garbage), chosen by --seed (default 0)
  --wait-open         send the first line only once a reader has opened the port;
                      otherwise lines sent before that wait in the pseudo-terminal
  --quiet             do not print the port and its link on start
  --help              show this help

Lines wait while the reader is slow, and while no one has the port open after a reader
closed it. The link is removed on exit: after --count lines, or on SIGINT, SIGTERM or
SIGHUP. Exit status: 0 done or stopped, 1 failure, 2 bad options.
)";
}
