// Every operation of the four interfaces through a real HTTP request on loopback: client proxy, dispatcher,
// handler and back, with and without message encryption.

#include "FakeServices.h"
#include "ROClientCompose.h"
#include "RoHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <condition_variable>

using namespace GmClientServerLibrary;

// startServer() puts the fake handlers behind a real HTTP server, compose() builds a client for
// one of its paths, and the proxies then make calls whose arguments the fakes record. The
// transport error tests use bare sockets or no server at all. Client and server must agree on
// encryption, so both helpers take the same flag.
class TestRoLoopback : public QObject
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
    std::unique_ptr<TRoClientCompose> compose(const QString& path, bool encrypted);

    fake::Betting m_betting;
    fake::Match m_match;
    // Declared last, so it is destroyed first, before the handlers that its dispatchers call.
    std::unique_ptr<RoHttpServer> m_server;
};

void TestRoLoopback::init()
{
    m_server.reset();
    // serverExceptionIsRaisedAgain() leaves a class name behind that would make the handler throw
    // in a later test.
    m_betting.throwClass.clear();
}

void TestRoLoopback::cleanup()
{
    // Ends the server after each data row, so the next row starts its own with its own encryption.
    m_server.reset();
}

void TestRoLoopback::startServer(bool encrypted)
{
    m_server = std::make_unique<RoHttpServer>();
    auto main = fake::mainDispatcher(m_betting);
    // The two dispatchers get the same encryption by different routes: this one when it is
    // created, the main one through SetEncryption() below.
    auto match = fake::matchDispatcher(m_match, encrypted ? fake::matchEncryption() : RoEncryption {});
    if (encrypted)
        main->SetEncryption(fake::matchEncryption());
    m_server->addEndpoint(QStringLiteral("/bin"), main);
    m_server->addEndpoint(QStringLiteral("/match"), match);
    // Has to run before compose(), which takes the client's address from the running server.
    QVERIFY(m_server->start() > 0);
}

std::unique_ptr<TRoClientCompose> TestRoLoopback::compose(const QString& path, bool encrypted)
{
    auto c = TRoClientCompose::CreateCompose<RoHttpChannel, RoMessage>();
    c->SetTargetURL(m_server->baseUrl() + path);
    if (encrypted) {
        // A default-built settings object supplies the client's method and its two separate keys,
        // one for each direction.
        const RoMatchEncryptionSettings s;
        c->SetEncryption(s.method, s.sendKey, s.receiveKey);
    }
    // Address and encryption sit in the compose until this call hands them to the channel; without
    // it the client would have no address to call.
    c->Apply();
    return c;
}

void TestRoLoopback::bettingOperations_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain") << false;
    QTest::newRow("3des") << true;
}

