#pragma once

#include "OutputFile.h"

#include <cerrno>
#include <unistd.h>

// While it lives, the nth write(2) through the output seam from now on fails with the given
// errno (ENOSPC: a full disk); the others go through.
class FailingWrite {
public:
    explicit FailingWrite(int nth, int error = ENOSPC)
        : m_previous(writeCall()) {
        s_countdown = nth;
        s_error = error;
        writeCall() = call;
    }
    ~FailingWrite() { writeCall() = m_previous; }
    FailingWrite(const FailingWrite&) = delete;
    FailingWrite& operator=(const FailingWrite&) = delete;

private:
    static ssize_t call(int fd, const void* data, std::size_t size) {
        if (--s_countdown == 0) {
            errno = s_error;
            return -1;
        }
        return ::write(fd, data, size);
    }

    static inline int s_countdown = 0;
    static inline int s_error = 0;
    WriteCall m_previous;
};
