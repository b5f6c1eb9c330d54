#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <optional>

// What the command line asks for, decided before any window exists.
enum class CommandLineRequest { Run, Help, Version };

// Reads --help (-h) and --version (-v). Other arguments are left to QApplication, which
// knows its own (-platform, -style, ...).
CommandLineRequest readCommandLine(const QStringList& arguments);
// True when --user-folder asks to work in the user's own folder rather than the current
// one: the desktop entry starts Vemo so, as a desktop starts programs in a folder of its own
// choosing (the home folder, or / for root).
bool userFolderRequested(const QStringList& arguments);
// The user's own folder: "Vemo" in the home folder, in plain sight, as it holds what the user
// puts there (vemo.dat, COMn links) and takes from there (the log). None without a home.
std::optional<QString> userFolder(const QProcessEnvironment& environment);
// Makes folder, when missing, and the working directory. Why it could not, or nothing.
std::optional<QString> enterFolder(const QString& folder);
// "Usage: vemo [options]", the description and the options; needs a QCoreApplication.
QString commandLineHelp();
// True when Qt would find no display to open: neither an X nor a Wayland display is set
// and no platform plugin was chosen (QT_QPA_PLATFORM or -platform).
bool graphicalSessionMissing(const QProcessEnvironment& environment, const QStringList& arguments);

inline constexpr const char* kNoGraphicalSession =
    "vemo: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); Vemo shows a "
    "window and needs a desktop session to run.";
