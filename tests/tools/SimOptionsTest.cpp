/*
 * Tests the simulator's command line: what parseOptions makes of valid arguments, which ones it
 * refuses with a UsageError, and what the help text mentions. Valid cases are described as changes
 * to a default SimOptions and compared as a whole, so an option that also disturbs an unrelated
 * field fails. Since those cases take the defaults from the code under test, a test of its own
 * pins the default values.
 */
#include "SimOptions.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Covers both ways of giving a value (as the next argument or after '='), the extreme values that
// have to be accepted, and which argument wins when several compete.
TEST(SimOptions, ReadsEachOption) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(SimOptions&)> expect; // applied to the defaults
    };
    // Some rows fix rules that are easy to lose. Help wins over an unknown option before it and a
    // --count without value after it, and -v likewise over a port of 0. A repeated option takes
    // its last value, so --port 3 --port=4 gives 4. The largest 32-bit count, 4294967295, is still
    // accepted.
    const Case cases[] = {
        {"no options", {}, [](SimOptions&) {}},
        {"port and folder",
         {"--port", "99", "--dir", "demo"},
         [](SimOptions& o) {
             o.port = 99;
             o.dir = "demo";
         }},
        {"a value after '='", {"--rate=0.5"}, [](SimOptions& o) { o.rate = 0.5; }},
        {"rate 0", {"--rate", "0"}, [](SimOptions& o) { o.rate = 0; }},
        {"count", {"--count", "5"}, [](SimOptions& o) { o.count = 5; }},
        {"constant counts",
         {"--pattern", "constant", "--counts", "0,32767,4294967295"},
         [](SimOptions& o) {
             o.lines.pattern = Pattern::Constant;
             // The unsigned suffix matters: 4294967295 does not fit a signed 32-bit integer.
             o.lines.constant = {0, 32767, 4294967295u};
         }},
        {"ramp",
         {"--pattern", "ramp", "--ramp-from", "100", "--ramp-to", "40000", "--ramp-step", "3"},
         [](SimOptions& o) {
             o.lines.pattern = Pattern::Ramp;
             o.lines.rampFrom = 100;
             o.lines.rampTo = 40000;
             o.lines.rampStep = 3;
         }},
        {"random with a seed",
         {"--pattern=random", "--seed", "42"},
         [](SimOptions& o) {
             o.lines.pattern = Pattern::Random;
             o.lines.seed = 42;
         }},
        {"line format",
         {"--lead", "\r", "--separator", " ", "--crlf", "--echo"},
         [](SimOptions& o) {
             // In order: the lead character, the separator, --crlf and --echo. Control characters
             // and blanks are valid for the first two.
             o.lines.format = {'\r', ' ', true, true};
         }},
        {"a digit as separator",
         {"--separator=5"},
         [](SimOptions& o) { o.lines.format.separator = '5'; }},
        {"malformed share",
         {"--malformed", "100"},
         [](SimOptions& o) { o.lines.malformedPercent = 100; }},
        {"switches",
         {"--wait-open", "--quiet"},
         [](SimOptions& o) {
             o.waitOpen = true;
             o.quiet = true;
         }},
        {"help wins over bad options",
         {"--bogus", "--help", "--count"},
         [](SimOptions& o) { o.help = true; }},
        {"version", {"--port", "0", "-v"}, [](SimOptions& o) { o.version = true; }},
        {"the last of a repeated option holds",
         {"--port", "3", "--port=4"},
         [](SimOptions& o) { o.port = 4; }},
    };
    for (const auto& c : cases) {
        // A fresh object for each case, so that no change leaks into the next one.
        SimOptions expected;
        c.expect(expected);
        EXPECT_EQ(parseOptions(c.args), expected) << c.name;
    }
}

