#include "DevSeed.h"

#include "Clock.h"
#include "DevPassword.h"
#include "DevSettings.h"
#include "DevStore.h"
#include "GladmereLottoGame.h"
#include "ovMatchList.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <cmath>

namespace dev {

namespace {

struct DemoMatch
{
    const char16_t* league;
    const char16_t* host;
    const char16_t* visit;
    int handicap;
};

// Leagues from the league colour table.
constexpr DemoMatch Matches[DemoMatchCount] = {
    {u"英超", u"曼彻斯特联", u"利物浦", -1},   {u"英超", u"阿森纳", u"切尔西", -1},
    {u"西甲", u"皇家马德里", u"塞维利亚", -1}, {u"西甲", u"巴塞罗那", u"瓦伦西亚", -2},
    {u"德甲", u"拜仁慕尼黑", u"多特蒙德", -1}, {u"意甲", u"国际米兰", u"尤文图斯", 0},
    {u"意甲", u"AC米兰", u"那不勒斯", 1},      {u"法甲", u"巴黎圣日耳曼", u"马赛", -2},
    {u"荷甲", u"阿贾克斯", u"费耶诺德", -1},   {u"日本J", u"鹿岛鹿角", u"浦和红钻", 0},
    {u"中超", u"上海海港", u"山东泰山", -1},   {u"韩K", u"全北现代", u"蔚山现代", 1},
};

// Range of a game's SP values.
void spRange(int lotto, double& low, double& high)
{
    switch (lotto) {
    case LottoIdDcSpf:
        low = 1.5;
        high = 5.5;
        break;
    case LottoIdDcjqs:
        low = 3.0;
        high = 25.0;
        break;
    case LottoIdDcSxp:
        low = 3.0;
        high = 7.0;
        break;
    case LottoIdDcbf:
        low = 6.0;
        high = 150.0;
        break;
    default:
        low = 3.0;
        high = 40.0;
        break;
    }
}

double roundSp(double v)
{
    return std::round(v * 1000.0) / 1000.0;
}

} // namespace

QString demoIssue(const QDateTime& now)
{
    return now.toString(QStringLiteral("yyMM")) + QLatin1Char('1');
}

void seedDemoSchedule(DevStore& store, const QDateTime& now)
{
    const QString issue = demoIssue(now);
    const int lottos[] = {LottoIdDcSpf, LottoIdDcjqs, LottoIdDcSxp, LottoIdDcbf, LottoIdDcbqcspf};
    store.transaction([&](QSqlDatabase& db) {
        dev::exec(db, QStringLiteral("DELETE FROM matches"));
        dev::exec(db, QStringLiteral("DELETE FROM issues"));
        for (const int lotto : lottos) {
            const int options = GetLottoByID(lotto)->OptionCount();
            const QDateTime lastEnd = now.addSecs(3 * 3600 + 9 * 1800 - 600);
            QSqlQuery ins = dev::exec(
                db,
                QStringLiteral(
                    "INSERT INTO issues (lotto_id, issue, begin_time, end_time, state) VALUES (?, ?, ?, ?, 1)"),
                {lotto, issue, kivo::toDayCount(now.addDays(-1)), kivo::toDayCount(lastEnd)});
            const qint64 issueId = ins.lastInsertId().toLongLong();
            for (int i = 0; i < DemoMatchCount; ++i) {
                const int no = i + 1;
                const DemoMatch& m = Matches[i];
                QDateTime play = now.addSecs(3 * 3600 + i * 1800);
                QDateTime endSell = play.addSecs(-600);
                int state = 1;
                if (no == DemoClosedMatch) {
                    play = now.addSecs(300);
                    endSell = now.addSecs(-300);
                } else if (no == DemoStoppedMatch) {
                    play = now.addSecs(8 * 3600);
                    endSell = play.addSecs(-600);
                    state = 0;
                }
                QRandomGenerator rng(static_cast<quint32>(lotto * 1000 + no));
                double low = 0;
                double high = 0;
                spRange(lotto, low, high);
                QList<float> bet;
                QList<float> weights;
                double weightSum = 0;
                for (int o = 0; o < options; ++o) {
                    bet << static_cast<float>(roundSp(low + rng.generateDouble() * (high - low)));
                    const double w = 1.0 / bet.last();
                    weights << static_cast<float>(w);
                    weightSum += w;
                }
                QList<float> per;
                for (const float w : weights)
                    per << static_cast<float>(std::round(w / weightSum * 100000.0) / 1000.0);
                const QString memo = lotto == LottoIdDcSpf
                    ? QStringLiteral("让球%1").arg(m.handicap > 0 ? QStringLiteral("+%1").arg(m.handicap)
                                                                  : QString::number(m.handicap))
                    : QString();
                dev::exec(
                    db,
                    QStringLiteral("INSERT INTO matches (issue_id, no, league, host, visit, info_url, memo, bet_sp, "
                                   "per_sp, state, cc, play_time, end_sell_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                                   "?, ?, ?, ?, ?)"),
                    {issueId, no, QString::fromUtf16(m.league), QString::fromUtf16(m.host), QString::fromUtf16(m.visit),
                     QStringLiteral("http://info.kivo.example/analysis/%1/%2.html").arg(issue).arg(no), memo,
                     SPToText(bet), SPToText(per), state, 1000 + rng.bounded(2000), kivo::toDayCount(play),
                     kivo::toDayCount(endSell)});
            }
        }
    });
}

qint64 ensureUser(DevStore& store, const QString& name, const QString& password, const QString& email,
                  qint64 balanceFen, const QDateTime& now)
{
    qint64 id = 0;
    const int iterations = store.intSetting(devkey::PasswordIterations, 120000);
    store.transaction([&](QSqlDatabase& db) {
        const QVariant existing = dev::scalar(db, QStringLiteral("SELECT id FROM users WHERE user_name = ?"), {name});
        if (existing.isValid()) {
            id = existing.toLongLong();
            return;
        }
        const PasswordHash h = hashPassword(password, iterations);
        id = randomId();
        const double t = kivo::toDayCount(now);
        dev::exec(db,
                  QStringLiteral("INSERT INTO users (id, user_name, nickname, email, pw_salt, pw_hash, pw_iterations, "
                                 "register_time, amount_fen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, name, name, email, h.salt, h.hash, h.iterations, t, balanceFen});
        if (balanceFen > 0)
            dev::exec(db,
                      QStringLiteral("INSERT INTO account_changes (user_id, login_id, reason_type, reason_id, "
                                     "amount_fen, fund_before, fund_after, frozen_before, frozen_after, reason_desc, "
                                     "change_time) VALUES (?, 0, 40, 0, ?, 0, ?, 0, 0, ?, ?)"),
                      {id, balanceFen, balanceFen, QStringLiteral("演示账户充值"), t});
    });
    return id;
}

void driftSp(DevStore& store)
{
    auto* rng = QRandomGenerator::global();
    store.transaction([&](QSqlDatabase& db) {
        QSqlQuery q = dev::exec(db,
                                QStringLiteral("SELECT m.issue_id, m.no, m.bet_sp FROM matches m JOIN issues i ON "
                                               "i.id = m.issue_id WHERE i.state = 1 AND m.state = 1"));
        while (q.next()) {
            if (rng->bounded(100) >= 30)
                continue;
            QList<float> sp = TextToSP(q.value(2).toString());
            for (float& v : sp) {
                const double factor = 0.93 + rng->generateDouble() * 0.14;
                v = static_cast<float>(std::max(1.01, roundSp(v * factor)));
            }
            dev::exec(db, QStringLiteral("UPDATE matches SET bet_sp = ? WHERE issue_id = ? AND no = ?"),
                      {SPToText(sp), q.value(0), q.value(1)});
        }
    });
}

} // namespace dev
