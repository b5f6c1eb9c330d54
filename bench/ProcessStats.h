#pragma once

#include <sys/types.h>

// What the kernel tells of another process, read from /proc while it runs.
namespace processStats {

// CPU time used so far by all its threads, in seconds: all of it, and the kernel's part. In
// the kernel's clock ticks (a hundredth of a second here): measure spans of seconds.
struct Cpu {
    double total = 0, system = 0;
};
Cpu cpu(pid_t pid);

// Resident memory now and at its peak, in KiB.
long residentKiB(pid_t pid);
long peakResidentKiB(pid_t pid);

// Whether a library whose file name holds `name` is mapped into the process.
bool maps(pid_t pid, const char* name);

} // namespace processStats
