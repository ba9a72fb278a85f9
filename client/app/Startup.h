#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

class IProcessLauncher;
class KivoAppContext;

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace kivo {

// The application title: task bar and message-box captions.
inline QString applicationTitle()
{
    return QStringLiteral("Kivo网-单场投注");
}

// Milliseconds since the program was loaded: the start-up log's time stamps.
qint64 startupElapsedMs();

// The updater's program file of this platform ("KivoUpdate.exe" on Windows) and its pending replacement.
QString updaterFileName();
inline QString pendingUpdaterFileName()
{
    return QStringLiteral("KivoUpdate.tmp");
}

// Moves a pending "KivoUpdate.tmp" over the updater in the folder. A failure leaves both files as they were;
// true when a replacement took place.
bool completePendingUpdaterReplacement(const QString& folder);

// What follows the updater's program name on its command line: the update address, the product, our
// version and 0.
QStringList updaterArguments(const QString& updateUrl);

// The version check of the start: asks the service, reads and deciphers "UpdateUrl" (a value that cannot be
// deciphered raises, update or not) and, when the service has a newer client, starts the updater from the
// folder. True when the program is to end now.
bool runVersionCheck(KivoAppContext& context, IProcessLauncher& launcher, const QString& folder);

} // namespace kivo
