// Two devservice processes on one store while one of them is killed: clients retry a bet with the same
// request identifier against the other, and nothing acknowledged is lost or debited twice.

#include "CookieChannel.h"
#include "DevSeed.h"
#include "DevServiceFixture.h"
#include "DevStore.h"
#include "RunningDevService.h"

#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

using namespace MainContract;

class TestDevServiceFailover : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedInstanceLosesNothingAcknowledged();

private:
    QTemporaryDir m_dir;
};

void TestDevServiceFailover::initTestCase()
{
    DEVTEST_REQUIRE_STORE();
    // The test's HTTP client writes with plain send(): a request under way to the killed instance must fail
    // as an error the bet loop retries, not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

void TestDevServiceFailover::killedInstanceLosesNothingAcknowledged()
{
    const QString store = devtest::storeLocation(m_dir);
    devtest::Running first = devtest::startProcess(
        QStringLiteral(DEVSERVICE_PATH),
        {QStringLiteral("--db"), store, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"),
         QStringLiteral("demo"), QStringLiteral("--setting"), QStringLiteral("PasswordIterations=1000")});
    devtest::Running second
        = devtest::startProcess(QStringLiteral(DEVSERVICE_PATH),
                                {QStringLiteral("--db"), store, QStringLiteral("--port"), QStringLiteral("0")});
    const int ports[2] = {QUrl(first.values.value(QStringLiteral("main-url"))).port(),
                          QUrl(second.values.value(QStringLiteral("main-url"))).port()};
    QVERIFY(ports[0] > 0 && ports[1] > 0);
    const QString issue = QDateTime::currentDateTime().toString(QStringLiteral("yyMM")) + QLatin1Char('1');
    const auto bet
        = devtest::compose(44, {{1, {QStringLiteral("胜"), QStringLiteral("平")}}, {2, {QStringLiteral("负")}}},
                           {QStringLiteral("2串1")}, 1);

    // One account rich enough for the whole run.
    {
        DevStore direct(store);
        direct.open();
        dev::ensureUser(direct, QStringLiteral("rich"), QStringLiteral("kivo2026"), QStringLiteral("rich@kivo.example"),
                        100000000, QDateTime::currentDateTime());
    }
    constexpr int Clients = 8;
    struct Client : devtest::CookieClient
    {
        using CookieClient::CookieClient;
        devtest::Session session;
    };
    std::vector<Client> clients;
    for (int i = 0; i < Clients; ++i) {
        Client& c = clients.emplace_back(ports[i % 2]);
        const qint64 loginId = devtest::login(*c.betting, QStringLiteral("rich"), QStringLiteral("kivo2026"));
        QVERIFY(loginId != 0);
        c.session = devtest::refresh(*c.betting, loginId);
    }
    const qint64 startFen = qRound64(clients.front().session.amount * 100);

    std::atomic<qint64> accepted {0};
    std::atomic<qint64> retried {0};
    std::atomic<qint64> lost {0};
    std::atomic<bool> stop {false};
    std::vector<std::thread> threads;
    for (int i = 0; i < Clients; ++i) {
        threads.emplace_back([&, i] {
            Client& c = clients[i];
            for (int n = 0; !stop; ++n) {
                c.channel->setCallHeader("Kivo-Request-Id",
                                         QByteArray("kivo-bet-") + QByteArray::number(i) + '-' + QByteArray::number(n));
                devtest::BetRequest r;
                devtest::fillRequest(r, c.session, 44, issue, bet, 1);
                // The same request again, on the first instance, when the chosen one does not answer.
                for (int attempt = 0;; ++attempt) {
                    c.channel->setPort(ports[attempt == 0 ? (i + n) % 2 : 0]);
                    try {
                        if (devtest::personalBet(*c.betting, r)->Result)
                            ++accepted;
                        break;
                    } catch (const std::exception& e) {
                        // A busy answer (503) did nothing: the same request is sent again, as a client would.
                        if (attempt == 40) {
                            if (lost++ == 0)
                                qWarning("lost: %s", e.what());
                            break;
                        }
                        ++retried;
                        QThread::msleep(25);
                    }
                }
            }
        });
    }
    // Betting through both instances, the second one killed mid-run, and betting on: each phase lasts until the
    // clients have placed bets in it (counted, not timed, so a busy machine only makes it slower), and at least
    // five seconds so that calls are under way at the kill.
    const auto betFor = [&](qint64 bets) {
        const qint64 target = accepted.load() + bets;
        QElapsedTimer phase;
        phase.start();
        while ((accepted.load() < target || phase.elapsed() < 5000) && phase.elapsed() < 300000)
            QThread::msleep(20);
    };
    betFor(40);
    second.process->kill(); // SIGKILL, mid-run
    second.process->waitForFinished(60000);
    const qint64 beforeKill = accepted.load();
    betFor(40);
    stop = true;
    for (std::thread& t : threads)
        t.join();

    qInfo("%lld bets accepted, %lld retried", static_cast<long long>(accepted.load()),
          static_cast<long long>(retried.load()));
    QCOMPARE(lost.load(), 0);
    QVERIFY(accepted.load() > beforeKill);
    clients.front().channel->setPort(ports[0]);
    const qint64 endFen
        = qRound64(devtest::refresh(*clients.front().betting, clients.front().session.loginId).amount * 100);
    QCOMPARE(endFen, startFen - accepted.load() * bet.money * 100);
    first.process->kill();
    first.process->waitForFinished(60000);
}

QTEST_MAIN(TestDevServiceFailover)
#include "tst_devservice_failover.moc"
