#include "DataLog.h"
#include "ScratchDir.h"
#include "StopSignals.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::time_t kJuly13th2000 = 963511402; // Thu Jul 13 18:03:22 2000 UTC
const QByteArray kHeader = kLogHeader;
const QByteArray kLine = "Thu Jul 13 18:03:22 2000 194 1 2 3\r\n";

class DataLogTest : public ::testing::Test {
protected:
    std::time_t now = kJuly13th2000;
    DataLog log{[this] { return now; }};
    ScratchDir dir;
};

TEST_F(DataLogTest, WritesTheHeaderOncePerRunAndAppends) {
    dir.write("old.log", "earlier run\r\n");
    ASSERT_TRUE(log.append("old.log", {1, 2, 3}).written);
    now += 61;
    ASSERT_TRUE(log.append("old.log", {4294967295u, 0, 7}).written);
    EXPECT_EQ(dir.read("old.log"), "earlier run\r\n" + kHeader +
                                       "Thu Jul 13 18:03:22 2000 194 1 2 3\r\n"
                                       "Thu Jul 13 18:04:23 2000 194 4294967295 0 7\r\n");
    // A new path after the first sample starts with a data line.
    ASSERT_TRUE(log.append("new.log", {5, 6, 7}).written);
    EXPECT_EQ(dir.read("new.log"), "Thu Jul 13 18:04:23 2000 194 5 6 7\r\n");
    // The next run writes a header again before its first sample.
    DataLog nextRun([this] { return now; });
    ASSERT_TRUE(nextRun.append("new.log", {8, 9, 10}).written);
    EXPECT_EQ(dir.read("new.log"), "Thu Jul 13 18:04:23 2000 194 5 6 7\r\n" + kHeader +
                                       "Thu Jul 13 18:04:23 2000 194 8 9 10\r\n");
}

TEST_F(DataLogTest, AFailedWriteKeepsTheHeaderPendingForTheFirstFileThatWorks) {
    QDir().mkdir("folder");
    ASSERT_EQ(::mkfifo("fifo", 0600), 0) << std::strerror(errno);
    const std::pair<std::string, std::string> failures[] = {
        {"", "the path is empty (set the Log File in Setup)"},
        {"missing/x.log", "No such file or directory"},
        {"folder", "Is a directory"},
        {"/dev/full", "No space left on device"},
        {"fifo", "no program is reading from it"},
    };
    for (const auto& [path, reason] : failures) {
        const DataLog::Result result = log.append(path, {1, 2, 3});
        EXPECT_FALSE(result.written) << path;
        EXPECT_EQ(result.error, reason) << path;
        EXPECT_TRUE(log.headerPending()) << path;
        ASSERT_TRUE(log.failure().has_value()) << path;
        EXPECT_EQ(log.failure()->path, path);
        EXPECT_EQ(log.failure()->reason, reason);
    }
    DataLog brokenClock([] { return std::numeric_limits<std::time_t>::max(); });
    EXPECT_EQ(brokenClock.append("good.log", {1, 2, 3}).error, "the clock gives no calendar time");
    EXPECT_FALSE(QFile::exists("good.log"));

    ASSERT_TRUE(log.append("good.log", {1, 2, 3}).written);
    EXPECT_TRUE(dir.read("good.log").startsWith(kHeader));
    EXPECT_FALSE(log.headerPending());
    EXPECT_FALSE(log.failure().has_value());
}

// Paths that are no plain file: nothing waits, and what can take the lines takes them.
TEST_F(DataLogTest, AFifoWithAReaderAndTheNullDeviceTakeTheLines) {
    ASSERT_EQ(::mkfifo("fifo", 0600), 0) << std::strerror(errno);
    const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    ASSERT_TRUE(log.append("fifo", {1, 2, 3}).written);
    char received[256] = {};
    const ssize_t n = ::read(reader, received, sizeof received);
    ::close(reader);
    EXPECT_EQ(QByteArray(received, int(std::max<ssize_t>(n, 0))), kHeader + kLine);
    EXPECT_TRUE(log.append("/dev/null", {1, 2, 3}).written);
}

