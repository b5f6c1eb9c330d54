/*
 * Runs an external program for alarm events, with one slot per alarm. run() starts a process or
 * parks the event in its slot; the process's signals lead to finished(), which frees the slot and
 * starts the parked event. A set process pointer marks the slot as busy, so each process has to
 * reach finished() exactly once, whether it ran or failed to start.
 */
#include "AlarmCommand.h"

#include "AlarmEventLog.h"

#include <QProcess>
#include <QTimer>
#include <csignal>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kKillAfter{2000};

} // namespace

AlarmCommand::AlarmCommand(Report report, std::chrono::milliseconds timeLimit)
    : m_report(std::move(report))
    , m_timeLimit(timeLimit) {}

AlarmCommand::~AlarmCommand() {
    for (auto& [key, slot] : m_slots) {
        if (!slot.process) continue;
        // The wait below can emit finished, which would start the waiting event in the middle of
        // destruction.
        slot.process->disconnect(this);
        endGroup(*slot.process, SIGKILL);
        slot.process->waitForFinished(int(kKillAfter.count()));
    }
}

void AlarmCommand::setCommand(const std::string& commandLine) {
    m_command = QProcess::splitCommand(QString::fromStdString(commandLine));
}

void AlarmCommand::run(const AlarmEvent& event) {
    if (m_command.isEmpty()) return;
    // The first event of an alarm creates its idle slot here. Probe 1 with a kind of value 2 has
    // key 1 * 8 + 2 = 10.
    Slot& slot = m_slots[key(event.id)];
    if (!slot.process) {
        start(slot, event);
        return;
    }
    if (slot.waiting)
        m_report("alarm command for " + describe(*slot.waiting) +
                 " left out: the one before is still running");
    // Only the newest event is kept, so the next run gets the latest one and not a backlog.
    slot.waiting = event;
}

std::string AlarmCommand::describe(const AlarmEvent& event) const {
    const AlarmEventFields fields = alarmEventFields(event);
    return (fields.probe.empty() ? "" : "P" + fields.probe + " ") + fields.kind + " " +
           fields.state;
}

void AlarmCommand::start(Slot& slot, const AlarmEvent& event) {
    const int id = key(event.id);
    // Composed now and copied into the handlers, because setCommand() may change m_command while
    // the process runs.
    const std::string what =
        "alarm command " + m_command.first().toStdString() + " for " + describe(event);
    auto* process = new QProcess(this);
    slot.process = process;
    slot.ended = false;
    const AlarmEventFields fields = alarmEventFields(event);
    // The program inherits this process's environment, such as PATH, with the event's variables
    // added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VEMO_PROBE", QString::fromStdString(fields.probe));
    environment.insert("VEMO_KIND", QString::fromStdString(fields.kind));
    environment.insert("VEMO_STATE", QString::fromStdString(fields.state));
    environment.insert("VEMO_VALUE", QString::fromStdString(fields.value));
    environment.insert("VEMO_LIMIT", QString::fromStdString(fields.limit));
    environment.insert("VEMO_TIME", QString::fromStdString(fields.time));
    process->setProcessEnvironment(environment);
    process->setProgram(m_command.first());
    process->setArguments(m_command.mid(1));
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // A process group of its own, so that the time limit ends what the command started too.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });

    // As a child of the process object, the timer is deleted along with it.
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [this, id, process, what] {
        // Set before the signal goes out, so that the finished handler does not report the same
        // failure again.
        m_slots[id].ended = true;
        m_report(what + ": still running after " + std::to_string(m_timeLimit.count() / 1000) +
                 " s, ended");
        endGroup(*process, SIGTERM);
        // With the process as context, the shot is dropped once that object is deleted and never
        // uses a dangling pointer.
        QTimer::singleShot(kKillAfter, process, [this, process] { endGroup(*process, SIGKILL); });
    });
    connect(process, &QProcess::errorOccurred, this,
            [this, id, process, what](QProcess::ProcessError error) {
                // QProcess emits no finished signal when the start fails. A crash emits both
                // signals, so handling it here as well would finish the slot twice.
                if (error == QProcess::FailedToStart)
                    finished(id,
                             what + ": cannot be started: " + process->errorString().toStdString());
            });
    connect(process, &QProcess::finished, this,
            [this, id, what](int status, QProcess::ExitStatus exit) {
                std::string failure;
                if (m_slots[id].ended)
                    failure.clear(); // told when it was ended
                else if (exit == QProcess::CrashExit)
                    failure = what + ": ended by a signal";
                else if (status != 0)
                    failure = what + ": exit status " + std::to_string(status);
                finished(id, failure);
            });
    process->start();
    limit->start(m_timeLimit);
}

void AlarmCommand::finished(int key, const std::string& failure) {
    Slot& slot = m_slots[key];
    if (!failure.empty()) m_report(failure);
    // This runs inside a signal of the same process object, so deleting it at once would pull it
    // from under its caller.
    slot.process->deleteLater();
    slot.process = nullptr;
    if (slot.waiting) {
        // Copied out first, since reset() destroys the parked event and start() takes a reference.
        const AlarmEvent next = *slot.waiting;
        slot.waiting.reset();
        start(slot, next);
    }
}

void AlarmCommand::endGroup(QProcess& process, int signal) {
    const qint64 pid = process.processId();
    // A negative number addresses the whole group, whose number is the child's own after
    // setpgid(0, 0). The check matters: processId() is 0 when nothing runs, and kill(0) would
    // signal this program's own group.
    if (pid > 0) ::kill(-pid_t(pid), signal);
}
