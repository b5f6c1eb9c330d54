#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

// While it lives, this thread's file accesses are checked as user and group "nobody" when
// the tests run as root, whom permission bits do not stop. Other users are checked as
// themselves anyway.
class FileAccessAsNobody {
public:
    FileAccessAsNobody() {
        if (::geteuid() != 0) return;
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
    }
    ~FileAccessAsNobody() {
        if (::geteuid() != 0) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    FileAccessAsNobody(const FileAccessAsNobody&) = delete;
    FileAccessAsNobody& operator=(const FileAccessAsNobody&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
};
