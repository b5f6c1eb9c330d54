#pragma once

#include "LineGenerator.h"
#include "ToolOptions.h"

#include <cstdint>
#include <string>
#include <vector>

// The simulator's command line.
struct SimOptions {
    int port = 1;            // linked as COM<port>
    std::string dir = ".";   // folder that gets the link
    double rate = 2;         // lines per second; 0: as fast as the reader takes them
    std::uint64_t count = 0; // lines to send; 0: until stopped
    GeneratorSettings lines;
    bool waitOpen = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool operator==(const SimOptions&) const = default;
};

// Reads the arguments after the program name: long options, "--name value" or
// "--name=value". "--help" and "--version" win over anything else. Throws UsageError.
SimOptions parseOptions(const std::vector<std::string>& args);

// Every option, as --help and the manual page tell it.
const std::vector<OptionDoc>& simOptionDocs();

std::string helpText();
