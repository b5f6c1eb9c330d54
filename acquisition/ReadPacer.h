#pragma once

#include <chrono>
#include <cstdint>

// When the port link rests between reads. At the rates of a real line a wakeup for each line
// costs more than the line itself, so once a wakeup has read the line empty (no read of half
// the buffer or more) the port is not watched for kPause, and what arrives meanwhile is read
// as one batch. It holds a line back by no more than that, far below the log's one-second time
// stamps. What a line brings in a pause stays under half the 4 KiB buffer below about 1 Mbaud,
// and is a fraction of what the kernel's terminal buffers hold even at 4 Mbaud.
//
// A source that brings kFastBytes or more in a pause's time runs faster than any serial line
// (a pseudo-terminal fed as fast as it is read): a pause would only let it fill the kernel's
// terminal buffers and stall its sender, to be read afterwards in a burst that costs more a
// line than reading as it comes. While the rate stays that high, reading does not rest. The
// rate is taken over at least a pause's time.
class ReadPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kPause{20};
    // Half of the 64 KiB that a terminal's kernel buffers hold (a pseudo-terminal's sender
    // waits beyond it); 12 Mbaud, the fastest of USB serial adapters, brings 24,000 bytes in a
    // pause.
    static constexpr std::int64_t kFastBytes = 32768;

    explicit ReadPacer(std::int64_t bufferSize)
        : m_bufferSize(bufferSize) {}

    // After a wakeup at `now` that took `bytes` in reads of at most `largest` bytes each:
    // whether the port rests for kPause before it is read again.
    bool restAfter(std::int64_t bytes, std::int64_t largest, Clock::time_point now);

private:
    std::int64_t m_bufferSize;
    Clock::time_point m_since{}; // the start of the span the rate is taken over
    std::int64_t m_bytes = 0;    // what arrived in it
    bool m_fast = false;
};
