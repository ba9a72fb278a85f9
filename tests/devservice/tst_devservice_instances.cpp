// Two devservice instances on one store: any instance serves any client, and the money stays exact when
// clients of one account bet through both at once.

#include "BoundAddressChannel.h"
#include "CookieChannel.h"
#include "DevSeed.h"
#include "DevServiceFixture.h"
#include "DevStore.h"

#include <QElapsedTimer>
#include <QUrl>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace MainContract;

class TestDevServiceInstances : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sessionMadeOnOneIsServedAndEndedOnTheOther();
    void betsThroughBothInstancesKeepTheBalanceExact();
    void sameRequestAtOnceThroughBothInstancesPlacesOneOrder();
    void workOnOneAccountThroughBothInstancesLosesNoUpdate_data();
    void workOnOneAccountThroughBothInstancesLosesNoUpdate();
    void guessesAtOneNameAreCountedByBothInstancesTogether();

private:
    int port(int instance) const { return QUrl(m_services.at(instance)->mainUrl()).port(); }

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<dev::DevService>> m_services;
};

void TestDevServiceInstances::init()
{
    DEVTEST_REQUIRE_STORE();
    m_services.push_back(devtest::startService(m_dir));
    // The second instance only opens the store the first one seeded.
    dev::DevServiceOptions o;
    o.dbPath = devtest::storeLocation(m_dir);
    m_services.push_back(std::make_unique<dev::DevService>(o));
    m_services.back()->start();
}

void TestDevServiceInstances::cleanup()
{
    m_services.clear();
    devtest::removeStore(m_dir);
}

void TestDevServiceInstances::sessionMadeOnOneIsServedAndEndedOnTheOther()
{
    devtest::CookieChannel channel(port(0));
    rpc::Message message;
    auto betting = createClientService(&message, &channel);
    const qint64 loginId = devtest::login(*betting, QStringLiteral("demo"), QStringLiteral("kivo2026"));
    QVERIFY(loginId != 0);
    QVERIFY(!channel.cookie.empty());

    channel.setPort(port(1));
    QCOMPARE(devtest::refresh(*betting, loginId).userName, QStringLiteral("demo"));

    // Log-out on the second instance ends the session on the first.
    httplib::Client client("127.0.0.1", port(1));
    const auto out = client.Delete("/bin", {{"Cookie", channel.cookie}});
    QVERIFY(out);
    QCOMPARE(out->status, 204);
    channel.setPort(port(0));
    std::unique_ptr<LoginVO> l;
    std::unique_ptr<UserVO> u;
    QCOMPARE(betting->getLoginVOAndUserVO(loginId, l, u)->StrTag, QStringLiteral("Bet902"));
}

