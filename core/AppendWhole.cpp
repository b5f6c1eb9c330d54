#include "AppendWhole.h"

#include "Error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's reason, in words for the three that a FIFO gives.
std::string reasonFor(int error) {
    if (error == ENXIO) return "no program is reading from it";
    if (error == EPIPE) return "the program reading from it closed it";
    if (error == EAGAIN) return "the program reading from it does not keep up";
    return errorText(error);
}

// Cuts the bytes that one failed text left at the end of a regular file back off.
std::string cutBack(int fd, off_t written) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return reasonFor(errno);
    if (!S_ISREG(st.st_mode)) return {};
    if (::ftruncate(fd, st.st_size - written) != 0) return reasonFor(errno);
    return {};
}

// Writes all of text, or cuts what did go out back off and returns why.
std::string writeAll(int fd, std::string_view text, const FileWrite& write) {
    const WriteOutcome outcome = writeFully(fd, text, write);
    if (outcome.complete) return {};
    std::string reason = outcome.error ? reasonFor(outcome.error) : "nothing could be written";
    if (outcome.written == 0) return reason;
    const std::string cut = cutBack(fd, off_t(outcome.written));
    if (!cut.empty()) reason += "; the broken line stays in the file (" + cut + ")";
    return reason;
}

bool isEmptyFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

} // namespace

std::string appendWhole(const QByteArray& localPath, std::string_view text, const FileWrite& write,
                        std::string_view headerIfEmpty) {
    const int fd = ::open(localPath.constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return reasonFor(errno);
    std::string withHeader;
    if (!headerIfEmpty.empty() && isEmptyFile(fd)) {
        withHeader.assign(headerIfEmpty).append(text);
        text = withHeader;
    }
    // One write for the whole text: a pipe takes up to 4096 bytes whole or not at all.
    std::string error = writeAll(fd, text, write);
    if (::close(fd) != 0 && error.empty()) error = reasonFor(errno);
    return error;
}
