#pragma once

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <optional>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__)
#define VEMO_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define VEMO_AUDIT_ARCH AUDIT_ARCH_AARCH64
#endif

// The address families that a systemd unit's RestrictAddressFamilies= lines allow; nothing
// when the unit has no such line, names a family not known here or gives a deny list.
inline std::optional<std::vector<std::uint32_t>> unitAddressFamilies(const QString& unitPath) {
    static const std::map<QString, std::uint32_t> kFamilies = {
        {"AF_UNIX", AF_UNIX},       {"AF_INET", AF_INET},     {"AF_INET6", AF_INET6},
        {"AF_NETLINK", AF_NETLINK}, {"AF_PACKET", AF_PACKET},
    };
    QFile unit(unitPath);
    if (!unit.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    const QString key = "RestrictAddressFamilies=";
    std::vector<std::uint32_t> families;
    for (const QString& line : QString::fromUtf8(unit.readAll()).split('\n')) {
        if (!line.startsWith(key)) continue;
        for (const QString& name : line.mid(key.size()).split(' ', Qt::SkipEmptyParts)) {
            const auto family = kFamilies.find(name);
            if (family == kFamilies.end()) return std::nullopt;
            families.push_back(family->second);
        }
    }
    if (families.empty()) return std::nullopt;
    return families;
}

// A seccomp filter that refuses socket(2) with EAFNOSUPPORT for every family but the allowed
// ones, as the service manager does for RestrictAddressFamilies=, inherited by every program
// the process starts.
class SocketFamilyFilter {
public:
    // Whether this architecture is known here; without it, install() ends the process.
    static bool supported() {
#ifdef VEMO_AUDIT_ARCH
        return true;
#else
        return false;
#endif
    }

    explicit SocketFamilyFilter(const std::vector<std::uint32_t>& allowed) {
#ifdef VEMO_AUDIT_ARCH
        const auto n = std::uint8_t(allowed.size());
        m_code = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, VEMO_AUDIT_ARCH, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        };
        // Each allowed family jumps over the families after it and the refusal.
        for (std::uint8_t i = 0; i < n; ++i)
            m_code.push_back(
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, allowed[i], std::uint8_t(n - i), 0));
        m_code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT));
        m_code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
#endif
        m_program = {static_cast<unsigned short>(m_code.size()), m_code.data()};
    }
    SocketFamilyFilter(const SocketFamilyFilter&) = delete;
    SocketFamilyFilter& operator=(const SocketFamilyFilter&) = delete;

    // For the child between fork and exec: a child that cannot be restricted ends at once
    // rather than run unrestricted.
    void install() const {
        if (!supported() || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &m_program) != 0)
            ::_exit(127);
    }

private:
    std::vector<sock_filter> m_code;
    sock_fprog m_program{};
};
