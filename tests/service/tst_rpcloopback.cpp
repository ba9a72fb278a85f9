// Every operation of the four interfaces through a real HTTP request on loopback: client proxy, dispatcher,
// handler and back, with and without message encryption.

#include "Endpoint.h"
#include "FakeServices.h"
#include "HttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <condition_variable>

using namespace MainContract;

// Sends real HTTP requests to a server in the same process and checks both ends: what the fake
// handlers received and what the client got back. startServer must run before compose, which needs
// the server's address, and both must be given the same encrypted flag to understand each other.
// The failure tests replace the server with bare sockets that refuse, stay silent or hang up, and
// check which exception reaches the caller. Client calls wait for the reply while events keep
// running, which lets those sockets answer from the same thread.
class TestRpcLoopback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bettingOperations_data();
    void bettingOperations();
    void matchAndConfigurationOperations_data();
    void matchAndConfigurationOperations();
    void largeUploadTravelsCompressed();
    void serverExceptionIsRaisedAgain();
    void wrongKeyIsAnError();
    void connectionRefusedIsATransportError();
    void timeoutIsATransportError();
    void replyCutShortIsATransportError();
    void timersRunWhileWaiting();
    void emptyAddressFailsOnlyTheCall();

private:
    void startServer(bool encrypted);
    std::unique_ptr<rpc::Endpoint> compose(const QString& path, bool encrypted);

    fake::Betting m_betting;
    fake::Match m_match;
    // Declared after the fakes, so it is destroyed before them: its dispatchers work on m_betting
    // and m_match.
    std::unique_ptr<HttpServer> m_server;
};

void TestRpcLoopback::init()
{
    m_server.reset();
    // The fakes outlive a test, so an exception class set by serverExceptionIsRaisedAgain would
    // make later calls fail too.
    m_betting.throwClass.clear();
}

void TestRpcLoopback::cleanup()
{
    // cleanup also runs after a failed check, so the server goes away however the test ended.
    m_server.reset();
}

void TestRpcLoopback::startServer(bool encrypted)
{
    m_server = std::make_unique<HttpServer>();
    auto main = fake::mainDispatcher(m_betting);
    // The match dispatcher takes its encryption when it is built, the main one through
    // setEncryption below; both end up with the same settings, so one flag covers both paths.
    auto match = fake::matchDispatcher(m_match, encrypted ? fake::matchEncryption() : rpc::Encryption {});
    if (encrypted)
        main->setEncryption(fake::matchEncryption());
    m_server->addEndpoint(QStringLiteral("/bin"), main);
    m_server->addEndpoint(QStringLiteral("/match"), match);
    QVERIFY(m_server->start() > 0);
}

std::unique_ptr<rpc::Endpoint> TestRpcLoopback::compose(const QString& path, bool encrypted)
{
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    // Needs a started server, as the base address comes from it.
    c->setTargetURL(m_server->baseUrl() + path);
    if (encrypted) {
        const rpc::MatchEncryptionSettings s;
        c->setEncryption(s.method, s.sendKey, s.receiveKey);
    }
    // Address and encryption reach the channel only here, so apply() has to come after both
    // setters.
    c->apply();
    return c;
}

void TestRpcLoopback::bettingOperations_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain") << false;
    QTest::newRow("3des") << true;
}

