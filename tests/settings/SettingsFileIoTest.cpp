#include "SettingsFile.h"

#include "Error.h"
#include "FileAccessAsNobody.h"
#include "ScratchDir.h"
#include "SettingsArchive.h"
#include "SettingsFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace {

QStringList filesIn(const ScratchDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

mode_t modeOf(const char* path) {
    struct stat st {};
    EXPECT_EQ(::stat(path, &st), 0) << path;
    return st.st_mode & 07777;
}

Carriers exampleCarriers(const ScratchDir& dir) {
    dir.write("example", exampleWith());
    Carriers carriers;
    EXPECT_TRUE(loadSettingsFile("example", carriers));
    QFile::remove("example");
    return carriers;
}

// A source that fails before the last field, as a write error would.
class FailingSource : public Carriers {
public:
    bool echoChecked() const override { throw Error("disk gone"); }
};

TEST(LoadSettingsFileTest, ReadsTheFileInTheWorkingDirectory) {
    ScratchDir dir;
    dir.write("vemo.dat", exampleWith());
    RecordingTarget target;
    EXPECT_TRUE(loadSettingsFile("vemo.dat", target));
    EXPECT_EQ(target.calls, kExampleCalls);
}

TEST(LoadSettingsFileTest, SkipsWhatCannotBeReadAsAFile) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"missing", [] {}},
        {"a folder", [] { QDir().mkdir("vemo.dat"); }},
        {"a FIFO, which would wait for a writer", [] { mkfifo("vemo.dat", 0644); }},
        {"a dangling link", [] { QFile::link("nowhere", "vemo.dat"); }},
    };
    for (const auto& [name, make] : cases) {
        ScratchDir dir;
        make();
        RecordingTarget target;
        EXPECT_FALSE(loadSettingsFile("vemo.dat", target)) << name;
        EXPECT_TRUE(target.calls.empty()) << name;
    }
}

TEST(LoadSettingsFileTest, LetsTheEndOfFileErrorEscapeAfterTheFieldsRead) {
    ScratchDir dir;
    dir.write("vemo.dat", exampleWith().left(48)); // inside field 12
    RecordingTarget target;
    EXPECT_THROW(loadSettingsFile("vemo.dat", target), Error);
    EXPECT_EQ(target.calls.size(), 11u);
}

// A counted string in the 32-bit form: n bytes, or n UTF-16 characters after the mark, of
// which only `present` are in the file.
QByteArray longString(quint32 n, bool utf16 = false, qint64 present = -1) {
    QByteArray bytes = QByteArray::fromHex(utf16 ? "FF FE FF FF FF FF" : "FF FF FF");
    for (int i = 0; i < 4; ++i)
        bytes.append(char(n >> (8 * i) & 0xFF));
    const qint64 size = (present < 0 ? qint64(n) : present) * (utf16 ? 2 : 1);
    return bytes + QByteArray(size, 'a');
}

// A text beyond the limit makes the whole file count as damaged: nothing of it is applied,
// also not the fields before that text, and no length from the file sizes an allocation.
TEST(LoadSettingsFileTest, AFileWithATextBeyondTheLimitIsRefusedWhole) {
    const quint32 limit = quint32(kMaxTextLength);
    struct Case {
        const char* name;
        int field;
        QByteArray bytes;
        bool refused;
    };
    const Case cases[] = {
        {"a path at the limit", 11, longString(limit), false},
        {"a path one byte longer", 11, longString(limit + 1), true},
        {"a path in UTF-16 one character longer", 11, longString(limit + 1, true), true},
        {"a length of 150 million without its text", 11, longString(150000000, false, 10), true},
        {"line settings after all else", 15, longString(limit + 1), true},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.write("vemo.dat", exampleWith(c.field, c.bytes));
        RecordingTarget target;
        if (!c.refused) {
            EXPECT_TRUE(loadSettingsFile("vemo.dat", target)) << c.name;
            EXPECT_EQ(target.calls.size(), 16u) << c.name;
            continue;
        }
        try {
            loadSettingsFile("vemo.dat", target);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), kEndOfFileMessage) << c.name;
        }
        EXPECT_TRUE(target.calls.empty()) << c.name;
    }
}

