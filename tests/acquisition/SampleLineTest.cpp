/*
 * Runs converter lines through processLine and checks what comes out: status texts, displays,
 * trend readings and the log file. Each run hands it a line, a RecordingTarget in place of the
 * user interface, a DataLog and the two calibrations in kProbes; the target supplies channels,
 * logging switch and log path, and records what it is told to show. The table tests build a fresh
 * target and log for each row, so rows are independent. The log failure test keeps one target and
 * one log through its steps instead, because the failure has to carry over from line to line. The
 * last test calls logFailureText directly.
 */
#include "SampleLine.h"
#include "DataLog.h"
#include "LineAssembler.h"
#include "ScratchDir.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace std::string_literals;

// " °C" as the displays show it: the degree sign is the byte 0xB0.
std::string celsius(const std::string& number) {
    // The literal is split because a hex escape takes in as many hex digits as follow: written in
    // one piece, the C would become part of the escape.
    return number + " \xB0"
                    "C";
}

// Records what line processing writes, in order, and the displays as they stand.
class RecordingTarget : public LineTarget {
public:
    void setStatus(std::string_view text) override {
        writes.push_back("status:" + std::string(text));
        // The last text also stays in status, so a test can check the final outcome without
        // knowing how many texts came before it.
        status = text;
    }
    void setDisplay(int probe, float celsius, const Calibration& calibration) override {
        const std::string text = formatTemperature(celsius, calibration);
        // Probes count from 0 in the interface but from 1 in the recorded text, so probe 0 is
        // written as "p1:".
        writes.push_back("p" + std::to_string(probe + 1) + ":" + text);
        displays[std::size_t(probe)] = text;
    }
    int channel(int probe) const override { return channels[std::size_t(probe)]; }
    bool loggingOn() const override { return logging; }
    const std::string& logPath() const override { return path; }
    void showLogFailure(const DataLog::Failure* failure) override {
        // A null failure means that an earlier one has ended and is recorded as "over". An empty
        // path leaves the entry starting with ": ", which one of the failure steps expects.
        writes.push_back("failure:" + (failure ? failure->path + ": " + failure->reason : "over"));
    }
    void plotReadings(const LineReadings& readings) override { plotted.push_back(readings); }

    std::vector<std::string> writes;
    std::vector<LineReadings> plotted;
    std::string status;
    // Empty until the probe's display is first written, so a display left alone can be told from
    // one set to an empty text.
    std::array<std::optional<std::string>, 2> displays;
    // Zero-based position of each probe's count in the line; -1 gives the probe no channel.
    std::array<int, 2> channels = {0, 1};
    bool logging = false;
    std::string path = "samples.log";
};

// Probe 1 maps counts 0 to 1000 onto 0 to 100 °C, 0.1 a count; probe 2 maps 100 to 500 onto 0 to
// 50 °C, 0.125 a count. Count 200 on probe 2 is thus (200 - 100) * 0.125 = 12.5. Counts outside
// the range continue on the same straight line, and the displays show them in parentheses.
const std::array<Calibration, 2> kProbes = {
    {{100.0f, 0.0f, 0.0f, 1000, 0}, {50.0f, 0.0f, 0.0f, 500, 100}}};

TEST(ProcessLine, WritesStatusAndDisplaysInOrder) {
    RecordingTarget target;
    // Both probes read the first count, 50: in range for probe 1 at 5.0, but below probe 2's
    // minimum of 100. Probe 2 gets (50 - 100) * 0.125 = -6.25, shown as -6.3. Its range message
    // must come before its display.
    target.channels = {0, 0};
    DataLog log;
    std::string line = "xsmadc 50 300 200";
    processLine(line, target, log, kProbes);
    EXPECT_EQ(target.writes, (std::vector<std::string>{
                                 "status:Data Received", "p1:" + celsius("5.0"),
                                 "status:P2 Counts Out Of Range", "p2:" + celsius("(-6.3)")}));
}

struct OutcomeCase {
    const char* name;
    std::string line;
    std::array<int, 2> channels;
    bool logging;
    std::string finalStatus;
    std::array<const char*, 2> shown; // the displays' numbers; nullptr: left as it was
};

