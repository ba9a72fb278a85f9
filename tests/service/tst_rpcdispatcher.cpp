// The server side: a dispatcher reads requests, calls the handler and answers; bad input becomes an
// exception reply, never a crash.

#include "Endpoint.h"
#include "FakeServices.h"

#include <QTest>
#include <functional>

using namespace MainContract;

namespace {

// Names of the values in a body after the request or reply header.
QList<QByteArray> parameterNames(const QByteArray& wire, bool request)
{
    // Method 0 means the wire must be unencrypted; an encrypted one would be refused here.
    const QByteArray body = rpc::unpack(wire, 0, {});
    rpc::Reader r(body.constData(), body.size());
    // Drops the kind byte (1 for a request, 2 for a reply); the caller states the kind through the
    // request flag instead.
    r.readU8();
    // A request carries the library, interface and operation names before its parameters, while a
    // reply goes from the kind byte straight to its values.
    if (request) {
        r.readName();
        r.readName();
        r.readName();
    }
    QList<QByteArray> names;
    while (!r.atEnd()) {
        names << r.readName();
        // The tag tells skipBody how the value is laid out, so the names can be listed without
        // knowing the types of the values.
        r.skipBody(r.readTag());
    }
    return names;
}

} // namespace

// Runs client proxy, dispatcher and fake handler in one process, without a network. Calls made
// through localCompose leave their raw bytes in m_lastRequest and m_lastReply, and parameterNames
// takes these apart to check what really travelled. The malformed requests bypass the proxy and
// are handed to the dispatcher directly, since a proxy would not produce them.
class TestRpcDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void submitWithDrawSendsNothing();
    void uploadTicketsNameGoesBothWays();
    void parameterNamesKeepTheirCase_data();
    void parameterNamesKeepTheirCase();
    void nullResultTravels();
    void handlerExceptions_data();
    void handlerExceptions();
    void malformedRequests_data();
    void malformedRequests();
    void outParametersAreResetOnFailure();
    void composeAppliesOnlyToHttp();

private:
    std::unique_ptr<rpc::Endpoint> localCompose();
    fake::Betting m_betting;
    std::shared_ptr<rpc::Dispatcher> m_dispatcher;
    QByteArray m_lastRequest;
    QByteArray m_lastReply;
};

void TestRpcDispatcher::init()
{
    // m_betting lives as long as the test object, so a failure or null result asked for by one
    // test would otherwise reach the next.
    m_betting.throwClass.clear();
    m_betting.nullResult = false;
    m_dispatcher = fake::mainDispatcher(m_betting);
}

std::unique_ptr<rpc::Endpoint> TestRpcDispatcher::localCompose()
{
    auto c = rpc::Endpoint::createEndpoint<rpc::LocalChannel, rpc::Message>();
    // The channel calls this instead of a network. It captures this, so the endpoint must not be
    // used after the test object is gone; the cast holds because the endpoint was created with a
    // LocalChannel just above.
    static_cast<rpc::LocalChannel*>(c->channel())->setHandler([this](const QByteArray& request) {
        m_lastRequest = request;
        m_lastReply = m_dispatcher->dispatch(request);
        return m_lastReply;
    });
    return c;
}

void TestRpcDispatcher::submitWithDrawSendsNothing()
{
    auto c = localCompose();
    createClientService(c->message(), c->channel())->submitWithDraw();
    QCOMPARE(m_betting.lastOperation, QByteArray("SubmitWithDraw"));
    QVERIFY(parameterNames(m_lastRequest, true).isEmpty());
    // The operation returns nothing, so its reply has no "Result" value either.
    QVERIFY(parameterNames(m_lastReply, false).isEmpty());
}

void TestRpcDispatcher::uploadTicketsNameGoesBothWays()
{
    auto c = localCompose();
    QString name = QStringLiteral("a.txt");
    createClientService(c->message(), c->channel())->uploadTickets(QByteArray("1"), name);
    // The name is an in and out parameter: "a.txt" goes out with the request and the handler's new
    // name replaces it from the reply, which is why aFileName is expected on both sides.
    QCOMPARE(name, QStringLiteral("upload/a.txt.已存"));
    QCOMPARE(parameterNames(m_lastRequest, true), (QList<QByteArray> {"aTicketsStream", "aFileName"}));
    QCOMPARE(parameterNames(m_lastReply, false), (QList<QByteArray> {"Result", "aFileName"}));
}

