#include "FileLock.h"

#include <QByteArray>
#include <QDir>

#include <string>

#include <windows.h>

namespace {

HANDLE toHandle(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

kivo::FileLock::Step kivo::FileLock::openFile(const QString& path, Handle& handle)
{
    // Deleted by the system when the last handle closes, also when the process dies; others may open it to try
    // their lock, and a file on its way out refuses new openers (they find it busy). Handles are not inherited.
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND)
            return Step::Missing;
        return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? Step::InUse : Step::Error;
    }
    handle = reinterpret_cast<Handle>(file);
    return Step::Done;
}

kivo::FileLock::Step kivo::FileLock::lockFile(Handle handle)
{
    // Byte-range locks belong to the handle: a second handle, also in this process, conflicts with the first.
    OVERLAPPED whole = {};
    if (LockFileEx(toHandle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole))
        return Step::Done;
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Step::InUse : Step::Error;
}

bool kivo::FileLock::isStillNamed(Handle, const QString&)
{
    // A file pending deletion cannot be opened, so the file we opened is the one the path names.
    return true;
}

bool kivo::FileLock::writeNote(Handle handle, const QByteArray& note)
{
    // The locked range keeps others from reading it, which is fine: it is for people looking at a leftover.
    HANDLE file = toHandle(handle);
    DWORD written = 0;
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER
        && WriteFile(file, note.constData(), static_cast<DWORD>(note.size()), &written, nullptr)
        && written == static_cast<DWORD>(note.size()) && SetEndOfFile(file);
}

void kivo::FileLock::closeFile(Handle handle)
{
    CloseHandle(toHandle(handle));
}

void kivo::FileLock::removeAndClose(Handle handle, const QString&)
{
    HANDLE file = toHandle(handle);
    OVERLAPPED whole = {};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    // Closing the last handle deletes the file.
    CloseHandle(file);
}
