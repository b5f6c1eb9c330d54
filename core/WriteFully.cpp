/*
 * Advances through the bytes by what each call of the supplied write took, until none are left or
 * a call fails or takes nothing.
 */
#include "WriteFully.h"

#include <cerrno>

WriteOutcome writeFully(int fd, std::string_view bytes, const FileWrite& write) {
    WriteOutcome outcome;
    while (outcome.written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + outcome.written, bytes.size() - outcome.written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            outcome.complete = false;
            // errno means something only after a negative result; a return of 0 leaves an old
            // value there.
            outcome.error = n < 0 ? errno : 0;
            return outcome;
        }
        outcome.written += std::size_t(n);
    }
    return outcome;
}
