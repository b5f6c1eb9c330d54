/*
 * Finds the lock file that guards a serial device, and removes it when its owner no longer holds
 * the port. removeStaleLock reads the process number from the file, has holderOf look at what that
 * process has open, and asks settled only when a live process lacks the device. No result is kept
 * between calls: each one looks at the file system and /proc afresh.
 */
#include "PortLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folders QSerialPort looks at, in its order.
constexpr std::array kLockFolders{"/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                                  "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};

// The process number on the file's first line, if it names one.
std::optional<pid_t> lockingProcess(const QString& lockFile) {
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    const long pid = file.readLine(32).trimmed().toLong(&ok);
    // Zero and negative numbers are refused, because kill() would take them for process groups.
    if (!ok || pid <= 0) return std::nullopt;
    return pid_t(pid);
}

enum class Holder { Gone, HasDevice, Other };

// Looks through the process's open descriptors for the device. A process whose descriptors
// cannot be read counts as having it: nothing tells otherwise.
Holder holderOf(pid_t pid, const QByteArray& device) {
    // Signal 0 delivers nothing and only tests that the process exists. EPERM means it lives under
    // another user, so only ESRCH counts as gone.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return Holder::Gone;
    const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd";
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(fds.constData()), ::closedir);
    // The process can end after kill() has answered, and its /proc folder goes with it: ENOENT
    // therefore counts as gone.
    if (!dir) return errno == ENOENT ? Holder::Gone : Holder::HasDevice;
    std::array<char, 4096> target{};
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray link = fds + '/' + entry->d_name;
        const ssize_t n = ::readlink(link.constData(), target.data(), target.size());
        // readlink() writes no terminating NUL, so n bounds the text. It fails for "." and "..",
        // which are no links.
        if (n > 0 && QByteArray(target.data(), int(n)) == device) return Holder::HasDevice;
    }
    return Holder::Other;
}

bool settled(const QString& lockFile) {
    struct stat st {};
    if (::stat(QFile::encodeName(lockFile).constData(), &st) != 0) return false;
    return std::time(nullptr) - st.st_mtime >= kLockSettleTime.count();
}

} // namespace

QString portLockFile(const QString& device) {
    // "/dev/ttyUSB0" gives "/LCK..ttyUSB0", and "/dev/pts/3" gives "/LCK..pts_3".
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name = QStringLiteral("/LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* folder : kLockFolders) {
        const QFileInfo info(QString::fromLatin1(folder));
        const QString path = info.filePath() + name;
        if (info.isReadable() && (QFile::exists(path) || info.isWritable())) return path;
    }
    return {};
}

bool removeStaleLock(const QString& lockFile, const QString& device) {
    const std::optional<pid_t> pid = lockingProcess(lockFile);
    if (!pid) return false;
    switch (holderOf(*pid, QFile::encodeName(device))) {
    case Holder::HasDevice:
        return false;
    case Holder::Other:
        if (!settled(lockFile)) return false;
        break;
    case Holder::Gone:
        break;
    }
    return QFile::remove(lockFile);
}
