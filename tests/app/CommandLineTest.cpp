#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

struct RequestRow {
    QStringList arguments;
    CommandLineRequest request;
};

TEST(CommandLineTest, HelpAndVersionAreAnsweredAndOtherArgumentsRun) {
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
        QProcessEnvironment environment;
        environment.insert("HOME", "/nonexistent");
        if (row.variable) environment.insert(row.variable, "x");
        EXPECT_EQ(graphicalSessionMissing(environment, row.arguments), row.missing);
    }
}

TEST(CommandLineTest, TheHelpNamesBothOptionsAndTheSettingsFile) {
    const QString help = commandLineHelp();
    EXPECT_TRUE(help.contains("--help")) << help.toStdString();
    EXPECT_TRUE(help.contains("--version"));
    EXPECT_TRUE(help.contains("vemo.dat"));
}

} // namespace
