#pragma once

#include "MatchContract.h"

#include <QSqlDatabase>
#include <QString>
#include <mutex>

class DevStore;
class IClock;
class MatchList;

namespace dev {

// The schedule of an issue into list; false when there is none. An empty issue names the current one: the
// newest issue on sale, else the newest of the game.
bool loadSchedule(QSqlDatabase& db, int lottoId, const QString& issue, MatchList& list);

// A match's State in a schedule: on sale, or its sale over (the client hides its row).
inline constexpr int MatchOnSale = 1;
inline constexpr int MatchSaleEnded = 2;

// Marks every match of the list that is on sale but whose end of sale (day count) is not after now, and every
// match of an issue that is no longer on sale (closed or settled), as no longer on sale: the stored state says
// what the operator decided, the clock and the issue what time did.
void markEndedMatches(MatchList& list, double now);

// The match interface: schedules from the issues and matches tables.
class MatchService final : public MatchContract::IMatchService
{
public:
    MatchService(DevStore& store, IClock& clock);
    QByteArray getCurrentMatch(qint32 lottoID) override;
    QByteArray getCurrentSp(qint32 aLottoID) override;
    QByteArray getMatch(qint32 aLottoID, const QString& aIssueKey) override;
    DayCount getServerTime() override;
    QString getCurrentIssue(const QString& aLottoID) override;

private:
    QByteArray schedule(qint32 lottoId, const QString& issue);
    DevStore& m_store;
    IClock& m_clock;
};

// The manager interface: the service keeps no log to hand out.
class ManagerService final : public MatchContract::IManagerService
{
public:
    QByteArray getLog(const QString& aDate) override;
};

// The configuration interface: version and client configuration from the settings table.
class ConfigService final : public MatchContract::IClientService
{
public:
    explicit ConfigService(DevStore& store);
    // The address that "{base}" in configuration values stands for.
    void setBaseUrl(const QString& url);

    qint32 userLogin(const QString& aSessionID, const QString& aUserName, const QString& aAppName,
                     const QString& aAppVer) override;
    QString getClientVer(qint32 aAppID) override;
    QByteArray getClientConfig(qint32 aAppID) override;

private:
    DevStore& m_store;
    std::mutex m_mutex;
    QString m_baseUrl;
};

// Application ID of the client.
inline constexpr qint32 ClientAppId = 100;

} // namespace dev