void TestRpcLoopback::bettingOperations()
{
    QFETCH(bool, encrypted);
    startServer(encrypted);
    auto c = compose(QStringLiteral("/bin"), encrypted);
    // 5 MiB. Set on the message, so it applies to the calls made through it afterwards.
    c->message()->setCompressionBufferSize(5242880);
    auto service = createClientService(c->message(), c->channel());
    auto& b = m_betting;

    // Compares with the result the handler is expected to return: record number 1 with its StrTag
    // replaced. An empty diff means the records are equal, and otherwise the text shows up in the
    // test output.
    auto checkResult = [](const CommandResult* r) {
        auto expected = fake::filled<CommandResult>(1);
        expected->StrTag = QStringLiteral("Bet304");
        QCOMPARE(fake::diff(r, expected.get()), QString());
    };
    // Checks the records the handler got, in parameter order. The count is compared first, and as
    // QCOMPARE leaves the lambda on a mismatch, the index below stays in range.
    auto checkReceived = [&](std::initializer_list<const rpc::Object*> sent) {
        QCOMPARE(b.received.size(), sent.size());
        std::size_t i = 0;
        for (const rpc::Object* s : sent) {
            QCOMPARE(fake::diff(b.received[i].get(), s), QString());
            ++i;
        }
    };

    {
        // Clearing is needed before each checkReceived, which expects the records of a single
        // call. scalars is not cleared in this test, because its checks rely on the handler
        // starting it afresh with the call.
        b.received.clear();
        // Sent records are filled with the numbers 11 to 19 and returned ones with 1 to 8, so no
        // number is used for two different records.
        auto info = fake::filled<LoginInfo>(11);
        qint64 loginId = 0;
        auto r = service->login(info.get(), loginId);
        QCOMPARE(b.lastOperation, QByteArray("Login"));
        checkReceived({info.get()});
        checkResult(r.get());
        // Larger than 32 bits can hold (at most 4294967295), so an id cut to 32 bits on the way
        // would show.
        QCOMPARE(loginId, 9876543210LL);
    }
    auto user = fake::filled<BetUserInfo>(12);
    auto ware = fake::filled<BetWareInfo>(13);
    auto scheme = fake::filled<BetSchemeInfo>(14);
    auto autoBuy = fake::filled<BetAutoBuySettings>(15);
    auto sign = fake::filled<CASignInfo>(16);
    auto together = fake::filled<BetTogetherInitiateSettings>(17);
    {
        b.received.clear();
        std::unique_ptr<BetVoucherInfo> voucher;
        auto r = service->personalBet(user.get(), ware.get(), scheme.get(), 9, autoBuy.get(), sign.get(), voucher);
        checkReceived({user.get(), ware.get(), scheme.get(), autoBuy.get(), sign.get()});
        // Plain values are collected apart from the records: of the six arguments sent, five are
        // in received and the open depth 9 is here.
        QCOMPARE(b.scalars, QList<QVariant>({9}));
        checkResult(r.get());
        QCOMPARE(fake::diff(voucher.get(), fake::filled<BetVoucherInfo>(2).get()), QString());
    }
    {
        b.received.clear();
        std::unique_ptr<BetVoucherInfo> voucher;
        auto r = service->togetherInitiateBet(user.get(), 3, ware.get(), scheme.get(), together.get(), autoBuy.get(),
                                              sign.get(), voucher);
        QCOMPARE(b.lastOperation, QByteArray("TogetherInitiateBet"));
        // The together settings stand between scheme and automatic purchase, and the open depth
        // comes second in the call; swapping two records on either side would fail here.
        checkReceived({user.get(), ware.get(), scheme.get(), together.get(), autoBuy.get(), sign.get()});
        QCOMPARE(b.scalars, QList<QVariant>({3}));
        checkResult(r.get());
        QCOMPARE(fake::diff(voucher.get(), fake::filled<BetVoucherInfo>(3).get()), QString());
    }
    {
        std::unique_ptr<OrderHistoryArray> orders;
        auto r = service->getHistoryOrders(7, 44, 46000.25, 46010.75, -1, 2, orders);
        // Fractions such as .25 and .75 are exact in binary, so the doubles lose nothing to
        // rounding. The -1 shows that a negative integer keeps its sign.
        QCOMPARE(b.scalars, QList<QVariant>({qint64(7), qint64(44), 46000.25, 46010.75, -1, 2}));
        checkResult(r.get());
        QCOMPARE(fake::diff(orders.get(), fake::filled<OrderHistoryArray>(4).get()), QString());
    }
    {
        b.received.clear();
        auto vo = fake::filled<RegisterVO>(18);
        auto r = service->userRegister(vo.get());
        checkReceived({vo.get()});
        checkResult(r.get());
    }
    {
        std::unique_ptr<AccountChangeArray> changes;
        auto r = service->getAccountDetails(123456789012LL, 46000, 46001.5, 3, changes);
        QCOMPARE(b.scalars, QList<QVariant>({123456789012LL, 46000.0, 46001.5, qint64(3)}));
        checkResult(r.get());
        QCOMPARE(fake::diff(changes.get(), fake::filled<AccountChangeArray>(5).get()), QString());
    }
    {
        service->submitWithDraw();
        QCOMPARE(b.lastOperation, QByteArray("SubmitWithDraw"));
    }
    {
        auto r = service->modifyPassword(5, QStringLiteral("旧密码"), QStringLiteral("new"));
        QCOMPARE(b.scalars, QList<QVariant>({qint64(5), QStringLiteral("旧密码"), QStringLiteral("new")}));
        checkResult(r.get());
    }
    {
        b.received.clear();
        auto vo = fake::filled<UserVO>(19);
        auto r = service->modifyUserInfo(77, vo.get());
        QCOMPARE(b.scalars, QList<QVariant>({qint64(77)}));
        checkReceived({vo.get()});
        checkResult(r.get());
    }
    QCOMPARE(service->getWebLoginCookie(QStringLiteral("值")), QStringLiteral("cookie=值"));
    {
        std::unique_ptr<LoginVO> login;
        std::unique_ptr<UserVO> userVo;
        // One reply brings back two records besides the result; the numbers 6 and 7 belong to
        // different classes and have to land in the right pointers.
        auto r = service->getLoginVOAndUserVO(99, login, userVo);
        QCOMPARE(b.scalars, QList<QVariant>({qint64(99)}));
        checkResult(r.get());
        QCOMPARE(fake::diff(login.get(), fake::filled<LoginVO>(6).get()), QString());
        QCOMPARE(fake::diff(userVo.get(), fake::filled<UserVO>(7).get()), QString());
    }
    {
        std::unique_ptr<OrderTogetherArray> list;
        auto r = service->getTogetherList(1001, 2, QStringLiteral("张三"), list);
        QCOMPARE(b.scalars, QList<QVariant>({qint64(1001), 2, QStringLiteral("张三")}));
        checkResult(r.get());
        QCOMPARE(fake::diff(list.get(), fake::filled<OrderTogetherArray>(8).get()), QString());
    }
    {
        QString fileName = QStringLiteral("票.txt");
        const QByteArray tickets("44|1,3|2\r\n45|0|1\r\n");
        auto r = service->uploadTickets(tickets, fileName);
        // The handler saw the original name, although the same variable holds the new one by now:
        // the request carried "票.txt" and the reply "upload/票.txt.已存".
        QCOMPARE(b.scalars, QList<QVariant>({tickets, QStringLiteral("票.txt")}));
        checkResult(r.get());
        QCOMPARE(fileName, QStringLiteral("upload/票.txt.已存"));
    }
}

