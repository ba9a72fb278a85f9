#pragma once

#include "AppSecrets.h"
#include "CertSigner.h"

#include <QString>
#include <functional>
#include <memory>

class IAppConfig;
class IClock;
class IPrompter;
class IWaitIndicator;
class ClientFacade;
class GameRegistry;
struct FacadeSettings;

// The program's single objects, made in the order the modules set themselves up and freed in reverse: the
// service contract's registrations, the error table, the configuration and program settings, the logging
// switch, the certificate manager, the client facade, the league colours and the games. Screens reach them
// through the context they are given; tests build their own.
//
// The widget part (user interaction, wait dialog, web-page opener) is made by the program and handed in or
// kept beside this context.
class KivoAppContext final
{
public:
    struct Options
    {
        // Not owned. Null: the global configuration, opened for this process when none is.
        IAppConfig* config = nullptr;
        // Not owned; required. Every message of the facade goes here.
        IPrompter* prompter = nullptr;
        // Not owned. Null: a wait indicator that shows nothing.
        IWaitIndicator* waitIndicator = nullptr;
        // Not owned. Null: the system clock.
        IClock* clock = nullptr;
        // Owned. Null: a certificate signer that finds nothing.
        std::unique_ptr<ICertSigner> certManager;
        // Makes the certificate manager once the configuration is open (when certManager is null).
        std::function<std::unique_ptr<ICertSigner>(IAppConfig&, IPrompter&, IClock&)> makeCertManager;
        // Changes the facade's settings read from the configuration before the facade is made (tests point
        // it at their own server this way).
        std::function<void(FacadeSettings&)> adjustServiceSettings;
    };

    explicit KivoAppContext(Options options);
    ~KivoAppContext();
    KivoAppContext(const KivoAppContext&) = delete;
    KivoAppContext& operator=(const KivoAppContext&) = delete;

    IAppConfig& appConfig() const { return *m_config; }
    const AppSecrets& secrets() const { return m_secrets; }
    ICertSigner& certManager() const { return *m_certManager; }
    ClientFacade& clientFacade() const { return *m_facade; }
    GameRegistry& gameRegistry() const { return *m_lottoList; }
    IPrompter& prompter() const { return *m_prompter; }
    IWaitIndicator& waitIndicator() const { return *m_wait; }
    IClock& clock() const { return *m_clock; }

    // "UpdateUrl" of section "Common", deciphered and trimmed; a value that cannot be deciphered raises the
    // cipher's exception.
    QString updateUrl() const;

private:
    IAppConfig* m_config = nullptr;
    AppSecrets m_secrets;
    IPrompter* m_prompter = nullptr;
    IClock* m_clock = nullptr;
    std::unique_ptr<IWaitIndicator> m_ownWait;
    IWaitIndicator* m_wait = nullptr;
    std::unique_ptr<ICertSigner> m_certManager;
    std::unique_ptr<ClientFacade> m_facade;
    GameRegistry* m_lottoList = nullptr;
};
