/*
 * Follows a calibration change from struct to CSV row to file and back, and checks the problems a
 * load reports on the way. Two sample changes serve as input: a plain one from the setup, and a
 * guided one with points, a fit and text that needs quoting. Since loaded changes are compared
 * with the samples themselves, writer and reader have to agree on each column. The file tests use
 * relative paths, so a ScratchDir must exist before a file is made or loaded. The last test covers
 * the step between a probe's fields and the settings.
 */
#include "CalibrationRecord.h"

#include "FullDisk.h"
#include "ScratchDir.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

constexpr std::int64_t kMarch9th = 1773043200; // 2026-03-09T08:00:00Z

CalibrationChange setupChange() {
    CalibrationChange change;
    change.time = kMarch9th;
    change.probe = 0;
    change.channel = "2";
    change.source = kCalibrationSetup;
    change.before = {100, 30000, -10.5f, 120.25f, 0};
    change.after = {200, 31000, -5, 110, 0.5f};
    return change;
}

// Values whose text is easily cut short: a float's shortest text is not a double's, and the
// extremes need an exponent.
CalibrationChange guidedChange() {
    CalibrationChange change;
    // 300 days, one hour, one minute and one second later, 2027-01-03T09:01:01Z, so each part of
    // the time differs from the other sample's.
    change.time = kMarch9th + 86400 * 300 + 3661;
    change.probe = 1;
    change.channel = "0";
    change.source = kCalibrationGuided;
    change.before = {0, 32767, 0.1f, FLT_MAX, -FLT_MIN};
    // The float after 1 is 1 + 2^-23, which six digits would print as 1. 1e-40f lies below FLT_MIN
    // and is lost if subnormal values are flushed to zero.
    change.after = {1234, 29876, std::nextafter(1.0f, 2.0f), 1e-40f, -273.15f};
    // 0.1 + 0.2 is not the double 0.3 but 0.30000000000000004, so it needs all 17 digits to come
    // back equal.
    change.points = {{1234.5, 0.25, 0.1 + 0.2}, {29876.125, 1.5e-9, 100}};
    change.slope = 1.0 / 3;
    change.intercept = -41.2345678901234;
    change.maxResidual = 5e-324;
    change.operatorName = "Dana, the \"night\" shift";
    change.reference = "PT100 #7";
    // The line break has to be quoted in the CSV and makes this row span two lines of the file;
    // the damaged-row test counts on that.
    change.note = "ice bath,\nthen boiling";
    return change;
}

TEST(CalibrationRecord, RowsAreTheAgreedColumns) {
    // Probes count from 0 in the struct and from 1 in the file: probe 0 is written as 1.
    EXPECT_EQ(calibrationRow(setupChange()),
              "2026-03-09T08:00:00Z,1,2,setup,100,30000,-10.5,120.25,0,200,31000,-5,110,0.5,,,,"
              ",,,\n");
    CalibrationChange guided = setupChange();
    guided.source = kCalibrationGuided;
    guided.probe = 1;
    // The struct holds count, spread, reference, but the row has count/reference/spread: {30100,
    // 0.25, 100} becomes 30100/100/0.25.
    guided.points = {{100, 0.5, 0}, {30100, 0.25, 100}};
    guided.slope = 0.25;
    guided.intercept = -25;
    guided.maxResidual = 0;
    guided.note = "say \"hi\"";
    // A quote inside a quoted field is doubled, so the note's "hi" appears as ""hi"" within the
    // outer quotes.
    EXPECT_EQ(calibrationRow(guided),
              "2026-03-09T08:00:00Z,2,2,calibrate,100,30000,-10.5,120.25,0,200,31000,-5,110,0.5,"
              "100/0/0.5;30100/100/0.25,0.25,-25,0,,,\"say \"\"hi\"\"\"\n");
}

TEST(CalibrationRecord, WhatIsWrittenReadsBackBitExact) {
    ScratchDir dir;
    const std::vector<CalibrationChange> written = {setupChange(), guidedChange(), setupChange()};
    for (const CalibrationChange& change : written)
        ASSERT_EQ(appendCalibrationChange("calibration.csv", change), "");
    const QByteArray text = dir.read("calibration.csv");
    EXPECT_TRUE(text.startsWith(kCalibrationRecordHeader));
    // Three appends, one header: it belongs only to the write that starts the file.
    EXPECT_EQ(text.count(kCalibrationRecordHeader), 1);

    const CalibrationRecordLoad load = loadCalibrationRecord("calibration.csv");
    EXPECT_EQ(load.problems, std::vector<std::string>{});
    ASSERT_EQ(load.changes.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(load.changes[i], written[i]);
        // == on floats would take -0 for 0; the bits may not differ either.
        EXPECT_EQ(std::memcmp(&load.changes[i].after, &written[i].after, sizeof(CalibrationFields)),
                  0);
    }
}

