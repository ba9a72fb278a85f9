// Many bets at once from several connections against one account, and malformed requests: the service
// neither loses nor doubles a debit and keeps serving whatever it is sent.

#include "Clock.h"
#include "DevServiceFixture.h"
#include "DevSettings.h"

#include <QThread>
#include <atomic>
#include <httplib.h>

using namespace MainContract;

// Drives a real service over HTTP and checks two things: that concurrent debits on one account add
// up, and that broken or oversized requests are refused without taking the service down. QtTest
// calls init and cleanup around every test function and every data row, so each case has its own
// service instance with a 65536-byte request limit. The parallel test counts outcomes in worker
// threads and then compares those counts with the balance and the statement. The request tests end
// with serviceAnswers, which proves that a normal call still works afterwards.
class TestDevServiceStress : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void parallelBetsKeepTheBalance();
    void malformedRequests_data();
    void malformedRequests();
    void oversizedBodyIsRefused();

private:
    bool serviceAnswers();
    // Declared before m_service, so if a service is still running at destruction it goes first and
    // the directory after it.
    QTemporaryDir m_dir;
    std::unique_ptr<dev::DevService> m_service;
};

void TestDevServiceStress::init()
{
    m_service = devtest::startService(m_dir, {{QStringLiteral("MaxRequestBytes"), QStringLiteral("65536")}});
}

// The directory outlives the single test, so the database has to go or the next case would inherit
// its balance. The service is destroyed first, so that it no longer holds the file when it is
// removed.
void TestDevServiceStress::cleanup()
{
    m_service.reset();
    QFile::remove(m_dir.filePath(QStringLiteral("service.db")));
}

// Builds a new compose for each call, so the answer doesn't depend on a connection that an earlier
// bad request may have spoiled.
bool TestDevServiceStress::serviceAnswers()
{
    auto compose = devtest::matchCompose(*m_service);
    auto config = MatchContract::createClientService(compose->message(), compose->channel());
    return config->getClientVer(100) == QStringLiteral("1.90");
}

void TestDevServiceStress::parallelBetsKeepTheBalance()
{
    constexpr int Threads = 6;
    constexpr int BetsPerThread = 10;
    auto probe = devtest::mainCompose(*m_service);
    auto probeBetting = createClientService(probe->message(), probe->channel());
    const qint64 firstLogin = devtest::login(*probeBetting, QStringLiteral("demo"), QStringLiteral("kivo2026"));
    const devtest::Session start = devtest::refresh(*probeBetting, firstLogin);
    // The later sums rest on this starting balance; a database left over from another case would
    // already show up here.
    QCOMPARE(start.amount, 10000.0);

    auto matchCompose = devtest::matchCompose(*m_service);
    const QString issue = MatchContract::createMatchService(matchCompose->message(), matchCompose->channel())
                              ->getCurrentIssue(QStringLiteral("44"));

    // Worker threads only count, and the main thread asserts once they have finished. The accepted
    // total is kept in whole yuan, so adding it up loses nothing.
    std::atomic<qint64> accepted {0};
    std::atomic<int> refusedForBalance {0};
    std::atomic<int> unexpected {0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop variable moves on while the thread runs; the
        // counters and the issue are shared by reference.
        threads.emplace_back(QThread::create([&, t] {
            try {
                // Each thread its own transport and its own login.
                auto compose = devtest::mainCompose(*m_service);
                auto betting = createClientService(compose->message(), compose->channel());
                const qint64 loginId = devtest::login(*betting, QStringLiteral("demo"), QStringLiteral("kivo2026"));
                const devtest::Session s = devtest::refresh(*betting, loginId);
                for (int i = 0; i < BetsPerThread; ++i) {
                    // Multiples run from 100 to 106, so stakes differ between neighbouring bets: t
                    // = 2, i = 3 gives 23 % 7 = 2, hence 102 and a stake of 204 yuan.
                    const int multiple = 100 + (t * BetsPerThread + i) % 7;
                    const auto bet = devtest::compose(44, {{1 + i % 5, {QStringLiteral("胜")}}},
                                                      {QStringLiteral("单关")}, multiple);
                    devtest::BetRequest r;
                    devtest::fillRequest(r, s, 44, issue, bet, multiple);
                    auto result = devtest::personalBet(*betting, r);
                    // Acceptance needs both a true Result and an empty StrTag. A refusal for lack
                    // of balance is an expected outcome here; everything else fails the test.
                    if (result->Result && result->StrTag.isEmpty())
                        accepted += bet.money;
                    else if (result->StrTag == QStringLiteral("Account0002"))
                        ++refusedForBalance;
                    else
                        ++unexpected;
                }
            } catch (...) {
                // An exception leaving the thread function would end the whole process, so it is
                // turned into a count.
                ++unexpected;
            }
        }));
        threads.back()->start();
    }
    for (auto& t : threads)
        QVERIFY(t->wait(120000));
    // Zero here also means that no thread stopped early, so all 60 bets were either accepted or
    // refused for balance. The row count below relies on that.
    QCOMPARE(unexpected.load(), 0);
    // 60 bets of 200 to 212 yuan cannot all fit into 10000 yuan.
    QVERIFY(refusedForBalance.load() > 0);
    const devtest::Session end = devtest::refresh(*probeBetting, firstLogin);
    // For example, 48 accepted bets totalling 9888 yuan must leave 112. A lost debit leaves more,
    // a doubled one less.
    QCOMPARE(end.amount, start.amount - static_cast<double>(accepted.load()));
    QVERIFY(end.amount >= 0);

    // The statement agrees: one movement per accepted bet, amounts summing to the debits.
    const double now = kivo::toDayCount(QDateTime::currentDateTime());
    std::unique_ptr<AccountChangeArray> changes;
    QVERIFY(probeBetting->getAccountDetails(start.userId, now - 1, now + 1, 43, changes)->Result);
    double sum = 0;
    for (int i = 0; i < changes->count(); ++i)
        sum += changes->items(i)->AMOUNT;
    QCOMPARE(sum, static_cast<double>(accepted.load()));
    // The sum alone could hide a split or merged movement, so rows are counted too: 12 refusals
    // out of 60 must leave 48 rows.
    QCOMPARE(changes->count(), Threads * BetsPerThread - refusedForBalance.load());
}

