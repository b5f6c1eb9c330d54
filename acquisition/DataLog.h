#pragma once

#include "LogFormat.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <utility>

using Clock = std::function<std::time_t()>;
std::time_t systemClock();

// The data log: one line per sample, appended to a text file that is opened and closed for
// each sample and never locked, so other programs may read it meanwhile. The two header
// lines go before the first sample written in a run, whichever file that goes to.
class DataLog {
public:
    explicit DataLog(Clock clock = systemClock)
        : m_clock(std::move(clock)) {}

    struct Result {
        bool written;
        std::string error; // why the sample was not written, for the user
    };
    // Appends one sample to the file at path (Windows-1252), creating the file when missing.
    // The header stays pending until a file has received it whole and closed cleanly.
    Result append(const std::string& path, const std::array<std::uint32_t, 3>& counts);
    bool headerPending() const { return m_headerPending; }

private:
    Clock m_clock;
    std::string m_path;
    QByteArray m_localPath;
    std::optional<std::time_t> m_utcOf;
    std::tm m_utc{};
    bool m_headerPending = true;
};
