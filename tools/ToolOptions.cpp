/*
 * Turns one list of option descriptions into three things: the setup of a Qt parser, the text of
 * --help and the roff source of a manual page. parseArguments has to run first on a parser;
 * optionValues and positionalArguments then read back from that same parser what it found. Text
 * crosses into Qt and back through the two bytes functions, and a bad command line leaves as a
 * UsageError. The help and manual functions need no parser: they build their strings from the list
 * alone, in its order.
 */
#include "ToolOptions.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <cstdio>

namespace {

constexpr std::size_t kHelpWidth = 90;
constexpr std::size_t kTextColumn = 22; // where an option's text starts in --help
constexpr std::size_t kItemIndent = 2;  // a list below a text, further in
constexpr std::size_t kTermWidth = 10;

QString bytes(const std::string& text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Exact only for characters up to U+00FF, which covers whatever the other overload made; Latin-1
// has no byte for a higher one.
std::string bytes(const QString& text) {
    return text.toLatin1().toStdString();
}

std::string dashed(const std::string& name) {
    return (name.size() == 1 ? "-" : "--") + name;
}

// The option as it was typed: with one dash or two, without any "=value".
std::string typedName(const std::vector<std::string>& args, const std::string& name) {
    for (const std::string& arg : args) {
        // For the name rate and the argument -rate=5, "--rate" fails and "-rate" matches. Asking
        // for equality or a following "=" keeps --rates from passing for --rate.
        for (const std::string dashes : {"--", "-"}) {
            const std::string typed = dashes + name;
            if (arg == typed || arg.starts_with(typed + "=")) return typed;
        }
    }
    return dashed(name);
}

// Qt's message for a value missing or not wanted, in the words of these tools.
std::string usageMessage(const QString& qtMessage) {
    // The patterns follow Qt's English wording, so a message that fits neither is returned as Qt
    // wrote it. "Missing value after '--output'." becomes "--output needs a value".
    static const QRegularExpression missing("^Missing value after '(.*)'\\.$");
    static const QRegularExpression unexpected("^Unexpected value after '(.*)'\\.$");
    if (const auto m = missing.match(qtMessage); m.hasMatch())
        return bytes(m.captured(1)) + " needs a value";
    if (const auto m = unexpected.match(qtMessage); m.hasMatch())
        return bytes(m.captured(1)) + " takes no value";
    return bytes(qtMessage);
}

// Words of text filled into lines of at most width characters (a longer word stands alone),
// each line after the first starting at column indent.
std::string wrapped(const std::string& text, std::size_t startColumn, std::size_t indent) {
    std::string out;
    std::size_t column = startColumn;
    std::size_t pos = 0;
    bool lineStart = true;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        const std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        // A leading space or two spaces in a row give an empty word; skipping it leaves single
        // spaces in the output.
        if (word.empty()) continue;
        // The 1 is the space before the word: from column 80, a word of 9 letters ends at 90 and
        // stays, one of 10 moves to the next line.
        if (!lineStart && column + 1 + word.size() > kHelpWidth) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
    }
    return out + "\n";
}

// The start of a line padded to a column, or on a line of its own when it reaches it.
std::string padded(const std::string& text, std::size_t column) {
    // At least two spaces part the names from the text. With column 22, a start of 20 characters
    // still shares its line; one of 21 does not.
    if (text.size() + 2 > column) return text + "\n" + std::string(column, ' ');
    return text + std::string(column - text.size(), ' ');
}

std::string helpNames(const OptionDoc& option) {
    std::string names;
    for (const std::string& name : option.names)
        names += (names.empty() ? "" : ", ") + dashed(name);
    return option.value.empty() ? names : names + " " + option.value;
}

// Plain text as roff input: backslashes and hyphens escaped, a leading control character
// made harmless.
std::string roff(const std::string& text) {
    // roff takes a dot or an apostrophe at the start of a line for a request; the zero-width \& in
    // front prevents that. Only the first character is checked, so the text must be a single line.
    std::string out = text.starts_with('.') || text.starts_with('\'') ? "\\&" : "";
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string manualNames(const OptionDoc& option) {
    std::string names;
    for (const std::string& name : option.names)
        names += (names.empty() ? "" : ", ") + ("\\fB" + roff(dashed(name)) + "\\fR");
    // Names and value are escaped before the font changes go around them; escaping the finished
    // string would print \fB as text.
    return option.value.empty() ? names : names + " \\fI" + roff(option.value) + "\\fR";
}

} // namespace

void parseArguments(QCommandLineParser& parser, const std::vector<OptionDoc>& options,
                    const std::vector<std::string>& args) {
    // In Qt's default mode -rate would be read as the bundled letters r, a, t and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionDoc& option : options) {
        QStringList names;
        for (const std::string& name : option.names)
            names << bytes(name);
        parser.addOption(QCommandLineOption(names, bytes(option.text), bytes(option.value)));
    }
    // Qt skips the first entry as the program's name, so a placeholder keeps the first real
    // argument from being lost.
    QStringList arguments{"program"};
    for (const std::string& arg : args)
        arguments << bytes(arg);
    const bool parsed = parser.parse(arguments);
    // Needs help and version to be defined on the parser, by the caller or in the options. Both
    // are looked up even after a failed parse, so --help beside a mistyped option still counts.
    if (parser.isSet("help") || parser.isSet("version") || parsed) return;
    // An unknown option is reported ahead of a value error when the line has both.
    if (!parser.unknownOptionNames().isEmpty())
        throw UsageError("unknown option " +
                         quoted(typedName(args, bytes(parser.unknownOptionNames().first()))));
    throw UsageError(usageMessage(parser.errorText()));
}

