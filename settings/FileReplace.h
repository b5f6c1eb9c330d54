#pragma once

#include <QByteArray>
#include <QString>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unistd.h>

// The system calls that replacing a file makes. A test swaps one for a function that fails
// on its nth call, so that each step's failure can be shown to leave the old file whole.
struct FileCalls {
    std::function<int(const char* path, int flags, mode_t mode)> open =
        [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write = ::write;
    std::function<int(int fd, int mode, off_t offset, off_t length)> fallocate = ::fallocate;
    std::function<int(int fd, off_t length)> ftruncate = ::ftruncate;
    std::function<int(int fd)> fsync = ::fsync;
    std::function<int(int fd)> close = ::close;
    std::function<int(const char* from, const char* to)> rename = ::rename;
};

// Makes the file at path (the final target when path is a symbolic link) hold bytes, or
// leaves it as it was, byte for byte, and returns why not.
//
// The bytes go to a new file beside the old one, which is written, synced and closed, each
// step checked, and then renamed over the old one; it keeps the old file's permission bits.
// When the folder takes no new file but the old file may be written, the old file is
// written in place, and only once the space for the new content is reserved; should that
// write still fail, the old content is written back.
std::optional<std::string> replaceFile(const QString& path, const QByteArray& bytes,
                                       const FileCalls& calls = {});
