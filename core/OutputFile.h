#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The system's write(2), through which every output of the tools and the trend window's
// pictures go; a test replaces it to make a chosen write fail as a full disk does.
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);
WriteCall& writeCall();

// Writes all of the bytes, going on after short writes and interruptions. Returns why the
// writing stopped (the system's text for errno), or nothing when all of it was written.
std::optional<std::string> writeAll(int fd, std::string_view bytes);

// Prints a program's own text, such as its --help, on standard output. Returns the program's
// exit status: 0 when all of it went out, else 1 after "<program>: standard output: <why>"
// on standard error.
int printWhole(const char* program, std::string_view text);

// Standard output, or a new file that replaces its path only once it is whole: the bytes go
// to a temporary file beside it, which is closed and then renamed over the path. Whatever
// fails, the temporary file is removed and the old file at the path, if any, stays as it
// was. A path that names something other than a regular file (a device such as /dev/null,
// a pipe) is written in place; a symbolic link is followed to the file it names.
class OutputFile {
public:
    OutputFile(); // standard output
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes on until the first failure; false from then on.
    bool write(std::string_view bytes);
    // Closes the file and puts it in place. Returns why the output is not whole (the first
    // failure since it was opened), or nothing.
    std::optional<std::string> finish();
    // Gives the output up instead: what was written goes, and an old file at the path stays as
    // it was. Returns the first failure since it was opened, or nothing.
    std::optional<std::string> abandon();
    // Whether the bytes wait beside the path until finish(), rather than going straight to
    // standard output, a device or a pipe.
    bool heldBack() const { return !m_temporary.empty(); }

private:
    void fail(int error);
    void discard();

    int m_fd = -1;
    std::string m_path;      // empty for standard output
    std::string m_temporary; // empty when written in place
    std::optional<std::string> m_error;
};

// For a program that writes its output files through OutputFile and has no stop handling of
// its own: SIGINT, SIGTERM and SIGHUP remove the temporary file being written, then end the
// program as the signal would have, so that a stop leaves no half-written file behind.
void removeTemporaryFileOnStop();

// The whole of the bytes as the file at path, as OutputFile puts it there.
std::optional<std::string> writeFileWhole(const std::string& path, std::string_view bytes);
