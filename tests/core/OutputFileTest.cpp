/*
 * Checks that a file is either written whole or not changed at all, and that the system's error
 * text reaches the caller. Failures come from a replaced write call, from a disk that is really
 * full and from a folder without write permission. The write call is shared by the whole process,
 * so a test that replaces it must put it back. Tests look at the folder's listing as well as the
 * file's content, which reveals any temporary file left behind.
 */
#include "OutputFile.h"
#include "FailingWrite.h"
#include "FileAccessAsNobody.h"
#include "FullDisk.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A fresh folder of its own for each test, open to every user.
class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a string it can modify. It
        // creates the folder for its owner alone, hence the wider permissions set afterwards for
        // the test that writes as another user.
        std::string name = (fs::temp_directory_path() / "vemo-output-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir = name;
        fs::permissions(dir, fs::perms::all);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    static std::string read(const std::string& file) {
        // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
        // string, just like an empty file.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives names in no particular order, so they are sorted to compare
        // equal to a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

// Three writes: the nth fails; the old file stays whole and no temporary file is left.
TEST_F(OutputFileTest, AFailedWriteLeavesTheOldFileAndNothingElse) {
    const struct {
        const char* name;
        int failingWrite;
        bool existing;
        int error;
    } cases[] = {
        {"first write, new file", 1, false, ENOSPC},
        {"last write, new file", 3, false, ENOSPC},
        {"second write over an old file", 2, true, ENOSPC},
        {"an I/O error", 1, true, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "out.csv");
        // The unnamed stream is closed at the end of this statement, so the old content is written
        // out before the failing writes begin.
        if (c.existing) std::ofstream(path("out.csv")) << "old";
        std::optional<std::string> failure;
        {
            // The block destroys the output file first and the failing write after it, so the
            // checks below see the folder after all cleanup. The results of the single writes are
            // not looked at: the error must still be known when finish() is called.
            FailingWrite full(c.failingWrite, c.error);
            OutputFile out(path("out.csv"));
            for (const char* piece : {"a,", "b,", "c\n"})
                out.write(piece);
            failure = out.finish();
        }
        EXPECT_EQ(failure, std::strerror(c.error));
        EXPECT_EQ(files(),
                  c.existing ? std::vector<std::string>{"out.csv"} : std::vector<std::string>{});
        if (c.existing) EXPECT_EQ(read(path("out.csv")), "old");
    }
}

TEST_F(OutputFileTest, AWholeFileReplacesTheOldOneWithTheUsualPermissions) {
    std::ofstream(path("out.csv")) << "an older and longer content";
    ASSERT_EQ(writeFileWhole(path("out.csv"), "new"), std::nullopt);
    EXPECT_EQ(read(path("out.csv")), "new");
    EXPECT_EQ(files(), std::vector<std::string>{"out.csv"});
    // The umask can only be read by setting it, so a passing value is set and the real one
    // restored at once. With a mask of 022 the expected mode is 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(path("out.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

    // A link keeps pointing at the file; a device is written in place, never replaced.
    fs::create_symlink("out.csv", dir / "link.csv");
    ASSERT_EQ(writeFileWhole(path("link.csv"), "through the link"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_EQ(read(path("out.csv")), "through the link");
    EXPECT_EQ(writeFileWhole("/dev/null", "nothing"), std::nullopt);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A short write goes on where it stopped.
TEST_F(OutputFileTest, ShortWritesGoOn) {
    // Static, so that the lambda can use it without a capture.
    static const WriteCall previous = writeCall();
    writeCall() = [](int fd, const void* data, std::size_t size) {
        // At most two bytes go out per call, so the 12 characters of the text need six calls.
        return previous(fd, data, std::min<std::size_t>(size, 2));
    };
    const auto failure = writeFileWhole(path("out.csv"), "short writes");
    // Restored before the checks, so that later tests write normally again.
    writeCall() = previous;
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(read(path("out.csv")), "short writes");
}

// A real full disk, for root and for a user without root's privileges, and a folder the user
// may not write to.
TEST_F(OutputFileTest, AFullDiskOrAClosedFolderIsToldAndLeavesNothing) {
    fs::create_directory(dir / "full");
    FullDisk disk(path("full"));
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    const std::string big(256 * 1024, 'x'); // beyond what the disk could take when empty
    for (bool asNobody : {false, true}) {
        SCOPED_TRACE(asNobody ? "as nobody" : "as this user");
        std::optional<std::string> full, closed;
        {
            // The optional lets one block serve both passes: it stays empty for the current user,
            // and otherwise its object lives until the block ends, before the checks look at the
            // folder.
            std::optional<FileAccessAsNobody> nobody;
            if (asNobody) nobody.emplace();
            full = writeFileWhole(path("full/out.png"), big);
            // Tried only as nobody, because root could really create this file in the root folder.
            if (asNobody) closed = writeFileWhole("/out.png", "x");
        }
        EXPECT_EQ(full, std::strerror(ENOSPC));
        EXPECT_FALSE(fs::exists(dir / "full/out.png"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "full"), {}), 1); // the filler
        if (asNobody) EXPECT_EQ(closed, std::strerror(EACCES));
    }
}

} // namespace
