#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

// Mounts a small tmpfs on an existing folder, open to every user, and fills it up, so that
// any write there fails as on a full disk; unmounts it again when it goes. The mount lives in
// a mount namespace of this process's own, so none is left behind should the test end early.
// Needs root and a single-threaded process (unshare).
class FullDisk {
public:
    explicit FullDisk(std::string folder)
        : m_folder(std::move(folder)) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("vemo-full", m_folder.c_str(), "tmpfs", 0, "size=64k,mode=1777") != 0) {
            m_skip = std::string("mounting a small tmpfs is not permitted here (needs root): ") +
                     std::strerror(errno);
            return;
        }
        const int filler = ::open((m_folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        static const char block[4096] = {};
        while (filler >= 0 && ::write(filler, block, sizeof block) > 0) {
        }
        if (filler >= 0) ::close(filler);
    }
    ~FullDisk() {
        if (m_skip.empty()) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Why there is no full disk, for a skip message; empty when there is one.
    const std::string& skipReason() const { return m_skip; }

private:
    std::string m_folder;
    std::string m_skip;
};

// The shell command line that runs a program with such a full disk on the folder, in a mount
// namespace of its own (unshare -m --propagation unchanged, made private here, so that a root
// that is no mount point, as in a chroot, skips instead of failing), then lists what the
// folder holds on standard output, ending with the program's exit status; 77 when mounting
// is not permitted. "$0" is the folder and "$@" the program with its arguments.
inline constexpr const char* kOnFullDisk =
    "mount --make-rprivate / 2>/dev/null || exit 77; "
    "mount -t tmpfs -o size=64k,mode=1777 vemo-full \"$0\" || exit 77; "
    "cat /dev/zero > \"$0/filler\" 2>/dev/null; "
    "\"$@\"; status=$?; ls -A \"$0\"; exit $status";