void TestRoLoopback::bettingOperations()
{
    QFETCH(bool, encrypted);
    startServer(encrypted);
    auto c = compose(QStringLiteral("/bin"), encrypted);
    // 5242880 is 5 * 1024 * 1024, so the buffer is 5 MiB.
    c->Message()->SetCompressionBufferSize(5242880);
    auto service = CoClientService(c->Message(), c->Channel());
    auto& b = m_betting;

    // The expected result is rebuilt here, record number 1 with its tag replaced by "Bet304".
    // diff() returns an empty string when two records agree, and otherwise the text that QCOMPARE
    // prints.
    auto checkResult = [](const CommandResult* r) {
        auto expected = fake::filled<CommandResult>(1);
        expected->StrTag = QStringLiteral("Bet304");
        QCOMPARE(fake::diff(r, expected.get()), QString());
    };
    // Compares by position, so the records must be listed in the order the operation sends them.
    // The sizes are checked first, which keeps the index within b.received. Callers clear
    // b.received beforehand, or records of earlier calls would be counted too.
    auto checkReceived = [&](std::initializer_list<const RoObject*> sent) {
        QCOMPARE(b.received.size(), sent.size());
        std::size_t i = 0;
        for (const RoObject* s : sent) {
            QCOMPARE(fake::diff(b.received[i].get(), s), QString());
            ++i;
        }
    };

    {
        b.received.clear();
        auto info = fake::filled<LoginInfo>(11);
        qint64 loginId = 0;
        auto r = service->Login(info.get(), loginId);
        QCOMPARE(b.lastOperation, QByteArray("Login"));
        checkReceived({info.get()});
        checkResult(r.get());
        // The value is larger than 4294967295, so an id cut to 32 bits anywhere on the way would
        // not match.
        QCOMPARE(loginId, 9876543210LL);
    }
    // These records are lent to the proxy as raw pointers and stay owned here, so both bet
    // operations below can send the same ones and compare them afterwards.
    auto user = fake::filled<BetUserInfo>(12);
    auto ware = fake::filled<BetWareInfo>(13);
    auto scheme = fake::filled<BetSchemeInfo>(14);
    auto autoBuy = fake::filled<BetAutoBuySettings>(15);
    auto sign = fake::filled<CASignInfo>(16);
    auto together = fake::filled<BetTogetherInitiateSettings>(17);
    {
        b.received.clear();
        std::unique_ptr<BetVoucherInfo> voucher;
        auto r = service->PersonalBet(user.get(), ware.get(), scheme.get(), 9, autoBuy.get(), sign.get(), voucher);
        checkReceived({user.get(), ware.get(), scheme.get(), autoBuy.get(), sign.get()});
        // Plain values are recorded apart from the records: the open depth 9 lands in scalars and
        // is missing from the list above.
        QCOMPARE(b.scalars, QList<QVariant>({9}));
        checkResult(r.get());
        QCOMPARE(fake::diff(voucher.get(), fake::filled<BetVoucherInfo>(2).get()), QString());
    }
    {
        b.received.clear();
        std::unique_ptr<BetVoucherInfo> voucher;
        auto r = service->TogetherInitiateBet(user.get(), 3, ware.get(), scheme.get(), together.get(), autoBuy.get(),
                                              sign.get(), voucher);
        QCOMPARE(b.lastOperation, QByteArray("TogetherInitiateBet"));
        // The order differs from PersonalBet: the settings for the joint bet come between the
        // scheme and the automatic purchase settings.
        checkReceived({user.get(), ware.get(), scheme.get(), together.get(), autoBuy.get(), sign.get()});
        QCOMPARE(b.scalars, QList<QVariant>({3}));
        checkResult(r.get());
        QCOMPARE(fake::diff(voucher.get(), fake::filled<BetVoucherInfo>(3).get()), QString());
    }
    {
        std::unique_ptr<OrderHistoryArray> orders;
        auto r = service->GetHistoryOrders(7, 44, 46000.25, 46010.75, -1, 2, orders);
        // The fractions .25 and .75 are exact in binary, so the two doubles can be compared for
        // equality after the trip.
        QCOMPARE(b.scalars, QList<QVariant>({qint64(7), qint64(44), 46000.25, 46010.75, -1, 2}));
        checkResult(r.get());
        QCOMPARE(fake::diff(orders.get(), fake::filled<OrderHistoryArray>(4).get()), QString());
    }
    {
        b.received.clear();
        auto vo = fake::filled<RegisterVO>(18);
        auto r = service->UserRegister(vo.get());
        checkReceived({vo.get()});
        checkResult(r.get());
    }
    {
        std::unique_ptr<AccountChangeArray> changes;
        auto r = service->GetAccountDetails(123456789012LL, 46000, 46001.5, 3, changes);
        // 123456789012 does not fit in 32 bits either, this time on the way to the server.
        QCOMPARE(b.scalars, QList<QVariant>({123456789012LL, 46000.0, 46001.5, qint64(3)}));
        checkResult(r.get());
        QCOMPARE(fake::diff(changes.get(), fake::filled<AccountChangeArray>(5).get()), QString());
    }
    {
        service->SubmitWithDraw();
        // With no result and no parameters, the recorded operation name is all there is to check.
        QCOMPARE(b.lastOperation, QByteArray("SubmitWithDraw"));
    }
    {
        auto r = service->ModifyPassword(5, QStringLiteral("旧密码"), QStringLiteral("new"));
        // The old password is non-ASCII text and must reach the handler unchanged.
        QCOMPARE(b.scalars, QList<QVariant>({qint64(5), QStringLiteral("旧密码"), QStringLiteral("new")}));
        checkResult(r.get());
    }
    {
        b.received.clear();
        auto vo = fake::filled<UserVO>(19);
        auto r = service->ModifyUserInfo(77, vo.get());
        QCOMPARE(b.scalars, QList<QVariant>({qint64(77)}));
        checkReceived({vo.get()});
        checkResult(r.get());
    }
    QCOMPARE(service->GetWebLoginCookie(QStringLiteral("值")), QStringLiteral("cookie=值"));
    {
        std::unique_ptr<LoginVO> login;
        std::unique_ptr<UserVO> userVo;
        auto r = service->GetLoginVOAndUserVO(99, login, userVo);
        QCOMPARE(b.scalars, QList<QVariant>({qint64(99)}));
        checkResult(r.get());
        // Two out records of different classes come back in one reply; each must end up in its own
        // pointer.
        QCOMPARE(fake::diff(login.get(), fake::filled<LoginVO>(6).get()), QString());
        QCOMPARE(fake::diff(userVo.get(), fake::filled<UserVO>(7).get()), QString());
    }
    {
        std::unique_ptr<OrderTogetherArray> list;
        auto r = service->GetTogetherList(1001, 2, QStringLiteral("张三"), list);
        QCOMPARE(b.scalars, QList<QVariant>({qint64(1001), 2, QStringLiteral("张三")}));
        checkResult(r.get());
        QCOMPARE(fake::diff(list.get(), fake::filled<OrderTogetherArray>(8).get()), QString());
    }
    {
        QString fileName = QStringLiteral("票.txt");
        // The line ends are part of the data: the bytes must arrive as they are, with no
        // conversion of CR LF.
        const QByteArray tickets("44|1,3|2\r\n45|0|1\r\n");
        auto r = service->UpaloadTickets(tickets, fileName);
        // The handler has recorded the name as it was sent, while the caller's variable already
        // holds the name from the reply two lines below.
        QCOMPARE(b.scalars, QList<QVariant>({tickets, QStringLiteral("票.txt")}));
        checkResult(r.get());
        QCOMPARE(fileName, QStringLiteral("upload/票.txt.已存"));
    }
}

