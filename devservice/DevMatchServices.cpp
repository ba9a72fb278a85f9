/*
 * Answers the client's questions about matches, time and configuration from the store, and writes
 * nothing back. A schedule request passes through schedule(): the game is checked, loadSchedule
 * fills a MatchList from the issues and matches tables, markEndedMatches corrects its states by
 * the clock, and saveMatchList turns it into bytes. The configuration side reads the settings
 * table and shares one base address between threads under a mutex. Bad arguments and unknown
 * issues are reported by throwing KivoException.
 */
#include "DevMatchServices.h"

#include "Clock.h"
#include "DevSettings.h"
#include "DevStore.h"
#include "Game.h"
#include "KivoException.h"
#include "MatchList.h"
#include "TextCodec.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>

namespace dev {

bool loadSchedule(QSqlDatabase& db, int lottoId, const QString& issue, MatchList& list)
{
    list.clear();
    // Without an issue name the CASE puts issues in state 1 first, then the latest end_time wins
    // and id breaks ties. An issue on sale ending on day 10 thus beats a closed one ending on day
    // 12.
    QSqlQuery iq = issue.isEmpty()
        ? dev::exec(db,
                    QStringLiteral("SELECT id, issue, begin_time, end_time, state FROM issues WHERE lotto_id = ? "
                                   "ORDER BY CASE WHEN state = 1 THEN 0 ELSE 1 END, end_time DESC, id DESC LIMIT 1"),
                    {lottoId})
        : dev::exec(db,
                    QStringLiteral("SELECT id, issue, begin_time, end_time, state FROM issues WHERE lotto_id = ? AND "
                                   "issue = ?"),
                    {lottoId, issue});
    if (!iq.next())
        return false;
    const qint64 issueId = iq.value(0).toLongLong();
    list.m_issue = iq.value(1).toString();
    list.m_wareID = static_cast<int>(issueId);
    list.m_beginTime = iq.value(2).toDouble();
    list.m_endTime = iq.value(3).toDouble();
    list.m_state = iq.value(4).toInt();
    QSqlQuery mq
        = dev::exec(db,
                    QStringLiteral("SELECT no, league, host, visit, info_url, memo, bet_sp, per_sp, state, cc, "
                                   "play_time, end_sell_time FROM matches WHERE issue_id = ? ORDER BY no"),
                    {issueId});
    while (mq.next()) {
        auto owned = std::make_unique<MatchRow>();
        // The raw pointer is taken before the move because owned is empty afterwards; from then on
        // the list owns the row being filled.
        MatchRow* item = owned.get();
        list.add(std::move(owned));
        item->FID = mq.value(0).toInt();
        item->m_leagueName = mq.value(1).toString();
        item->m_hostTeam = mq.value(2).toString();
        item->m_visitTeam = mq.value(3).toString();
        item->m_infoUrl = mq.value(4).toString();
        item->m_memo = mq.value(5).toString();
        item->setBetStr(mq.value(6).toString());
        item->setPerStr(mq.value(7).toString());
        item->m_state = mq.value(8).toInt();
        item->FCC = mq.value(9).toInt();
        item->m_playTime = mq.value(10).toDouble();
        item->m_endSellTime = mq.value(11).toDouble();
    }
    return true;
}

void markEndedMatches(MatchList& list, double now)
{
    const bool issueOnSale = list.m_state == 1;
    for (int i = 0; i < list.count(); ++i) {
        MatchRow* match = list.items(i);
        // The comparison includes equality: a match whose sale ends at 45000.5 is over at 45000.5.
        // Other states, such as a stopped match's 0, are left alone.
        if (match->m_state == MatchOnSale && (!issueOnSale || match->m_endSellTime <= now))
            match->m_state = MatchSaleEnded;
    }
}

MatchService::MatchService(DevStore& store, IClock& clock)
    : m_store(store)
    , m_clock(clock)
{ }

QByteArray MatchService::schedule(qint32 lottoId, const QString& issue)
{
    gameById(lottoId); // raises for a game this service does not sell
    QSqlDatabase db = m_store.connection();
    MatchList list;
    if (!loadSchedule(db, lottoId, issue, list))
        throw KivoException(QStringLiteral("No issue %1 of game %2").arg(issue).arg(lottoId));
    // Works on the copy in memory, so the stored state keeps what the operator set and each
    // request judges the time afresh.
    markEndedMatches(list, kivo::toDayCount(m_clock.now()));
    return saveMatchList(list);
}

QByteArray MatchService::getCurrentMatch(qint32 lottoID)
{
    return schedule(lottoID, {});
}

QByteArray MatchService::getCurrentSp(qint32 aLottoID)
{
    // loadSchedule puts the SP in the match rows, so the current schedule already carries them.
    return schedule(aLottoID, {});
}

QByteArray MatchService::getMatch(qint32 aLottoID, const QString& aIssueKey)
{
    // schedule() would take an empty key as a request for the current issue.
    if (aIssueKey.isEmpty())
        throw KivoException(QStringLiteral("No issue given"));
    return schedule(aLottoID, aIssueKey);
}

DayCount MatchService::getServerTime()
{
    return kivo::toDayCount(m_clock.now());
}

QString MatchService::getCurrentIssue(const QString& aLottoID)
{
    // Surrounding blanks are tolerated, but an empty text or one like "6a" leaves ok false and is
    // refused.
    bool ok = false;
    const int id = aLottoID.trimmed().toInt(&ok);
    if (!ok)
        throw KivoException(QStringLiteral("not support Lottoid"));
    gameById(id);
    QSqlDatabase db = m_store.connection();
    MatchList list;
    // A known game without issues gives an empty string here, where schedule() would throw.
    return loadSchedule(db, id, {}, list) ? list.m_issue : QString();
}

QByteArray ManagerService::getLog(const QString& aDate)
{
    // A day of the service's calendar, yyyy-MM-dd; this service keeps no log, so every day's is empty.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}")));
    // The pattern fixes the number of digits, and QDate then refuses days that do not exist, such
    // as 2023-02-30.
    if (!form.match(aDate).hasMatch() || !QDate::fromString(aDate, QStringLiteral("yyyy-MM-dd")).isValid())
        throw KivoException(QStringLiteral("Bad date '%1': yyyy-MM-dd expected").arg(aDate));
    return {};
}

ConfigService::ConfigService(DevStore& store)
    : m_store(store)
{ }

void ConfigService::setBaseUrl(const QString& url)
{
    std::lock_guard lock(m_mutex);
    m_baseUrl = url;
}

qint32 ConfigService::userLogin(const QString&, const QString&, const QString&, const QString&)
{
    return 0;
}

QString ConfigService::getClientVer(qint32 aAppID)
{
    if (aAppID != ClientAppId)
        return {};
    return m_store.setting(devkey::ClientVersion, QStringLiteral("1.90"));
}

QByteArray ConfigService::getClientConfig(qint32 aAppID)
{
    if (aAppID != ClientAppId)
        return {};
    // The address is copied under the lock and the lock released before the query, so setBaseUrl
    // need not wait for the database and one answer uses one address throughout.
    QString base;
    {
        std::lock_guard lock(m_mutex);
        base = m_baseUrl;
    }
    QSqlDatabase db = m_store.connection();
    QSqlQuery q
        = dev::exec(db, QStringLiteral("SELECT key, value FROM settings WHERE key LIKE 'config.%' ORDER BY rowid"));
    QStringList lines;
    while (q.next())
        lines << q.value(0).toString().mid(devkey::ConfigPrefix.size()) + QLatin1Char('=')
                + expandBase(q.value(1).toString(), base);
    // The last line also ends in CR LF, so with no configuration settings the answer is a single
    // line break.
    return kivo::toGbk(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

} // namespace dev
