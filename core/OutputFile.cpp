#include "OutputFile.h"

#include "Error.h"
#include "WriteFully.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file being written, kept where a signal handler may read it: the path in a
// fixed buffer, published by the flag.
char g_temporary[PATH_MAX];
volatile sig_atomic_t g_temporaryPending = 0;

void registerTemporary(const std::string& path) {
    g_temporaryPending = 0;
    if (path.size() >= sizeof g_temporary) return;
    std::memcpy(g_temporary, path.c_str(), path.size() + 1);
    g_temporaryPending = 1;
}

void removeTemporaryAndStop(int signal) {
    if (g_temporaryPending) ::unlink(g_temporary);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Holds back the stop signals for its lifetime, so that a stop never falls between making
// or removing the temporary file and telling the handler about it.
class StopsHeld {
public:
    StopsHeld() {
        sigset_t stops;
        sigemptyset(&stops);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stops, signal);
        pthread_sigmask(SIG_BLOCK, &stops, &m_before);
    }
    ~StopsHeld() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    StopsHeld(const StopsHeld&) = delete;
    StopsHeld& operator=(const StopsHeld&) = delete;

private:
    sigset_t m_before;
};

// A name beside the path that no other file has: the path, the process and a counter.
int createBeside(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const StopsHeld held;
    for (;;) {
        temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) registerTemporary(temporary);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

// The file that a symbolic link names, so that the link stays and the file is replaced.
std::string followLinks(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

WriteCall& writeCall() {
    static WriteCall call = ::write;
    return call;
}

std::optional<std::string> writeAll(int fd, std::string_view bytes) {
    const WriteOutcome outcome = writeFully(fd, bytes, writeCall());
    if (outcome.complete) return std::nullopt;
    // A write that takes nothing never will: the disk is as good as full.
    return errorText(outcome.error ? outcome.error : ENOSPC);
}

int printWhole(const char* program, std::string_view text) {
    const std::optional<std::string> failure = writeAll(STDOUT_FILENO, text);
    if (!failure) return 0;
    std::fprintf(stderr, "%s: standard output: %s\n", program, failure->c_str());
    return 1;
}

OutputFile::OutputFile()
    : m_fd(STDOUT_FILENO) {}

OutputFile::OutputFile(const std::string& path)
    : m_path(followLinks(path)) {
    struct stat existing {};
    const bool inPlace = ::stat(m_path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode);
    m_fd = inPlace ? ::open(m_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)
                   : createBeside(m_path, m_temporary);
    if (m_fd < 0) {
        m_temporary.clear();
        fail(errno);
    }
}

OutputFile::~OutputFile() {
    if (!m_path.empty()) discard();
}

bool OutputFile::write(std::string_view bytes) {
    if (m_error) return false;
    m_error = writeAll(m_fd, bytes);
    return !m_error;
}

std::optional<std::string> OutputFile::finish() {
    if (m_path.empty() || m_fd < 0) return m_error;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) fail(errno);
    if (!m_error && !m_temporary.empty() && ::rename(m_temporary.c_str(), m_path.c_str()) != 0)
        fail(errno);
    if (!m_error) m_temporary.clear();
    discard();
    return m_error;
}

std::optional<std::string> OutputFile::abandon() {
    if (!m_path.empty()) discard();
    return m_error;
}

void OutputFile::fail(int error) {
    if (!m_error) m_error = errorText(error);
}

void OutputFile::discard() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    const StopsHeld held;
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    g_temporaryPending = 0;
    m_temporary.clear();
}

void removeTemporaryFileOnStop() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::signal(signal, removeTemporaryAndStop);
}

std::optional<std::string> writeFileWhole(const std::string& path, std::string_view bytes) {
    OutputFile file(path);
    file.write(bytes);
    return file.finish();
}
