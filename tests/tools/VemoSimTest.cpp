// Runs the built vemo-sim and reads its port through the COMn link, as the program does.
#include "SampleLine.h"
#include "ScratchDir.h"

#include <QTest>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks the simulator from outside, as a process: its exit codes, its messages, the symbolic link
// it makes and the bytes that come through it. SimProcess starts the child and gathers its output,
// while PortReader reads the pseudo-terminal behind the link. A test that reads the port first
// waits for the link, through the line on standard error or, with --quiet, by looking for the link
// itself. Exit codes and the link's removal are checked through and after finish(), when the child
// has been reaped. Links are made in a ScratchDir, apart from any real COMn mapping.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// The limit for one wait, not for a whole test: each waiting method sets its own deadline from it
// when called.
constexpr auto kTimeout = std::chrono::seconds(20);

int remainingMs(Clock::time_point deadline) {
    // Clamped at zero because poll takes a negative timeout as "wait for ever"; a deadline already
    // passed must become a single look without waiting.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(0, static_cast<int>(left.count()));
}

// vemo-sim as a child process, its standard output and error read through pipes.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args) {
        int out[2], err[2];
        // Close-on-exec keeps the original pipe descriptors out of the child. The copies that
        // adddup2 makes as descriptors 1 and 2 do not carry the flag, so they stay open there.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> argv{VEMO_SIM_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // posix_spawn wants a null-terminated array of char pointers. They point into the strings
        // of argv, so argv must be complete before the first is taken: a later insertion could
        // move the strings.
        std::vector<char*> pointers;
        for (auto& arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        const int spawned =
            ::posix_spawn(&m_pid, VEMO_SIM_PATH, &actions, nullptr, pointers.data(), environ);
        // With the child started, the parent gives up its own write ends. If it kept them, the
        // pipes would not reach end of file when the child exits, and finish() would run into its
        // deadline.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_fds[0] = {out[0], POLLIN, 0};
        m_fds[1] = {err[0], POLLIN, 0};
        if (spawned != 0) {
            m_pid = -1;
            throw std::runtime_error("cannot start " VEMO_SIM_PATH);
        }
    }

    ~SimProcess() {
        // After finish() there is no child left to kill. Otherwise SIGKILL gives the simulator no
        // chance to clean up, which the takeover test uses to leave a link behind.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (auto& fd : m_fds)
            if (fd.fd >= 0) ::close(fd.fd);
    }

    // Call this before finish(), which sets m_pid to -1: kill takes -1 to mean every process the
    // caller may signal.
    void signal(int number) const { ::kill(m_pid, number); }

    // Reads standard error until it holds a whole line; false if the process ends or the
    // time runs out first.
    bool waitForStderrLine() {
        const auto deadline = Clock::now() + kTimeout;
        // Searches all the text gathered so far, so a line that has already been read makes this
        // return at once.
        while (m_err.find('\n') == std::string::npos)
            if (!pump(deadline)) return false;
        return true;
    }

    // Reads both outputs to their end and returns the exit code; -1 if the process had to be
    // killed after the time ran out.
    int finish() {
        const auto deadline = Clock::now() + kTimeout;
        // Both pipes are drained before waitpid. Waiting first could hang, as a child that fills a
        // pipe nobody reads blocks in its write and does not exit.
        while (m_fds[0].fd >= 0 || m_fds[1].fd >= 0)
            if (!pump(deadline)) {
                ::kill(m_pid, SIGKILL);
                break;
            }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // A descriptor still open here means the loop was left by its break, since the normal way
        // out needs both closed.
        const bool timedOut = m_fds[0].fd >= 0 || m_fds[1].fd >= 0;
        // The child is reaped and its number may be given to another process, so the destructor
        // must not signal it.
        m_pid = -1;
        // A child ended by a signal also gives -1. Tests that send SIGTERM and expect 0 thus prove
        // that the simulator handled the signal and exited by itself.
        if (timedOut || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    const std::string& out() const { return m_out; }
    const std::string& err() const { return m_err; }

private:
    // One wait for output; false when there is none left to read or the time ran out.
    bool pump(Clock::time_point deadline) {
        // With both descriptors closed poll would have nothing to watch and would sleep until the
        // deadline.
        if (m_fds[0].fd < 0 && m_fds[1].fd < 0) return false;
        if (::poll(m_fds, 2, remainingMs(deadline)) <= 0) return false;
        std::string* texts[] = {&m_out, &m_err};
        for (int i = 0; i < 2; ++i) {
            // revents can also hold POLLHUP or POLLERR, which poll reports unasked. Reading on any
            // of them lets a closed pipe show up below as end of file.
            if (m_fds[i].fd < 0 || !m_fds[i].revents) continue;
            char buffer[4096];
            const ssize_t n = ::read(m_fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(m_fds[i].fd);
                m_fds[i].fd = -1; // poll skips negative descriptors
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    // Index 0 is standard output and 1 standard error, the order pump() relies on to pick the text
    // to append to; -1 marks a closed one.
    pollfd m_fds[2]{{-1, 0, 0}, {-1, 0, 0}};
    std::string m_out, m_err;
};

// The reading end of the port, opened through the link as the program opens it.
class PortReader {
public:
    explicit PortReader(const std::string& link)
        : m_fd(::open(link.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~PortReader() { close(); }
    // A copy would hold the same descriptor, and the second destructor would close it again, by
    // then perhaps another file's.
    PortReader(const PortReader&) = delete;
    PortReader& operator=(const PortReader&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    // Reads until `lines` line feeds have arrived (0: until the other end hangs up).
    std::string read(std::size_t lines) {
        const auto deadline = Clock::now() + kTimeout;
        std::string bytes;
        // Data is appended in whole chunks, so the result can hold more lines than asked for and
        // end in the middle of one. On a timeout it holds what came so far, and the caller's
        // checks show the shortfall.
        while (lines == 0 || std::count(bytes.begin(), bytes.end(), '\n') < std::ptrdiff_t(lines)) {
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, remainingMs(deadline)) <= 0) break;
            char buffer[4096];
            // The descriptor does not block, so EAGAIN just means another round of poll. End of
            // file or an error other than EAGAIN and EINTR is taken as the hang-up.
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                break; // hung up
        }
        return bytes;
    }

private:
    int m_fd;
};

std::vector<std::string> splitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(bytes.substr(start, end - start));
    // Text after the last line feed is kept as a line: "a\nb" gives "a" and "b", while "a\n" gives
    // just "a". A carriage return stays part of its line.
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

bool exists(const std::string& path) {
    struct stat status {};
    // lstat looks at the link itself; stat would follow it and report a dangling link as absent.
    return ::lstat(path.c_str(), &status) == 0;
}

std::string linkTarget(const std::string& path) {
    char target[256] = {};
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    // readlink adds no terminating null, so the length comes from its result. A missing path or
    // one that is not a link gives an empty string.
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

TEST(VemoSim, SendsTheGivenNumberOfLinesThenRemovesItsLink) {
    // "at once" is just a label for the run without the extra option; "--wait-open" is both label
    // and argument.
    for (const char* when : {"at once", "--wait-open"}) {
        ScratchDir dir;
        const std::string link = dir.file("COM1");
        std::vector<std::string> args{"--count", "5",     "--rate",
                                      "0",       "--dir", dir.path().toStdString()};
        if (when == std::string_view("--wait-open")) args.push_back(when);
        SimProcess sim(args);
        ASSERT_TRUE(sim.waitForStderrLine()) << when << ": " << sim.err();
        EXPECT_NE(sim.err().find(" linked as " + link), std::string::npos) << sim.err();
        EXPECT_TRUE(linkTarget(link).starts_with("/dev/pts/")) << linkTarget(link);

        PortReader port(link);
        ASSERT_TRUE(port.isOpen()) << std::strerror(errno);
        // Reads to the hang-up rather than for five lines, so that a sixth line would be noticed
        // too.
        const auto lines = splitLines(port.read(0));
        ASSERT_EQ(lines.size(), 5u) << when;
        const std::regex format(R"(XSMADC,\d{1,5},\d{1,5},\d{1,5})");
        for (const auto& line : lines) {
            EXPECT_TRUE(std::regex_match(line, format)) << line;
            const Sample sample = decodeSample(line);
            EXPECT_TRUE(sample.accepted()) << line;
            // The pattern above lets five digits through, up to 99999, so the upper limit of the
            // counts needs its own check.
            for (auto count : sample.counts)
                EXPECT_LE(count, 32767u) << line;
        }
        EXPECT_EQ(sim.finish(), 0) << sim.err();
        EXPECT_FALSE(exists(link)) << when;
    }
}

TEST(VemoSim, LineOptionsShapeTheBytesAndQuietPrintsNothing) {
    ScratchDir dir;
    const std::string link = dir.file("COM7");
    SimProcess sim({"--port", "7", "--dir", dir.path().toStdString(), "--count", "2", "--rate", "0",
                    "--pattern", "constant", "--counts", "1,2,3", "--lead", "Y", "--separator", ";",
                    "--echo", "--crlf", "--quiet"});
    // With --quiet there is no line on standard error to wait for, so the appearance of the link
    // is the sign that the port is ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exists(link); }, 20000));
    PortReader port(link);
    ASSERT_TRUE(port.isOpen()) << std::strerror(errno);
    // Echo doubles each character, the carriage return included, but not the line feed. The
    // constant pattern makes both lines the same.
    EXPECT_EQ(port.read(0), "YYSSMMAADDCC;;11;;22;;33\r\r\nYYSSMMAADDCC;;11;;22;;33\r\r\n");
    EXPECT_EQ(sim.finish(), 0);
    EXPECT_EQ(sim.err(), "");
}

TEST(VemoSim, BadOptionsExitWith2AndAOneLineMessage) {
    const std::vector<std::string> cases[] = {
        {"--bogus"}, {"--rate", "-1"}, {"--port", "0"}, {"--count"}, {"--pattern", "square"}};
    for (const auto& bad : cases) {
        ScratchDir dir;
        std::vector<std::string> args{"--dir", dir.path().toStdString()};
        // The faulty option comes after a valid --dir, so it alone can cause the failure, and
        // "--count" stands last with no value to take.
        args.insert(args.end(), bad.begin(), bad.end());
        SimProcess sim(args);
        EXPECT_EQ(sim.finish(), 2) << bad[0];
        EXPECT_TRUE(sim.err().starts_with("vemo-sim: ")) << sim.err();
        EXPECT_NE(sim.err().find(bad[0]), std::string::npos) << sim.err();
        EXPECT_EQ(std::count(sim.err().begin(), sim.err().end(), '\n'), 1) << sim.err();
        EXPECT_EQ(sim.out(), "");
        EXPECT_FALSE(exists(dir.file("COM1")));
    }
}

TEST(VemoSim, HelpAndVersionGoToStandardOutput) {
    SimProcess help({"--help"});
    EXPECT_EQ(help.finish(), 0);
    EXPECT_TRUE(help.out().starts_with("Usage: vemo-sim")) << help.out();
    EXPECT_EQ(help.err(), "");
    SimProcess version({"--version"});
    EXPECT_EQ(version.finish(), 0);
    EXPECT_EQ(version.out(), "vemo-sim 1.0\n");
    EXPECT_EQ(version.err(), "");
}

TEST(VemoSim, StopSignalsEndItAndRemoveTheLink) {
    struct Case {
        const char* name;
        int signal;
        bool readerThatDoesNotRead; // the simulator is then waiting to write
    };
    const Case cases[] = {
        {"SIGTERM with no reader", SIGTERM, false},
        {"SIGINT with no reader", SIGINT, false},
        {"SIGHUP with no reader", SIGHUP, false},
        {"SIGTERM while waiting on a slow reader", SIGTERM, true},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string link = dir.file("COM1");
        // Without --count the simulator keeps sending until a signal ends it, and rate 0 makes it
        // write without pauses.
        SimProcess sim({"--dir", dir.path().toStdString(), "--rate", "0"});
        ASSERT_TRUE(sim.waitForStderrLine()) << c.name << ": " << sim.err();
        PortReader port(link);
        // A port held open but unread fills up, which brings the simulator to a blocked write; the
        // other cases close it before the signal is sent.
        if (c.readerThatDoesNotRead)
            ASSERT_TRUE(port.isOpen());
        else
            port.close();
        sim.signal(c.signal);
        EXPECT_EQ(sim.finish(), 0) << c.name << ": " << sim.err();
        EXPECT_FALSE(exists(link)) << c.name;
    }
}

// Only a link whose target is gone, as a killed simulator leaves, is taken over; the user's
// own mapping, a link that cannot be followed and any other file stay as they were, and the
// simulator ends with a start-up failure that names them.
TEST(VemoSim, ReplacesOnlyADanglingLink) {
    struct Case {
        const char* name;
        const char* target; // of a link made as COM1; none: a file of the user's
        std::string error;  // after "vemo-sim: DIR/COM1"; empty: replaced
    };
    // The first two targets fail to resolve for different reasons, a missing file and a path that
    // runs through a non-folder, and both count as gone. "COM1" is relative to the link's own
    // folder, so that link leads back to itself.
    const Case cases[] = {
        {"a dangling link", "/dev/no-such-port", ""},
        {"a link through a file as a folder", "/dev/null/port", ""},
        {"a link to a device", "/dev/null", " links to /dev/null, which exists; left as it is"},
        {"a link to itself", "COM1", ": Too many levels of symbolic links"},
        {"a file", nullptr, " exists and is not a symbolic link; left as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string link = dir.file("COM1");
        if (c.target)
            ASSERT_EQ(::symlink(c.target, link.c_str()), 0);
        else
            dir.write("COM1", "a file of the user's");
        SimProcess sim({"--dir", dir.path().toStdString()});
        if (c.error.empty()) {
            ASSERT_TRUE(sim.waitForStderrLine()) << sim.err();
            EXPECT_TRUE(linkTarget(link).starts_with("/dev/pts/")) << linkTarget(link);
            sim.signal(SIGTERM);
            EXPECT_EQ(sim.finish(), 0) << sim.err();
            EXPECT_FALSE(exists(link));
            continue;
        }
        EXPECT_EQ(sim.finish(), 1);
        EXPECT_TRUE(sim.err().starts_with("vemo-sim: ")) << sim.err();
        EXPECT_NE(sim.err().find(link + c.error), std::string::npos) << sim.err();
        if (c.target)
            EXPECT_EQ(linkTarget(link), c.target);
        else
            EXPECT_EQ(dir.read("COM1"), "a file of the user's");
    }
}

// A second simulator in the folder leaves the first one's link to it; once the first is
// killed, its link dangles and the next simulator takes it over.
TEST(VemoSim, LeavesTheLinkOfASimulatorThatRunsAndTakesOverOneThatWasKilled) {
    ScratchDir dir;
    const std::string link = dir.file("COM1");
    const std::vector<std::string> args{"--dir", dir.path().toStdString(), "--rate", "0"};
    // Held by pointer so that reset() can destroy it, and so kill it, in the middle of the test.
    auto first = std::make_unique<SimProcess>(args);
    ASSERT_TRUE(first->waitForStderrLine()) << first->err();
    const std::string firstPort = linkTarget(link);
    ASSERT_TRUE(firstPort.starts_with("/dev/pts/")) << firstPort;

    SimProcess second(args);
    EXPECT_EQ(second.finish(), 1);
    EXPECT_EQ(second.err(),
              "vemo-sim: " + link + " links to " + firstPort + ", which exists; left as it is\n");
    EXPECT_EQ(linkTarget(link), firstPort);
    // Lines still arriving through the link show that the failed second start did not disturb the
    // first simulator.
    PortReader port(link);
    ASSERT_TRUE(port.isOpen()) << std::strerror(errno);
    EXPECT_GE(splitLines(port.read(3)).size(), 3u);
    port.close();

    first.reset(); // killed: the link is left behind
    EXPECT_EQ(linkTarget(link), firstPort);
    SimProcess third(args);
    ASSERT_TRUE(third.waitForStderrLine()) << third.err();
    // The new target is not compared with firstPort, as the system may hand out the freed terminal
    // number again.
    EXPECT_TRUE(linkTarget(link).starts_with("/dev/pts/")) << linkTarget(link);
    third.signal(SIGTERM);
    EXPECT_EQ(third.finish(), 0) << third.err();
    EXPECT_FALSE(exists(link));
}

TEST(VemoSim, AMissingFolderIsReportedWithItsReason) {
    ScratchDir dir;
    const std::string missing = dir.file("no-such-folder");
    SimProcess sim({"--dir", missing});
    // A start-up failure exits with 1, unlike the 2 for bad options.
    EXPECT_EQ(sim.finish(), 1);
    EXPECT_EQ(sim.err(), "vemo-sim: cannot link " + missing + "/COM1: No such file or directory\n");
}

TEST(VemoSim, AReaderThatClosesAndReopensMissesNothing) {
    ScratchDir dir;
    const std::string link = dir.file("COM1");
    // With this upper end the ramp does not start again during the test, so each line's count
    // equals its index from the start of the run.
    SimProcess sim({"--dir", dir.path().toStdString(), "--rate", "0", "--pattern", "ramp",
                    "--ramp-to", "4294967295"});
    ASSERT_TRUE(sim.waitForStderrLine()) << sim.err();
    std::string bytes;
    {
        PortReader first(link);
        ASSERT_TRUE(first.isOpen());
        bytes = first.read(10);
    }
    // Far more than the pseudo-terminal holds, so the simulator must have gone on writing.
    constexpr std::size_t kLines = 5000;
    PortReader second(link);
    ASSERT_TRUE(second.isOpen());
    // The first reader may have stopped inside a line. Joining the bytes before splitting them
    // puts that line together again.
    bytes += second.read(kLines);
    const auto lines = splitLines(bytes);
    ASSERT_GE(lines.size(), kLines);
    // Line i must carry count i, so a lost, repeated or torn line fails at the index where it
    // happens.
    for (std::size_t i = 0; i < kLines; ++i) {
        const std::string count = std::to_string(i);
        ASSERT_EQ(lines[i], "XSMADC," + count + "," + count + "," + count) << "line " << i;
    }
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.finish(), 0) << sim.err();
}

} // namespace
