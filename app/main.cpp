#include "CommandLine.h"
#include "MessageBox.h"
#include "OutputFile.h"
#include "ProbeApp.h"
#include "StopSignals.h"
#include "Win1252.h"

#include <QApplication>
#include <QCoreApplication>
#include <clocale>
#include <cstdio>
#include <system_error>

namespace {

QStringList argumentList(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Enters the user's own folder; tells why it cannot, on standard error and in a message box,
// as a start from the desktop has no terminal. False then.
bool enterUserFolder() {
    const std::optional<QString> folder = userFolder(QProcessEnvironment::systemEnvironment());
    const std::optional<QString> failure =
        folder ? enterFolder(*folder) : "no home folder (HOME is not set) for --user-folder";
    if (!failure) return true;
    std::fprintf(stderr, "vemo: %s\n", failure->toLocal8Bit().constData());
    showMessage(win1252::fromQString(*failure), MessageIcon::Stop);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    ignoreBrokenPipes();
    QCoreApplication::setApplicationVersion(VEMO_VERSION);
    const QStringList arguments = argumentList(argc, argv);
    switch (readCommandLine(arguments)) {
    case CommandLineRequest::Help: {
        const QCoreApplication application(argc, argv);
        return printWhole("vemo", commandLineHelp().toLocal8Bit().toStdString());
    }
    case CommandLineRequest::Version:
        return printWhole("vemo", std::string("vemo ") + VEMO_VERSION + "\n");
    case CommandLineRequest::Run:
        break;
    }
    // Without a display Qt would abort with its platform plugin's message.
    if (graphicalSessionMissing(QProcessEnvironment::systemEnvironment(), arguments)) {
        std::fprintf(stderr, "%s\n", kNoGraphicalSession);
        return 1;
    }
    QApplication application(argc, argv);
    // Numbers in settings and displays use the C conventions whatever the user's locale;
    // QApplication has just switched the C library to the environment's locale.
    std::setlocale(LC_NUMERIC, "C");
    if (userFolderRequested(arguments) && !enterUserFolder()) return 1;
    try {
        theApp.InitInstance();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "vemo: %s\n", error.what());
        return 1;
    }
    return 0;
}