void TestRoLoopback::matchAndConfigurationOperations_data()
{
    // The same two rows, plain and encrypted, serve both operation tests.
    bettingOperations_data();
}

void TestRoLoopback::matchAndConfigurationOperations()
{
    using namespace GladmereClientLibrary;
    QFETCH(bool, encrypted);
    startServer(encrypted);
    auto c = compose(QStringLiteral("/match"), encrypted);
    auto match = CoMatchService(c->Message(), c->Channel());
    // Both libraries have a CoClientService and both namespaces are in scope here, so the name is
    // qualified to pick the right one.
    auto config = GladmereClientLibrary::CoClientService(c->Message(), c->Channel());
    // All three proxies share one message and one channel, which works here because each call is
    // finished before the next begins.
    TManagerService_Proxy manager(c->Message(), c->Channel());
    auto& m = m_match;

    // 70000 bytes is more than a 16-bit length can express, whose limit is 65535.
    QCOMPARE(match->GetCurrentMatch(44), QByteArray(70000, 'm'));
    QCOMPARE(m.scalars, QList<QVariant>({44}));
    // The explicit length 4 counts s, p, a zero byte and a one byte. Without it the literal would
    // end at the zero byte, and the point is that such a byte survives.
    QCOMPARE(match->GetCurrentSp(45), QByteArray("sp\0\1", 4));
    QCOMPARE(m.scalars, QList<QVariant>({45}));
    QCOMPARE(match->GetMatch(46, QStringLiteral("26001")), QByteArray("26001"));
    QCOMPARE(m.scalars, QList<QVariant>({46, QStringLiteral("26001")}));
    // The .75 is exact in binary, so no tolerance is needed for this double.
    QCOMPARE(match->GetServerTime(), 46371.75);
    QCOMPARE(m.lastOperation, QByteArray("GetServerTime"));
    QCOMPARE(match->GetCurrentIssue(QStringLiteral("47")), QStringLiteral("第47期"));
    QCOMPARE(manager.GetLog(QStringLiteral("2026-12-15")), QByteArray("2026-12-15"));
    QCOMPARE(config->UserLogin(QStringLiteral("s"), QStringLiteral("用户"), QStringLiteral("KivoClient"),
                               QStringLiteral("1.90")),
             42);
    QCOMPARE(m.scalars,
             QList<QVariant>(
                 {QStringLiteral("s"), QStringLiteral("用户"), QStringLiteral("KivoClient"), QStringLiteral("1.90")}));
    QCOMPARE(config->GetClientVer(100), QStringLiteral("1.91"));
    QCOMPARE(m.scalars, QList<QVariant>({100}));
    // The value contains %s and a line break, which must come through as plain bytes and not be
    // treated as a format.
    QCOMPARE(config->GetClientConfig(100), QStringLiteral("AutoLoginUrl=http://x/%s?t=%s\r\n首页=http://y/").toUtf8());
}

