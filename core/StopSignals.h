#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <span>

// How every program of the project meets the signals that end it. Plain POSIX, so that the
// simulator, which links nothing else, shares it with the window and the log reader.

// A reader that goes away (a pipe, a FIFO) must not end the program: its writes fail with
// EPIPE instead, which the writer reports like any other failed write.
void ignoreBrokenPipes();

// SIGINT, SIGTERM and SIGHUP ask the program to stop. They are blocked except inside
// wait(), so a stop is never missed between checking for it and waiting.
class StopSignals {
public:
    StopSignals(); // throws std::system_error
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Waits for the descriptors' events or the timeout (none: no limit). Returns false once
    // a stop was asked for. Throws std::system_error when the wait itself fails.
    bool wait(std::span<pollfd> fds, std::optional<std::chrono::nanoseconds> timeout);

private:
    sigset_t m_originalMask;
    sigset_t m_waitMask; // the original mask with the stop signals let through
    std::array<struct sigaction, 3> m_previousActions;
};

// The same three signals for a program with an event loop: the handler only writes the
// signal's number to a pipe, and the loop watches the pipe's read end, so whatever the
// program was doing when the signal came (a sample being logged) finishes first.
class StopSignalPipe {
public:
    StopSignalPipe(); // throws std::system_error
    ~StopSignalPipe();
    StopSignalPipe(const StopSignalPipe&) = delete;
    StopSignalPipe& operator=(const StopSignalPipe&) = delete;

    // Readable once a stop signal has come, and from then on.
    int fd() const { return m_read; }

private:
    int m_read = -1;
    int m_write = -1;
    std::array<struct sigaction, 3> m_previousActions;
};
