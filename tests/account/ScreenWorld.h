/*
 * Builds the client side of a test in one object. The context is made from the fakes and the
 * configuration, the URL manager then takes its client settings from the context's facade, and the
 * services bundle refers to all of them. A test steers and inspects it through the public fakes.
 */
#pragma once

#include "AppConfig.h"
#include "AppContext.h"
#include "AppUrlManager.h"
#include "ClientFacade.h"
#include "Clock.h"
#include "DevServiceProcess.h"
#include "FakeDeviceWatcher.h"
#include "LoginCertificates.h"
#include "RecordingWaitIndicator.h"
#include "ScreenServices.h"
#include "ScriptedUserInteraction.h"
#include "WaitIndicator.h"

#include <memory>

// Everything the account screens reach, built for a test against a running back end: answers and messages
// through the scripted user interaction, waits on a manual clock.
class ScreenWorld
{
public:
    // Without certificates the built-in empty environment is used. A passed object is not owned
    // and must outlive this one.
    ScreenWorld(const QString& iniFile, ILoginCertificates* certificates = nullptr)
        : m_config(iniFile)
        , m_certificates(certificates ? certificates : &m_noCertificates)
    {
        // Done in the body because m_config is declared after context and is not yet constructed
        // when context is.
        KivoAppContext::Options options;
        options.config = &m_config.config();
        options.prompter = &ui;
        options.waitIndicator = &wait;
        options.clock = &clock;
        context = std::make_unique<KivoAppContext>(std::move(options));
        urls = std::make_unique<AppUrlManager>(ui, clock);
        ClientFacade& facade = context->clientFacade();
        // The captured facade belongs to context, which is destroyed after urls.
        urls->setClientConfigSource([&facade] { return facade.clientConfig(); });
        services = std::make_unique<ScreenServices>(
            ScreenServices {facade, m_config.config(), ui, wait, *urls, *m_certificates, &devices, {}, {}});
    }

    ClientFacade& service() const { return context->clientFacade(); }
    IniAppConfig& config() { return m_config.config(); }

    ScriptedUserInteraction ui;
    RecordingWaitIndicator wait;
    ManualClock clock;
    FakeDeviceWatcher devices;
    std::unique_ptr<KivoAppContext> context;
    std::unique_ptr<AppUrlManager> urls;
    std::unique_ptr<ScreenServices> services;

private:
    kivo::ScopedAppConfig m_config;
    NoCertificateEnvironment m_noCertificates;
    ILoginCertificates* m_certificates;
};
