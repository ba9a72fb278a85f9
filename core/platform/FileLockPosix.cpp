#include "FileLock.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// flock locks belong to the open file description: a second open of the same file, also in this process,
// conflicts with the first, and a lock never passes to a child (the file is opened close-on-exec).

kivo::FileLock::Step kivo::FileLock::openFile(const QString& path, Handle& handle)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT ? Step::Missing : Step::Error;
    handle = fd;
    return Step::Done;
}

kivo::FileLock::Step kivo::FileLock::lockFile(Handle handle)
{
    int locked = -1;
    do {
        locked = ::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return Step::Done;
    return errno == EWOULDBLOCK ? Step::InUse : Step::Error;
}

bool kivo::FileLock::isStillNamed(Handle handle, const QString& path)
{
    struct stat held = {};
    struct stat named = {};
    return ::fstat(static_cast<int>(handle), &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool kivo::FileLock::writeNote(Handle handle, const QByteArray& note)
{
    const int fd = static_cast<int>(handle);
    return ::ftruncate(fd, 0) == 0
        && ::pwrite(fd, note.constData(), static_cast<size_t>(note.size()), 0) == static_cast<ssize_t>(note.size());
}

void kivo::FileLock::closeFile(Handle handle)
{
    ::close(static_cast<int>(handle));
}

void kivo::FileLock::removeAndClose(Handle handle, const QString& path)
{
    // Removed while still held, so nobody takes a lock on a file that is on its way out.
    ::unlink(QFile::encodeName(path).constData());
    ::close(static_cast<int>(handle));
}
