/*
 * Reads counters of a running process out of the text files under /proc. When a file cannot be
 * opened the result is zeros, an empty map or false, so a caller cannot tell a vanished process
 * from an idle one. threads() takes a snapshot, and riseBetween() turns two of them into the work
 * done in between.
 */
#include "ProcessStats.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace processStats {

namespace {

std::string procFile(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// A "Name:   value kB" field of /proc/PID/status, or 0.
long statusKiB(pid_t pid, const std::string& field) {
    std::ifstream status(procFile(pid, "status"));
    std::string line;
    // Only a match at the line's start counts; atol then skips the blanks and stops before the
    // unit.
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

} // namespace

// The fields of /proc/PID/stat after the command's name, which may hold spaces: utime and
// stime are the 12th and 13th of them.
Cpu cpu(pid_t pid) {
    std::ifstream file(procFile(pid, "stat"));
    std::string stat;
    std::getline(file, stat);
    // The last parenthesis is the one to find, since the name may itself contain some.
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos) return {};
    std::istringstream fields(stat.substr(name + 2));
    std::string field;
    for (int i = 0; i < 11; ++i)
        fields >> field;
    double user = 0, system = 0;
    fields >> user >> system;
    const double tick = double(sysconf(_SC_CLK_TCK));
    // At 100 ticks a second, 250 user and 50 system ticks give 3.0 and 0.5.
    return {(user + system) / tick, system / tick};
}

Threads threads(pid_t pid) {
    Threads counts;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(procFile(pid, "task"), error)) {
        ThreadCounts& thread = counts[pid_t(std::stol(task.path().filename()))];
        std::ifstream(task.path() / "schedstat") >> thread.cpuNs;
        std::ifstream status(task.path() / "status");
        std::string line;
        // Matching at position 0 keeps out the "nonvoluntary_ctxt_switches" line, which contains
        // the same text.
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                thread.switches = std::atoll(line.c_str() + line.find(':') + 1);
    }
    return counts;
}

ThreadCounts riseBetween(const Threads& before, const Threads& after) {
    ThreadCounts rise;
    for (const auto& [id, now] : after) {
        const auto earlier = before.find(id);
        // With 100 ns before for thread 7, then 150 for it and 30 for a new thread 9, the rise is
        // 80.
        const ThreadCounts then = earlier == before.end() ? ThreadCounts{} : earlier->second;
        rise.cpuNs += now.cpuNs - then.cpuNs;
        rise.switches += now.switches - then.switches;
    }
    return rise;
}

long residentKiB(pid_t pid) {
    return statusKiB(pid, "VmRSS");
}

long peakResidentKiB(pid_t pid) {
    return statusKiB(pid, "VmHWM");
}

bool maps(pid_t pid, const char* name) {
    std::ifstream file(procFile(pid, "maps"));
    std::string line;
    while (std::getline(file, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

} // namespace processStats