// Later outcomes overwrite earlier ones: "Writing Data" replaces "Data Received", a range message
// replaces both, and probe 2's message replaces probe 1's. A channel among the three whose count
// the line lacks reads as 0, so probe 2 shows -12.5; channel -1 or 3 leaves the display alone and
// gives no range message.
TEST(ProcessLine, LeavesTheStatusOfTheLastOutcome) {
    const char* const none = nullptr;
    const char* const p2Below = "(-0.1)"; // probe 2's count 99, one below its minimum
    const std::string p1Out = "P1 Counts Out Of Range", p2Out = "P2 Counts Out Of Range";
    const OutcomeCase cases[] = {
        {"invalid", "SMADC,1,2,3", {0, 1}, true, "Invalid Data: 'SMADC,1,2,3'", {none, none}},
        {"empty", "", {0, 1}, false, "Invalid Data: ''", {none, none}},
        {"in range", "XSMADC,1,200,3", {0, 1}, false, "Data Received", {"0.1", "12.5"}},
        {"logging", "XSMADC,1,200,3", {0, 1}, true, "Writing Data", {"0.1", "12.5"}},
        {"P1 out, logging", "XSMADC,1001,200", {0, 1}, true, p1Out, {"(100.1)", "12.5"}},
        {"P2 out", "XSMADC,1,99,3", {0, 1}, false, p2Out, {"0.1", p2Below}},
        {"both out", "XSMADC,1001,99", {0, 1}, false, p2Out, {"(100.1)", p2Below}},
        {"same channel", "XSMADC,300,0,0", {0, 0}, false, "Data Received", {"30.0", "25.0"}},
        {"count not carried", "XSMADC,300", {0, 2}, false, p2Out, {"30.0", "(-12.5)"}},
        {"no channel", "XSMADC,1,99,3", {0, -1}, false, "Data Received", {"0.1", none}},
        {"beyond the list", "XSMADC,1,99,3", {3, -1}, false, "Data Received", {none, none}},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        RecordingTarget target;
        target.channels = c.channels;
        target.logging = c.logging;
        // The fixed clock keeps the time out of the result, and a new log for each row keeps a
        // failure in one from leading the status of the next.
        DataLog log([] { return std::time_t(963511402); });
        std::string line = c.line;
        processLine(line, target, log, kProbes);
        EXPECT_EQ(target.status, c.finalStatus) << c.name;
        for (std::size_t probe = 0; probe < 2; ++probe) {
            const char* number = c.shown[probe];
            EXPECT_EQ(target.displays[probe],
                      number ? std::optional(celsius(number)) : std::nullopt)
                << c.name << ", probe " << probe + 1;
        }
    }
}

struct ReadingCase {
    const char* name;
    std::string line;
    std::array<int, 2> channels;
    std::vector<LineReadings> plotted;
};

