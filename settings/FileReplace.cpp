#include "FileReplace.h"

#include "Error.h"
#include "WriteFully.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <sys/stat.h>

namespace {

std::string reasonFor(int error) {
    return errorText(error);
}

// A link is followed to its final target, also one that does not exist yet, so that the
// link stays and its target gets the new content; a loop of links is replaced itself.
QString finalTarget(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

std::string writeAll(const FileCalls& calls, int fd, const QByteArray& bytes) {
    const WriteOutcome outcome =
        writeFully(fd, std::string_view(bytes.constData(), std::size_t(bytes.size())), calls.write);
    if (outcome.complete) return {};
    return outcome.error ? reasonFor(outcome.error) : "nothing could be written";
}

// Creates a file of a name no other file has, beside target; errno tells why not.
int createBeside(const FileCalls& calls, const QByteArray& target, QByteArray& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".new-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd =
            calls.open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Fills the new file, gives it the old file's permission bits (mode < 0: a first save,
// which keeps what the umask gave it), syncs and closes it.
std::string fillNewFile(const FileCalls& calls, int fd, const QByteArray& bytes, int mode) {
    std::string reason;
    if (mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0) reason = reasonFor(errno);
    if (reason.empty()) reason = writeAll(calls, fd, bytes);
    if (reason.empty() && calls.fsync(fd) != 0) reason = reasonFor(errno);
    if (calls.close(fd) != 0 && reason.empty()) reason = reasonFor(errno);
    return reason;
}

// Reads the whole of the regular file open at fd.
std::string readAll(int fd, QByteArray& bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return reasonFor(errno);
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    bytes.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, std::size_t(bytes.size() - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? reasonFor(errno) : "the file changed while it was read";
        done += n;
    }
    return {};
}

// Makes sure that writing newSize bytes from the start cannot run out of space. Without
// fallocate, content no longer than the old one overwrites blocks the file already has.
std::string reserve(const FileCalls& calls, int fd, qsizetype newSize, qsizetype oldSize) {
    if (newSize == 0 || calls.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(newSize)) == 0) return {};
    if (errno == EOPNOTSUPP && newSize <= oldSize) return {};
    return reasonFor(errno);
}

// Makes the file open at fd hold bytes from its start, and syncs it.
std::string overwrite(const FileCalls& calls, int fd, const QByteArray& bytes) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return reasonFor(errno);
    std::string reason = writeAll(calls, fd, bytes);
    if (reason.empty() && calls.ftruncate(fd, off_t(bytes.size())) != 0) reason = reasonFor(errno);
    if (reason.empty() && calls.fsync(fd) != 0) reason = reasonFor(errno);
    return reason;
}

// Puts the old content back after an in-place write failed; why not, when it cannot.
std::string writeBack(const FileCalls& calls, const QByteArray& target, const QByteArray& old) {
    const int fd = calls.open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return reasonFor(errno);
    std::string reason = overwrite(calls, fd, old);
    if (calls.close(fd) != 0 && reason.empty()) reason = reasonFor(errno);
    return reason;
}

std::optional<std::string> writeInPlace(const FileCalls& calls, const QByteArray& target,
                                        const QByteArray& bytes) {
    const int fd = calls.open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return reasonFor(errno);
    QByteArray old;
    std::string reason = readAll(fd, old);
    if (reason.empty()) reason = reserve(calls, fd, bytes.size(), old.size());
    if (!reason.empty()) {
        calls.close(fd); // nothing was written: the reason above is the one to give
        return reason;
    }
    reason = overwrite(calls, fd, bytes);
    if (calls.close(fd) != 0 && reason.empty()) reason = reasonFor(errno);
    if (reason.empty()) return std::nullopt;
    const std::string back = writeBack(calls, target, old);
    if (!back.empty()) reason += "; the old settings could not be written back either: " + back;
    return reason;
}

} // namespace

std::optional<std::string> replaceFile(const QString& path, const QByteArray& bytes,
                                       const FileCalls& calls) {
    const QByteArray target = QFile::encodeName(finalTarget(path));
    struct stat old {};
    const bool hasOld = ::stat(target.constData(), &old) == 0;
    QByteArray temporary;
    const int fd = createBeside(calls, target, temporary);
    if (fd < 0) {
        const int error = errno;
        if (hasOld && (error == EACCES || error == EPERM))
            return writeInPlace(calls, target, bytes);
        return reasonFor(error);
    }
    std::string reason = fillNewFile(calls, fd, bytes, hasOld ? int(old.st_mode & 0777) : -1);
    if (reason.empty() && calls.rename(temporary.constData(), target.constData()) != 0)
        reason = reasonFor(errno);
    if (reason.empty()) return std::nullopt;
    ::unlink(temporary.constData());
    return reason;
}
