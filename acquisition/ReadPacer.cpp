/*
 * Decides after each wakeup whether reading pauses, from the largest single read and the byte rate
 * since the span began.
 */
#include "ReadPacer.h"

bool ReadPacer::restAfter(std::int64_t bytes, std::int64_t largest, Clock::time_point now) {
    m_bytes += bytes;
    if (largest >= m_bufferSize / 2) return false; // more was waiting: read on at once
    const std::chrono::duration<double> span = now - m_since;
    if (span >= kPause) {
        // The bar grows with the span: 40 ms needs 65536 bytes.
        m_fast = double(m_bytes) >= double(kFastBytes) * (span / kPause);
        m_since = now;
        m_bytes = 0;
    }
    return !m_fast;
}