void TestRoLoopback::largeUploadTravelsCompressed()
{
    startServer(false);
    auto c = compose(QStringLiteral("/bin"), false);
    c->Message()->SetCompressionBufferSize(5242880);
    auto service = CoClientService(c->Message(), c->Channel());
    QByteArray tickets;
    const QByteArray line("44|20261215001:3,1|20261215002:0|2*1\r\n");
    // Whole lines of 38 bytes are added until 10485760 is reached, which takes 275942 of them and
    // gives 10485796 bytes. That is just over twice the 5 MiB buffer, so the data cannot fit into
    // it at once.
    while (tickets.size() < 10 * 1024 * 1024)
        tickets += line;
    QString fileName = QStringLiteral("big.txt");
    auto r = service->UpaloadTickets(tickets, fileName);
    QVERIFY(r);
    // value(0) gives an empty QVariant if nothing was recorded, so a lost call shows up as a
    // mismatch instead of an index out of range.
    QCOMPARE(m_betting.scalars.value(0).toByteArray(), tickets);
    QCOMPARE(fileName, QStringLiteral("upload/big.txt.已存"));
}

void TestRoLoopback::serverExceptionIsRaisedAgain()
{
    // Encryption is on, so the exception reply has to pass through it like an ordinary one.
    startServer(true);
    auto c = compose(QStringLiteral("/bin"), true);
    auto service = CoClientService(c->Message(), c->Channel());
    m_betting.throwClass = QStringLiteral("EDatabaseError");
    // Filled beforehand so that the last check can tell a released record from one that was never
    // there.
    auto voucher = std::make_unique<BetVoucherInfo>();
    auto scheme = fake::filled<BetSchemeInfo>(1);
    try {
        service->PersonalBet(nullptr, nullptr, scheme.get(), 0, nullptr, nullptr, voucher);
        QFAIL("no exception");
    } catch (const RoServerException& e) {
        QCOMPARE(e.className(), QStringLiteral("EDatabaseError"));
        QCOMPARE(e.message(), QStringLiteral("失败: PersonalBet"));
    }
    // The out record was released when the call started: a failed call leaves nothing to free.
    QVERIFY(!voucher);
}

void TestRoLoopback::wrongKeyIsAnError()
{
    startServer(true);
    auto c = TRoClientCompose::CreateCompose<RoHttpChannel, RoMessage>();
    c->SetTargetURL(m_server->baseUrl() + QStringLiteral("/match"));
    // Only the send key is wrong. The receive key has to be the right one, or the client could not
    // read the exception that the server sends back.
    c->SetEncryption(1, QStringLiteral("00112233445566778899AABBCCDDEEFF"), RoMatchEncryptionSettings().receiveKey);
    c->Apply();
    auto match = GladmereClientLibrary::CoMatchService(c->Message(), c->Channel());
    // The server cannot read the request and answers with an exception under the receive key.
    QVERIFY_THROWS_EXCEPTION(RoServerException, match->GetServerTime());

    auto plain = compose(QStringLiteral("/match"), false);
    auto plainMatch = GladmereClientLibrary::CoMatchService(plain->Message(), plain->Channel());
    // A client without encryption is held to the more general RoException only, not to an
    // exception reported by the server.
    QVERIFY_THROWS_EXCEPTION(RoException, plainMatch->GetServerTime());
}

void TestRoLoopback::connectionRefusedIsATransportError()
{
    // Listening without a port number lets the system choose a free one. Once the probe is closed
    // nothing listens there, so the connection is refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    auto c = TRoClientCompose::CreateCompose<RoHttpChannel, RoMessage>();
    c->SetTargetURL(QStringLiteral("http://127.0.0.1:%1/bin").arg(port));
    c->Apply();
    auto service = CoClientService(c->Message(), c->Channel());
    QVERIFY_THROWS_EXCEPTION(RoTransportError, service->SubmitWithDraw());
}

