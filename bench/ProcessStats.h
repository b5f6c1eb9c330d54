#pragma once

#include <map>
#include <sys/types.h>

// What the kernel tells of another process, read from /proc while it runs.
namespace processStats {

// CPU time used so far by all its threads, in seconds: all of it, and the kernel's part. In
// the kernel's clock ticks (a hundredth of a second here): measure spans of seconds.
struct Cpu {
    double total = 0, system = 0;
};
Cpu cpu(pid_t pid);

// What each of its threads has done so far, by thread id: its time on a processor, to the
// nanosecond, and its voluntary context switches. Each of those is the thread going to sleep,
// so their rise over a span counts how often it woke.
struct ThreadCounts {
    long long cpuNs = 0, switches = 0;
};
using Threads = std::map<pid_t, ThreadCounts>;
Threads threads(pid_t pid);
// The rise from `before` to `after`: a thread that started meanwhile counts whole, one that
// ended meanwhile (a pool's idle thread expires) adds nothing.
ThreadCounts riseBetween(const Threads& before, const Threads& after);

// Resident memory now and at its peak, in KiB.
long residentKiB(pid_t pid);
long peakResidentKiB(pid_t pid);

// Whether a library whose file name holds `name` is mapped into the process.
bool maps(pid_t pid, const char* name);

} // namespace processStats