// A probe without a channel still has its place in the readings, as nullopt, while an invalid line
// hands on nothing at all.
TEST(ProcessLine, HandsEachAcceptedLinesReadingsToTheTrendOnce) {
    // The readings are compared exactly, which works because these temperatures have exact float
    // values: 500 * 0.1 = 50, (300 - 100) * 0.125 = 25, 1500 * 0.1 = 150 and (99 - 100) * 0.125 =
    // -0.125.
    const ProbeReading p1Half{50.0f, false}, p2Half{25.0f, false};
    const ProbeReading p1Over{150.0f, true}, p2Below{-0.125f, true};
    const ReadingCase cases[] = {
        {"both in range", "XSMADC,500,300", {0, 1}, {{p1Half, p2Half}}},
        {"both out", "XSMADC,1500,99", {0, 1}, {{p1Over, p2Below}}},
        {"no channel for probe 2", "XSMADC,500,300", {0, -1}, {{p1Half, std::nullopt}}},
        {"invalid line", "SMADC,500,300,0", {0, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTarget target;
        target.channels = c.channels;
        DataLog log;
        std::string line = c.line;
        processLine(line, target, log, kProbes);
        EXPECT_EQ(target.plotted, c.plotted);
    }
}

TEST(ProcessLine, LogsTheRawCountsOfAcceptedLinesOnly) {
    ScratchDir dir;
    RecordingTarget target;
    target.logging = true;
    // With no channel for either probe there is no display and no range message, yet the line is
    // logged: the log takes the counts as sent, not the probes' readings.
    target.channels = {-1, -1};
    DataLog log([] { return std::time_t(963511402); });
    std::string line = "XSMADC,1001,99";
    processLine(line, target, log, kProbes);
    EXPECT_EQ(target.writes, (std::vector<std::string>{"status:Writing Data"}));
    std::string invalid = "nothing";
    processLine(invalid, target, log, kProbes);
    // The count missing from the line is logged as 0, and the invalid line adds no row.
    EXPECT_EQ(dir.read("samples.log"),
              QByteArray(kLogHeader) + "Thu Jul 13 18:03:22 2000 194 1001 99 0\r\n");
}

// Characters handed on one an event, as the serial component does, through line assembly:
// a NUL or a count that a C scan would wrap gave counts the converter never sent.
TEST(ProcessLine, LinesThatAScanWouldMisreadAreInvalidAndNeverLogged) {
    // The s suffix keeps the NULs inside the strings; a plain literal would end at the first one.
    // 4294967297 is 2^32 + 1, which wraps to 1 in 32 bits.
    const std::pair<std::string, std::string> cases[] = {
        {"XSMADC,5\0,6,7\n"s, "Invalid Data: 'XSMADC,5<NUL>,6,7'"},
        {"XSMADC,1\0\0\0\n"s, "Invalid Data: 'XSMADC,1<NUL><NUL><NUL>'"},
        {"xsmadc,4294967297,2,3\n", "Invalid Data: 'XSMADC,4294967297,2,3'"},
        {"XSMADC,-5,6,7\n", "Invalid Data: 'XSMADC,-5,6,7'"},
        {"XSMADC,5,6,+7\n", "Invalid Data: 'XSMADC,5,6,+7'"},
    };
    for (const auto& [stream, status] : cases) {
        ScratchDir dir;
        RecordingTarget target;
        target.logging = true;
        DataLog log([] { return std::time_t(963511402); });
        LineAssembler assembler;
        // Overwritten by each feed, so it is set after the loop only if the closing newline
        // completed the line.
        std::string* line = nullptr;
        for (const char& c : stream)
            line = assembler.feed(std::string_view(&c, 1), false);
        ASSERT_TRUE(line);
        processLine(*line, target, log, kProbes);
        EXPECT_EQ(target.status, status);
        // The file must not even be created, with or without its header.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("samples.log")))) << status;
        EXPECT_EQ(target.displays, (std::array<std::optional<std::string>, 2>{})) << status;
    }
}

// A sample that could not be logged leaves the failure, file name first, in the status line;
// later texts follow it until a sample is written or logging is switched off.
TEST(ProcessLine, ALogFailureLeadsTheStatusUntilASampleIsWritten) {
    ScratchDir dir;
    RecordingTarget target;
    target.logging = true;
    const std::string missing = "Cannot write samples.log: No such file or directory";
    struct Step {
        const char* name;
        std::string path;
        bool logging;
        std::string line;
        std::string status;
        const char* failure; // what the tool tip is told; nullptr: nothing
    };
    // The order matters, as each step starts from the failure state the one before left. The junk
    // line makes no attempt to log, so the failure still leads the status but is not told again;
    // "over" comes once when a sample is written and once when logging goes off.
    const Step steps[] = {
        {"a long path", "/no/such/folder/with/a/long/name/samples.log", true, "XSMADC,1,200,3",
         missing, "/no/such/folder/with/a/long/name/samples.log: No such file or directory"},
        {"a range message follows", "missing/samples.log", true, "XSMADC,1001,200,3",
         missing + "; P1 Counts Out Of Range", "missing/samples.log: No such file or directory"},
        {"so does an invalid line", "missing/samples.log", true, "junk",
         missing + "; Invalid Data: 'JUNK'", nullptr},
        {"written again", "samples.log", true, "XSMADC,1,200,3", "Writing Data", "over"},
        {"an empty path", "", true, "XSMADC,1,200,3",
         "Cannot write the log file: the path is empty (set the Log File in Setup)",
         ": the path is empty (set the Log File in Setup)"},
        {"logging off ends it", "", false, "XSMADC,1,200,3", "Data Received", "over"},
        {"a folder", ".", true, "XSMADC,1,99,3",
         "Cannot write .: Is a directory; P2 Counts Out Of Range", ".: Is a directory"},
    };
    DataLog log([] { return std::time_t(963511402); });
    for (const auto& step : steps) {
        target.path = step.path;
        target.logging = step.logging;
        // Only the record of calls is cleared, so that told holds this step's failures alone.
        target.writes.clear();
        std::string line = step.line;
        processLine(line, target, log, kProbes);
        EXPECT_EQ(target.status, step.status) << step.name;
        std::vector<std::string> told;
        for (const auto& write : target.writes)
            if (write.rfind("failure:", 0) == 0) told.push_back(write.substr(8));
        EXPECT_EQ(told, step.failure ? std::vector<std::string>{step.failure}
                                     : std::vector<std::string>{})
            << step.name;
    }
    // Of all the steps, only "written again" reaches this file, so it holds the header and one
    // row.
    EXPECT_EQ(dir.read("samples.log"),
              QByteArray(kLogHeader) + "Thu Jul 13 18:03:22 2000 194 1 200 3\r\n");
}

// The short form keeps what follows the last slash. For "logs/" that would be nothing, so the path
// stays whole; an empty path is called "the log file" even when the full path is asked for.
TEST(ProcessLine, LogFailureTextNamesTheFileOrItsFullPath) {
    const std::tuple<DataLog::Failure, bool, std::string> cases[] = {
        {{"/data/run 7/probe.log", "Permission denied"},
         false,
         "Cannot write probe.log: Permission denied"},
        {{"/data/run 7/probe.log", "Permission denied"},
         true,
         "Cannot write /data/run 7/probe.log: Permission denied"},
        {{"probe.log", "No space left on device"},
         false,
         "Cannot write probe.log: No space left on device"},
        {{"logs/", "Is a directory"}, false, "Cannot write logs/: Is a directory"},
        {{"", "the path is empty"}, true, "Cannot write the log file: the path is empty"},
    };
    for (const auto& [failure, fullPath, text] : cases)
        EXPECT_EQ(logFailureText(failure, fullPath), text);
}

} // namespace
