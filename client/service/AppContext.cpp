/*
 * Builds the objects the client shares and ties their lifetimes together. The constructor settles
 * configuration, secrets, prompter, clock and wait indicator first, because the certificate
 * manager and the facade are made from them; the destructor frees the facade before the objects it
 * refers to.
 */
#include "AppContext.h"

#include "AppConfig.h"
#include "CallLog.h"
#include "CertSigner.h"
#include "ClientFacade.h"
#include "Clock.h"
#include "ErrorMessages.h"
#include "Game.h"
#include "KivoException.h"
#include "LeagueColors.h"
#include "MainContract.h"
#include "MatchContract.h"
#include "ValueCipher.h"
#include "WaitIndicator.h"

KivoAppContext::KivoAppContext(Options options)
{
    // Tested first, as the prompter is dereferenced below without another test.
    if (!options.prompter)
        throw KivoException(QStringLiteral("KivoAppContext needs a prompter"));

    // 1. The service contract's records and proxies.
    MainContract::ensureRegistered();
    MatchContract::ensureRegistered();
    // 2. The error table.
    (void)kivo::errorMessageLines();
    // 3. The configuration and the program settings read from it.
    if (options.config) {
        m_config = options.config;
    } else {
        // A global configuration that is already open is used as it is.
        if (!kivo::hasAppConfig())
            kivo::openAppConfig();
        m_config = &::appConfig();
    }
    m_secrets = AppSecrets::load(*m_config);
    m_prompter = options.prompter;
    m_clock = options.clock ? options.clock : &SystemClock::instance();
    if (options.waitIndicator) {
        m_wait = options.waitIndicator;
    } else {
        m_ownWait = std::make_unique<NullWaitIndicator>();
        m_wait = m_ownWait.get();
    }
    // 4. The logging switch.
    rpc::LogSettings log = rpc::logSettings();
    // Only the debug flag changes; the other log settings are written back as read.
    log.debug = kivo::configBool(*m_config, kivo::ini::Common, kivo::ini::Debug, false);
    rpc::setLogSettings(log);
    // 5. The certificate manager.
    if (options.certManager)
        m_certManager = std::move(options.certManager);
    else if (options.makeCertManager)
        m_certManager = options.makeCertManager(*m_config, *m_prompter, *m_clock);
    // Also catches a factory that returned null, so certManager() has an object to return.
    if (!m_certManager)
        m_certManager = std::make_unique<NullCertSigner>();
    // 6. The facade: compositions, proxies, guest user.
    FacadeSettings settings = FacadeSettings::fromConfig(*m_config, m_secrets);
    // The hook sees the deciphered addresses and can replace them before the endpoints are set up.
    if (options.adjustServiceSettings)
        options.adjustServiceSettings(settings);
    m_facade = std::make_unique<ClientFacade>(settings, *m_prompter, *m_wait, *m_clock, *m_certManager);
    // 7. The league colours.
    (void)kivo::leagueColorLines();
    // 8. The games.
    m_lottoList = &::gameRegistry();
}

KivoAppContext::~KivoAppContext()
{
    m_lottoList = nullptr;
    m_facade.reset();
    m_certManager.reset();
    m_ownWait.reset();
}

QString KivoAppContext::updateUrl() const
{
    const QString stored = kivo::configString(*m_config, kivo::ini::Common, kivo::ini::updateUrl);
    return decryptValue(m_secrets.cipherKey, stored, 0).trimmed();
}
