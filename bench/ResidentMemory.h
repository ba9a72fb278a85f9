#pragma once

// What a process of this machine holds in memory, for the benches' memory goals.

#include <QByteArray>
#include <QFile>
#include <QString>

// The resident size of the process in KiB, from /proc; -1 when it cannot be read.
inline long rssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}