void TestRpcLoopback::matchAndConfigurationOperations_data()
{
    bettingOperations_data();
}

void TestRpcLoopback::matchAndConfigurationOperations()
{
    using namespace MatchContract;
    QFETCH(bool, encrypted);
    startServer(encrypted);
    auto c = compose(QStringLiteral("/match"), encrypted);
    auto match = createMatchService(c->message(), c->channel());
    // Qualified because both contracts are imported and each has a createClientService for these
    // arguments; the bare name would be ambiguous. The three proxies share one message and one
    // channel, so their calls have to follow one another.
    auto config = MatchContract::createClientService(c->message(), c->channel());
    ManagerServiceProxy manager(c->message(), c->channel());
    auto& m = m_match;

    // 70000 bytes is more than a 16-bit length could express (65535).
    QCOMPARE(match->getCurrentMatch(44), QByteArray(70000, 'm'));
    QCOMPARE(m.scalars, QList<QVariant>({44}));
    // The explicit length keeps the zero byte and what follows it; without it the literal would
    // end after "sp".
    QCOMPARE(match->getCurrentSp(45), QByteArray("sp\0\1", 4));
    QCOMPARE(m.scalars, QList<QVariant>({45}));
    QCOMPARE(match->getMatch(46, QStringLiteral("26001")), QByteArray("26001"));
    QCOMPARE(m.scalars, QList<QVariant>({46, QStringLiteral("26001")}));
    QCOMPARE(match->getServerTime(), 46371.75);
    QCOMPARE(m.lastOperation, QByteArray("GetServerTime"));
    QCOMPARE(match->getCurrentIssue(QStringLiteral("47")), QStringLiteral("第47期"));
    QCOMPARE(manager.getLog(QStringLiteral("2026-12-15")), QByteArray("2026-12-15"));
    QCOMPARE(config->userLogin(QStringLiteral("s"), QStringLiteral("用户"), QStringLiteral("KivoClient"),
                               QStringLiteral("1.90")),
             42);
    QCOMPARE(m.scalars,
             QList<QVariant>(
                 {QStringLiteral("s"), QStringLiteral("用户"), QStringLiteral("KivoClient"), QStringLiteral("1.90")}));
    QCOMPARE(config->getClientVer(100), QStringLiteral("1.91"));
    QCOMPARE(m.scalars, QList<QVariant>({100}));
    // The configuration arrives as raw bytes, so the expected text is converted to UTF-8 before
    // comparing.
    QCOMPARE(config->getClientConfig(100), QStringLiteral("AutoLoginUrl=http://x/%s?t=%s\r\n首页=http://y/").toUtf8());
}

