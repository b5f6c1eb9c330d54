/*
 * Checks the alarm settings file in both directions: what a load makes of its text, and what a
 * save does to a file that is already there. A load gives the settings together with a list of
 * problems, while a save gives an error text that is empty on success. The tests use relative
 * names, which ScratchDir and the functions under test resolve to the same file. The last test
 * needs no file and checks how the paths of the settings and the event log are derived.
 */
#include "AlarmSettings.h"
#include "FileAccessAsNobody.h"
#include "ScratchDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

ProbeLimits limits(std::optional<double> high, std::optional<double> low,
                   std::optional<double> highHigh = std::nullopt,
                   std::optional<double> lowLow = std::nullopt, double hysteresis = 0.5,
                   double delay = 0) {
    // The braces fill ProbeLimits by position. The first four values share one type, so a swapped
    // pair would still compile. The defaults, hysteresis 0.5 and delay 0, are what a load gives
    // where the file names neither.
    return {high, low, highHigh, lowLow, hysteresis, delay};
}

struct ConfCase {
    const char* name;
    QByteArray text;
    AlarmSettings settings;
    // Complete and in the order of the file's lines, which count from 1 and include comments and
    // blanks.
    std::vector<std::string> problems;
};

TEST(AlarmSettings, LoadWhatIsUsableAndNameTheLineAndKeyOfTheRest) {
    // A value left out falls back to its default, so hysteresis=-1 loads as 0.5 and
    // no_data_seconds=-3 as 10. An unknown section is told once, at its header, and not again for
    // its entries. Equal limits count as out of order, hence high_high=30 goes beside high=30. In
    // [probe2] low=5 goes because high is 4, yet low_low=6 is still compared with that 5.
    const ConfCase cases[] = {
        {"every key",
         "[probe1]\nhigh=30.5\nlow=-2\nhigh_high=40\nlow_low=-10\nhysteresis=1\ndelay=5\n"
         "[probe2]\nhigh = 80\n\n[alarms]\nno_data_seconds=30\n"
         "command=\"page-me --to \\\"lab one\\\"\"\nevent_log=/var/lib/vemo/events.csv\n",
         {{limits(30.5, -2, 40, -10, 1, 5), limits(80, std::nullopt)},
          30,
          "page-me --to \"lab one\"",
          "/var/lib/vemo/events.csv"},
         {}},
        {"comments, empty values and an empty file section",
         "; limits\n# for the oven\n[probe1]\nhigh=\nlow=5\n[probe2]\n",
         {{limits(std::nullopt, 5), ProbeLimits{}}, 10, "", ""},
         {}},
        {"damaged values: the rest still loads",
         "[probe1]\nhigh=hot\nlow=1,5\nhysteresis=-1\ndelay=nan\nhigh_high=50\n[alarms]\n"
         "no_data_seconds=-3\ncommand=page-me \"lab one\"\n",
         {{limits(std::nullopt, std::nullopt, 50), ProbeLimits{}}, 10, "", ""},
         {"vemo.conf:2: high in [probe1]: \"hot\" is not a number; left out",
          "vemo.conf:3: low in [probe1]: a value holding a comma must be written whole in double "
          "quotes; left out",
          "vemo.conf:4: hysteresis in [probe1]: \"-1\" is below 0; left out",
          "vemo.conf:5: delay in [probe1]: \"nan\" is not a number; left out",
          "vemo.conf:8: no_data_seconds in [alarms]: \"-3\" is below 0; left out",
          "vemo.conf:9: command in [alarms]: a value holding a double quote must be written "
          "whole in double quotes, each quote inside as \\\"; left out"}},
        {"unknown keys, sections and lines",
         "colour=red\n[probe1]\nhigh=30\nhihg=40\n[probe3]\nhigh=1\nnot an entry\n",
         {{limits(30, std::nullopt), ProbeLimits{}}, 10, "", ""},
         {"vemo.conf:1: colour outside any section: unknown key; left out",
          "vemo.conf:4: hihg in [probe1]: unknown key; left out",
          "vemo.conf:5: unknown section [probe3]; left out",
          "vemo.conf:7: not an entry (key=value) nor a [section]; left out"}},
        {"limits out of order: the critical one, or low, left out",
         "[probe1]\nhigh=30\nhigh_high=30\n[probe2]\nlow=5\nlow_low=6\nhigh=4\n",
         {{limits(30, std::nullopt), limits(4, std::nullopt)}, 10, "", ""},
         {"vemo.conf:3: high_high in [probe1]: 30 is not above high 30; left out",
          "vemo.conf:5: low in [probe2]: 5 is not below high 4; left out",
          "vemo.conf:6: low_low in [probe2]: 6 is not below low 5; left out"}},
    };
    for (const ConfCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("vemo.conf", c.text);
        const AlarmSettingsLoad load = loadAlarmSettings("vemo.conf");
        EXPECT_EQ(load.settings, c.settings);
        EXPECT_EQ(load.problems, c.problems);
    }
}