// A FIFO whose reader comes and goes: a reader that closes it while a sample goes out is a
// failed write with its reason, not the end of the program (SIGPIPE is ignored as in every
// program of the project), and logging goes on once a reader is back.
TEST_F(DataLogTest, AFifoWhoseReaderComesAndGoesFailsInWordsAndResumes) {
    ignoreBrokenPipes();
    ASSERT_EQ(::mkfifo("fifo", 0600), 0) << std::strerror(errno);
    int reader = -1;
    bool leaveDuringWrite = false;
    DataLog fifoLog([this] { return now; },
                    [&](int fd, const void* data, std::size_t size) {
                        if (leaveDuringWrite) {
                            ::close(reader);
                            reader = -1;
                        }
                        return ::write(fd, data, size);
                    });
    struct Step {
        const char* name;
        bool readerComes;
        bool readerLeaves;
        std::string error;
        QByteArray received;
    };
    const Step steps[] = {
        {"a reader takes the header and a line", true, false, "", kHeader + kLine},
        {"the reader closes while a sample goes out", false, true,
         "the program reading from it closed it", ""},
        {"no reader", false, false, "no program is reading from it", ""},
        {"a reader is back", true, false, "", kLine},
        {"it stays", false, false, "", kLine},
    };
    for (const Step& step : steps) {
        if (step.readerComes) reader = ::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_TRUE(!step.readerComes || reader >= 0) << step.name << ": " << std::strerror(errno);
        leaveDuringWrite = step.readerLeaves;
        const DataLog::Result result = fifoLog.append("fifo", {1, 2, 3});
        EXPECT_EQ(result.written, step.error.empty()) << step.name;
        EXPECT_EQ(result.error, step.error) << step.name;
        char received[256] = {};
        const ssize_t n = reader >= 0 ? ::read(reader, received, sizeof received) : 0;
        EXPECT_EQ(QByteArray(received, int(std::max<ssize_t>(n, 0))), step.received) << step.name;
    }
    ::close(reader);
}

// A write cut short after any number of bytes leaves the file as it was before the sample,
// and a header that did not get through whole stays pending.
TEST_F(DataLogTest, AWriteCutShortIsCutBackOffTheFile) {
    const QByteArray before = "earlier run\r\n";
    std::size_t room = 0;
    DataLog shortDisk([this] { return now; },
                      [&room](int fd, const void* data, std::size_t size) {
                          if (room == 0) {
                              errno = ENOSPC;
                              return ssize_t(-1);
                          }
                          const ssize_t n = ::write(fd, data, std::min(size, room));
                          room -= std::size_t(n);
                          return n;
                      });
    dir.write("probe.log", before);
    const std::size_t header = std::size_t(kHeader.size());
    for (std::size_t cut : {std::size_t(0), std::size_t(1), header - 1, header, header + 10}) {
        room = cut;
        const DataLog::Result result = shortDisk.append("probe.log", {1, 2, 3});
        EXPECT_FALSE(result.written) << cut;
        EXPECT_EQ(result.error, "No space left on device") << cut;
        EXPECT_EQ(dir.read("probe.log"), before) << cut;
        EXPECT_TRUE(shortDisk.headerPending()) << cut;
    }
    room = std::numeric_limits<std::size_t>::max();
    ASSERT_TRUE(shortDisk.append("probe.log", {1, 2, 3}).written);
    room = 5;
    EXPECT_FALSE(shortDisk.append("probe.log", {1, 2, 3}).written);
    EXPECT_FALSE(shortDisk.headerPending());
    room = std::numeric_limits<std::size_t>::max();
    ASSERT_TRUE(shortDisk.append("probe.log", {1, 2, 3}).written);
    EXPECT_EQ(dir.read("probe.log"), before + kHeader + kLine + kLine);
}

// The same on a real file system that runs full: a small tmpfs, where one can be mounted.
TEST_F(DataLogTest, AFullFileSystemKeepsNoPartialLineAndLogsOnceThereIsRoomAgain) {
    QDir().mkdir("small");
    if (::mount("tmpfs", "small", "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        ~Unmount() { ::umount2("small", MNT_DETACH); }
    } unmount;
    // One page is taken by another file, and the log's page has 60 bytes left.
    dir.write("small/other", QByteArray(4096, 'x'));
    const QByteArray before(4096 - 60, 'e');
    dir.write("small/probe.log", before);

    const DataLog::Result result = log.append("small/probe.log", {1, 2, 3});
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.error, "No space left on device");
    EXPECT_EQ(dir.read("small/probe.log"), before);
    EXPECT_TRUE(log.headerPending());

    ASSERT_TRUE(QFile::remove("small/other"));
    ASSERT_TRUE(log.append("small/probe.log", {1, 2, 3}).written);
    EXPECT_EQ(dir.read("small/probe.log"), before + kHeader + kLine);
}

} // namespace
