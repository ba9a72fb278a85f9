#pragma once

#include <QList>
#include <QString>
#include <memory>

// Finding and ending programs of this user. One implementation per operating system; tests pass their own.
class IProcessControl
{
public:
    virtual ~IProcessControl() = default;
    // Processes of this user, other than this one, whose program file has the name (any folder; letter case
    // ignored where the system ignores it).
    virtual QList<qint64> findProcesses(const QString& programName) = 0;
    // Asks the process to end, or ends it at once when force is set; false when that could not be sent.
    virtual bool endProcess(qint64 pid, bool force) = 0;
};

// The system's implementation. With a scope folder only programs under that folder are seen; the end-to-end
// tests use it so that they never end another test's client.
std::unique_ptr<IProcessControl> createProcessControl(const QString& scopeFolder = QString());

// Waiting without freezing the window, and the time that has passed; tests drive a clock of their own.
class IUpdateClock
{
public:
    virtual ~IUpdateClock() = default;
    virtual qint64 elapsedMs() = 0;
    // Lets about ms pass while the window stays alive.
    virtual void wait(int ms) = 0;
};

// Ends every process of the program and waits until they are gone: first asked, then forced after
// forceAfterMs, given up after limitMs. The processes that would not end (empty when all did).
QList<qint64> endProgramProcesses(IProcessControl& control, IUpdateClock& clock, const QString& programName,
                                  int limitMs = 10000, int forceAfterMs = 3000);
