#include "StopSignals.h"

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_previousHandlerCalled = 0;
void previousHandler(int) {
    g_previousHandlerCalled = 1;
}

// A handler of the test's own stands for the action a signal had before the program asked
// for stop signals: it is what a second signal meets once the first one has been taken.
class StopSignalPipeTest : public ::testing::Test {
protected:
    StopSignalPipeTest() {
        g_previousHandlerCalled = 0;
        struct sigaction action {};
        action.sa_handler = previousHandler;
        sigemptyset(&action.sa_mask);
        sigaction(SIGHUP, &action, &m_saved);
    }
    ~StopSignalPipeTest() override { sigaction(SIGHUP, &m_saved, nullptr); }

private:
    struct sigaction m_saved {};
};

TEST_F(StopSignalPipeTest, AStopSignalIsReadFromThePipeAndASecondOneMeetsThePreviousAction) {
    {
        StopSignalPipe stops;
        unsigned char number = 0;
        EXPECT_EQ(::read(stops.fd(), &number, 1), -1); // nothing yet, and no wait for it
        ASSERT_EQ(std::raise(SIGHUP), 0);
        ASSERT_EQ(::read(stops.fd(), &number, 1), 1);
        EXPECT_EQ(number, SIGHUP);
        EXPECT_EQ(g_previousHandlerCalled, 0)
            << "the previous action ran while the pipe took the signal";
    }
    ASSERT_EQ(std::raise(SIGHUP), 0);
    EXPECT_EQ(g_previousHandlerCalled, 1);
}

// A stop, once asked for, stays asked for for the rest of the process, so the case runs in a
// process of its own, started afresh rather than forked from one that may have seen a stop.
TEST(StopSignals, AStopAskedForEndsTheWaitAndEveryWaitAfterIt) {
    const auto waits = [] {
        StopSignals stops;
        int ends[2];
        if (::pipe(ends) != 0) std::_Exit(2);
        pollfd fds[] = {{ends[0], POLLIN, 0}};
        const bool afterTimeout = stops.wait(fds, std::chrono::milliseconds(1));
        std::raise(SIGTERM); // blocked until the wait lets it through
        const bool first = stops.wait(fds, std::nullopt);
        const bool second = stops.wait(fds, std::nullopt);
        std::_Exit(afterTimeout && !first && !second ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(waits(), ::testing::ExitedWithCode(0), "");
}

} // namespace