void TestRpcLoopback::largeUploadTravelsCompressed()
{
    startServer(false);
    auto c = compose(QStringLiteral("/bin"), false);
    c->message()->setCompressionBufferSize(5242880);
    auto service = createClientService(c->message(), c->channel());
    QByteArray tickets;
    const QByteArray line("44|20261215001:3,1|20261215002:0|2*1\r\n");
    // A line is 38 bytes, so the loop stops at 10485796 bytes, the first multiple of 38 that
    // reaches 10 MiB. That is more than twice the compression buffer set above.
    while (tickets.size() < 10 * 1024 * 1024)
        tickets += line;
    QString fileName = QStringLiteral("big.txt");
    auto r = service->uploadTickets(tickets, fileName);
    QVERIFY(r);
    QCOMPARE(m_betting.scalars.value(0).toByteArray(), tickets);
    QCOMPARE(fileName, QStringLiteral("upload/big.txt.已存"));
}

void TestRpcLoopback::serverExceptionIsRaisedAgain()
{
    // Encryption is on, so the exception reply has to pass through it as well.
    startServer(true);
    auto c = compose(QStringLiteral("/bin"), true);
    auto service = createClientService(c->message(), c->channel());
    m_betting.throwClass = QStringLiteral("EDatabaseError");
    // Filled beforehand, so the null check at the end really tests the release.
    auto voucher = std::make_unique<BetVoucherInfo>();
    auto scheme = fake::filled<BetSchemeInfo>(1);
    try {
        service->personalBet(nullptr, nullptr, scheme.get(), 0, nullptr, nullptr, voucher);
        QFAIL("no exception");
    } catch (const rpc::ServerException& e) {
        QCOMPARE(e.className(), QStringLiteral("EDatabaseError"));
        QCOMPARE(e.message(), QStringLiteral("失败: PersonalBet"));
    }
    // The out record was released when the call started: a failed call leaves nothing to free.
    QVERIFY(!voucher);
}

void TestRpcLoopback::wrongKeyIsAnError()
{
    startServer(true);
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    c->setTargetURL(m_server->baseUrl() + QStringLiteral("/match"));
    // Only the send key is wrong. The receive key stays right, so the client can still read the
    // server's answer and raises it as a ServerException.
    c->setEncryption(1, QStringLiteral("00112233445566778899AABBCCDDEEFF"), rpc::MatchEncryptionSettings().receiveKey);
    c->apply();
    auto match = MatchContract::createMatchService(c->message(), c->channel());
    // The server cannot read the request and answers with an exception under the receive key.
    QVERIFY_THROWS_EXCEPTION(rpc::ServerException, match->getServerTime());

    // Here the client expects clear text but the server answers encrypted, so reading the reply
    // fails on the client's side; hence the check for the general exception type.
    auto plain = compose(QStringLiteral("/match"), false);
    auto plainMatch = MatchContract::createMatchService(plain->message(), plain->channel());
    QVERIFY_THROWS_EXCEPTION(rpc::Exception, plainMatch->getServerTime());
}

