#include "InstallLock.h"

#include <QByteArray>
#include <QDir>

#include <windows.h>

namespace {

HANDLE toHandle(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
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
    // Deleted by the system when the last handle closes, also when the process dies; others may open it to try
    // their lock, and a file on its way out refuses new openers (they find it busy).
    const std::wstring path = QDir::toNativeSeparators(m_path).toStdWString();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND)
            return Result::NoFolder;
        return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? Result::Busy : Result::Failed;
    }
    OVERLAPPED whole = {};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Result::Busy : Result::Failed;
    }
    // The id is for people; a byte-range lock keeps others from reading it, which is fine.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(GetCurrentProcessId())) + "\r\n";
    DWORD written = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    WriteFile(file, pid.constData(), static_cast<DWORD>(pid.size()), &written, nullptr);
    SetEndOfFile(file);
    m_handle = reinterpret_cast<std::intptr_t>(file);
    return Result::Locked;
}

void kivoupdate::InstallLock::unlock()
{
    if (!isLocked())
        return;
    HANDLE file = toHandle(m_handle);
    OVERLAPPED whole = {};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    // Closing the last handle deletes the file.
    CloseHandle(file);
    m_handle = invalidHandle;
}
