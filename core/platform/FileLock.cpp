#include "FileLock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>

// Absolute, so that a later change of the working folder never makes unlock() remove another file.
kivo::FileLock::FileLock(const QString& path)
    : m_path(QFileInfo(path).absoluteFilePath())
{ }

kivo::FileLock::~FileLock()
{
    unlock();
}

kivo::FileLock::Result kivo::FileLock::tryLock()
{
    if (isLocked())
        return Result::Locked;
    const auto refused = [](Step step) {
        if (step == Step::Missing)
            return Result::NoFolder;
        return step == Step::InUse ? Result::Busy : Result::Failed;
    };
    // A few rounds at most: each one lost means another program removed the file in that instant.
    for (int round = 0; round < 8; ++round) {
        Handle handle = invalidHandle;
        const Step opened = openFile(m_path, handle);
        if (opened != Step::Done)
            return refused(opened);
        const Step locked = lockFile(handle);
        if (locked != Step::Done) {
            closeFile(handle);
            return refused(locked);
        }
        if (!isStillNamed(handle, m_path)) {
            closeFile(handle);
            continue;
        }
        // For people; the lock holds without it, so a note that does not get written changes nothing.
        const bool noted = writeNote(handle, QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        Q_UNUSED(noted)
        m_handle = handle;
        return Result::Locked;
    }
    return Result::Busy;
}

void kivo::FileLock::unlock()
{
    if (!isLocked())
        return;
    removeAndClose(m_handle, m_path);
    m_handle = invalidHandle;
}