TEST(SaveSettingsFileTest, ReplacesTheOldFileWhole) {
    ScratchDir dir;
    const Carriers carriers = exampleCarriers(dir);
    dir.write("vemo.dat", QByteArray(500, 'x'));
    ASSERT_EQ(::chmod("vemo.dat", 0604), 0);
    EXPECT_EQ(saveSettingsFile("vemo.dat", carriers), std::nullopt);
    EXPECT_EQ(dir.read("vemo.dat"), exampleWith());
    EXPECT_EQ(modeOf("vemo.dat"), 0604u);
    EXPECT_EQ(filesIn(dir), QStringList{"vemo.dat"});
}

TEST(SaveSettingsFileTest, RefusesAReadOnlyFileAndLeavesItAsItIs) {
    ScratchDir dir;
    const Carriers carriers = exampleCarriers(dir);
    dir.write("vemo.dat", "old");
    ASSERT_TRUE(QFile::setPermissions("vemo.dat", QFile::ReadOwner | QFile::ReadGroup));
    const auto failure = saveSettingsFile("vemo.dat", carriers);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("read-only"), std::string::npos) << *failure;
    EXPECT_EQ(dir.read("vemo.dat"), "old");
    EXPECT_EQ(filesIn(dir), QStringList{"vemo.dat"});
}

// On a shared machine vemo.dat may be writable while its folder takes no new file: the
// file is then written in place. Without a vemo.dat there is nothing to write in place.
TEST(SaveSettingsFileTest, WritesInPlaceWhenTheFolderTakesNoNewFile) {
    ScratchDir dir;
    const Carriers carriers = exampleCarriers(dir);
    dir.write("vemo.dat", QByteArray(500, 'x'));
    ASSERT_EQ(::chmod("vemo.dat", 0666), 0);
    ASSERT_EQ(::chmod(".", 0555), 0);
    std::optional<std::string> inPlace, missing;
    {
        FileAccessAsNobody nobody;
        inPlace = saveSettingsFile("vemo.dat", carriers);
        missing = saveSettingsFile("other.dat", carriers);
    }
    ::chmod(".", 0755);
    EXPECT_EQ(inPlace, std::nullopt);
    EXPECT_EQ(dir.read("vemo.dat"), exampleWith());
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("Permission denied"), std::string::npos) << *missing;
    EXPECT_EQ(filesIn(dir), QStringList{"vemo.dat"});
}

TEST(SaveSettingsFileTest, AMissingFolderFailsWithAReason) {
    ScratchDir dir;
    const Carriers carriers = exampleCarriers(dir);
    const auto failure = saveSettingsFile("missing/vemo.dat", carriers);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
    EXPECT_TRUE(filesIn(dir).isEmpty());
}

TEST(SaveSettingsFileTest, AFailureWhileWritingKeepsTheOldFile) {
    ScratchDir dir;
    FailingSource source;
    static_cast<Carriers&>(source) = exampleCarriers(dir);
    dir.write("vemo.dat", "old");
    EXPECT_EQ(saveSettingsFile("vemo.dat", source), std::optional<std::string>("disk gone"));
    EXPECT_EQ(dir.read("vemo.dat"), "old");
    EXPECT_EQ(filesIn(dir), QStringList{"vemo.dat"});
}

// A save of `size` bytes of new content.
std::function<void(StoreArchive&)> content(std::size_t size) {
    return [size](StoreArchive& archive) { archive.writeString(std::string(size - 3, 'n')); };
}

QByteArray oldContent() {
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes += char(i * 7);
    return bytes;
}

enum class Call { Open, Write, Fallocate, Ftruncate, Fsync, Close, Rename };

