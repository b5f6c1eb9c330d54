/*
 * Checks how an alarm event is written as a CSV row and as a line of text, and how rows are
 * appended to a file. The first test compares both forms of the same event; the second takes one
 * file through creation, emptying and a failed write, so each step relies on the contents left by
 * the one before.
 */
#include "AlarmEventLog.h"
#include "ScratchDir.h"

#include <cerrno>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kMarch9th = 1773043200000; // 2026-03-09T08:00:00Z

struct RowCase {
    const char* name;
    AlarmEvent event;
    std::string row;
    std::string text;
};

TEST(AlarmEventLog, WritesEachEventAsOneRowAndOneLine) {
    // Times are cut to the second, so 999 ms still read 08:00:00. Probe 0 is written as 1, and -1
    // leaves the field empty. 40.25 becomes 40.3: the exact half is rounded up, where printf would
    // usually give 40.2.
    const RowCase cases[] = {
        {"a limit",
         {kMarch9th + 999, {0, AlarmKind::HighHigh}, AlarmState::Active, 40.25, 40.1},
         "2026-03-09T08:00:00Z,1,high_high,active,40.3,40.1\r\n",
         "P1 high_high active: 40.3 °C, limit 40.1 °C"},
        {"a fault has no limit",
         {kMarch9th, {1, AlarmKind::ProbeFault}, AlarmState::Returned, NAN, std::nullopt},
         "2026-03-09T08:00:00Z,2,probe_fault,returned,nan,\r\n",
         "P2 probe_fault returned: nan °C"},
        {"no data is the port's",
         {kMarch9th + 61000, {-1, AlarmKind::NoData}, AlarmState::Acknowledged, 12.5, 10},
         "2026-03-09T08:01:01Z,,no_data,acknowledged,12.5,10\r\n",
         "no_data acknowledged: 12.5 s without a sample, limit 10 s"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(alarmEventRow(c.event), c.row);
        EXPECT_EQ(alarmEventText(c.event), c.text);
    }
}

TEST(AlarmEventLog, AFileStartsWithTheHeaderRowAndARowGoesInWholeOrNotAtAll) {
    ScratchDir dir;
    const AlarmEvent event{kMarch9th, {0, AlarmKind::High}, AlarmState::Active, 31, 30};
    const std::string row = alarmEventRow(event);
    // An empty result means success; otherwise it is the reason.
    EXPECT_EQ(appendAlarmEvent("alarms.csv", event), "");
    EXPECT_EQ(appendAlarmEvent("alarms.csv", event), "");
    EXPECT_EQ(dir.read("alarms.csv").toStdString(), kAlarmLogHeader + row + row);

    // Emptied by a rotation: the header comes again.
    dir.write("alarms.csv", "");
    EXPECT_EQ(appendAlarmEvent("alarms.csv", event), "");
    EXPECT_EQ(dir.read("alarms.csv").toStdString(), kAlarmLogHeader + row);

    // A full disk after the first bytes: what went out is cut back off.
    const FileWrite halfThenFull = [](int fd, const void* data, std::size_t size) -> ssize_t {
        // The 44-byte row goes out as 22, 11 and 5 bytes, and the call for the last 6 fails. Those
        // 38 bytes really reach the file, so the comparison below holds only once they are cut
        // off.
        if (size < 10) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size / 2);
    };
    EXPECT_EQ(appendAlarmEvent("alarms.csv", event, halfThenFull), "No space left on device");
    EXPECT_EQ(dir.read("alarms.csv").toStdString(), kAlarmLogHeader + row);

    EXPECT_EQ(appendAlarmEvent("missing/alarms.csv", event), "No such file or directory");
}

} // namespace
