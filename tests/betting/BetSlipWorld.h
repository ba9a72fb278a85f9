#pragma once

#include "AppConfig.h"
#include "AppContext.h"
#include "AppUrlManager.h"
#include "BetSlipPage.h"
#include "ClientFacade.h"
#include "Clock.h"
#include "Games.h"
#include "RecordingWaitIndicator.h"
#include "ScriptedUserInteraction.h"
#include "WaitIndicator.h"

#include <QFile>
#include <QListWidget>
#include <QTest>
#include <functional>
#include <memory>

// Everything a bet slip reaches, built for a test: messages and answers through the scripted user
// interaction, waits on a manual clock, the facade on the given settings file.
class BetSlipWorld
{
public:
    explicit BetSlipWorld(const QString& iniFile, std::function<void(FacadeSettings&)> adjust = {})
        : m_config(iniFile)
    {
        KivoAppContext::Options options;
        options.prompter = &ui;
        options.waitIndicator = &wait;
        options.clock = &clock;
        options.adjustServiceSettings = std::move(adjust);
        context = std::make_unique<KivoAppContext>(std::move(options));
        urls = std::make_unique<AppUrlManager>(ui, clock);
        ClientFacade& facade = context->clientFacade();
        urls->setClientConfigSource([&facade] { return facade.clientConfig(); });
    }

    ClientFacade& service() const { return context->clientFacade(); }
    IniAppConfig& config() { return m_config.config(); }

    BetSlipServices services(std::function<bool(int, QByteArray&)> matchSource = {})
    {
        BetSlipServices s {service(), ui, wait, &m_config.config(), urls.get(), std::move(matchSource), {}};
        return s;
    }

    ScriptedUserInteraction ui;
    RecordingWaitIndicator wait;
    ManualClock clock;
    std::unique_ptr<KivoAppContext> context;
    std::unique_ptr<AppUrlManager> urls;

private:
    kivo::ScopedAppConfig m_config;
};

// A world whose service cannot be reached (so no client configuration: the return rate is 0.65), on a new, empty
// settings file; null when the file cannot be made.
inline std::unique_ptr<BetSlipWorld> offlineBetSlipWorld(const QString& iniFile)
{
    QFile::remove(iniFile);
    QFile file(iniFile);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.close();
    return std::make_unique<BetSlipWorld>(iniFile, [](FacadeSettings& s) {
        s.MatchServiceAddress = QStringLiteral("http://127.0.0.1:9/match");
        s.MainServiceAddress = QStringLiteral("http://127.0.0.1:9/main");
    });
}

// Clicks a grid cell as a user would, scrolled into view first.
inline void clickCell(GridView* grid, int col, int row)
{
    grid->scrollTo(grid->model()->index(row, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(col, row).center());
}

// Shows a bet slip at a working size; null when it never appears.
inline std::unique_ptr<BetSlipPage> shownSlip(std::unique_ptr<BetSlipPage> slip)
{
    slip->resize(1100, 650);
    slip->show();
    if (!QTest::qWaitForWindowExposed(slip.get()))
        return nullptr;
    return slip;
}

// The bet slip of a game, shown, its commands enabled as the schedule it loaded allows; null when it never appears.
inline std::unique_ptr<BetSlipPage> openBetSlip(BetSlipWorld& world, int game)
{
    auto slip = shownSlip(std::make_unique<BetSlipPage>(gameById(game), world.services()));
    if (slip)
        slip->updateBetActions();
    return slip;
}

// Checks a pass mode the slip offers; false when it offers no such mode.
inline bool checkPassMode(BetSlipPage& slip, const QString& mode)
{
    for (int i = 0; i < slip.m_passModes->count(); ++i) {
        if (slip.m_passModes->item(i)->text() == mode) {
            slip.m_passModes->item(i)->setCheckState(Qt::Checked);
            return true;
        }
    }
    return false;
}
