/*
 * Maps the durable file operations onto Win32 calls, which report any failure as a plain false.
 */
#include "DurableFiles.h"

#include <QDir>

#include <windows.h>

namespace {

std::wstring nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

} // namespace

bool kivoupdate::syncFile(const QString& path)
{
    // FlushFileBuffers needs a handle with write access, so a read-only file fails here;
    // OPEN_EXISTING keeps a missing one from being created.
    HANDLE file = CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return flushed;
}

bool kivoupdate::syncFolder(const QString&)
{
    // Written through by replaceFile below; folders cannot be flushed on their own here.
    return true;
}

bool kivoupdate::replaceFile(const QString& from, const QString& to)
{
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails rather than becoming a copy.
    return MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
}

bool kivoupdate::linkFile(const QString& existing, const QString& newName)
{
    // The new name comes first here, the reverse of this function's own order.
    return CreateHardLinkW(nativePath(newName).c_str(), nativePath(existing).c_str(), nullptr) != 0;
}
