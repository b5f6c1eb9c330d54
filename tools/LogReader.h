#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// One sample of a data log, with the logging run it belongs to: 0 before the first
// "Begin Logging" header, 1 after it, 2 after the next one, and so on.
struct LogSample {
    int run = 0;
    std::int64_t time = 0; // seconds since 1970-01-01 00:00:00 UTC
    int dayOfYear = 0;
    std::array<std::uint32_t, 3> counts{};
};

// Reads data logs line by line from pieces of any size, in flat memory. Lines end in CR LF
// or LF. Several files read one after another form one stream, as if joined: the run
// numbers carry on. A line that is neither a header nor a sample, and a last line without
// its line end (a file cut short, or one being written), are skipped with a warning that
// names the file and the line number; after the first ten in a file, the rest are counted
// and told once at its end.
class LogReader {
public:
    using SampleHandler = std::function<void(const LogSample&)>;
    using WarningHandler = std::function<void(const std::string&)>;

    LogReader(SampleHandler onSample, WarningHandler onWarning);

    void beginFile(std::string name);
    void feed(std::string_view bytes);
    void endFile();

private:
    void line(std::string_view text);
    void skip(const std::string& why);

    SampleHandler m_onSample;
    WarningHandler m_onWarning;
    std::string m_name;
    std::string m_partial; // the start of a line that the next piece continues
    bool m_overlong = false;
    std::uint64_t m_lineNumber = 0;
    std::uint64_t m_skipped = 0;
    int m_run = 0;
};

// Reads a file, or standard input for "-", through the reader, handing each piece to keep as
// well when there is one. Returns why the file could not be read, or an empty text.
std::string readLogFile(const std::string& path, LogReader& reader,
                        const std::function<void(std::string_view)>& keep = {});
// Reads the log open on fd to its end through the reader, as the log at path, handing each
// piece to keep as well when there is one. Returns why a read failed, or an empty text.
std::string readOpenLog(int fd, const std::string& path, LogReader& reader,
                        const std::function<void(std::string_view)>& keep = {});

// Reads fd to its end in large pieces and hands each to `take`, which returns false to stop.
// Returns why a read failed, or an empty text.
std::string readPieces(int fd, const std::function<bool(std::string_view)>& take);
