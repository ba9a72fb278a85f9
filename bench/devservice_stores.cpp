// Accepted bets per second: SQLite with one devservice process, PostgreSQL with one and with two processes on
// one database (as a distributor runs them behind a balancer); eight clients on one account, then spread over
// 100 accounts. Prints each figure and the ratios.
// bench_devservice_stores [SECONDS per run, default 5] [ROUNDS, default 1]: each round's figures, then (with
// several rounds) the medians of the figures and of each round's ratios.

#include "CookieChannel.h"
#include "DevSeed.h"
#include "DevServiceFixture.h"
#include "DevStore.h"
#include "PostgresCluster.h"
#include "RunningDevService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace MainContract;

namespace {

constexpr int Clients = 8;

QString currentIssue(const QString& matchUrl, int lottoId)
{
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    c->setTargetURL(matchUrl);
    const rpc::MatchEncryptionSettings keys;
    c->setEncryption(keys.method, keys.sendKey, keys.receiveKey);
    c->apply();
    return MatchContract::createMatchService(c->message(), c->channel())->getCurrentIssue(QString::number(lottoId));
}

// Bets per second through devservice processes on the store at location, the clients spread over accounts;
// negative when an instance did not start.
double betsPerSecond(const QString& location, int instances, int accounts, int seconds)
{
    std::vector<devtest::Running> services;
    std::vector<int> ports;
    for (int i = 0; i < instances; ++i) {
        QStringList args {QStringLiteral("--db"),      location,
                          QStringLiteral("--port"),    QStringLiteral("0"),
                          QStringLiteral("--setting"), QStringLiteral("PasswordIterations=1000")};
        if (i == 0)
            args << QStringLiteral("--seed") << QStringLiteral("demo");
        services.push_back(devtest::startProcess(QStringLiteral(KIVO_DEVSERVICE), args));
        ports.push_back(QUrl(services.back().values.value(QStringLiteral("main-url"))).port());
        if (ports.back() <= 0)
            return -1;
    }
    // Accounts of their own, rich enough never to run out within a run (the demo's balance would).
    QStringList names;
    {
        DevStore store(location);
        store.open();
        const QDateTime now = QDateTime::currentDateTime();
        for (int a = 0; a < accounts; ++a) {
            names << QStringLiteral("bench%1").arg(a);
            dev::ensureUser(store, names.last(), QStringLiteral("kivo2026"),
                            names.last() + QStringLiteral("@kivo.example"), 100000000, now);
        }
    }
    const QString issue = currentIssue(services.front().values.value(QStringLiteral("match-url")), 44);
    const auto bet
        = devtest::compose(44, {{1, {QStringLiteral("胜"), QStringLiteral("平")}}, {2, {QStringLiteral("负")}}},
                           {QStringLiteral("2串1")}, 1);

    std::atomic<qint64> accepted {0};
    std::atomic<bool> counting {false};
    std::atomic<bool> stop {false};
    std::vector<std::thread> threads;
    for (int c = 0; c < Clients; ++c) {
        threads.emplace_back([&, c] {
            devtest::CookieClient client(ports.at(c % instances));
            IClientService& betting = *client.betting;
            const qint64 loginId = devtest::login(betting, names.at(c % accounts), QStringLiteral("kivo2026"));
            const devtest::Session session = devtest::refresh(betting, loginId);
            for (int n = 0; !stop; ++n) {
                devtest::BetRequest r;
                devtest::fillRequest(r, session, 44, issue, bet, 1);
                // The client itself turns to the other instance every other bet, as behind a balancer.
                client.channel->setPort(ports.at((c + n) % instances));
                if (devtest::personalBet(betting, r)->Result && counting)
                    ++accepted;
            }
        });
    }
    // Counted once every instance's workers have their connections and statements ready, as in a long run.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    counting = true;
    QElapsedTimer clock;
    clock.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    const double rate = static_cast<double>(accepted.load()) * 1000.0 / static_cast<double>(clock.elapsed());
    for (devtest::Running& s : services) {
        s.process->terminate();
        s.process->waitForFinished(10000);
    }
    return rate;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 1;
    PostgresCluster cluster;
    if (!cluster.start()) {
        std::fprintf(stderr, "bench_devservice_stores: %s\n", qPrintable(cluster.error()));
        return 1;
    }
    QTemporaryDir dir;
    int run = 0;
    // Per column: every round's figures, and the ratios of the same round (whose runs are next to each other).
    std::vector<double> figures[3][2];
    std::vector<double> ratios[2][2];
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
    };
    const auto print = [&](const char* title, const std::function<double(const std::vector<double>&)>& pick) {
        std::printf("%-28s %14s %14s\n", title, "one account", "100 accounts");
        const char* names[] = {"SQLite, one instance", "PostgreSQL, one instance", "PostgreSQL, two instances"};
        for (int row = 0; row < 3; ++row)
            std::printf("%-28s %14.1f %14.1f\n", names[row], pick(figures[row][0]), pick(figures[row][1]));
        std::printf("%-28s %14.2f %14.2f\n", "PostgreSQL 1 / SQLite", pick(ratios[0][0]), pick(ratios[0][1]));
        std::printf("%-28s %14.2f %14.2f\n", "PostgreSQL 2 / PostgreSQL 1", pick(ratios[1][0]), pick(ratios[1][1]));
        std::fflush(stdout);
    };
    for (int round = 0; round < rounds; ++round) {
        for (int spread = 0; spread < 2; ++spread) {
            const int accounts = spread == 0 ? 1 : 100;
            figures[0][spread].push_back(
                betsPerSecond(dir.filePath(QStringLiteral("run%1.db").arg(++run)), 1, accounts, seconds));
            // Every other round the two instances run first, so a machine getting busier or quieter during the
            // run favours neither.
            double postgres[2] = {0, 0};
            for (int i = 0; i < 2; ++i) {
                const int instances = round % 2 == 0 ? i + 1 : 2 - i;
                const QString database = QStringLiteral("bench_%1").arg(++run);
                cluster.recreateDatabase(database);
                postgres[instances - 1] = betsPerSecond(cluster.url(database), instances, accounts, seconds);
            }
            figures[1][spread].push_back(postgres[0]);
            figures[2][spread].push_back(postgres[1]);
            ratios[0][spread].push_back(postgres[0] / figures[0][spread].back());
            ratios[1][spread].push_back(postgres[1] / postgres[0]);
        }
        print("bets/s", [](const std::vector<double>& v) { return v.back(); });
    }
    if (rounds > 1)
        print("median of the rounds", median);
    return 0;
}
