/*
 * Ends a program's processes by asking once, then searching afresh after every wait until none is
 * left, with one forced round on the way.
 */
#include "IProcessControl.h"

QList<qint64> endProgramProcesses(IProcessControl& control, IUpdateClock& clock, const QString& programName,
                                  int limitMs, int forceAfterMs)
{
    QList<qint64> running = control.findProcesses(programName);
    if (running.isEmpty())
        return {};
    for (qint64 pid : running)
        control.endProcess(pid, false);
    const qint64 start = clock.elapsedMs();
    bool forced = false;
    for (;;) {
        clock.wait(100);
        running = control.findProcesses(programName);
        if (running.isEmpty())
            return {};
        const qint64 waited = clock.elapsedMs() - start;
        // Tested before forcing: a limitMs of 2000 with forceAfterMs at 3000 gives up without any
        // forced end.
        if (waited >= limitMs)
            return running;
        if (!forced && waited >= forceAfterMs) {
            forced = true;
            for (qint64 pid : running)
                control.endProcess(pid, true);
        }
    }
}
