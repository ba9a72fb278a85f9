#pragma once

// The reference back end as a process, with a bet slip world logged in on it as its demo user.

#include "AppSecrets.h"
#include "BetSlipWorld.h"
#include "DevServiceProcess.h"
#include "ValueCipher.h"

#include <QDebug>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Logs the back end's demo user in as a user without a certificate would, then loads what a bet slip shows: the
// client configuration and the account.
inline bool logInDemo(ClientFacade& facade, const DevServiceProcess& process)
{
    if (!facade.login(process.demoUser(), encryptValue(AppSecrets().cipherKey, process.demoPassword(), 1), QString(),
                      QString()))
        return false;
    facade.setIsCALogin(false);
    facade.loadClientConfig();
    return facade.refreshUserInfo();
}

struct BetSlipBackend
{
    DevServiceProcess process;
    QTemporaryDir folder; // of the world's settings file
    // Declared last, so it goes first.
    std::unique_ptr<BetSlipWorld> world;

    // Starts the back end with the given settings ("name=value"), writes the world's settings file for it and logs
    // the demo user in; false when a step failed (why the back end did not come up goes to the log).
    bool start(const QStringList& settings = {})
    {
        QStringList arguments;
        for (const QString& setting : settings)
            arguments << QStringLiteral("--setting") << setting;
        if (!process.start(arguments)) {
            qWarning() << process.error();
            return false;
        }
        const QString iniFile = folder.filePath(QStringLiteral("KivoClient.ini"));
        if (!folder.isValid() || !process.writeIni(iniFile))
            return false;
        world = std::make_unique<BetSlipWorld>(iniFile);
        return logInDemo(world->service(), process);
    }
};
