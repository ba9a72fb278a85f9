/*
 * Starts detached programs through QProcess and reports failure for an empty program name without
 * asking Qt.
 */
#include "ProcessLauncher.h"

#include <QProcess>

bool ProcessLauncher::startDetached(const QString& program, const QStringList& arguments,
                                    const QString& workingDirectory)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments, workingDirectory);
}
