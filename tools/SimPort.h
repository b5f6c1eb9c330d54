#pragma once

#include "LineGenerator.h"
#include "StopSignals.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The master side of a pseudo-terminal in raw mode, the converter's end of the line.
// A reader on the slave side is seen through the master: it reports a hang-up while a
// reader had the slave open and no one has it open now.
class PseudoTerminal {
public:
    PseudoTerminal(); // throws std::system_error
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slavePath() const { return m_slavePath; }

    // Waits until a reader opens the slave. False when stopped first.
    bool waitForReader(StopSignals& signals);
    // Writes all bytes, waiting while the reader is slow or while no one has the port open
    // after a reader closed it. False when stopped first.
    bool send(std::string_view bytes, StopSignals& signals);
    // Waits up to `limit` for the reader to take everything sent, and returns the number of
    // bytes still unread (0 when stopped).
    int unreadAfter(Nanos limit, StopSignals& signals);

private:
    bool readerGone() const;
    void discardInput();

    Descriptor m_master;
    std::string m_slavePath;
};

// A symbolic link to the slave, as COMn in a folder, removed again when the object ends.
class PortLink {
public:
    // Replaces a symbolic link of that name whose target is gone, but never a link to anything
    // that exists nor another kind of file; throws std::system_error or std::runtime_error.
    PortLink(std::string path, std::string target);
    ~PortLink();
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_target;
};