void TestRpcDispatcher::parameterNamesKeepTheirCase_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<QByteArray>>("request");
    QTest::addColumn<QList<QByteArray>>("reply");
    // The spelling differs between operations and has to stay that way: aBetwareInfo and
    // aCaSignInfo here, aBetWareInfo and aCASignInfo in the next row. Names are matched by exact
    // case, so making them uniform would break the exchange. Out parameters follow "Result" in the
    // reply.
    QTest::newRow("PersonalBet") << "PersonalBet"
                                 << QList<QByteArray> {"aBetUserInfo",    "aBetwareInfo",        "aBetSchemeInfo",
                                                       "aOrderOpenDepth", "aBetAutoBuySettings", "aCaSignInfo"}
                                 << QList<QByteArray> {"Result", "aBetVoucherInfo"};
    QTest::newRow("TogetherInitiateBet") << "TogetherInitiateBet" << QList<QByteArray> {"aBetUserInfo",
                                                                                        "aOrderOpenDepth",
                                                                                        "aBetWareInfo",
                                                                                        "aBetSchemeInfo",
                                                                                        "aBetTogetherInitiateSettings",
                                                                                        "aBetAutoBuySettings",
                                                                                        "aCASignInfo"}
                                         << QList<QByteArray> {"Result", "aBetVoucherInfo"};
    QTest::newRow("GetHistoryOrders") << "GetHistoryOrders"
                                      << QList<QByteArray> {"aLoginID", "aLotteryID", "aStartDate",
                                                            "aEndDate", "aState",     "aType"}
                                      << QList<QByteArray> {"Result", "aOrderHistorys"};
    QTest::newRow("GetTogetherList") << "GetTogetherList" << QList<QByteArray> {"aWareID", "aSearchType", "aNameOrID"}
                                     << QList<QByteArray> {"Result", "TogetherList"};
    QTest::newRow("GetLoginVOAndUserVO") << "GetLoginVOAndUserVO" << QList<QByteArray> {"aLoginId"}
                                         << QList<QByteArray> {"Result", "aLoginVO", "aUserVO"};
}

void TestRpcDispatcher::parameterNamesKeepTheirCase()
{
    QFETCH(QString, operation);
    QFETCH(QList<QByteArray>, request);
    QFETCH(QList<QByteArray>, reply);
    auto c = localCompose();
    auto s = createClientService(c->message(), c->channel());
    std::unique_ptr<BetVoucherInfo> voucher;
    std::unique_ptr<OrderHistoryArray> orders;
    std::unique_ptr<OrderTogetherArray> together;
    std::unique_ptr<LoginVO> login;
    std::unique_ptr<UserVO> user;
    // Nulls and small numbers will do, as only names are compared. The final else serves
    // GetLoginVOAndUserVO, so a new row needs a branch of its own or it would run that call.
    if (operation == QLatin1String("PersonalBet"))
        s->personalBet(nullptr, nullptr, nullptr, 0, nullptr, nullptr, voucher);
    else if (operation == QLatin1String("TogetherInitiateBet"))
        s->togetherInitiateBet(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, voucher);
    else if (operation == QLatin1String("GetHistoryOrders"))
        s->getHistoryOrders(1, 2, 3, 4, 5, 6, orders);
    else if (operation == QLatin1String("GetTogetherList"))
        s->getTogetherList(1, 2, QString(), together);
    else
        s->getLoginVOAndUserVO(1, login, user);
    // The record arguments were null, yet their names are expected: a null record still takes its
    // named place in the request.
    QCOMPARE(parameterNames(m_lastRequest, true), request);
    QCOMPARE(parameterNames(m_lastReply, false), reply);
}

void TestRpcDispatcher::nullResultTravels()
{
    m_betting.nullResult = true;
    auto c = localCompose();
    auto s = createClientService(c->message(), c->channel());
    // The handler's null result has to come back as a null pointer, not as an empty record.
    QVERIFY(!s->userRegister(nullptr));
    // Null request records arrive as null.
    QCOMPARE(m_betting.received.back().get(), nullptr);
}

void TestRpcDispatcher::handlerExceptions_data()
{
    QTest::addColumn<QString>("thrown");
    QTest::newRow("own class") << "EDatabaseError";
    QTest::newRow("default class") << "Exception";
}

void TestRpcDispatcher::handlerExceptions()
{
    QFETCH(QString, thrown);
    m_betting.throwClass = thrown;
    auto c = localCompose();
    auto s = createClientService(c->message(), c->channel());
    // A plain try block is used because the class name and the message of the caught exception are
    // checked as well, not just its type.
    try {
        s->modifyPassword(1, QString(), QString());
        QFAIL("no exception");
    } catch (const rpc::ServerException& e) {
        QCOMPARE(e.className(), thrown);
        QCOMPARE(e.message(), QStringLiteral("失败: ModifyPassword"));
    }
}

