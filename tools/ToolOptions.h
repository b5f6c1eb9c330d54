#pragma once

#include "UsageError.h"

#include <string>
#include <utility>
#include <vector>

class QCommandLineParser;

// One option of a tool: what its parser knows, and what its --help and its manual page say of
// it. Both texts are made from this one description, so they cannot tell different stories.
struct OptionDoc {
    std::vector<std::string> names; // such as {"o", "output"}; one letter takes one dash
    std::string value;              // the value's name; empty for a switch
    std::string text;               // what it does: one paragraph of plain text
    std::vector<std::pair<std::string, std::string>> items = {}; // a list below it: term, text
};

// Reads args, the arguments after the program name, with a QCommandLineParser that knows the
// options documented. Throws UsageError with a one-line message for the first unknown option,
// an option that lacks its value and a switch given one, unless --help or --version was
// asked for anywhere: those win. Arguments pass through Qt as Latin-1, which maps each byte
// to one character and back, so a file name in any encoding comes back byte for byte.
void parseArguments(QCommandLineParser& parser, const std::vector<OptionDoc>& options,
                    const std::vector<std::string>& args);
// The values given to an option, in order, as the bytes that were typed.
std::vector<std::string> optionValues(const QCommandLineParser& parser, const std::string& name);
std::vector<std::string> positionalArguments(const QCommandLineParser& parser);

// The option list of --help: the names and the value in a column of their own, each text
// wrapped beside it in lines of at most 90 characters.
std::string optionsHelp(const std::vector<OptionDoc>& options);
// The same list as roff for a manual page: one tagged paragraph per option.
std::string optionsManual(const std::vector<OptionDoc>& options);

// The text in quotes, control characters written as escapes, so a message stays on one line.
std::string quoted(const std::string& text);
