/*
 * Drives a receive pipeline one character at a time and compares what its listeners are told, in
 * order, with literal texts. Inputs supplies the settings and stays changeable while the pipeline
 * runs, and the recorders turn each callback into a string, so one vector comparison checks both
 * content and order. Fixture ties these together with fixed or counted clocks and can inject a
 * loss of the port in mid-line. Beyond the callbacks, the tests look at the log file and the trend
 * history that the same characters leave behind.
 */
#include "ReceivePipeline.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The pipeline gets this as its wall clock, so the expected log rows can spell out their time as
// literal text.
constexpr std::time_t kJuly13th2000 = 963511402; // Thu Jul 13 18:03:22 2000 UTC

// Settings as a window or the recorder would hold them.
class Inputs : public PipelineInputs {
public:
    // The probe indexes the array unchecked, so it must be 0 or 1. A channel of -1 means the probe
    // has none and gets no reading.
    int channel(int probe) const override { return channels[std::size_t(probe)]; }
    bool loggingOn() const override { return logging; }
    const std::string& logPath() const override { return path; }
    std::array<Calibration, 2> calibrations() const override {
        // With these values a reading is a tenth of its count: 100 gives 10 and 900 gives 90.
        return {{{100.0f, 0.0f, 0.0f, 1000, 0}, {100.0f, 0.0f, 0.0f, 1000, 0}}};
    }

    std::array<int, 2> channels = {0, 1};
    bool logging = false;
    std::string path = "probe.log";
};

// Records what a listener is told, one text per report, in order.
class Recorder : public PipelineListener {
public:
    explicit Recorder(std::string name)
        : m_name(std::move(name)) {}
    void sampleAccepted(const LineReadings& readings) override {
        std::string text = m_name + " sample";
        // The cast drops the fraction, so counts of 5 and 6, read as 0.5 and 0.6, both show as 0.
        // A probe without a reading shows as a dash.
        for (const auto& reading : readings)
            text += reading ? " " + std::to_string(int(reading->celsius)) : " -";
        told.push_back(text);
    }
    void invalidLine(const std::string& line) override {
        told.push_back(m_name + " invalid " + line);
    }
    // A null failure means that the log is being written again. Only changes are told: a log that
    // works from the first line on gives no report.
    void logStateChanged(const DataLog::Failure* failure) override {
        told.push_back(m_name + (failure ? " log failing: " + failure->reason : " log written"));
    }

    std::vector<std::string> told;

private:
    std::string m_name;
};

struct Fixture {
    Inputs inputs;
    std::int64_t nowMs = 1000;
    // The inputs and the counter are declared above the pipeline because it refers to both: they
    // exist before it and outlive it. The second clock captures this, so a Fixture must stay where
    // it was built.
    ReceivePipeline pipeline{inputs, [] { return kJuly13th2000; },
                             [this] {
                                 // Each call moves the time on by 1 ms, so no two trend times are
                                 // equal.
                                 const std::int64_t ms = nowMs++;
                                 return TrendTime{ms, ms};
                             }};
    Recorder recorder{"a"};
    Fixture() { pipeline.addListener(recorder); }

    // Each character is one receive event; '|' stands for a loss of the port.
    void receive(const std::string& text, bool echo) {
        for (char c : text)
            if (c == '|')
                pipeline.portLost();
            else
                pipeline.receive(c, echo);
    }
};

struct StreamCase {
    const char* name;
    std::string received;
    bool echo;
    std::vector<std::string> told;
};