void TestRoLoopback::timeoutIsATransportError()
{
    // A server that accepts the connection and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    auto c = TRoClientCompose::CreateCompose<RoHttpChannel, RoMessage>();
    c->SetTargetURL(QStringLiteral("http://127.0.0.1:%1/bin").arg(silent.serverPort()));
    c->Apply();
    // Set after Apply() and directly on the channel; it keeps the test from waiting out the
    // default timeout.
    static_cast<RoHttpChannel*>(c->Channel())->SetTimeout(300);
    auto service = CoClientService(c->Message(), c->Channel());
    try {
        service->SubmitWithDraw();
        QFAIL("no exception");
    } catch (const RoTransportError& e) {
        // A refused connection raises the same class, so the text is needed to show that the
        // timeout was the cause.
        QVERIFY2(e.message().contains(QLatin1String("timed out")), qPrintable(e.message()));
    }
}

void TestRoLoopback::replyCutShortIsATransportError()
{
    // The server announces a body and ends the connection before any of it: the request arrived, so the
    // call may have been carried out, which the caller must be told rather than "could not connect".
    QTcpServer cutter;
    QVERIFY(cutter.listen(QHostAddress::LocalHost));
    // The server's signals are delivered by the event loop of this thread, so this code runs only
    // because the channel keeps processing events while it waits for its reply.
    connect(&cutter, &QTcpServer::newConnection, &cutter, [&cutter] {
        QTcpSocket* socket = cutter.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // The blank line ends the headers, and of the 100 bytes announced none follow.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100\r\n\r\n");
            // Qt closes the socket only after pending data has been written, so the headers still
            // go out before the connection ends.
            socket->disconnectFromHost();
        });
    });
    auto c = TRoClientCompose::CreateCompose<RoHttpChannel, RoMessage>();
    c->SetTargetURL(QStringLiteral("http://127.0.0.1:%1/bin").arg(cutter.serverPort()));
    c->Apply();
    auto service = CoClientService(c->Message(), c->Channel());
    try {
        service->SubmitWithDraw();
        QFAIL("no exception");
    } catch (const RoTransportError& e) {
        QVERIFY2(e.requestMayHaveArrived(), qPrintable(e.message()));
    }
}

void TestRoLoopback::timersRunWhileWaiting()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    auto c = TRoClientCompose::CreateCompose<RoHttpChannel, RoMessage>();
    c->SetTargetURL(QStringLiteral("http://127.0.0.1:%1/bin").arg(silent.serverPort()));
    c->Apply();
    // The server never answers, so this timeout is what ends the wait, leaving the event loop time
    // to run the timer.
    static_cast<RoHttpChannel*>(c->Channel())->SetTimeout(500);
    bool fired = false;
    // A zero timer fires as soon as events are processed, and nothing in this test does that
    // except the waiting call. The flag is captured by reference and so must be set before the
    // function returns.
    QTimer::singleShot(0, this, [&] { fired = true; });
    auto service = CoClientService(c->Message(), c->Channel());
    QVERIFY_THROWS_EXCEPTION(RoTransportError, service->SubmitWithDraw());
    QVERIFY(fired);
}

void TestRoLoopback::emptyAddressFailsOnlyTheCall()
{
    auto c = TRoClientCompose::CreateCompose<RoHttpChannel, RoMessage>();
    // No server is started, and neither setting nor applying the empty address may throw; the
    // error belongs to the call that needs it.
    c->SetTargetURL(QString());
    const RoMatchEncryptionSettings s;
    c->SetEncryption(s.method, s.sendKey, s.receiveKey);
    c->Apply();
    // The missing address must not stop Apply() from handing the encryption to the channel.
    QCOMPARE(c->Channel()->Encryption().EncryptionSendKey, s.sendKey);
    // No buffer size was set on this message, so the library's default must still be in place.
    QCOMPARE(c->Message()->CompressionBufferSize(), ro::DefaultCompressionBufferSize);
    auto match = GladmereClientLibrary::CoMatchService(c->Message(), c->Channel());
    QVERIFY_THROWS_EXCEPTION(RoTransportError, match->GetCurrentMatch(44));
}

// Sockets and timers need a QCoreApplication and its event loop, which this macro creates without
// any GUI.
QTEST_GUILESS_MAIN(TestRoLoopback)
#include "tst_roloopback.moc"
