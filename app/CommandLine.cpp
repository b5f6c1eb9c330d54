#include "CommandLine.h"

#include <QCommandLineParser>

namespace {

// One parser for reading and for the help text, so both know the same options.
void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        "Shows the temperatures of two probes read through an A/D converter unit on a serial "
        "port, and logs the raw samples. The settings are kept in vemo.dat in the working "
        "directory.");
    parser.addHelpOption();
    parser.addVersionOption();
}

} // namespace

CommandLineRequest readCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    describe(parser);
    parser.parse(arguments); // unknown options are QApplication's to judge
    if (parser.isSet("help")) return CommandLineRequest::Help;
    if (parser.isSet("version")) return CommandLineRequest::Version;
    return CommandLineRequest::Run;
}

QString commandLineHelp() {
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText();
}

bool graphicalSessionMissing(const QProcessEnvironment& environment, const QStringList& arguments) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!environment.value(name).isEmpty()) return false;
    return !arguments.contains("-platform");
}