TEST(CalibrationRecord, ADamagedRowIsToldWithItsLineAndTheOthersLoad) {
    const std::string good = calibrationRow(setupChange());
    // Two lines, so that every row after it starts a line further down.
    const std::string twoLines = calibrationRow(guidedChange());
    // A sound row has 21 fields: 4 for time, probe, channel and source, 5 old and 5 new values,
    // and 7 for the points, the fit and the texts. Apart from its one flaw each row is well
    // formed, so the expected reason can't be masked by another.
    const struct {
        const char* name;
        std::string row;
        std::string why;
    } cases[] = {
        {"a field missing",
         "2026-03-09T08:00:00Z,1,2,setup,100,30000,-10.5,120.25,0,200,31000,"
         "-5,110,0.5,,,,,,\n",
         "21 fields expected, found 20"},
        {"a day that does not exist", "2026-02-29T08:00:00Z,1,2,setup,1,2,3,4,5,1,2,3,4,5,,,,,,,\n",
         "the time is not YYYY-MM-DDTHH:MM:SSZ"},
        {"a time without its zone", "2026-03-09T08:00:00,1,2,setup,1,2,3,4,5,1,2,3,4,5,,,,,,,\n",
         "the time is not YYYY-MM-DDTHH:MM:SSZ"},
        {"probe 3", "2026-03-09T08:00:00Z,3,2,setup,1,2,3,4,5,1,2,3,4,5,,,,,,,\n",
         "the probe is not 1 or 2"},
        {"channel 3", "2026-03-09T08:00:00Z,1,3,setup,1,2,3,4,5,1,2,3,4,5,,,,,,,\n",
         "the channel is not 0, 1 or 2"},
        {"an unknown source", "2026-03-09T08:00:00Z,1,2,manual,1,2,3,4,5,1,2,3,4,5,,,,,,,\n",
         "the source is not setup, calibrate or startup"},
        {"a negative count", "2026-03-09T08:00:00Z,1,2,setup,1,2,3,4,5,-1,2,3,4,5,,,,,,,\n",
         "min_counts is not a number"},
        {"a temperature with a unit",
         "2026-03-09T08:00:00Z,1,2,setup,1,2,3,4 C,5,1,2,3,4,5,,,,,,,\n",
         "full_scale_temp_before is not a number"},
        {"a point of two numbers",
         "2026-03-09T08:00:00Z,1,2,calibrate,1,2,3,4,5,1,2,3,4,5,1/2;3/4/5,1,2,3,,,\n",
         "the points are not count/reference/spread separated by ;"},
        {"a fit without points", "2026-03-09T08:00:00Z,1,2,setup,1,2,3,4,5,1,2,3,4,5,,0.5,,,,,\n",
         "slope is set without points"},
        {"text after a closing quote",
         "2026-03-09T08:00:00Z,1,2,setup,1,2,3,4,5,1,2,3,4,5,,,,,\"a\"b,,\n",
         "a quoted field is not closed as CSV closes it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("calibration.csv",
                  QByteArray::fromStdString(kCalibrationRecordHeader + twoLines + c.row + good));
        const CalibrationRecordLoad load = loadCalibrationRecord("calibration.csv");
        EXPECT_EQ(load.problems, std::vector<std::string>{"calibration.csv:4: " + c.why});
        ASSERT_EQ(load.changes.size(), 2u);
        EXPECT_EQ(load.changes[0], guidedChange());
        EXPECT_EQ(load.changes[1], setupChange());
    }

    // A quote left open takes the rest of the file with it, and says so.
    ScratchDir dir;
    dir.write("calibration.csv",
              QByteArray::fromStdString(kCalibrationRecordHeader + good +
                                        "2026-03-09T08:00:00Z,1,2,setup,1,2,3,4,5,1,2,3,4,5,"
                                        ",,,,\"open,,\n" +
                                        good));
    const CalibrationRecordLoad load = loadCalibrationRecord("calibration.csv");
    EXPECT_EQ(load.problems,
              std::vector<std::string>{
                  "calibration.csv:3: a quoted field is not closed as CSV closes it"});
    EXPECT_EQ(load.changes.size(), 1u);
}

