/*
 * Start-up work around the updater: putting a pending updater file in place, and asking the
 * service whether this client must be updated. runVersionCheck() takes the updater's path and
 * arguments from the small helpers here, starts it, and tells its caller through the result
 * whether to end. The log's time stamps count from a timer that is started during static
 * initialisation.
 */
#include "Startup.h"

#include "AboutDialog.h"
#include "AppContext.h"
#include "ClientFacade.h"
#include "IProcessLauncher.h"
#include "ProgramNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

Q_LOGGING_CATEGORY(lcStartup, "kivo.startup", QtWarningMsg)

namespace {

// Started while the program's statics are made, before main.
const QElapsedTimer g_sinceLoad = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
}();

} // namespace

qint64 kivo::startupElapsedMs()
{
    return g_sinceLoad.elapsed();
}

QString kivo::updaterFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("KivoUpdate.exe");
#else
    return QStringLiteral("KivoUpdate");
#endif
}

bool kivo::completePendingUpdaterReplacement(const QString& folder)
{
    const QDir dir(folder);
    const QString pending = dir.filePath(pendingUpdaterFileName());
    const QString target = dir.filePath(updaterFileName());
    if (!QFileInfo::exists(pending))
        return false;

    // Copied beside the target first and renamed over it, so a failed copy never leaves a broken updater.
    const QString staging = target + QStringLiteral(".new");
    QFile::remove(staging);
    if (!QFile::copy(pending, staging))
        return false;
    // An existing updater's permissions are carried over; with no target the set starts empty. The
    // owner's read, write and execute bits are added in both cases, so the new file can be
    // started.
    QFile::Permissions permissions = QFileInfo::exists(target) ? QFile::permissions(target) : QFile::Permissions();
    permissions
        |= QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QFile::setPermissions(staging, permissions);
    std::error_code error;
    // Unlike QFile::rename, this replaces an existing target. The overload with an error_code
    // reports a failure there instead of throwing.
    std::filesystem::rename(std::filesystem::path(staging.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), error);
    if (error) {
        QFile::remove(staging);
        return false;
    }
    // Removed last: after a failed copy or rename the pending file is still there for another
    // attempt.
    QFile::remove(pending);
    return true;
}

QStringList kivo::updaterArguments(const QString& updateUrl)
{
    return {updateUrl, QStringLiteral("Kivo网-单场投注客户端"), kivo::clientVersion(), QStringLiteral("0")};
}

bool kivo::runVersionCheck(KivoAppContext& context, IProcessLauncher& launcher, const QString& folder)
{
    ClientFacade& service = context.clientFacade();
    const bool updateNeeded = service.checkClientVersion();
    const QString updateUrl = context.updateUrl();
    qCInfo(lcStartup) << kivo::startupElapsedMs() << "ms: version check: server" << service.serverVersion() << "update"
                      << updateNeeded;
    if (!updateNeeded)
        return false;
    // Only an exact match with the current address skips the update, so a changed address is tried
    // again.
    if (qEnvironmentVariableIsSet(kivoupdate::unreadableUpdateVariable())
        && qEnvironmentVariable(kivoupdate::unreadableUpdateVariable()) == updateUrl) {
        qCWarning(lcStartup) << "the updater could not read" << updateUrl << "- going on without the update";
        return false;
    }
    const QString program = QDir(folder).filePath(updaterFileName());
    // Whether it started or not, this client is out of date and ends.
    if (!launcher.startDetached(program, updaterArguments(updateUrl), folder))
        qCWarning(lcStartup) << "the updater did not start:" << program;
    return true;
}
