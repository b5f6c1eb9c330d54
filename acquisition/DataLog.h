#pragma once

#include "AppendWhole.h"
#include "LogFormat.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

using Clock = std::function<std::time_t()>;
std::time_t systemClock();
// The system's write(2); tests replace it to cut writes short.

// The data log: one line per sample, appended to a text file that is opened and closed for
// each sample and never locked, so other programs may read it meanwhile. The two header
// lines go before the first sample written in a run, whichever file that goes to.
class DataLog {
public:
    explicit DataLog(Clock clock = systemClock, FileWrite write = ::write)
        : m_clock(std::move(clock))
        , m_write(std::move(write)) {}

    struct Result {
        bool written;
        std::string error; // why the sample was not written, for the user
    };
    // Appends one sample to the file at path (Windows-1252), creating the file when missing.
    // A sample goes in whole or not at all: a write cut short (a full disk) is cut back off
    // the file, so the next sample never joins a broken line. The header goes out with the
    // first sample and stays pending until a sample has been written. Opening never waits:
    // a FIFO without a reader fails at once, and so does one whose reader closed it while the
    // sample went out (EPIPE: the program must ignore SIGPIPE, see ignoreBrokenPipes).
    Result append(const std::string& path, const std::array<std::uint32_t, 3>& counts);
    bool headerPending() const { return m_headerPending; }

    // The last failed append, until a sample is written or the failure is forgotten.
    struct Failure {
        std::string path;
        std::string reason;
        bool operator==(const Failure&) const = default;
    };
    const std::optional<Failure>& failure() const { return m_failure; }
    void forgetFailure() { m_failure.reset(); }

private:
    Result write(const std::string& path, const std::array<std::uint32_t, 3>& counts);

    Clock m_clock;
    FileWrite m_write;
    std::string m_path;
    QByteArray m_localPath;
    std::optional<std::time_t> m_utcOf;
    std::string m_linePrefix; // the time stamp and day of the year of m_utcOf
    std::string m_text;       // what one sample writes, kept so that its buffer is reused
    bool m_headerPending = true;
    std::optional<Failure> m_failure;
};