TEST(AlarmSettings, AMissingFileIsNoLimitsAndNoProblem) {
    // Left empty on purpose: loading must give the defaults and must not create the file, which
    // the last check confirms.
    ScratchDir dir;
    const AlarmSettingsLoad load = loadAlarmSettings("vemo.conf");
    EXPECT_EQ(load.settings, AlarmSettings{});
    EXPECT_TRUE(load.problems.empty());
    EXPECT_FALSE(QFile::exists("vemo.conf"));
}

TEST(AlarmSettings, WrittenSettingsReadBackAndKeepWhatTheyDoNotKnow) {
    ScratchDir dir;
    // Holds what a save must cope with: high=30, which the new settings no longer have, two
    // sections that are not about alarms, and a quoted value with a semicolon inside and a comment
    // behind it.
    dir.write("vemo.conf", "[probe1]\nhigh=30\n[publish]\nhost=lab\n[dashboard]\nx=1\n"
                           "[alarms]\ncommand=\"old; one\" ; pager\n");
    AlarmSettings settings;
    settings.probes[0] = limits(std::nullopt, 0.1, std::nullopt, -20, 0.25, 3);
    settings.probes[1] = limits(99.9, std::nullopt);
    // 0 means off and differs from the default of 10, so it has to be written out rather than
    // taken for unset.
    settings.noDataSeconds = 0;
    // Quotes, a comma and a semicolon in one value: without quoting and escaping, the load would
    // refuse it or cut it short at the semicolon.
    settings.command = "page-me \"lab, one\"; now";
    settings.eventLog = "events.csv";
    EXPECT_EQ(saveAlarmSettings("vemo.conf", settings), "");
    const AlarmSettingsLoad load = loadAlarmSettings("vemo.conf");
    EXPECT_EQ(load.settings, settings);
    // [dashboard] is told and [publish] is not, so the latter counts as a known section although
    // it yields no alarm setting. Both keep their entries.
    ASSERT_EQ(load.problems.size(), 1u);
    EXPECT_TRUE(load.problems[0].find("unknown section [dashboard]") != std::string::npos);
    EXPECT_TRUE(dir.read("vemo.conf").contains("host=lab"));
    EXPECT_TRUE(dir.read("vemo.conf").contains("x=1"));
    EXPECT_TRUE(
        dir.read("vemo.conf").contains("command=\"page-me \\\"lab, one\\\"; now\" ; pager\n"))
        << dir.read("vemo.conf").toStdString();
}