void TestDevServiceStress::malformedRequests_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    const rpc::Encryption clear;
    // Builds the bytes a client would send. An empty write function adds no parameters, which is
    // how the missing parameter row is made.
    const auto request = [&clear](const char* library, const char* interfaceName, const char* operation,
                                  const std::function<void(rpc::Message&)>& write, const rpc::Encryption& encryption) {
        rpc::Message m;
        m.initializeRequest(library, interfaceName, operation);
        if (write)
            write(m);
        return m.requestData(encryption);
    };
    QTest::newRow("garbage") << "/bin" << QByteArray("GET / HTTP/1.0 garbage \x01\x02\x03", 28);
    QTest::newRow("empty") << "/bin" << QByteArray();
    // A well-formed message cut to its first 10 bytes.
    QTest::newRow("truncated") << "/bin"
                               << request("GmClientServerLibrary", "ClientService", "Login", {}, clear).left(10);
    QTest::newRow("unknown operation") << "/bin"
                                       << request("GmClientServerLibrary", "ClientService", "DropTables", {}, clear);
    QTest::newRow("unknown interface") << "/bin" << request("GmClientServerLibrary", "Nobody", "Login", {}, clear);
    QTest::newRow("wrong type") << "/bin"
                                << request(
                                       "GmClientServerLibrary", "ClientService", "Login",
                                       [](rpc::Message& m) { m.writeInteger("aLoginInfo", 5); }, clear);
    QTest::newRow("missing parameter") << "/bin"
                                       << request("GmClientServerLibrary", "ClientService", "GetHistoryOrders", {},
                                                  clear);
    QTest::newRow("clear text to the encrypted endpoint")
        << "/match"
        << request(
               "GladmereClientLibrary", "ClientService", "GetClientVer",
               [](rpc::Message& m) { m.writeInteger("aAppID", 100); }, clear);
    // Well-formed and encrypted, but under a key set here instead of the one from
    // MatchEncryptionSettings.
    rpc::Encryption wrongKey;
    wrongKey.EncryptionMethod = rpc::Encryption::TripleDes;
    wrongKey.EncryptionSendKey = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    wrongKey.EncryptionRecvKey = wrongKey.EncryptionSendKey;
    QTest::newRow("wrong key") << "/match"
                               << request(
                                      "GladmereClientLibrary", "ClientService", "GetClientVer",
                                      [](rpc::Message& m) { m.writeInteger("aAppID", 100); }, wrongKey);
}

void TestDevServiceStress::malformedRequests()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    httplib::Client http("127.0.0.1", m_service->port());
    auto res = http.Post(path.toStdString(), body.toStdString(), "application/octet-stream");
    // A null result means that no HTTP response came back, so simply dropping the connection does
    // not count as a refusal.
    QVERIFY(res);
    // Either an error reply the client raises, or a plain HTTP refusal; never a normal answer.
    if (res->status == 200) {
        rpc::Message reply;
        rpc::Encryption encryption;
        // Replies from /match are read with the client's own keys, whatever the request was
        // encrypted with; /bin replies use the default settings.
        if (path == QStringLiteral("/match")) {
            const rpc::MatchEncryptionSettings keys;
            encryption.EncryptionMethod = keys.method;
            encryption.EncryptionSendKey = keys.sendKey;
            encryption.EncryptionRecvKey = keys.receiveKey;
        }
        QVERIFY_THROWS_EXCEPTION(KivoException, reply.readReply(QByteArray::fromStdString(res->body), encryption));
    } else {
        QVERIFY(res->status >= 400);
    }
    QVERIFY(serviceAnswers());
}

void TestDevServiceStress::oversizedBodyIsRefused()
{
    httplib::Client http("127.0.0.1", m_service->port());
    auto res = http.Post("/bin", std::string(70000, 'x'), "application/octet-stream");
    QVERIFY(res);
    QCOMPARE(res->status, 413);
    QVERIFY(serviceAnswers());
    // An upload over the limit through the real proxy fails as a transport error, nothing is stored.
    auto compose = devtest::mainCompose(*m_service);
    auto betting = createClientService(compose->message(), compose->channel());
    QString name;
    // 70000 identical bytes would compress to far less than 65536 and slip under the limit, so the
    // body must go out uncompressed.
    compose->message()->setUseCompression(false);
    QVERIFY_THROWS_EXCEPTION(KivoException, betting->uploadTickets(QByteArray(70000, '1'), name));
    QVERIFY(serviceAnswers());
}

QTEST_GUILESS_MAIN(TestDevServiceStress)
#include "tst_devservice_stress.moc"
