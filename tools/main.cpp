// vemo-sim: a stand-in for the temperature probes' converter unit on a pseudo-terminal.

#include "LineGenerator.h"
#include "SimOptions.h"
#include "SimPort.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// How long a finished run waits for the reader to take its last lines.
constexpr auto kDrainLimit = std::chrono::seconds(5);

int run(const SimOptions& options) {
    StopSignals signals;
    PseudoTerminal terminal;
    // Declared after the terminal, so it is destroyed first: the link is gone before the slave it
    // points to.
    const PortLink link(options.dir + "/COM" + std::to_string(options.port), terminal.slavePath());
    if (!options.quiet)
        std::fprintf(stderr, "vemo-sim: %s linked as %s\n", terminal.slavePath().c_str(),
                     link.path().c_str());
    if (options.waitOpen && !terminal.waitForReader(signals)) return 0;

    using Clock = std::chrono::steady_clock;
    LineGenerator generator(options.lines);
    const Nanos period = linePeriod(options.rate);
    // Taken after the wait for a reader, so that time does not count as delay. The first line is
    // due at 0 and goes out at once.
    const auto start = Clock::now();
    Nanos due{0};
    for (std::uint64_t sent = 0; options.count == 0 || sent < options.count; ++sent) {
        // Zero or negative when the loop is late; the line is then sent without a pause.
        const Nanos wait = start + due - Clock::now();
        if (wait > Nanos{0} && !signals.wait({}, wait)) return 0;
        // The generator gets the scheduled time in seconds, not the clock's, so late wake-ups do
        // not show in its input.
        const std::string line = generator.next(std::chrono::duration<double>(due).count());
        if (!terminal.send(line, signals)) return 0;
        // The elapsed time is read after the send, so it includes any time a slow reader held the
        // line up.
        due = nextDue(due, Clock::now() - start, period);
    }
    // Reached only when a set count has been sent; a count of 0 runs until stopped, and a stop
    // returns earlier.
    const int unread = terminal.unreadAfter(kDrainLimit, signals);
    if (unread > 0)
        std::fprintf(stderr, "vemo-sim: %d bytes were still unread when it ended\n", unread);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    ignoreBrokenPipes();
    SimOptions options;
    try {
        options = parseOptions({argv + 1, argv + argc});
    } catch (const UsageError& error) {
        std::fprintf(stderr, "vemo-sim: %s (see --help)\n", error.what());
        return 2;
    }
    if (options.help || options.version) {
        const std::string text =
            options.help ? helpText() : std::string("vemo-sim ") + VEMO_VERSION + "\n";
        // fputs may only fill the buffer, so a full disk can first show in the flush; without it
        // the exit status would be 0.
        if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0) return 0;
        std::fprintf(stderr, "vemo-sim: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    try {
        // An exception unwinds run first, so a link already made is removed before the message is
        // printed.
        return run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vemo-sim: %s\n", error.what());
        return 1;
    }
}
