/*
 * Feeds log texts through LogReader and compares the CSV rows and the warnings that come out. One
 * reader takes the files of a case in turn through beginFile, feed and endFile, and hands samples
 * and warnings to two callbacks that collect them. Each case runs with several piece sizes, since
 * the result must not depend on where the input is split. The LogCsv tests then check the row,
 * time and float formatting directly, without a reader.
 */
#include "LogReader.h"
#include "LogCsv.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Probe 1: 0 to 1000 counts for 0 to 100 degrees on channel 0; probe 2: 0 to 100 counts
// for -5 to 5 degrees on channel 2.
const ProbeSetup kSetup = {{{{100, 0, 0, 1000, 0}, {10, -5, 0, 100, 0}}}, {0, 2}};

const char* const kHeader = "Begin Logging...Data Format:\r\n"
                            "WWW MMM DD HH:MM:SS (gmt) YYYY JJJ cccc cccc cccc\r\n";

// The name needs no file on disk; it comes back as the prefix of the warnings, as in "a.log:3:
// ...".
struct LogFile {
    std::string name;
    std::string text;
};

// Rows and warnings are each one sequence over all files of the case, in the order they were
// reported.
struct ReaderCase {
    const char* name;
    std::vector<LogFile> files;
    std::string rows; // CSV rows after the header row
    std::vector<std::string> warnings;
};

// What `vemo-log csv` writes for the files, fed in pieces of `piece` bytes.
std::pair<std::string, std::vector<std::string>> readAsCsv(const std::vector<LogFile>& files,
                                                           std::size_t piece) {
    std::string rows;
    std::vector<std::string> warnings;
    // Both callbacks write to the locals above by reference, so those must be declared before the
    // reader and outlive it.
    LogReader reader([&](const LogSample& s) { appendCsvRow(rows, s, &kSetup); },
                     [&](const std::string& w) { warnings.push_back(w); });
    // The one reader spans all files, which lets a run carry on from 1.log into 2.log while line
    // numbers start again at each beginFile.
    for (const LogFile& file : files) {
        reader.beginFile(file.name);
        // substr stops at the end of the text, so the last piece may be shorter. An empty text is
        // never fed: the reader then sees just beginFile and endFile.
        for (std::size_t at = 0; at < file.text.size(); at += piece)
            reader.feed(std::string_view(file.text).substr(at, piece));
        // feed cannot tell that a piece is the last one, so the warning about a last line without
        // an end depends on this call.
        reader.endFile();
    }
    return {rows, warnings};
}