void TestRpcDispatcher::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Builds a request with the normal writer, then strips the envelope, so a row differs from a
    // good request only in the body. The write callback is optional; the rows with an unknown
    // library or operation need no parameters.
    auto body = [](const char* library, const char* op, const std::function<void(rpc::Message&)>& write = {}) {
        rpc::Message m;
        m.initializeRequest(library, "ClientService", op);
        if (write)
            write(m);
        return rpc::unpack(m.requestData({}), 0, {});
    };
    QTest::newRow("unknown library") << body("Nope", "Login") << "Unknown interface Nope.ClientService";
    QTest::newRow("unknown operation") << body(LibraryName, "Logout") << "Unknown operation ClientService.Logout";
    // SubmitWithDraw takes no parameters, so a single one is already left over after reading.
    QTest::newRow("extra parameter") << body(LibraryName, "SubmitWithDraw", [](rpc::Message& m) {
        m.writeInteger("extra", 1);
    }) << "unexpected data";
    QTest::newRow("wrong parameter name")
        << body(LibraryName, "ModifyPassword", [](rpc::Message& m) { m.writeInt64("aLoginID", 1); })
        << "aLoginID where aLoginId";
    // The id is expected as a 64-bit integer (tag 2) but written as a 32-bit one (tag 1); the
    // message names the tag found first, then the one wanted.
    QTest::newRow("wrong parameter kind")
        << body(LibraryName, "ModifyPassword", [](rpc::Message& m) { m.writeInteger("aLoginId", 1); })
        << "tag 1 where 2";
    QTest::newRow("wrong record class") << body(LibraryName, "Login", [](rpc::Message& m) {
        BetWareInfo w;
        m.writeObject("aLoginInfo", &w);
    }) << "class BetWareInfo where LoginInfo";
    // 2 is the kind byte of a reply.
    QTest::newRow("not a request") << QByteArray("\x02", 1) << "where a request";
}

void TestRpcDispatcher::malformedRequests()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    const QByteArray reply = m_dispatcher->dispatch(rpc::pack(body, {}, 0, {}));
    rpc::Message m;
    try {
        m.readReply(reply, {});
        QFAIL("no exception");
    } catch (const rpc::ServerException& e) {
        // Errors the dispatcher finds itself travel as EROException, whereas a handler's exception
        // keeps the class it was thrown with.
        QCOMPARE(e.className(), QStringLiteral("EROException"));
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // Raw garbage too.
    QVERIFY_THROWS_EXCEPTION(rpc::ServerException, m.readReply(m_dispatcher->dispatch(body), {}));
}

void TestRpcDispatcher::outParametersAreResetOnFailure()
{
    auto c = rpc::Endpoint::createEndpoint<rpc::LocalChannel, rpc::Message>();
    // The return type has to be spelled out: the body only throws, so the compiler would deduce
    // void. As no reply ever exists, the out parameters can only have been reset by the call
    // itself.
    static_cast<rpc::LocalChannel*>(c->channel())->setHandler([](const QByteArray&) -> QByteArray {
        throw rpc::TransportError(QStringLiteral("down"));
    });
    auto s = createClientService(c->message(), c->channel());
    // Starts out filled, so that a null pointer afterwards proves the call released it.
    auto changes = std::make_unique<AccountChangeArray>();
    QVERIFY_THROWS_EXCEPTION(rpc::TransportError, s->getAccountDetails(1, 2, 3, 4, changes));
    QVERIFY(!changes);
    auto login = std::make_unique<LoginVO>();
    auto user = std::make_unique<UserVO>();
    QVERIFY_THROWS_EXCEPTION(rpc::TransportError, s->getLoginVOAndUserVO(1, login, user));
    QVERIFY(!login);
    QVERIFY(!user);
}

void TestRpcDispatcher::composeAppliesOnlyToHttp()
{
    auto local = localCompose();
    // With a local channel apply() passes over the address quietly, while applyTargetURL(), which
    // asks for just that, raises an exception.
    local->setTargetURL(QStringLiteral("http://example.invalid/bin"));
    local->apply(); // ignored
    QVERIFY_THROWS_EXCEPTION(rpc::Exception, local->applyTargetURL());
    auto http = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    http->setTargetURL(QStringLiteral("https://example.invalid/bin"));
    // Setting the address only stores it in the endpoint; the channel sees it once apply() has
    // run.
    QCOMPARE(static_cast<rpc::HttpChannel*>(http->channel())->targetURL(), QString());
    http->apply();
    QCOMPARE(static_cast<rpc::HttpChannel*>(http->channel())->targetURL(),
             QStringLiteral("https://example.invalid/bin"));
    QCOMPARE(http->encryption().EncryptionMethod, 0);
    QCOMPARE(http->channel()->encryption().EncryptionMethod, 0);
}

QTEST_APPLESS_MAIN(TestRpcDispatcher)
#include "tst_rpcdispatcher.moc"
