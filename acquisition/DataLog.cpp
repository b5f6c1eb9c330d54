/*
 * Appends samples to a text log. append() wraps write() and keeps its outcome: a failure is
 * remembered with its path, a success clears it. write() reuses the line prefix within one second
 * and the converted path until the path changes, then sends any pending header, the prefix and the
 * counts as one text through appendWhole().
 */
#include "DataLog.h"

#include "Win1252.h"

std::time_t systemClock() {
    return std::time(nullptr);
}

DataLog::Result DataLog::append(const std::string& path,
                                const std::array<std::uint32_t, 3>& counts) {
    Result result = write(path, counts);
    if (result.written)
        m_failure.reset();
    else
        m_failure = Failure{path, result.error};
    return result;
}

DataLog::Result DataLog::write(const std::string& path,
                               const std::array<std::uint32_t, 3>& counts) {
    if (path.empty()) return {false, "the path is empty (set the Log File in Setup)"};
    const std::time_t now = m_clock();
    // An empty m_utcOf differs from every time, so the first sample always builds the prefix.
    if (now != m_utcOf) { // the calendar time changes once a second, not with every sample
        m_utcOf.reset();
        std::tm utc{};
        if (!gmtime_r(&now, &utc)) return {false, "the clock gives no calendar time"};
        m_linePrefix = logLinePrefix(utc);
        m_utcOf = now;
    }

    if (path != m_path) { // the conversion is done once for each new path, not per sample
        m_path = path;
        m_localPath = win1252::localPath(path);
    }
    m_text.assign(m_headerPending ? kLogHeader : "");
    m_text.append(m_linePrefix);
    appendLogCounts(m_text, counts);
    std::string error = appendWhole(m_localPath, m_text, m_write);
    if (!error.empty()) return {false, error};
    m_headerPending = false;
    return {true, {}};
}
