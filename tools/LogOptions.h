#pragma once

#include "ToolOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class LogCommand { Csv, Summary, Plot };

// The log reader's command line: a command, its options and the log files ("-" for
// standard input).
struct LogOptions {
    std::optional<LogCommand> command; // none with help or version: the tool's own
    bool help = false;
    bool version = false;
    std::optional<std::string> settings;
    std::optional<std::string> calibrations; // the record; default: beside the settings file
    bool settingsOnly = false;               // the record is left out
    std::string output; // csv: empty for standard output; plot: a .png or .pdf file
    bool json = false;
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    int width = 1200;
    int height = 600;
    std::vector<std::string> logs;
    bool operator==(const LogOptions&) const = default;
};

// Reads the arguments after the program name: the command first, then options and log files
// in any order ("--name value", "--name=value" or "-o value"; "--" ends the options). "--help"
// and "--version" win over anything else. Throws UsageError.
LogOptions parseLogOptions(const std::vector<std::string>& args);

// Refuses an output that is one of the logs, by whatever name or link it is given, or that
// standard input is read from: writing the output would replace the log. Files are compared
// by device and inode; a character device (a terminal, /dev/null) takes the output without
// being replaced and may be both. Throws UsageError.
void checkOutputIsNoLog(const LogOptions& options);

// A UTC time as "2000-07-13", "2000-07-13T18:03", "2000-07-13T18:03:22" or with a blank for the
// T, each with or without a closing Z: seconds since 1970-01-01 00:00:00 UTC.
std::optional<std::int64_t> parseUtcTime(std::string_view text);

// Every option, as the manual page tells it: the commands it serves before its text.
std::vector<OptionDoc> logManualOptionDocs();

// The help of one command, or of the tool when there is none.
std::string logHelpText(std::optional<LogCommand> command);
