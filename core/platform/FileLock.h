#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kivo {

// An exclusive lock of the operating system on a file, taken without waiting: flock on POSIX systems,
// LockFileEx on Windows. The system frees it when the holding process ends, however it ends, so a lock file
// left by a crash or a power cut (empty, half written, naming a process long gone) is never in the way: only a
// running holder makes another object see Busy, also a second object in the same process. One file per
// operating system holds the system calls; FileLock.cpp holds the rest.
class FileLock final
{
public:
    enum class Result
    {
        Locked, // this object holds the lock
        Busy, // a running program (or another object) holds it
        NoFolder, // the folder of the lock file does not exist (any more)
        Failed, // the file cannot be opened or locked for another reason
    };

    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Creates the lock file when it is missing and takes the lock. The file then names this process (its id in
    // decimal and a line break), for people only: nothing ever reads it, the lock itself is the system's.
    Result tryLock();
    bool isLocked() const { return m_handle != invalidHandle; }
    // Removes the lock file and gives the lock up. Nothing when it is not held.
    void unlock();
    QString path() const { return m_path; }

private:
    using Handle = std::intptr_t;
    static constexpr Handle invalidHandle = -1;

    // What one system call did, in the terms the common code decides on.
    enum class Step
    {
        Done,
        Missing, // the path's folder is not there
        InUse, // another holder has the file or its lock
        Error,
    };

    // The system calls, one implementation per operating system.
    static Step openFile(const QString& path, Handle& handle);
    static Step lockFile(Handle handle);
    // The locked file is still the one the path names: the holder before us may have removed it (and a third
    // program made a new one) between our open and our lock.
    static bool isStillNamed(Handle handle, const QString& path);
    static bool writeNote(Handle handle, const QByteArray& note);
    static void closeFile(Handle handle);
    // Removes the file while it is still locked, then closes it.
    static void removeAndClose(Handle handle, const QString& path);

    QString m_path;
    Handle m_handle = invalidHandle;
};

} // namespace kivo