// The system's calls, but the nth call of one kind fails with an error. Writes take at most
// 64 bytes at a time, so that a failing write can land midway through the file; a failing
// close still closes.
struct Fault {
    Call call;
    int n;
    int error;
    int seen = 0;

    bool strikes(Call c) {
        if (c != call || ++seen != n) return false;
        errno = error;
        return true;
    }

    FileCalls calls() {
        const FileCalls real;
        FileCalls calls;
        calls.open = [this, real](const char* path, int flags, mode_t mode) {
            return strikes(Call::Open) ? -1 : real.open(path, flags, mode);
        };
        calls.write = [this, real](int fd, const void* data, std::size_t size) -> ssize_t {
            return strikes(Call::Write) ? -1
                                        : real.write(fd, data, std::min<std::size_t>(size, 64));
        };
        calls.fallocate = [this, real](int fd, int mode, off_t offset, off_t length) {
            return strikes(Call::Fallocate) ? -1 : real.fallocate(fd, mode, offset, length);
        };
        calls.ftruncate = [this, real](int fd, off_t length) {
            return strikes(Call::Ftruncate) ? -1 : real.ftruncate(fd, length);
        };
        calls.fsync = [this, real](int fd) { return strikes(Call::Fsync) ? -1 : real.fsync(fd); };
        calls.close = [this, real](int fd) {
            const int result = real.close(fd);
            return strikes(Call::Close) ? -1 : result;
        };
        calls.rename = [this, real](const char* from, const char* to) {
            return strikes(Call::Rename) ? -1 : real.rename(from, to);
        };
        return calls;
    }
};

// Whatever step fails, the old file stays as it was, byte for byte and with its permission
// bits, nothing is left beside it, and the system's reason is returned.
TEST(SaveSettingsFileTest, AFailedStepKeepsTheOldFileByteForByte) {
    struct Case {
        const char* name;
        bool inPlace;
        Fault fault;
    };
    const Case cases[] = {
        {"creating the new file", false, {Call::Open, 1, EIO}},
        {"the first write", false, {Call::Write, 1, ENOSPC}},
        {"a write midway", false, {Call::Write, 3, ENOSPC}},
        {"syncing the new file", false, {Call::Fsync, 1, EIO}},
        {"closing the new file", false, {Call::Close, 1, EIO}},
        {"renaming it over the old one", false, {Call::Rename, 1, EIO}},
        {"reserving the space in place", true, {Call::Fallocate, 1, ENOSPC}},
        {"a write midway in place", true, {Call::Write, 3, ENOSPC}},
        {"cutting the file to its new length in place", true, {Call::Ftruncate, 1, EIO}},
        {"syncing in place", true, {Call::Fsync, 1, EIO}},
        {"closing in place", true, {Call::Close, 1, EIO}},
    };
    for (Case c : cases) {
        ScratchDir dir;
        dir.write("vemo.dat", oldContent());
        ASSERT_EQ(::chmod("vemo.dat", 0646), 0);
        if (c.inPlace) ASSERT_EQ(::chmod(".", 0555), 0);
        std::optional<std::string> failure;
        {
            std::optional<FileAccessAsNobody> nobody;
            if (c.inPlace) nobody.emplace();
            failure = saveSettingsFile("vemo.dat", content(400), c.fault.calls());
        }
        ::chmod(".", 0755);
        EXPECT_GE(c.fault.seen, c.fault.n) << c.name << ": the fault never struck";
        EXPECT_EQ(failure, std::optional<std::string>(std::strerror(c.fault.error))) << c.name;
        EXPECT_EQ(dir.read("vemo.dat"), oldContent()) << c.name;
        EXPECT_EQ(modeOf("vemo.dat"), 0646u) << c.name;
        EXPECT_EQ(filesIn(dir), QStringList{"vemo.dat"}) << c.name;
    }
}

std::string systemReason(const char* step) {
    return std::string(step) + ": " + std::strerror(errno);
}

bool writeProcFile(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.close();
    return bool(file);
}

