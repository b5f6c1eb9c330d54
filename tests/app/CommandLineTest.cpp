/*
 * Pins how the argument list and the environment decide what a start of the program does: answer
 * help or version, report a missing graphical session, or run, in the user folder if asked. The
 * decisions are checked as plain functions of the values passed in, so no window or display is
 * needed. Entering the folder is different: it creates a directory on disk and changes the working
 * directory of the whole test process, which the steps of that test then build on.
 */
#include "CommandLine.h"
#include "ScratchDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

struct RequestRow {
    QStringList arguments;
    CommandLineRequest request;
};

TEST(CommandLineTest, HelpAndVersionAreAnsweredAndOtherArgumentsRun) {
    // The last row has an unknown option first: it is passed over, and the --version after it
    // still counts.
    const RequestRow rows[] = {
        {{"vemo"}, CommandLineRequest::Run},
        {{"vemo", "--help"}, CommandLineRequest::Help},
        {{"vemo", "-h"}, CommandLineRequest::Help},
        {{"vemo", "--version"}, CommandLineRequest::Version},
        {{"vemo", "-v"}, CommandLineRequest::Version},
        {{"vemo", "-platform", "xcb"}, CommandLineRequest::Run}, // QApplication's option
        {{"vemo", "--unknown", "--version"}, CommandLineRequest::Version},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        EXPECT_EQ(readCommandLine(row.arguments), row.request);
    }
}

struct SessionRow {
    const char* name;
    const char* variable; // set to a value, or none
    QStringList arguments;
    bool missing;
};

TEST(CommandLineTest, AGraphicalSessionIsAnyDisplayOrAChosenPlatform) {
    const SessionRow rows[] = {
        {"nothing", nullptr, {"vemo"}, true},
        {"X", "DISPLAY", {"vemo"}, false},
        {"Wayland", "WAYLAND_DISPLAY", {"vemo"}, false},
        {"platform variable", "QT_QPA_PLATFORM", {"vemo"}, false},
        {"platform option", nullptr, {"vemo", "-platform", "offscreen"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts out empty instead of copying the system environment, so a DISPLAY set where the
        // tests run cannot turn the "nothing" row false. HOME alone does not make a session.
        QProcessEnvironment environment;
        environment.insert("HOME", "/nonexistent");
        if (row.variable) environment.insert(row.variable, "x");
        EXPECT_EQ(graphicalSessionMissing(environment, row.arguments), row.missing);
    }
}

TEST(CommandLineTest, TheUserFolderIsVemoInTheHomeFolderWhenAsked) {
    EXPECT_TRUE(userFolderRequested({"vemo", "--user-folder"}));
    EXPECT_TRUE(userFolderRequested({"vemo", "-platform", "xcb", "--user-folder"}));
    EXPECT_FALSE(userFolderRequested({"vemo"}));
    // The folder option is no request of its own: the program still runs.
    EXPECT_EQ(readCommandLine({"vemo", "--user-folder"}), CommandLineRequest::Run);

    QProcessEnvironment environment;
    environment.insert("HOME", "/home/ann");
    EXPECT_EQ(userFolder(environment), "/home/ann/Vemo");
    EXPECT_EQ(userFolder(QProcessEnvironment()), std::nullopt);
    environment.insert("HOME", "");
    EXPECT_EQ(userFolder(environment), std::nullopt);
}

// The first start makes the folder, a later one finds what the first left there; a file in
// the folder's place, or a home that is gone, is told with the system's reason.
TEST(CommandLineTest, EnteringTheUserFolderMakesItOnce) {
    ScratchDir home;
    const QString folder = home.path() + "/Vemo";
    // No value means success; a failure returns its text.
    ASSERT_EQ(enterFolder(folder), std::nullopt);
    EXPECT_EQ(QDir::currentPath(), folder);
    home.write("Vemo/vemo.dat", "kept");
    // Steps out again, or the check of the current path below would hold even if the second call
    // changed nothing.
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    ASSERT_EQ(enterFolder(folder), std::nullopt);
    EXPECT_EQ(QDir::currentPath(), folder);
    EXPECT_EQ(home.read("Vemo/vemo.dat"), "kept");

    home.write("file", "");
    // In the second row the parent "gone" is missing too. Only the last level of the path is made,
    // so a lost home is reported and not recreated.
    const struct {
        QString folder;
        const char* reason;
    } failures[] = {{home.path() + "/file", "exists, but is not a folder"},
                    {home.path() + "/gone/Vemo", "No such file or directory"}};
    for (const auto& failure : failures) {
        const std::optional<QString> error = enterFolder(failure.folder);
        ASSERT_TRUE(error.has_value()) << failure.folder.toStdString();
        EXPECT_TRUE(error->startsWith(failure.folder + ": ")) << error->toStdString();
        EXPECT_TRUE(error->contains(failure.reason)) << error->toStdString();
        // A failed call leaves the working directory where the last successful one put it.
        EXPECT_EQ(QDir::currentPath(), folder);
    }
}

TEST(CommandLineTest, TheHelpNamesTheOptionsAndTheSettingsFile) {
    // Looks for the key words only, so the wording around them can change freely.
    const QString help = commandLineHelp();
    EXPECT_TRUE(help.contains("--help")) << help.toStdString();
    EXPECT_TRUE(help.contains("--version"));
    EXPECT_TRUE(help.contains("--user-folder"));
    EXPECT_TRUE(help.contains("~/Vemo"));
    EXPECT_TRUE(help.contains("vemo.dat"));
}

} // namespace
