#include "InstallLock.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openLockFile(const QByteArray& path)
{
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The locked file is still the one the path names: the holder before us may have removed it (and a third
// program made a new one) between our open and our lock.
bool stillNamed(int fd, const QByteArray& path)
{
    struct stat held = {};
    struct stat named = {};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

} // namespace

kivoupdate::InstallLock::InstallLock(QString path)
    : m_path(std::move(path))
{ }

kivoupdate::InstallLock::~InstallLock()
{
    unlock();
}

kivoupdate::InstallLock::Result kivoupdate::InstallLock::tryLock()
{
    if (isLocked())
        return Result::Locked;
    const QByteArray path = QFile::encodeName(m_path);
    // A few rounds at most: each one lost means another program removed the file in that instant.
    for (int round = 0; round < 8; ++round) {
        const int fd = openLockFile(path);
        if (fd < 0)
            return errno == ENOENT ? Result::NoFolder : Result::Failed;
        int locked = -1;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Result::Busy : Result::Failed;
        }
        if (!stillNamed(fd, path)) {
            ::close(fd);
            continue;
        }
        // The id is for people; the lock holds without it.
        const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
        const bool noted = ::ftruncate(fd, 0) == 0
            && ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0) == static_cast<ssize_t>(pid.size());
        Q_UNUSED(noted)
        m_handle = fd;
        return Result::Locked;
    }
    return Result::Busy;
}

void kivoupdate::InstallLock::unlock()
{
    if (!isLocked())
        return;
    // Removed while still held, so nobody takes a lock on a file that is on its way out.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(static_cast<int>(m_handle));
    m_handle = invalidHandle;
}
