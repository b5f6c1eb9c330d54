#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

// The French locale in force while the object lives, made for the test with localedef (the
// locales package), so that the system's texts come translated into UTF-8 where the C
// library's translations are installed (libc-l10n): what a French user's programs see.
class FrenchLocale {
public:
    FrenchLocale()
        : m_previous(std::setlocale(LC_ALL, nullptr)) {
        const std::string dir = m_dir.path().toStdString();
        const std::string make =
            "localedef -i fr_FR -f UTF-8 '" + dir + "/fr_FR.UTF-8' 2>/dev/null";
        if (!m_dir.isValid() || std::system(make.c_str()) != 0) return;
        qputenv("LOCPATH", QByteArray::fromStdString(dir));
        qunsetenv("LANGUAGE"); // it would choose the translations instead of the locale
        m_translates = std::setlocale(LC_ALL, "fr_FR.UTF-8") &&
                       std::string(std::strerror(ENOTDIR)) != "Not a directory";
    }
    ~FrenchLocale() {
        std::setlocale(LC_ALL, m_previous.c_str());
        qunsetenv("LOCPATH");
        if (m_language) qputenv("LANGUAGE", *m_language);
    }
    FrenchLocale(const FrenchLocale&) = delete;
    FrenchLocale& operator=(const FrenchLocale&) = delete;

    // Whether the system's error texts now come in French.
    bool translates() const { return m_translates; }

private:
    QTemporaryDir m_dir;
    std::string m_previous;
    std::optional<QByteArray> m_language =
        qEnvironmentVariableIsSet("LANGUAGE") ? std::optional(qgetenv("LANGUAGE")) : std::nullopt;
    bool m_translates = false;
};
