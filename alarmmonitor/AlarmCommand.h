#pragma once

#include "AlarmRules.h"

#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QProcess;

// Runs the user's command for each alarm event, without a shell: the command line is split
// into the program and its arguments at spaces, double quotes keeping spaces in one argument
// and "" within quotes giving a quote (QProcess::splitCommand). The event goes in the
// environment: VEMO_PROBE, VEMO_KIND, VEMO_STATE, VEMO_VALUE, VEMO_LIMIT, VEMO_TIME (see
// AlarmEventFields). Starting never waits for the command. At most one runs per alarm: an
// event that comes while it runs waits, and a later one takes the place of a waiting one,
// which is reported as left out. A command that runs longer than the time limit is ended with
// everything it started (SIGTERM to its process group, SIGKILL two seconds later). Every
// failure (cannot start, ended by the limit or by a signal, an exit status other than 0) is
// reported once, in one line.
class AlarmCommand : public QObject {
public:
    static constexpr std::chrono::milliseconds kTimeLimit{30'000};
    using Report = std::function<void(const std::string&)>;

    explicit AlarmCommand(Report report, std::chrono::milliseconds timeLimit = kTimeLimit);
    // Ends the commands still running.
    ~AlarmCommand() override;

    // An empty command line runs nothing.
    void setCommand(const std::string& commandLine);
    void run(const AlarmEvent& event);

private:
    struct Slot {
        QProcess* process = nullptr;
        std::optional<AlarmEvent> waiting;
        bool ended = false; // by the time limit
    };
    static int key(AlarmId id) { return id.probe * 8 + int(id.kind); }
    void start(Slot& slot, const AlarmEvent& event);
    void finished(int key, const std::string& failure);
    void endGroup(QProcess& process, int signal);
    std::string describe(const AlarmEvent& event) const;

    Report m_report;
    std::chrono::milliseconds m_timeLimit;
    QStringList m_command;
    std::map<int, Slot> m_slots;
};
