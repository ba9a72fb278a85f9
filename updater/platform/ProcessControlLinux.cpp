// Linux: the processes are the numbered folders of /proc; a process is this user's when its folder is.
#include "IProcessControl.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class LinuxProcessControl final : public IProcessControl
{
public:
    explicit LinuxProcessControl(QString scope)
        : m_scope(scope.isEmpty() ? QString() : QFileInfo(scope).canonicalFilePath())
    { }

    QList<qint64> findProcesses(const QString& programName) override
    {
        QList<qint64> found;
        const qint64 self = getpid();
        const uid_t user = getuid();
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            bool ok = false;
            const qint64 pid = entry.toLongLong(&ok);
            if (!ok || pid == self)
                continue;
            const QByteArray folder = QByteArrayLiteral("/proc/") + entry.toLatin1();
            struct stat info
            { };
            if (::stat(folder.constData(), &info) != 0 || info.st_uid != user)
                continue;
            // A process that has ended but is not yet reaped has no program file any more: it is gone.
            QString program = QFile::symLinkTarget(QString::fromLatin1(folder + "/exe"));
            if (program.isEmpty())
                continue;
            // The program file may have been replaced or deleted since the process started.
            const QString deleted = QStringLiteral(" (deleted)");
            if (program.endsWith(deleted))
                program.chop(deleted.size());
            if (QFileInfo(program).fileName() != programName)
                continue;
            if (!m_scope.isEmpty() && !program.startsWith(m_scope + QLatin1Char('/')))
                continue;
            found.append(pid);
        }
        return found;
    }

    bool endProcess(qint64 pid, bool force) override
    {
        return ::kill(static_cast<pid_t>(pid), force ? SIGKILL : SIGTERM) == 0;
    }

private:
    QString m_scope;
};

} // namespace

std::unique_ptr<IProcessControl> createProcessControl(const QString& scopeFolder)
{
    return std::make_unique<LinuxProcessControl>(scopeFolder);
}
