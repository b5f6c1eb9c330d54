#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// What the command line asks for, decided before any window exists.
enum class CommandLineRequest { Run, Help, Version };

// Reads --help (-h) and --version (-v). Other arguments are left to QApplication, which
// knows its own (-platform, -style, ...); the program itself takes none.
CommandLineRequest readCommandLine(const QStringList& arguments);
// "Usage: vemo [options]", the description and the options; needs a QCoreApplication.
QString commandLineHelp();
// True when Qt would find no display to open: neither an X nor a Wayland display is set
// and no platform plugin was chosen (QT_QPA_PLATFORM or -platform).
bool graphicalSessionMissing(const QProcessEnvironment& environment, const QStringList& arguments);

inline constexpr const char* kNoGraphicalSession =
    "vemo: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); Vemo shows a "
    "window and needs a desktop session to run.";