// The literals are written out here because ReadsEachOption would follow a changed default without
// failing. Anyone who changes a default on purpose has to change this test as well.
TEST(SimOptions, DefaultsSendAWaveTwiceASecondForeverOnPort1Here) {
    const SimOptions defaults = parseOptions({});
    EXPECT_EQ(defaults.port, 1);
    EXPECT_EQ(defaults.dir, ".");
    EXPECT_EQ(defaults.rate, 2);
    EXPECT_EQ(defaults.count, 0u);
    EXPECT_EQ(defaults.lines.pattern, Pattern::Wave);
    EXPECT_EQ(defaults.lines.format, (LineFormat{'X', ',', false, false}));
}

// Each case has to throw, and the message has to name the option and repeat the refused value.
// Just a part of the message is compared, so its wording around that part may change.
TEST(SimOptions, RejectsBadOptionsAndValuesWithAOneLineMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string message; // part of the message
    };
    // Values lie just outside the accepted range where there is one: ports 0 and 100 around 1 to
    // 99, 4294967296 one above the largest 32-bit number, 101 percent. Rate 0.0001 is refused
    // although 0 is accepted above. In --port 3 --port 0 the value that counts is the bad one. A
    // ramp from 10 to 5 consists of two valid numbers that are refused together.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"COM1"}, "unexpected argument 'COM1'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--port", "3", "--port", "0"}, "--port: '0' is not a port number from 1 to 99"},
        {{"--count"}, "--count needs a value"},
        {{"--echo=yes"}, "--echo takes no value"},
        {{"--rate", "-1"}, "--rate: '-1' is not"},
        {{"--rate", "fast"}, "--rate: 'fast'"},
        {{"--rate", "inf"}, "--rate: 'inf'"},
        {{"--rate", "0.0001"}, "--rate: '0.0001'"},
        {{"--rate", "2x"}, "--rate: '2x'"},
        {{"--port", "0"}, "--port: '0' is not a port number from 1 to 99"},
        {{"--port", "100"}, "--port: '100'"},
        {{"--port", " 1"}, "--port: ' 1'"},
        {{"--count", "-5"}, "--count: '-5'"},
        {{"--pattern", "square"}, "one of wave, constant, random, ramp"},
        {{"--counts", "1,2"}, "--counts: '1,2'"},
        {{"--counts", "1,2,3,4"}, "--counts: '1,2,3,4'"},
        {{"--counts", "1,,3"}, "--counts: '1,,3'"},
        {{"--counts", "1,2,4294967296"}, "--counts: '1,2,4294967296'"},
        {{"--ramp-to", "-1"}, "--ramp-to: '-1'"},
        {{"--ramp-step", "0"}, "--ramp-step: '0'"},
        {{"--ramp-from", "10", "--ramp-to", "5"}, "--ramp-from must not be above --ramp-to"},
        {{"--seed", "4294967296"}, "--seed: '4294967296'"},
        {{"--lead", "XY"}, "--lead: 'XY' is not a single character"},
        {{"--lead", ""}, "--lead: ''"},
        {{"--separator", "\n"},
         "--separator: '\\x0A' is not a single character other than a line feed"},
        {{"--bogus\r"}, "unknown option '--bogus\\x0D'"},
        {{"--malformed", "101"}, "--malformed: '101' is not a percentage"},
        {{"--dir", ""}, "--dir: ''"},
    };
    for (const auto& c : cases) {
        try {
            parseOptions(c.args);
            // Reached only when nothing was thrown, so the expected text tells which case was
            // accepted.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const UsageError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            // A line feed given as a value must not reach the message as it is. It is shown as
            // \x0A, and the carriage return after --bogus as \x0D.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

// A new option has to be added to this list by hand, as the test does not read the option table.
TEST(SimOptions, HelpDocumentsEveryOptionAndTheLineFormat) {
    const std::string help = helpText();
    for (const char* option :
         {"--port",      "--dir",       "--rate",  "--count",     "--pattern",   "wave",
          "constant",    "random",      "ramp",    "--counts",    "--ramp-from", "--ramp-to",
          "--ramp-step", "--seed",      "--lead",  "--separator", "--crlf",      "--echo",
          "--malformed", "--wait-open", "--quiet", "--help"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // The sample line uses the default format, an X in front and commas between the counts.
    EXPECT_NE(help.find("XSMADC,100,200,300"), std::string::npos);
}

} // namespace
