#pragma once

#include "AppContext.h"
#include "AppUrlManager.h"
#include "Clock.h"
#include "GladmereClientService.h"
#include "GmLottoDrawBetSlip.h"
#include "RecordingWaitIndicator.h"
#include "ScriptedUserInteraction.h"
#include "WaitIndicator.h"
#include "ovConfig.h"

#include <QFile>
#include <QTest>
#include <functional>
#include <memory>

// Everything a bet slip reaches, built for a test: messages and answers through the scripted user
// interaction, waits on a manual clock, the facade on the given settings file.
class BetSlipWorld
{
public:
    explicit BetSlipWorld(const QString& iniFile, std::function<void(TGmServiceSettings&)> adjust = {})
        : m_config(iniFile)
    {
        KivoAppContext::Options options;
        options.prompter = &ui;
        options.waitIndicator = &wait;
        options.clock = &clock;
        options.adjustServiceSettings = std::move(adjust);
        context = std::make_unique<KivoAppContext>(std::move(options));
        urls = std::make_unique<TovAppUrlManager>(ui, clock);
        TGmClientService& facade = context->GmClientService();
        urls->setClientConfigSource([&facade] { return facade.ClientConfig(); });
    }

    TGmClientService& service() const { return context->GmClientService(); }
    TIniAppConfig& config() { return m_config.config(); }

    BetSlipServices services(std::function<bool(int, QByteArray&)> matchSource = {})
    {
        BetSlipServices s {service(), ui, wait, &m_config.config(), urls.get(), std::move(matchSource), {}};
        return s;
    }

    ScriptedUserInteraction ui;
    RecordingWaitIndicator wait;
    ManualClock clock;
    std::unique_ptr<KivoAppContext> context;
    std::unique_ptr<TovAppUrlManager> urls;

private:
    kivo::ScopedAppConfig m_config;
};

// A world whose facade reaches no back end (the schedule comes from the test), on a fresh, empty settings file.
inline std::unique_ptr<BetSlipWorld> offlineWorld(const QString& iniFile)
{
    QFile::remove(iniFile);
    QFile file(iniFile);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.close();
    return std::make_unique<BetSlipWorld>(iniFile, [](TGmServiceSettings& s) {
        s.MatchServiceAddress = QStringLiteral("http://127.0.0.1:9/match");
        s.MainServiceAddress = QStringLiteral("http://127.0.0.1:9/main");
    });
}

// Clicks a grid cell as a user would, scrolled into view first.
inline void clickCell(TovNxGrid* grid, int col, int row)
{
    grid->scrollTo(grid->model()->index(row, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(col, row).center());
}

// Shows a bet slip at a working size; null when it never appears.
inline std::unique_ptr<TfmeGmLottoBetSlip> shownSlip(std::unique_ptr<TfmeGmLottoBetSlip> slip)
{
    slip->resize(1100, 650);
    slip->show();
    if (!QTest::qWaitForWindowExposed(slip.get()))
        return nullptr;
    return slip;
}