TEST(CalibrationRecord, AFileWithoutRowsIsNoRecord) {
    const struct {
        const char* name;
        // No value means that no file is created, which differs from a file of zero bytes.
        std::optional<QByteArray> content;
        std::vector<std::string> problems;
    } cases[] = {
        {"a missing file", std::nullopt, {}},
        {"an empty file", "", {}},
        {"only the header", kCalibrationRecordHeader, {}},
        {"another CSV",
         "time,probe,kind,state,value,limit\r\n2026-03-09T08:00:00Z,1,high,active,31,"
         "30\r\n",
         {"calibration.csv:1: the first row is not the header of a calibration record; nothing "
          "of it is used"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (c.content) dir.write("calibration.csv", *c.content);
        const CalibrationRecordLoad load = loadCalibrationRecord("calibration.csv");
        EXPECT_EQ(load.problems, c.problems);
        EXPECT_EQ(load.changes.size(), 0u);
    }
    // What cannot be read as a file is told, and a FIFO without a writer is not waited for.
    const std::vector<std::pair<const char*, std::function<void()>>> unreadable = {
        {"a folder", [] { QDir().mkdir("calibration.csv"); }},
        {"a FIFO", [] { ::mkfifo("calibration.csv", 0644); }},
    };
    for (const auto& [name, make] : unreadable) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        make();
        const CalibrationRecordLoad load = loadCalibrationRecord("calibration.csv");
        ASSERT_EQ(load.problems.size(), 1u);
        // Only the start of the message is compared, since the reason in the brackets differs
        // between a folder and a FIFO.
        EXPECT_EQ(load.problems[0].rfind("calibration.csv: cannot be read (", 0), 0u)
            << load.problems[0];
    }
}

TEST(CalibrationRecord, AFailedWriteReturnsWhyAndLeavesNoPartOfTheRow) {
    ScratchDir dir;
    ASSERT_EQ(appendCalibrationChange("calibration.csv", setupChange()), "");
    const QByteArray before = dir.read("calibration.csv");
    // Takes half of what is offered and fails below 20 bytes. A writer that goes on with the rest
    // of 300 bytes gets 150, 75, 37 and 19 through and then fails with 19 left, so most of the row
    // is already in the file and has to be cut off again.
    const FileWrite halfThenFull = [](int fd, const void* data, std::size_t size) -> ssize_t {
        if (size < 20) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size / 2);
    };
    EXPECT_EQ(appendCalibrationChange("calibration.csv", guidedChange(), halfThenFull),
              "No space left on device");
    EXPECT_EQ(dir.read("calibration.csv"), before);
    EXPECT_EQ(appendCalibrationChange("missing/calibration.csv", setupChange()),
              "No such file or directory");

    // A new record on a disk that is full: the file holds no header without its row, so the
    // next write, once there is room, starts it properly.
    QDir().mkdir("full");
    {
        FullDisk disk(dir.file("full"));
        // Skipping leaves the test here, but the checks above have already run.
        if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
        EXPECT_EQ(appendCalibrationChange("full/calibration.csv", guidedChange()),
                  "No space left on device");
        // The file may remain, but empty. A header left behind, or half of one, would make the
        // next append take the record as already started.
        EXPECT_EQ(dir.read("full/calibration.csv"), "");
        ASSERT_TRUE(QFile::remove("full/filler"));
        EXPECT_EQ(appendCalibrationChange("full/calibration.csv", guidedChange()), "");
        EXPECT_EQ(loadCalibrationRecord("full/calibration.csv").changes,
                  std::vector<CalibrationChange>{guidedChange()});
    }
}

TEST(CalibrationRecord, EachProbeHasItsOwnFieldsAndChannel) {
    ProbeSettings settings;
    settings.m_p1Channel = "1";
    settings.m_p2Channel = "2";
    // The two sets share no value, and both are stored before either is read, so a write that
    // lands in the other probe's fields shows up.
    const CalibrationFields p1{1, 2, 3, 4, 5}, p2{10, 20, 30, 40, 50};
    setProbeCalibration(settings, 0, p1);
    setProbeCalibration(settings, 1, p2);
    EXPECT_EQ(probeCalibration(settings, 0), p1);
    EXPECT_EQ(probeCalibration(settings, 1), p2);
    // Reading the members directly also catches a setter and getter that mix up fields in the same
    // way, which the round trip above would not notice.
    EXPECT_EQ(settings.m_p1MinCounts, 1u);
    EXPECT_EQ(settings.m_p2FullScaleTemp, 40);
    EXPECT_EQ(probeChannel(settings, 0), "1");
    EXPECT_EQ(probeChannel(settings, 1), "2");
    // The conversion sees the same calibration as the window's.
    const Calibration converted = calibrationOf(p2);
    EXPECT_EQ(convertCounts(25, converted), convertCounts(25, calibrationsOf(settings)[1]));
    // The record lies beside the settings file: the folder is kept and the file name replaced.
    EXPECT_EQ(calibrationRecordPath("some/folder/vemo.dat"), "some/folder/calibration.csv");
}

} // namespace
