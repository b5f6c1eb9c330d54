#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

// A manual page as man shows it, in plain ASCII with every run of blanks and line ends
// made one blank, so that a text compares whatever the line width. groff's warnings (a
// misplaced request, an unknown escape) come along, as the text is then not to be trusted.
inline QString renderedManual(const QString& path) {
    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");
    environment.insert("MANWIDTH", "200");
    environment.insert("MAN_KEEP_FORMATTING", "");
    man.setProcessEnvironment(environment);
    man.start("man", {"--warnings", "-l", path});
    EXPECT_TRUE(man.waitForFinished(30000));
    EXPECT_EQ(man.exitCode(), 0) << man.readAllStandardError().toStdString();
    EXPECT_EQ(man.readAllStandardError().toStdString(), "");
    return QString::fromLatin1(man.readAllStandardOutput()).simplified();
}

// A text as renderedManual gives it: the blanks and line ends of a wrapped text made one.
inline QString oneLine(const std::string& text) {
    return QString::fromLatin1(text).simplified();
}