// Gives this process mounts of its own, so that a tmpfs mounted for a test is seen by no one
// else and goes with the process; a user other than root gets them inside a user namespace
// of its own. Returns why not.
std::string privateMounts() {
    static const std::string reason = []() -> std::string {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return systemReason("unshare");
        if (uid != 0 && !(writeProcFile("/proc/self/setgroups", "deny") &&
                          writeProcFile("/proc/self/uid_map",
                                        std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
                          writeProcFile("/proc/self/gid_map",
                                        std::to_string(gid) + " " + std::to_string(gid) + " 1")))
            return "the user namespace's id maps could not be written";
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return systemReason("making the mounts private");
        return {};
    }();
    return reason;
}

// A 64 KiB tmpfs in the folder "disk" of the working directory; skipReason says why there
// is none.
class SmallDisk {
public:
    SmallDisk() {
        EXPECT_EQ(::mkdir("disk", 0777), 0);
        skipReason = privateMounts();
        if (skipReason.empty() && ::mount("tmpfs", "disk", "tmpfs", 0, "size=64k,mode=0777") != 0)
            skipReason = systemReason("mounting a tmpfs");
    }
    ~SmallDisk() {
        if (skipReason.empty()) ::umount2("disk", MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Takes all the space that is left with the file disk/filler.
    static void fill() {
        const std::string block(4096, 'f');
        QFile filler("disk/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(block.data(), qint64(block.size())) > 0) {
        }
        EXPECT_EQ(filler.error(), QFileDevice::ResourceError) << filler.errorString().toStdString();
    }

    std::string skipReason;
};

// While it lives, permission bits stop this thread as they stop a plain user: the effective
// capabilities, which root has and a process holds inside its own user namespace, are
// lowered.
class PermissionBitsApply {
public:
    PermissionBitsApply() {
        EXPECT_EQ(::syscall(SYS_capget, &m_header, m_saved), 0);
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective = lowered[1].effective = 0;
        EXPECT_EQ(::syscall(SYS_capset, &m_header, lowered), 0);
    }
    ~PermissionBitsApply() { ::syscall(SYS_capset, &m_header, m_saved); }
    PermissionBitsApply(const PermissionBitsApply&) = delete;
    PermissionBitsApply& operator=(const PermissionBitsApply&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
};

// A full disk: the new content needs a block more than the old, which the disk does not
// have. Through a new file and in place (the folder takes no new file) the old file stays
// whole and the reason is given; with the space freed, the same save succeeds.
TEST(SaveSettingsFileTest, AFullDiskKeepsTheOldFileAndTheNextSaveSucceeds) {
    const auto newContent = content(6000);
    for (const bool inPlace : {false, true}) {
        const char* name = inPlace ? "in place" : "through a new file";
        ScratchDir dir;
        SmallDisk disk;
        if (!disk.skipReason.empty()) GTEST_SKIP() << "no tmpfs to fill: " << disk.skipReason;
        dir.write("disk/vemo.dat", oldContent());
        ASSERT_EQ(::chmod("disk/vemo.dat", 0666), 0);
        SmallDisk::fill();
        if (inPlace) ASSERT_EQ(::chmod("disk", 0555), 0);
        std::optional<std::string> full, freed;
        {
            PermissionBitsApply plainUser;
            full = saveSettingsFile("disk/vemo.dat", newContent);
        }
        EXPECT_EQ(full, std::optional<std::string>(std::strerror(ENOSPC))) << name;
        EXPECT_EQ(dir.read("disk/vemo.dat"), oldContent()) << name;
        ASSERT_TRUE(QFile::remove("disk/filler"));
        {
            PermissionBitsApply plainUser;
            freed = saveSettingsFile("disk/vemo.dat", newContent);
        }
        EXPECT_EQ(freed, std::nullopt) << name;
        EXPECT_EQ(dir.read("disk/vemo.dat"), storeToBytes(newContent)) << name;
        EXPECT_EQ(QDir("disk").entryList(QDir::Files | QDir::Hidden), QStringList{"vemo.dat"})
            << name;
    }
}

} // namespace
