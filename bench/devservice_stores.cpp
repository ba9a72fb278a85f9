// Accepted bets per second: SQLite with one instance, PostgreSQL with one and with two instances on one
// database; eight clients on one account, then spread over 100 accounts. Prints each figure and the ratios.
// bench_devservice_stores [SECONDS per run, default 5]

#include "CookieChannel.h"
#include "DevSeed.h"
#include "DevServiceFixture.h"
#include "PostgresCluster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace GmClientServerLibrary;

namespace {

constexpr int Clients = 8;

// Bets per second through the instances on the store at location, the clients spread over accounts.
double betsPerSecond(const QString& location, int instances, int accounts, int seconds)
{
    std::vector<std::unique_ptr<dev::DevService>> services;
    for (int i = 0; i < instances; ++i) {
        dev::DevServiceOptions o;
        o.dbPath = location;
        o.seedDemo = i == 0;
        o.settings = {{QStringLiteral("PasswordIterations"), QStringLiteral("1000")}};
        services.push_back(std::make_unique<dev::DevService>(o));
        services.back()->start();
    }
    const QDateTime now = QDateTime::currentDateTime();
    QStringList names {QStringLiteral("demo")};
    for (int a = 1; a < accounts; ++a) {
        names << QStringLiteral("bench%1").arg(a);
        dev::ensureUser(services.front()->store(), names.last(), QStringLiteral("kivo2026"),
                        names.last() + QStringLiteral("@kivo.example"), 100000000, now);
    }
    const QString issue = devtest::currentIssue(*services.front(), 44);
    const auto bet
        = devtest::compose(44, {{1, {QStringLiteral("胜"), QStringLiteral("平")}}, {2, {QStringLiteral("负")}}},
                           {QStringLiteral("2串1")}, 1);
    const auto port = [&](int i) { return QUrl(services.at(i % instances)->mainUrl()).port(); };

    std::atomic<qint64> accepted {0};
    std::atomic<bool> stop {false};
    std::vector<std::thread> threads;
    for (int c = 0; c < Clients; ++c) {
        threads.emplace_back([&, c] {
            devtest::CookieClient client(port(c));
            IClientService& betting = *client.betting;
            const qint64 loginId = devtest::login(betting, names.at(c % accounts), QStringLiteral("kivo2026"));
            const devtest::Session session = devtest::refresh(betting, loginId);
            for (int n = 0; !stop; ++n) {
                devtest::BetRequest r;
                devtest::fillRequest(r, session, 44, issue, bet, 1);
                // The client itself turns to the other instance every other bet.
                client.channel->setPort(port(c + n));
                if (devtest::personalBet(betting, r)->Result)
                    ++accepted;
            }
        });
    }
    QElapsedTimer clock;
    clock.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    return static_cast<double>(accepted.load()) * 1000.0 / static_cast<double>(clock.elapsed());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    PostgresCluster cluster;
    if (!cluster.start()) {
        std::fprintf(stderr, "bench_devservice_stores: %s\n", qPrintable(cluster.error()));
        return 1;
    }
    QTemporaryDir dir;
    int run = 0;
    std::printf("%-28s %14s %14s\n", "bets/s", "one account", "100 accounts");
    double sqlite[2] = {0, 0};
    double postgres[2][2] = {{0, 0}, {0, 0}};
    for (int spread = 0; spread < 2; ++spread) {
        const int accounts = spread == 0 ? 1 : 100;
        sqlite[spread] = betsPerSecond(dir.filePath(QStringLiteral("run%1.db").arg(++run)), 1, accounts, seconds);
        for (int instances = 1; instances <= 2; ++instances) {
            const QString database = QStringLiteral("bench_%1").arg(++run);
            cluster.recreateDatabase(database);
            postgres[instances - 1][spread] = betsPerSecond(cluster.url(database), instances, accounts, seconds);
        }
    }
    std::printf("%-28s %14.1f %14.1f\n", "SQLite, one instance", sqlite[0], sqlite[1]);
    std::printf("%-28s %14.1f %14.1f\n", "PostgreSQL, one instance", postgres[0][0], postgres[0][1]);
    std::printf("%-28s %14.1f %14.1f\n", "PostgreSQL, two instances", postgres[1][0], postgres[1][1]);
    std::printf("%-28s %14.2f %14.2f\n", "PostgreSQL 1 / SQLite", postgres[0][0] / sqlite[0],
                postgres[0][1] / sqlite[1]);
    std::printf("%-28s %14.2f %14.2f\n", "PostgreSQL 2 / PostgreSQL 1", postgres[1][0] / postgres[0][0],
                postgres[1][1] / postgres[0][1]);
    return 0;
}