void TestRpcLoopback::connectionRefusedIsATransportError()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // Read before closing, since a closed server reports port 0. The system picked a free port for
    // listen, and once it is closed nobody answers there.
    const quint16 port = probe.serverPort();
    probe.close();
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    c->setTargetURL(QStringLiteral("http://127.0.0.1:%1/bin").arg(port));
    c->apply();
    auto service = createClientService(c->message(), c->channel());
    QVERIFY_THROWS_EXCEPTION(rpc::TransportError, service->submitWithDraw());
}

void TestRpcLoopback::timeoutIsATransportError()
{
    // A server that accepts the connection and never answers.
    QTcpServer silent;
    // Listening is enough: the system completes the connection by itself, so the client connects
    // and then waits in vain.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    c->setTargetURL(QStringLiteral("http://127.0.0.1:%1/bin").arg(silent.serverPort()));
    c->apply();
    static_cast<rpc::HttpChannel*>(c->channel())->setTimeout(300);
    auto service = createClientService(c->message(), c->channel());
    try {
        service->submitWithDraw();
        QFAIL("no exception");
    } catch (const rpc::TransportError& e) {
        // Tells a timeout from the other transport errors, which share the exception type.
        QVERIFY2(e.message().contains(QLatin1String("timed out")), qPrintable(e.message()));
    }
}

void TestRpcLoopback::replyCutShortIsATransportError()
{
    // The server announces a body and ends the connection before any of it: the request arrived, so the
    // call may have been carried out, which the caller must be told rather than "could not connect".
    QTcpServer cutter;
    QVERIFY(cutter.listen(QHostAddress::LocalHost));
    // These handlers run on the test's own thread, while the call below waits for its reply.
    connect(&cutter, &QTcpServer::newConnection, &cutter, [&cutter] {
        QTcpSocket* socket = cutter.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // Announces 100 bytes and sends none. disconnectFromHost still delivers the pending
            // header before it closes, so the client sees a reply that has begun and then breaks
            // off.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    c->setTargetURL(QStringLiteral("http://127.0.0.1:%1/bin").arg(cutter.serverPort()));
    c->apply();
    auto service = createClientService(c->message(), c->channel());
    try {
        service->submitWithDraw();
        QFAIL("no exception");
    } catch (const rpc::TransportError& e) {
        QVERIFY2(e.requestMayHaveArrived(), qPrintable(e.message()));
    }
}

void TestRpcLoopback::timersRunWhileWaiting()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    c->setTargetURL(QStringLiteral("http://127.0.0.1:%1/bin").arg(silent.serverPort()));
    c->apply();
    static_cast<rpc::HttpChannel*>(c->channel())->setTimeout(500);
    bool fired = false;
    // A zero timer fires only when events are processed. Nothing else in this test does so, so
    // fired becomes true only if the waiting call runs an event loop.
    QTimer::singleShot(0, this, [&] { fired = true; });
    auto service = createClientService(c->message(), c->channel());
    QVERIFY_THROWS_EXCEPTION(rpc::TransportError, service->submitWithDraw());
    QVERIFY(fired);
}

void TestRpcLoopback::emptyAddressFailsOnlyTheCall()
{
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    // Setting and applying an empty address must not fail: a client can be set up before its
    // address is known, and only the call itself raises the error.
    c->setTargetURL(QString());
    const rpc::MatchEncryptionSettings s;
    c->setEncryption(s.method, s.sendKey, s.receiveKey);
    c->apply();
    // The empty address does not keep the other settings from reaching the channel.
    QCOMPARE(c->channel()->encryption().EncryptionSendKey, s.sendKey);
    QCOMPARE(c->message()->compressionBufferSize(), rpc::DefaultCompressionBufferSize);
    auto match = MatchContract::createMatchService(c->message(), c->channel());
    QVERIFY_THROWS_EXCEPTION(rpc::TransportError, match->getCurrentMatch(44));
}

// Creates a QCoreApplication, which sockets, timers and the event loop need.
QTEST_GUILESS_MAIN(TestRpcLoopback)
#include "tst_rpcloopback.moc"
