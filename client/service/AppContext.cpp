#include "AppContext.h"

#include "CertSigner.h"
#include "Clock.h"
#include "ConstMessage.h"
#include "Game.h"
#include "GladmereClientLibrary_Intf.h"
#include "GladmereClientService.h"
#include "GmClientServerLibrary_Intf.h"
#include "KivoException.h"
#include "RoLog.h"
#include "RobinColor.h"
#include "WaitIndicator.h"
#include "ovCipherUtil.h"
#include "ovConfig.h"

KivoAppContext::KivoAppContext(Options options)
{
    if (!options.prompter)
        throw KivoException(QStringLiteral("KivoAppContext needs a prompter"));

    // 1. The service contract's records and proxies.
    GmClientServerLibrary::ensureRegistered();
    GladmereClientLibrary::ensureRegistered();
    // 2. The error table.
    (void)kivo::errorMessageLines();
    // 3. The configuration and the program settings read from it.
    if (options.config) {
        m_config = options.config;
    } else {
        if (!kivo::hasAppConfig())
            kivo::openAppConfig();
        m_config = &::AppConfig();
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
    RoLogSettings log = roLogSettings();
    log.debug = kivo::configBool(*m_config, kivo::ini::Common, kivo::ini::Debug, false);
    setRoLogSettings(log);
    // 5. The certificate manager.
    if (options.certManager)
        m_certManager = std::move(options.certManager);
    else if (options.makeCertManager)
        m_certManager = options.makeCertManager(*m_config, *m_prompter, *m_clock);
    if (!m_certManager)
        m_certManager = std::make_unique<NullCertSigner>();
    // 6. The facade: compositions, proxies, guest user.
    TGmServiceSettings settings = TGmServiceSettings::fromConfig(*m_config, m_secrets);
    if (options.adjustServiceSettings)
        options.adjustServiceSettings(settings);
    m_facade = std::make_unique<TGmClientService>(settings, *m_prompter, *m_wait, *m_clock, *m_certManager);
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

QString KivoAppContext::UpdateUrl() const
{
    const QString stored = kivo::configString(*m_config, kivo::ini::Common, kivo::ini::UpdateUrl);
    return DecryptValue(m_secrets.cipherKey, stored, 0).trimmed();
}