TEST(ReceivePipeline, TellsAcceptedSamplesAndInvalidLinesFromTheCharactersReceived) {
    // In the echo case "11000000" is four pairs and shrinks to "1000", which reads as 100. In the
    // first loss case "XSMADC 100 2" is forgotten, so the remainder "00 300" arrives as a line of
    // its own and is invalid. Lines are told in upper case, whatever case they came in.
    const StreamCase cases[] = {
        {"plain", "xsmadc 100 200 9\nhello\n", false, {"a sample 10 20", "a invalid HELLO"}},
        {"echo keeps every other character",
         "XXSSMMAADDCC  11000000  22000000  33\n",
         true,
         {"a sample 100 200"}},
        {"a loss drops the line it cut off",
         "XSMADC 100 2|00 300\nXSMADC 5 6 7\n",
         false,
         {"a invalid 00 300", "a sample 0 0"}},
        {"a line cut at a loss never joins the next",
         "XSMADC 1|XSMADC 900 0 0\n",
         false,
         {"a sample 90 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pipeline for each case keeps a partial line or an echo phase from reaching the
        // next one.
        Fixture f;
        f.receive(c.received, c.echo);
        EXPECT_EQ(f.recorder.told, c.told);
    }
}

TEST(ReceivePipeline, EveryListenerIsToldInTheOrderItWasAdded) {
    Fixture f;
    Recorder second("b");
    f.pipeline.addListener(second);
    f.receive("XSMADC 10 20 30\nx\n", false);
    EXPECT_EQ(f.recorder.told, (std::vector<std::string>{"a sample 1 2", "a invalid X"}));
    EXPECT_EQ(second.told, (std::vector<std::string>{"b sample 1 2", "b invalid X"}));
    // The status still describes the last line received, here the invalid one.
    EXPECT_EQ(f.pipeline.lineStatus(), "Invalid Data: 'X'");
}

// The counts of each accepted line come as received, whatever the channels and the
// calibrations make of them, and before its readings.
TEST(ReceivePipeline, TellsTheCountsOfEachAcceptedLineBeforeItsReadings) {
    struct CountsRecorder : PipelineListener {
        std::vector<std::string> told;
        void sampleCounts(const std::array<std::uint32_t, 3>& c) override {
            told.push_back("counts " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                           std::to_string(c[2]));
        }
        void sampleAccepted(const LineReadings&) override { told.push_back("readings"); }
    } counts;
    Fixture f;
    // Probe 1 takes the third count and probe 2 none, yet all three counts must still be told, in
    // the order received.
    f.inputs.channels = {2, -1};
    f.pipeline.addListener(counts);
    f.receive("XSMADC 100 200 9\nhello\nXSMADC 5 6 32768\n", false);
    EXPECT_EQ(counts.told, (std::vector<std::string>{"counts 100 200 9", "readings",
                                                     "counts 5 6 32768", "readings"}));
}

// Each probe with a channel is shown before the line's readings go out, to the listeners that
// show readings only.
TEST(ReceivePipeline, TellsTheDisplaysToTheListenersThatShowThem) {
    struct DisplayRecorder : PipelineListener {
        explicit DisplayRecorder(bool shows)
            : shows(shows) {}
        bool showsReadings() const override { return shows; }
        void display(int probe, float celsius, const Calibration&) override {
            told.push_back("p" + std::to_string(probe + 1) + " " + std::to_string(int(celsius)));
        }
        void sampleAccepted(const LineReadings&) override { told.push_back("readings"); }
        bool shows;
        std::vector<std::string> told;
    } shown(true), hidden(false);
    Fixture f;
    f.inputs.channels = {2, -1};
    f.pipeline.addListener(shown);
    f.pipeline.addListener(hidden);
    f.receive("XSMADC 100 200 900\nhello\n", false);
    // Only the third count, 900, belongs to a probe, so there is one display of 90. The invalid
    // line adds nothing to either listener.
    EXPECT_EQ(shown.told, (std::vector<std::string>{"p1 90", "readings"}));
    EXPECT_EQ(hidden.told, (std::vector<std::string>{"readings"}));
}

TEST(ReceivePipeline, LogsAcceptedSamplesAndReportsALogFailureAndItsEnd) {
    ScratchDir dir;
    Fixture f;
    f.inputs.logging = true;
    // The directory does not exist, so opening the log fails. The failure is told before the
    // sample, which is still delivered.
    f.inputs.path = "missing/probe.log";
    f.receive("XSMADC 1 2 3\n", false);
    // A path changed between two lines takes effect with the next line. That recovery is told
    // once, and the third sample brings no further report.
    f.inputs.path = "probe.log";
    f.receive("XSMADC 4 5 6\nbad\nXSMADC 7 8 9\n", false);
    EXPECT_EQ(f.recorder.told,
              (std::vector<std::string>{"a log failing: No such file or directory", "a sample 0 0",
                                        "a log written", "a sample 0 0", "a invalid BAD",
                                        "a sample 0 0"}));
    // The row for 1 2 3 is not made up for after the failure, and the invalid line leaves no row.
    // The header appears once, above the first row.
    EXPECT_EQ(dir.read("probe.log"), QByteArray(kLogHeader) +
                                         "Thu Jul 13 18:03:22 2000 194 4 5 6\r\n"
                                         "Thu Jul 13 18:03:22 2000 194 7 8 9\r\n");
}

TEST(ReceivePipeline, KeepsTheTrendOfAcceptedLinesAndBreaksItAtALoss) {
    Fixture f;
    f.inputs.channels = {2, -1};
    // The loss falls between lines, so no characters are dropped and all three samples arrive.
    f.receive("XSMADC 0 0 100\nXSMADC 0 0 200\n|XSMADC 0 0 300\nnot a sample\n", false);
    ASSERT_NE(f.pipeline.trendHistory(), nullptr);
    const TrendTrace& trace = f.pipeline.trendHistory()->trace(0);
    // Three accepted lines give three points; the invalid line adds none. The one break lies
    // between the second point and the third.
    EXPECT_EQ(trace.detailPoints(), 3u);
    EXPECT_EQ(trace.breaks(), 1u);
    EXPECT_TRUE(f.pipeline.trendHistory()->trace(1).empty());
    EXPECT_EQ(f.recorder.told,
              (std::vector<std::string>{"a sample 10 -", "a sample 20 -", "a sample 30 -",
                                        "a invalid NOT A SAMPLE"}));
}

// A program that draws no trend keeps none, and the rest of the path is the same.
TEST(ReceivePipeline, WithoutATrendStillLogsAndTellsEverySample) {
    ScratchDir dir;
    Inputs inputs;
    inputs.logging = true;
    // Built by hand because Fixture leaves out the last argument; passing nullopt there is what
    // turns the trend off.
    ReceivePipeline pipeline{inputs, [] { return kJuly13th2000; }, [] { return TrendTime{}; },
                             std::nullopt};
    Recorder recorder("a");
    pipeline.addListener(recorder);
    for (char c : std::string("XSMADC 1 2 3\n"))
        pipeline.receive(c, false);
    // Both calls must be harmless with no trend to break, and the next line must still be logged
    // and told.
    pipeline.portLost();
    pipeline.breakTrendLines();
    for (char c : std::string("XSMADC 4 5 6\n"))
        pipeline.receive(c, false);
    EXPECT_EQ(pipeline.trendHistory(), nullptr);
    EXPECT_EQ(recorder.told, (std::vector<std::string>{"a sample 0 0", "a sample 0 0"}));
    EXPECT_EQ(dir.read("probe.log"), QByteArray(kLogHeader) +
                                         "Thu Jul 13 18:03:22 2000 194 1 2 3\r\n"
                                         "Thu Jul 13 18:03:22 2000 194 4 5 6\r\n");
}

} // namespace
