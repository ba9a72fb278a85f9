#pragma once

#include <QString>

#include <cstdint>

namespace kivoupdate {

// The lock of an install's work folder: a lock of the operating system on the file, which the system frees when
// the holding process ends, however it ends. A lock file left by a crash (empty, half written, naming a process
// long gone) is therefore never in the way. One implementation per operating system.
class InstallLock final
{
public:
    enum class Result
    {
        Locked, // this object holds the lock
        Busy, // a running program holds it
        NoFolder, // the folder of the lock file does not exist (any more)
        Failed, // the file cannot be opened or locked for another reason
    };

    explicit InstallLock(QString path);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    // Creates the lock file when it is missing and takes the lock without waiting. The file then names this
    // process (its id in decimal), for people only: the lock itself is the system's.
    Result tryLock();
    bool isLocked() const { return m_handle != invalidHandle; }
    // Removes the lock file and gives the lock up. Nothing when it is not held.
    void unlock();

private:
    static constexpr std::intptr_t invalidHandle = -1;

    QString m_path;
    std::intptr_t m_handle = invalidHandle;
};

} // namespace kivoupdate
