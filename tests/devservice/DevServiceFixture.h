#pragma once

// A devservice in-process on a loopback port chosen at run time, and client-side helpers that talk to it
// through the real proxies and transport.

#include "BetScheme.h"
#include "DevService.h"
#include "Encryption.h"
#include "Endpoint.h"
#include "Game.h"
#include "Games.h"
#include "MainContract.h"
#include "MatchContract.h"
#include "PostgresCluster.h"
#include "Prompter.h"
#include "ValueCipher.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

namespace devtest {

// The store the tests run on: SQLite, or PostgreSQL when KIVO_TEST_STORE=postgresql (ctest runs the
// end-to-end tests both ways).
inline bool onPostgres()
{
    return qgetenv("KIVO_TEST_STORE") == "postgresql";
}

// The throwaway cluster of this test program, started on first use and stopped when the application ends.
inline std::unique_ptr<PostgresCluster>& testCluster()
{
    static std::unique_ptr<PostgresCluster> cluster;
    if (!cluster) {
        cluster = std::make_unique<PostgresCluster>();
        if (!PostgresCluster::binDir().isEmpty())
            cluster->start();
        qAddPostRoutine([] { testCluster().reset(); });
    }
    return cluster;
}

// Why the store cannot be used: skip is set when PostgreSQL is simply not installed.
inline QString storeProblem(bool& skip)
{
    skip = false;
    if (!onPostgres())
        return {};
    if (PostgresCluster::binDir().isEmpty()) {
        skip = true;
        return QStringLiteral("PostgreSQL is not installed (scripts/install-deps.sh installs it)");
    }
    return testCluster()->error();
}

// In init() or initTestCase(): skips when the PostgreSQL run finds no PostgreSQL, fails when its cluster
// did not start.
#define DEVTEST_REQUIRE_STORE()                                                                                        \
    do {                                                                                                               \
        bool skip_ = false;                                                                                            \
        const QString problem_ = devtest::storeProblem(skip_);                                                         \
        if (skip_)                                                                                                     \
            QSKIP(qPrintable(problem_));                                                                               \
        QVERIFY2(problem_.isEmpty(), qPrintable(problem_));                                                            \
    } while (false)

// The test's store in dir: a SQLite file there, or a database of the test cluster of its own.
inline QString storeLocation(const QTemporaryDir& dir)
{
    if (!onPostgres())
        return dir.filePath(QStringLiteral("service.db"));
    static std::map<QString, QString> databases;
    auto it = databases.find(dir.path());
    if (it == databases.end()) {
        const QString name = QStringLiteral("kivo_test_%1").arg(databases.size() + 1);
        testCluster()->recreateDatabase(name);
        it = databases.emplace(dir.path(), name).first;
    }
    return testCluster()->url(it->second);
}

// Empties the test's store: the next service starts on a new one.
inline void removeStore(const QTemporaryDir& dir)
{
    if (!onPostgres()) {
        QFile::remove(dir.filePath(QStringLiteral("service.db")));
        return;
    }
    const QString url = storeLocation(dir);
    testCluster()->recreateDatabase(url.section(u'/', 3).section(u'?', 0, 0));
}

// The options of a test service: the demo seed on the test's store in dir, with fast hashes (the default is the
// slow one).
inline dev::DevServiceOptions demoOptions(const QTemporaryDir& dir)
{
    dev::DevServiceOptions o;
    o.dbPath = storeLocation(dir);
    o.seedDemo = true;
    o.settings = {{QStringLiteral("PasswordIterations"), QStringLiteral("1000")}};
    return o;
}

// Starts a service on the options; KivoException when it does not come up.
inline std::unique_ptr<dev::DevService> startService(dev::DevServiceOptions options)
{
    auto s = std::make_unique<dev::DevService>(std::move(options));
    s->start();
    return s;
}

inline std::unique_ptr<dev::DevService>
startService(const QTemporaryDir& dir, QList<QPair<QString, QString>> settings = {}, IClock* clock = nullptr)
{
    dev::DevServiceOptions o = demoOptions(dir);
    o.clock = clock; // the system clock when null
    // Every test client comes from loopback: the per-address login rate would meter the tests, not an outsider.
    o.settings.append({QStringLiteral("LoginBurstPerAddress"), QStringLiteral("1000000")});
    o.settings += settings;
    return startService(std::move(o));
}

// A service for the tests of logins, on a new store in dir (stop the service on the old one first): time from clock,
// password keys counted by hasher, and the per-address login rate as configured, not lifted as startService lifts it.
inline std::unique_ptr<dev::DevService> startLoginService(const QTemporaryDir& dir, IClock& clock,
                                                          dev::PasswordHasher& hasher,
                                                          QList<QPair<QString, QString>> settings = {})
{
    removeStore(dir);
    dev::DevServiceOptions o = demoOptions(dir);
    o.clock = &clock;
    o.passwordHasher = &hasher;
    o.settings += settings;
    return startService(std::move(o));
}

inline std::unique_ptr<rpc::Endpoint> mainCompose(const dev::DevService& s)
{
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    c->setTargetURL(s.mainUrl());
    c->apply();
    c->message()->setCompressionBufferSize(5242880);
    return c;
}

inline std::unique_ptr<rpc::Endpoint> matchCompose(const dev::DevService& s)
{
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    c->setTargetURL(s.matchUrl());
    const rpc::MatchEncryptionSettings keys;
    c->setEncryption(keys.method, keys.sendKey, keys.receiveKey);
    c->apply();
    return c;
}

inline QString encipher(const QString& password)
{
    return encryptValue(QStringLiteral("6F0E93C7"), password, 1);
}

// Logs in and fills the bet user record; the login ID, or 0 with the code in code.
inline qint64 login(MainContract::IClientService& betting, const QString& user, const QString& password,
                    QString* code = nullptr)
{
    MainContract::LoginInfo info;
    info.aUserName = user;
    info.aPassword = encipher(password);
    qint64 loginId = 0;
    auto r = betting.login(&info, loginId);
    if (code != nullptr)
        *code = r->StrTag;
    return r->Result ? loginId : 0;
}

struct Session
{
    qint64 loginId = 0;
    qint64 userId = 0;
    QString userName;
    double amount = 0;
    double frozen = 0;
};

inline Session refresh(MainContract::IClientService& betting, qint64 loginId)
{
    std::unique_ptr<MainContract::LoginVO> l;
    std::unique_ptr<MainContract::UserVO> u;
    auto r = betting.getLoginVOAndUserVO(loginId, l, u);
    Session s;
    if (!r->Result || !l || !u)
        return s;
    s.loginId = l->LoginId;
    s.userId = u->UserId;
    s.userName = l->UserName;
    s.amount = u->AmountFund;
    s.frozen = u->FrozenFund;
    return s;
}

// The demo user logged in on a main channel of its own (the channel carries the session).
struct DemoClient
{
    std::unique_ptr<rpc::Endpoint> main;
    std::unique_ptr<MainContract::IClientService> betting;
    Session session; // loginId 0 when the login failed
};

inline DemoClient loginDemo(const dev::DevService& s)
{
    DemoClient c;
    c.main = mainCompose(s);
    c.betting = MainContract::createClientService(c.main->message(), c.main->channel());
    const qint64 loginId = login(*c.betting, QStringLiteral("demo"), QStringLiteral("kivo2026"));
    if (loginId > 0)
        c.session = refresh(*c.betting, loginId);
    return c;
}

// The issue on sale for a game, from the match endpoint.
inline QString currentIssue(const dev::DevService& s, int lottoId)
{
    auto compose = matchCompose(s);
    return MatchContract::createMatchService(compose->message(), compose->channel())
        ->getCurrentIssue(QString::number(lottoId));
}

// One bet line: match number, chosen titles, banker.
struct Line
{
    int id;
    QStringList titles;
    bool banker = false;
};

// A bet composed exactly as the bet slip composes it.
struct ComposedBet
{
    QStringList contents;
    int preEndMinutes = 0;
    qint64 money = 0;
};

inline ComposedBet compose(int lottoId, const QList<Line>& lines, const QStringList& modes, int multiple)
{
    SlipLines orders;
    for (const Line& l : lines) {
        auto item = std::make_unique<SlipLine>();
        item->setID(l.id);
        item->setOrderMemo(l.titles.join(u','));
        item->setFixed(l.banker);
        orders.add(std::move(item));
    }
    ScriptedPrompter prompter;
    BetScheme scheme(*gameById(lottoId), prompter);
    scheme.setOrders(&orders);
    scheme.setCheckedModes(modes);
    scheme.setMultiple(multiple);
    scheme.recount();
    const QStringList items = kivo::splitCommaText(scheme.buildBetText());
    ComposedBet bet;
    bet.contents = items.mid(0, items.size() - 2);
    bet.preEndMinutes = items.last().toInt();
    bet.money = static_cast<qint64>(scheme.orderMoney());
    return bet;
}

struct BetRequest
{
    MainContract::BetUserInfo user;
    MainContract::BetWareInfo ware;
    MainContract::BetSchemeInfo scheme;
    MainContract::BetAutoBuySettings autoBuy;
    MainContract::CASignInfo sign;
};

inline void fillRequest(BetRequest& r, const Session& s, int lottoId, const QString& issue, const ComposedBet& bet,
                        int multiple)
{
    r.user.UserID = s.userId;
    r.user.LoginID = s.loginId;
    r.user.UserName = s.userName;
    r.ware.LotteryID = lottoId;
    r.ware.WareIssue = issue;
    r.ware.Rule = gameById(lottoId)->lottoName();
    r.scheme.BetSchemeForm = 1;
    for (const QString& c : bet.contents)
        r.scheme.betContents()->add(c);
    r.scheme.multiple = multiple;
    r.scheme.Money = static_cast<double>(bet.money);
    r.scheme.PreEndMinutesByTicket = bet.preEndMinutes;
}

inline std::unique_ptr<MainContract::CommandResult>
personalBet(MainContract::IClientService& betting, BetRequest& r,
            std::unique_ptr<MainContract::BetVoucherInfo>* voucherOut = nullptr)
{
    std::unique_ptr<MainContract::BetVoucherInfo> voucher;
    auto result = betting.personalBet(&r.user, &r.ware, &r.scheme, 9, &r.autoBuy, &r.sign, voucher);
    if (voucherOut != nullptr)
        *voucherOut = std::move(voucher);
    return result;
}

} // namespace devtest