TEST(LogReader, TurnsLogTextsIntoRows) {
    // Two lines more than the ten that are reported one by one, so the eleventh warning must say
    // that 2 more were skipped.
    const std::string garbage12 = [] {
        std::string text;
        for (int i = 0; i < 12; ++i)
            text += "noise\n";
        return text;
    }();
    // A row holds run, time, day of the year from 0, three counts, two temperatures and two
    // out-of-range flags. With kSetup 500 counts on channel 0 give 50 degrees, and 50 on channel 2
    // give 0. Two headers in a row start two runs, hence the step from run 1 to run 3. The largest
    // count gives 429496736 and not 429496729.5, because floats of that size lie 32 apart.
    const ReaderCase cases[] = {
        {"runs are counted by their headers; samples before the first are run 0",
         {{"a.log", "Thu Jul 13 18:03:22 2000 194 500 0 50\r\n" + std::string(kHeader) +
                        "Thu Jul 13 18:03:23 2000 194 1000 0 100\r\n" + kHeader + kHeader +
                        "Mon Jul 03 00:00:00 2000 184 0 7 0\r\n"}},
         "0,2000-07-13T18:03:22Z,194,500,0,50,50,0,0,0\r\n"
         "1,2000-07-13T18:03:23Z,194,1000,0,100,100,5,0,0\r\n"
         "3,2000-07-03T00:00:00Z,184,0,7,0,0,-5,0,0\r\n",
         {}},
        {"LF endings read as CR LF do",
         {{"lf.log", "Sat Jan 01 00:00:00 2000 0 1 2 3\nSat Jan 01 00:00:01 2000 0 4 5 6\r\n"}},
         "0,2000-01-01T00:00:00Z,0,1,2,3,0.1,-4.7,0,0\r\n"
         "0,2000-01-01T00:00:01Z,0,4,5,6,0.4,-4.4,0,0\r\n",
         {}},
        {"a cut last line is skipped, even when it looks whole",
         {{"cut.log", std::string(kHeader) + "Sun Dec 31 23:59:59 2000 365 1 2 3\r\n"
                                             "Sun Dec 31 23:59:59 2000 365 1 2 3"}},
         "1,2000-12-31T23:59:59Z,365,1,2,3,0.1,-4.7,0,0\r\n",
         {"cut.log:4: skipped: the line has no line end (the file is cut short or still being "
          "written)"}},
        {"a line that is neither header nor sample is skipped and the rest read",
         {{"bad.log", "Thu Jul 13 18:03:22 2000 194 1 2\r\n\r\nXSMADC,1,2,3\n"
                      "Thu Jul 13 18:03:22 2000 194 1 2 3\r\n"}},
         "0,2000-07-13T18:03:22Z,194,1,2,3,0.1,-4.7,0,0\r\n",
         {"bad.log:1: skipped: the line is not a log line",
          "bad.log:2: skipped: the line is not a log line",
          "bad.log:3: skipped: the line is not a log line"}},
        {"the largest counts read as written and are out of range",
         {{"big.log", "Sun Dec 31 23:59:59 2000 365 4294967295 4294967295 4294967295\r\n"}},
         "0,2000-12-31T23:59:59Z,365,4294967295,4294967295,4294967295,429496736,429496736,1,1\r\n",
         {}},
        {"several files read as one: runs carry on, line numbers start again",
         {{"1.log", std::string(kHeader) + "Thu Jul 13 18:03:22 2000 194 1 2 3\r\n"},
          {"2.log", "Thu Jul 13 18:03:23 2000 194 1 2 3\r\nx\r\n" + std::string(kHeader) +
                        "Thu Jul 13 18:03:24 2000 194 1 2 3\r\n"}},
         "1,2000-07-13T18:03:22Z,194,1,2,3,0.1,-4.7,0,0\r\n"
         "1,2000-07-13T18:03:23Z,194,1,2,3,0.1,-4.7,0,0\r\n"
         "2,2000-07-13T18:03:24Z,194,1,2,3,0.1,-4.7,0,0\r\n",
         {"2.log:2: skipped: the line is not a log line"}},
        {"a line far too long is dropped as it arrives",
         {{"long.log", std::string(5000, '7') + "\nThu Jul 13 18:03:22 2000 194 1 2 3\n" +
                           std::string(5000, '7')}},
         "0,2000-07-13T18:03:22Z,194,1,2,3,0.1,-4.7,0,0\r\n",
         {"long.log:1: skipped: the line is not a log line",
          "long.log:3: skipped: the line has no line end (the file is cut short or still being "
          "written)"}},
        {"after ten warnings in a file the rest are counted",
         {{"noise.log", garbage12}},
         "",
         {"noise.log:1: skipped: the line is not a log line",
          "noise.log:2: skipped: the line is not a log line",
          "noise.log:3: skipped: the line is not a log line",
          "noise.log:4: skipped: the line is not a log line",
          "noise.log:5: skipped: the line is not a log line",
          "noise.log:6: skipped: the line is not a log line",
          "noise.log:7: skipped: the line is not a log line",
          "noise.log:8: skipped: the line is not a log line",
          "noise.log:9: skipped: the line is not a log line",
          "noise.log:10: skipped: the line is not a log line",
          "noise.log: 2 more lines were skipped"}},
        {"an empty file has no rows", {{"empty.log", ""}}, "", {}},
    };
    // 65536 bytes hold any of these texts whole, 1 byte parts every CR from its LF, and 7 bytes
    // cut lines at shifting places.
    for (const auto& c : cases)
        for (std::size_t piece : {std::size_t(1 << 16), std::size_t(1), std::size_t(7)}) {
            // A new reader for each pass, so runs count from 0 again.
            const auto [rows, warnings] = readAsCsv(c.files, piece);
            EXPECT_EQ(rows, c.rows) << c.name << ", in pieces of " << piece;
            EXPECT_EQ(warnings, c.warnings) << c.name << ", in pieces of " << piece;
        }
}

TEST(LogCsv, WithoutASetupOrAChannelTheProbeColumnsAreEmpty) {
    const LogSample sample{2, 963511402, 194, {1, 2, 3}};
    std::string row;
    appendCsvRow(row, sample, nullptr);
    EXPECT_EQ(row, "2,2000-07-13T18:03:22Z,194,1,2,3,,,,\r\n");
    ProbeSetup setup = kSetup;
    // -1 means that probe 1 has no channel: its temperature and its flag both stay empty. Probe 2
    // now reads channel 1, where 2 counts give -5 + 10 * 2 / 100 = -4.8.
    setup.channels = {-1, 1};
    // appendCsvRow adds to the string, so the first row has to go.
    row.clear();
    appendCsvRow(row, sample, &setup);
    EXPECT_EQ(row, "2,2000-07-13T18:03:22Z,194,1,2,3,,-4.8,,0\r\n");
}

TEST(LogCsv, TimesAndFloats) {
    // -1 must round down to the day before the epoch and not towards zero. The last time is the
    // end of the four-digit years and needs more than 32 bits.
    const std::pair<std::int64_t, const char*> times[] = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {978307199, "2000-12-31T23:59:59Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
    };
    for (const auto& [time, text] : times)
        EXPECT_EQ(isoTime(time), text);
    // 0.1f must print as 0.1 and not with the digits of its nearest double, and a NaN loses its
    // sign.
    const std::pair<float, const char*> floats[] = {
        {0.1f, "0.1"}, {-9.5f, "-9.5"}, {1e-7f, "1e-07"}, {INFINITY, "inf"}, {-NAN, "nan"},
    };
    for (const auto& [value, text] : floats) {
        std::string out;
        appendFloat(out, value);
        EXPECT_EQ(out, text);
    }
}

} // namespace
