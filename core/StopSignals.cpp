/*
 * Turns the stop signals into a request that the program meets when it is ready. One handler
 * serves both classes: it sets the flag that StopSignals::wait() checks and, while a
 * StopSignalPipe exists, writes to its pipe. Flag and descriptor are shared by the whole process,
 * and each destructor puts back the handlers its constructor found, so objects whose lives overlap
 * must end in reverse order.
 */
#include "StopSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::array kStopSignals{SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t g_stopAsked = 0;
volatile std::sig_atomic_t g_stopPipe = -1; // the write end of a StopSignalPipe, if any

// Only async-signal-safe calls, and errno as it was for the code that was interrupted.
void onStopSignal(int signal) {
    // Nothing clears the flag: after one stop, wait() returns false at once from then on.
    g_stopAsked = 1;
    if (g_stopPipe < 0) return;
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe, &number, 1); // full: one is waiting
    errno = savedErrno;
}

[[noreturn]] void failWithErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// sigaction fails only for a signal that cannot be caught, which these three are not.
void installStopHandler(std::array<struct sigaction, 3>& previous) {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART; // the program's own system calls go on undisturbed
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        sigaction(kStopSignals[i], &action, &previous[i]);
}

void restoreHandlers(const std::array<struct sigaction, 3>& previous) {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        sigaction(kStopSignals[i], &previous[i], nullptr);
}

} // namespace

void ignoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

StopSignals::StopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : kStopSignals)
        sigaddset(&stops, signal);
    if (sigprocmask(SIG_BLOCK, &stops, &m_originalMask) != 0) failWithErrno("cannot block signals");
    m_waitMask = m_originalMask;
    // Taken out even if the program started with them blocked, else wait() would not notice a
    // stop.
    for (int signal : kStopSignals)
        sigdelset(&m_waitMask, signal);
    installStopHandler(m_previousActions);
}

StopSignals::~StopSignals() {
    // Handlers go back first, so a stop still pending reaches the earlier one once the mask lets
    // it through.
    restoreHandlers(m_previousActions);
    sigprocmask(SIG_SETMASK, &m_originalMask, nullptr);
}

bool StopSignals::wait(std::span<pollfd> fds, std::optional<std::chrono::nanoseconds> timeout) {
    if (g_stopAsked) return false;
    timespec limit{};
    if (timeout) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*timeout);
        limit.tv_sec = seconds.count();
        limit.tv_nsec = (*timeout - seconds).count();
    }
    // ppoll swaps the mask and waits in one step, so a stop held back until now interrupts it with
    // EINTR, despite SA_RESTART.
    if (::ppoll(fds.data(), fds.size(), timeout ? &limit : nullptr, &m_waitMask) < 0 &&
        errno != EINTR)
        failWithErrno("cannot wait");
    return !g_stopAsked;
}

StopSignalPipe::StopSignalPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) failWithErrno("cannot make a pipe for signals");
    m_read = ends[0];
    m_write = ends[1];
    // Set before the handler goes in, so that the first signal already finds the pipe.
    g_stopPipe = m_write;
    installStopHandler(m_previousActions);
}

StopSignalPipe::~StopSignalPipe() {
    // Must precede the closing, else a late signal could write to a closed descriptor.
    restoreHandlers(m_previousActions);
    g_stopPipe = -1;
    ::close(m_read);
    ::close(m_write);
}