// Saving changes the lines of the entries it writes and no other byte: a hand-written file
// keeps its comments, layout and line ends.
TEST(AlarmSettings, SavedLimitsKeepTheRestOfTheFileAsItWas) {
    // low and high_high stay unset, so their lines must go, while hysteresis and delay have
    // defaults and are written even where the file lacked them.
    ProbeLimits limits;
    limits.high = 82.5;
    limits.lowLow = -20;
    const struct {
        const char* name;
        int probe;
        // An empty before stands for no file at all.
        QByteArray before, after;
    } cases[] = {
        {"comments and blanks stay; a value keeps its comment; an unset limit goes", 0,
         "; the lab's limits\n[probe1]\nhigh=80            ; raised at 80.0\nlow = 5\n"
         "hysteresis=0.5 ; default\n\n[alarms]\ncommand=\"page; now\" ; paging\n",
         "; the lab's limits\n[probe1]\nhigh=82.5            ; raised at 80.0\n"
         "hysteresis=0.5 ; default\nlow_low=-20\ndelay=0\n\n[alarms]\n"
         "command=\"page; now\" ; paging\n"},
        {"a missing file", 1, "", "[probe2]\nhigh=82.5\nlow_low=-20\nhysteresis=0.5\ndelay=0\n"},
        {"a missing section goes at the end", 1,
         "[probe1]\nhigh=3 ; mine\n[alarms]\nno_data_seconds=5",
         "[probe1]\nhigh=3 ; mine\n[alarms]\nno_data_seconds=5\n\n"
         "[probe2]\nhigh=82.5\nlow_low=-20\nhysteresis=0.5\ndelay=0\n"},
        {"CR LF line ends", 0, "[probe1]\r\nhigh=80 ; c\r\n",
         "[probe1]\r\nhigh=82.5 ; c\r\nlow_low=-20\r\nhysteresis=0.5\r\ndelay=0\r\n"},
        {"a section and key given twice: each line is set", 0,
         "[probe1]\nhigh=1\n[probe2]\nhigh=2\n[probe1]\nhigh=3\n; end\n",
         "[probe1]\nhigh=82.5\n[probe2]\nhigh=2\n[probe1]\nhigh=82.5\nlow_low=-20\n"
         "hysteresis=0.5\ndelay=0\n; end\n"},
        {"commented-out entries are no entries", 0, "[probe1]\n;high=70\n# low=1\n",
         "[probe1]\n;high=70\n# low=1\nhigh=82.5\nlow_low=-20\nhysteresis=0.5\ndelay=0\n"},
    };
    // New keys go behind the section's last entry, so before a blank line or closing comment, or
    // behind its comments if it has no entry. With [probe1] given twice, they go into the second
    // one. They take the line ends of the file, and a last line without one gets it before a
    // section is added.
    for (const auto& c : cases) {
        ScratchDir dir;
        if (!c.before.isEmpty()) dir.write("vemo.conf", c.before);
        EXPECT_EQ(saveProbeLimits("vemo.conf", c.probe, limits), "") << c.name;
        EXPECT_EQ(dir.read("vemo.conf"), c.after) << c.name;
        // Reading back shows that the text is also understood as the same limits, with no leftover
        // line overriding a new one.
        EXPECT_EQ(loadAlarmSettings("vemo.conf").settings.probes[std::size_t(c.probe)], limits)
            << c.name;
    }
}

TEST(AlarmSettings, AFileThatCannotBeWrittenIsTold) {
    ScratchDir dir;
    // A directory in the file's place cannot be read as a file. The save reports a read error,
    // since it needs the present text before it can change it.
    ASSERT_TRUE(QDir().mkdir("vemo.conf"));
    const std::string told = saveAlarmSettings("vemo.conf", AlarmSettings{});
    EXPECT_TRUE(told.starts_with("Cannot read vemo.conf: ")) << told;
    ASSERT_TRUE(QDir().rmdir("vemo.conf"));
    ASSERT_TRUE(QDir().mkdir("closed"));
    // The directory can be listed and entered but not written to, so looking for the missing file
    // works and creating it fails.
    ASSERT_TRUE(QFile::setPermissions("closed", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The superuser is not bound by permission bits, so the refusal below depends on access as an
    // ordinary user. Declared after dir, this object is destroyed before it.
    FileAccessAsNobody nobody;
    const std::string closed = saveProbeLimits("closed/vemo.conf", 0, ProbeLimits{});
    EXPECT_TRUE(closed.starts_with("Cannot write closed/vemo.conf: ")) << closed;
}

TEST(AlarmSettings, TheFileAndTheEventLogHaveTheirPlaces) {
    // The settings lie beside the data file, under a fixed name. A bare file name gives the
    // current directory, written out as "./".
    EXPECT_EQ(alarmSettingsPath("/var/lib/vemo/bench1/vemo.dat"), "/var/lib/vemo/bench1/vemo.conf");
    EXPECT_EQ(alarmSettingsPath("vemo.dat"), "./vemo.conf");
    AlarmSettings settings;
    EXPECT_EQ(eventLogPath(settings, "probe.log"), "alarms.csv");
    // The byte E9 alone is not valid UTF-8. It is taken as the Latin-1 é, and the result holds its
    // UTF-8 form, C3 A9.
    EXPECT_EQ(eventLogPath(settings, "/data/run\xE9/probe.log"), "/data/run\xC3\xA9/alarms.csv");
    // A path set in the settings wins, wherever the probe log lies.
    settings.eventLog = "/var/log/events.csv";
    EXPECT_EQ(eventLogPath(settings, "/data/probe.log"), "/var/log/events.csv");
}

} // namespace
