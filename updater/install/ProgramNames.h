#pragma once

#include <QString>

// The program files of this platform, in one place.
namespace kivoupdate {

#ifdef Q_OS_WIN
inline QString clientProgramName()
{
    return QStringLiteral("KivoClient.exe");
}
inline QString updaterProgramName()
{
    return QStringLiteral("KivoUpdate.exe");
}
#else
inline QString clientProgramName()
{
    return QStringLiteral("KivoClient");
}
inline QString updaterProgramName()
{
    return QStringLiteral("KivoUpdate");
}
#endif

// A new updater cannot replace the running one; it travels under this name and the client moves it.
inline QString pendingUpdaterName()
{
    return QStringLiteral("KivoUpdate.tmp");
}

// Set by the updater when it starts the client again because the update list at this address (the value)
// could not be read: the client then goes on without the update instead of handing over once more.
inline const char* unreadableUpdateVariable()
{
    return "KIVO_UPDATE_UNREADABLE";
}

// The folder beside the program where downloads wait to be installed.
inline QString tmpFolderName()
{
    return QStringLiteral("tmp");
}

} // namespace kivoupdate
