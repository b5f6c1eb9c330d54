/*
 * Answers the questions of program start from the arguments and the environment: whether to show
 * help or the version, which folder to work in, and whether a display can be expected. Each
 * function that needs the options builds its own parser from one shared description, so no state
 * passes between calls. Entering the folder is the one step with a lasting effect, on the disk and
 * on the process's working directory.
 */
#include "CommandLine.h"

#include <QCommandLineParser>
#include <filesystem>
#include <system_error>

namespace {

const char* const kUserFolderOption = "user-folder";

// One parser for reading and for the help text, so both know the same options.
void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        "Shows the temperatures of two probes read through an A/D converter unit on a serial "
        "port, and logs the raw samples. The settings are kept in vemo.dat in the working "
        "directory.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({kUserFolderOption,
                      "Work in the folder Vemo in the home folder (~/Vemo), made on first "
                      "start, rather than in the current folder; the desktop entry starts "
                      "Vemo so."});
}

} // namespace

CommandLineRequest readCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    describe(parser);
    parser.parse(arguments); // unknown options are QApplication's to judge
    // Help wins when both options are given.
    if (parser.isSet("help")) return CommandLineRequest::Help;
    if (parser.isSet("version")) return CommandLineRequest::Version;
    return CommandLineRequest::Run;
}

bool userFolderRequested(const QStringList& arguments) {
    QCommandLineParser parser;
    describe(parser);
    parser.parse(arguments);
    return parser.isSet(kUserFolderOption);
}

std::optional<QString> userFolder(const QProcessEnvironment& environment) {
    const QString home = environment.value("HOME");
    // HOME unset and HOME empty look the same here; without this check the result would be /Vemo,
    // at the root.
    if (home.isEmpty()) return std::nullopt;
    return home + "/Vemo";
}

std::optional<QString> enterFolder(const QString& folder) {
    const std::filesystem::path path = folder.toLocal8Bit().toStdString();
    std::error_code error;
    // Makes one level only: a missing parent is an error, while a folder that already exists is
    // not.
    std::filesystem::create_directory(path, error);
    if (error == std::errc::file_exists) return folder + ": exists, but is not a folder";
    // Runs only when the folder is there; both steps share error, so the check below reports
    // whichever failed.
    if (!error) std::filesystem::current_path(path, error);
    if (error) return folder + ": " + QString::fromLocal8Bit(error.message());
    return std::nullopt;
}

QString commandLineHelp() {
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText();
}

bool graphicalSessionMissing(const QProcessEnvironment& environment, const QStringList& arguments) {
    // A variable set to an empty string counts as unset.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!environment.value(name).isEmpty()) return false;
    return !arguments.contains("-platform");
}
