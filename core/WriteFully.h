#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <sys/types.h>

// The system's write, or a stand-in that tests use to make writes fail.
using FileWrite = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// How far a write of a whole text got: all of it, or the bytes that went out before a failure
// and why it stopped (errno, or 0 for a write that took nothing and never will).
struct WriteOutcome {
    bool complete = true;
    std::size_t written = 0;
    int error = 0;
};

// Writes all of bytes, going on after a signal and after a write that took part of them.
WriteOutcome writeFully(int fd, std::string_view bytes, const FileWrite& write);