void TestDevServiceInstances::betsThroughBothInstancesKeepTheBalanceExact()
{
    constexpr int Clients = 8;
    constexpr qint64 RunMs = 20000;
    const QString issue = devtest::currentIssue(*m_services.front(), 44);
    QVERIFY(!issue.isEmpty());
    const auto bet
        = devtest::compose(44, {{1, {QStringLiteral("胜"), QStringLiteral("平")}}, {2, {QStringLiteral("负")}}},
                           {QStringLiteral("2串1")}, 1);
    QVERIFY(bet.money > 0);

    // Eight clients of one account rich enough for the whole run, each on a session of its own, every other bet
    // on the other instance.
    dev::ensureUser(m_services.front()->store(), QStringLiteral("rich"), QStringLiteral("kivo2026"),
                    QStringLiteral("rich@kivo.example"), 100000000, QDateTime::currentDateTime());
    struct Client : devtest::CookieClient
    {
        using CookieClient::CookieClient;
        devtest::Session session;
    };
    std::vector<Client> clients;
    for (int i = 0; i < Clients; ++i) {
        Client& c = clients.emplace_back(port(i % 2));
        const qint64 loginId = devtest::login(*c.betting, QStringLiteral("rich"), QStringLiteral("kivo2026"));
        QVERIFY(loginId != 0);
        c.session = devtest::refresh(*c.betting, loginId);
        QVERIFY(c.session.userId != 0);
    }
    const qint64 startFen
        = qRound64(devtest::refresh(*clients.front().betting, clients.front().session.loginId).amount * 100);

    std::atomic<qint64> accepted {0};
    std::atomic<qint64> failed {0};
    std::vector<std::thread> threads;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Clients; ++i) {
        threads.emplace_back([&, i] {
            Client& c = clients[i];
            for (int n = 0; clock.elapsed() < RunMs; ++n) {
                c.channel->setPort(port((i + n) % 2));
                devtest::BetRequest r;
                devtest::fillRequest(r, c.session, 44, issue, bet, 1);
                try {
                    if (devtest::personalBet(*c.betting, r)->Result)
                        ++accepted;
                } catch (const std::exception&) {
                    ++failed;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    qInfo("%lld bets accepted through two instances", static_cast<long long>(accepted.load()));
    QCOMPARE(failed.load(), 0);
    QVERIFY(accepted.load() > 0);
    for (int instance : {0, 1}) {
        Client& c = clients.front();
        c.channel->setPort(port(instance));
        const qint64 endFen = qRound64(devtest::refresh(*c.betting, c.session.loginId).amount * 100);
        QCOMPARE(endFen, startFen - accepted.load() * bet.money * 100);
    }
}

// A client that repeats a bet on the other instance before the first answer came: sixteen copies of each
// request, half on each instance, all let go at once. Each gets the one order's voucher; the money goes once.
void TestDevServiceInstances::sameRequestAtOnceThroughBothInstancesPlacesOneOrder()
{
    constexpr int Copies = 16;
    constexpr int Requests = 10;
    const QString issue = devtest::currentIssue(*m_services.front(), 44);
    const auto bet
        = devtest::compose(44, {{1, {QStringLiteral("胜"), QStringLiteral("平")}}, {2, {QStringLiteral("负")}}},
                           {QStringLiteral("2串1")}, 1);
    std::vector<std::unique_ptr<devtest::CookieClient>> clients;
    std::vector<devtest::Session> sessions;
    for (int i = 0; i < Copies; ++i) {
        clients.push_back(std::make_unique<devtest::CookieClient>(port(i % 2)));
        const qint64 loginId
            = devtest::login(*clients.back()->betting, QStringLiteral("demo"), QStringLiteral("kivo2026"));
        QVERIFY(loginId != 0);
        sessions.push_back(devtest::refresh(*clients.back()->betting, loginId));
    }
    const qint64 startFen = qRound64(sessions.front().amount * 100);
    for (int n = 0; n < Requests; ++n) {
        std::vector<qint64> orders(Copies, -1);
        std::atomic<int> ready {0};
        std::vector<std::thread> threads;
        for (int i = 0; i < Copies; ++i) {
            threads.emplace_back([&, i] {
                devtest::CookieClient& c = *clients[i];
                c.channel->setCallHeader("Kivo-Request-Id",
                                         "5e0c1f2a-7d3b-4c9e-8a1f-00000000000" + QByteArray::number(n));
                devtest::BetRequest r;
                devtest::fillRequest(r, sessions[i], 44, issue, bet, 1);
                ++ready;
                while (ready < Copies)
                    std::this_thread::yield();
                try {
                    std::unique_ptr<BetVoucherInfo> voucher;
                    if (devtest::personalBet(*c.betting, r, &voucher)->Result && voucher)
                        orders[i] = voucher->OrderId;
                } catch (const std::exception&) {
                    orders[i] = -2;
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        QVERIFY2(orders.front() > 0, qPrintable(QString::number(orders.front())));
        for (const qint64 order : orders)
            QCOMPARE(order, orders.front());
    }
    for (int instance : {0, 1}) {
        devtest::CookieClient& c = *clients.front();
        c.channel->setPort(port(instance));
        QCOMPARE(qRound64(devtest::refresh(*c.betting, sessions.front().loginId).amount * 100),
                 startFen - Requests * bet.money * 100);
    }
}

void TestDevServiceInstances::workOnOneAccountThroughBothInstancesLosesNoUpdate_data()
{
    QTest::addColumn<bool>("uploads");
    QTest::newRow("uploads against the daily quota") << true;
    QTest::newRow("wrong passwords against the lock") << false;
}

// Sixteen clients of one account at once, half on each instance: every count an instance decides on is counted
// one after another, so the quota admits exactly its number of files and the lock comes after exactly
// MaxLoginFailures guesses, however the requests meet.
void TestDevServiceInstances::workOnOneAccountThroughBothInstancesLosesNoUpdate()
{
    QFETCH(bool, uploads);
    constexpr int Clients = 16;
    constexpr int Tries = 3;
    constexpr int FilesPerDay = 10;
    m_services.front()->store().setSetting(QStringLiteral("UploadFilesPerDay"), QString::number(FilesPerDay));
    m_services.front()->store().setSetting(QStringLiteral("MaxLoginFailures"), QStringLiteral("5"));
    std::vector<std::unique_ptr<devtest::CookieClient>> clients;
    for (int i = 0; i < Clients; ++i) {
        clients.push_back(std::make_unique<devtest::CookieClient>(port(i % 2)));
        if (uploads)
            QVERIFY(devtest::login(*clients.back()->betting, QStringLiteral("demo"), QStringLiteral("kivo2026")) != 0);
    }
    std::mutex mutex;
    QMap<QString, int> answers;
    std::atomic<bool> go {false};
    std::vector<std::thread> threads;
    for (int i = 0; i < Clients; ++i) {
        threads.emplace_back([&, i] {
            IClientService& betting = *clients[i]->betting;
            while (!go)
                std::this_thread::yield();
            for (int n = 0; n < Tries; ++n) {
                QString answer;
                if (uploads) {
                    QString name;
                    answer = betting.uploadTickets("1:[3]/2:[0]\r\n", name)->Result ? QStringLiteral("stored")
                                                                                    : QStringLiteral("refused");
                } else {
                    devtest::login(betting, QStringLiteral("demo"), QStringLiteral("guess%1").arg(n), &answer);
                }
                std::lock_guard lock(mutex);
                ++answers[answer];
            }
        });
    }
    go = true;
    for (std::thread& t : threads)
        t.join();
    qInfo() << answers;
    if (uploads) {
        // An account uploads one file at a time, so some of these were refused as busy rather than over the quota:
        // after them, one client fills the quota alone. Lost updates would let more than the quota in.
        const int together = answers.value(QStringLiteral("stored"));
        QVERIFY(together >= 1 && together <= FilesPerDay);
        QCOMPARE(together + answers.value(QStringLiteral("refused")), Clients * Tries);
        int alone = 0;
        for (int n = 0; n < FilesPerDay + 2; ++n) {
            QString name;
            if (clients.front()->betting->uploadTickets("1:[3]/2:[0]\r\n", name)->Result)
                ++alone;
        }
        QCOMPARE(together + alone, FilesPerDay);
    } else {
        // Four guesses counted, the fifth locks the address, every later one finds it locked.
        QCOMPARE(answers.value(QStringLiteral("User0011")), 4);
        QCOMPARE(answers.value(QStringLiteral("User0015")), 1);
        QCOMPARE(answers.value(QStringLiteral("User0014")), Clients * Tries - 5);
    }
}

// The ceiling on guesses at one name holds for the instances together: they count in the store.
void TestDevServiceInstances::guessesAtOneNameAreCountedByBothInstancesTogether()
{
    constexpr int PerHour = 5;
    m_services.front()->store().setSetting(QStringLiteral("AccountGuessesPerHour"), QString::number(PerHour));
    QStringList codes;
    for (int i = 0; i < 4 * PerHour; ++i) {
        devtest::AddressClient client(QStringLiteral("127.0.0.%1").arg(40 + i), port(i % 2));
        QString code;
        devtest::login(*client.betting, QStringLiteral("demo"), QStringLiteral("guess%1").arg(i), &code);
        codes << code;
    }
    QCOMPARE(codes.count(QStringLiteral("User0011")), PerHour);
    QCOMPARE(codes.count(QStringLiteral("User0014")), 3 * PerHour);
    QCOMPARE(codes.mid(0, PerHour), QStringList(PerHour, QStringLiteral("User0011")));
}

QTEST_MAIN(TestDevServiceInstances)
#include "tst_devservice_instances.moc"