std::vector<std::string> optionValues(const QCommandLineParser& parser, const std::string& name) {
    std::vector<std::string> values;
    for (const QString& value : parser.values(bytes(name)))
        values.push_back(bytes(value));
    return values;
}

std::vector<std::string> positionalArguments(const QCommandLineParser& parser) {
    std::vector<std::string> arguments;
    for (const QString& argument : parser.positionalArguments())
        arguments.push_back(bytes(argument));
    return arguments;
}

std::string optionsHelp(const std::vector<OptionDoc>& options) {
    std::string help;
    for (const OptionDoc& option : options) {
        help += padded("  " + helpNames(option), kTextColumn) +
                wrapped(option.text, kTextColumn, kTextColumn);
        // Terms start at column 24 and their texts at 34, so a term of up to 8 characters shares
        // the line with its text.
        const std::size_t itemColumn = kTextColumn + kItemIndent;
        for (const auto& [term, text] : option.items)
            help += padded(std::string(itemColumn, ' ') + term, itemColumn + kTermWidth) +
                    wrapped(text, itemColumn + kTermWidth, itemColumn + kTermWidth);
    }
    return help;
}

std::string optionsManual(const std::vector<OptionDoc>& options) {
    std::string manual;
    for (const OptionDoc& option : options) {
        // .TP makes the next line the tag and what follows its indented body, so names and text
        // must stay on separate lines.
        manual += ".TP\n" + manualNames(option) + "\n" + roff(option.text) + "\n";
        if (option.items.empty()) continue;
        // .RS moves the item list in below its option; the matching .RE has to follow, or the next
        // option would be indented too.
        manual += ".RS\n";
        for (const auto& [term, text] : option.items)
            manual += ".TP " + std::to_string(kTermWidth) + "\n\\fB" + roff(term) + "\\fR\n" +
                      roff(text) + "\n";
        manual += ".RE\n";
    }
    return manual;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char character : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below as
        // control characters; the cast lets UTF-8 through unchanged. A newline becomes \x0A.
        const auto c = static_cast<unsigned char>(character);
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}
