// The server side: a dispatcher reads requests, calls the handler and answers; bad input becomes an
// exception reply, never a crash.

#include "FakeServices.h"
#include "ROClientCompose.h"

#include <QTest>
#include <functional>

using namespace GmClientServerLibrary;

namespace {

// Names of the values in a body after the request or reply header.
QList<QByteArray> parameterNames(const QByteArray& wire, bool request)
{
    // Unpacking with method 0 reads only messages sent without encryption, which is what
    // localCompose() produces.
    const QByteArray body = ro::unpack(wire, 0, {});
    RoReader r(body.constData(), body.size());
    // One leading byte is skipped in both directions. A request then has three more names to pass,
    // for the library, service and operation given to InitializeRequest(), while a reply goes
    // straight on to its values.
    r.readU8();
    if (request) {
        r.readName();
        r.readName();
        r.readName();
    }
    QList<QByteArray> names;
    // A value is a name, a tag and a body whose extent depends on the tag, so the tag has to be
    // read before the body can be skipped. A message with nothing after its header yields an empty
    // list.
    while (!r.atEnd()) {
        names << r.readName();
        r.skipBody(r.readTag());
    }
    return names;
}

} // namespace

// Each test drives a client proxy whose channel is a plain function call into the dispatcher, so
// no socket is involved. localCompose() keeps the bytes of the last request and reply for the
// tests to take apart, and m_betting shows what the handler received.
class TestRoDispatcher : public QObject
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
    std::unique_ptr<TRoClientCompose> localCompose();
    // Declared before the dispatcher that calls it, so it is destroyed after it.
    fake::Betting m_betting;
    std::shared_ptr<RoDispatcher> m_dispatcher;
    // Both byte arrays are written only by the channel of localCompose(); a test that installs its
    // own handler leaves them as they were.
    QByteArray m_lastRequest;
    QByteArray m_lastReply;
};

// Qt Test runs this before every test function and every data row, so a thrown class or null
// result set by one row does not leak into the next.
void TestRoDispatcher::init()
{
    m_betting.throwClass.clear();
    m_betting.nullResult = false;
    m_dispatcher = fake::mainDispatcher(m_betting);
}

std::unique_ptr<TRoClientCompose> TestRoDispatcher::localCompose()
{
    // The channel type given here is what makes the static_cast below valid; the two have to
    // change together.
    auto c = TRoClientCompose::CreateCompose<RoLocalChannel, RoMessage>();
    // The handler captures this and looks up m_dispatcher when a call is made, so the compose must
    // not outlive the test object. If Dispatch() threw, m_lastReply would still hold the reply of
    // an earlier call.
    static_cast<RoLocalChannel*>(c->Channel())->setHandler([this](const QByteArray& request) {
        m_lastRequest = request;
        m_lastReply = m_dispatcher->Dispatch(request);
        return m_lastReply;
    });
    return c;
}

void TestRoDispatcher::submitWithDrawSendsNothing()
{
    auto c = localCompose();
    CoClientService(c->Message(), c->Channel())->SubmitWithDraw();
    // The operation has no result to inspect, so the name recorded by the handler is the proof
    // that the call arrived.
    QCOMPARE(m_betting.lastOperation, QByteArray("SubmitWithDraw"));
    QVERIFY(parameterNames(m_lastRequest, true).isEmpty());
    // Not even a "Result" value may appear, because the operation returns nothing.
    QVERIFY(parameterNames(m_lastReply, false).isEmpty());
}

void TestRoDispatcher::uploadTicketsNameGoesBothWays()
{
    auto c = localCompose();
    QString name = QStringLiteral("a.txt");
    // The file name is an in-out parameter: "a.txt" travels in the request, and the variable is
    // overwritten with the name found in the reply.
    CoClientService(c->Message(), c->Channel())->UpaloadTickets(QByteArray("1"), name);
    QCOMPARE(name, QStringLiteral("upload/a.txt.已存"));
    QCOMPARE(parameterNames(m_lastRequest, true), (QList<QByteArray> {"aTicketsStream", "aFileName"}));
    // The reply lists the function result first and then the parameters that travel back; the
    // ticket bytes are not returned.
    QCOMPARE(parameterNames(m_lastReply, false), (QList<QByteArray> {"Result", "aFileName"}));
}

// The spellings differ between operations on purpose of the check: aBetwareInfo and aCaSignInfo in
// PersonalBet are aBetWareInfo and aCASignInfo in TogetherInitiateBet. The comparison is on bytes,
// so making them uniform in the proxies would fail here.
void TestRoDispatcher::parameterNamesKeepTheirCase_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<QByteArray>>("request");
    QTest::addColumn<QList<QByteArray>>("reply");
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
    // The out value is called "TogetherList", without the leading "a" that the out values of the
    // other rows have.
    QTest::newRow("GetTogetherList") << "GetTogetherList" << QList<QByteArray> {"aWareID", "aSearchType", "aNameOrID"}
                                     << QList<QByteArray> {"Result", "TogetherList"};
    // This operation spells its parameter aLoginId, where GetHistoryOrders has aLoginID.
    QTest::newRow("GetLoginVOAndUserVO") << "GetLoginVOAndUserVO" << QList<QByteArray> {"aLoginId"}
                                         << QList<QByteArray> {"Result", "aLoginVO", "aUserVO"};
}

void TestRoDispatcher::parameterNamesKeepTheirCase()
{
    QFETCH(QString, operation);
    QFETCH(QList<QByteArray>, request);
    QFETCH(QList<QByteArray>, reply);
    auto c = localCompose();
    auto s = CoClientService(c->Message(), c->Channel());
    std::unique_ptr<BetVoucherInfo> voucher;
    std::unique_ptr<OrderHistoryArray> orders;
    std::unique_ptr<OrderTogetherArray> together;
    std::unique_ptr<LoginVO> login;
    std::unique_ptr<UserVO> user;
    // Null records and zeros are enough, since a null parameter is still expected in the request
    // under its name. The last branch takes whatever operation is left, so a new data row needs
    // its own branch before it.
    if (operation == QLatin1String("PersonalBet"))
        s->PersonalBet(nullptr, nullptr, nullptr, 0, nullptr, nullptr, voucher);
    else if (operation == QLatin1String("TogetherInitiateBet"))
        s->TogetherInitiateBet(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, voucher);
    else if (operation == QLatin1String("GetHistoryOrders"))
        s->GetHistoryOrders(1, 2, 3, 4, 5, 6, orders);
    else if (operation == QLatin1String("GetTogetherList"))
        s->GetTogetherList(1, 2, QString(), together);
    else
        s->GetLoginVOAndUserVO(1, login, user);
    // The lists are compared in order as well as by spelling: PersonalBet sends aOrderOpenDepth
    // fourth, TogetherInitiateBet sends it second.
    QCOMPARE(parameterNames(m_lastRequest, true), request);
    QCOMPARE(parameterNames(m_lastReply, false), reply);
}

void TestRoDispatcher::nullResultTravels()
{
    m_betting.nullResult = true;
    auto c = localCompose();
    auto s = CoClientService(c->Message(), c->Channel());
    // A null result from the handler has to reach the caller as an empty pointer, not as a
    // CommandResult with default values.
    QVERIFY(!s->UserRegister(nullptr));
    // Null request records arrive as null.
    QCOMPARE(m_betting.received.back().get(), nullptr);
}

void TestRoDispatcher::handlerExceptions_data()
{
    QTest::addColumn<QString>("thrown");
    QTest::newRow("own class") << "EDatabaseError";
    QTest::newRow("default class") << "Exception";
}

void TestRoDispatcher::handlerExceptions()
{
    QFETCH(QString, thrown);
    // The handler throws under this class name, and the same name must come out of the client's
    // exception in both rows.
    m_betting.throwClass = thrown;
    auto c = localCompose();
    auto s = CoClientService(c->Message(), c->Channel());
    try {
        s->ModifyPassword(1, QString(), QString());
        // Reached only if the call returns normally, which would mean the exception got lost on
        // the way.
        QFAIL("no exception");
    } catch (const RoServerException& e) {
        QCOMPARE(e.className(), thrown);
        // The text names the operation that was called and contains non-ASCII characters, so it
        // also shows that the message survives its encoding.
        QCOMPARE(e.message(), QStringLiteral("失败: ModifyPassword"));
    }
}

void TestRoDispatcher::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Builds the bare body of a request: requestData() wraps it for the wire and unpack() takes
    // the wrapping off again. The test function packs it afresh.
    auto body = [](const char* library, const char* op, const std::function<void(RoMessage&)>& write = {}) {
        RoMessage m;
        m.InitializeRequest(library, "ClientService", op);
        if (write)
            write(m);
        return ro::unpack(m.requestData({}), 0, {});
    };
    QTest::newRow("unknown library") << body("Nope", "Login") << "Unknown interface Nope.ClientService";
    QTest::newRow("unknown operation") << body(LibraryName, "Logout") << "Unknown operation ClientService.Logout";
    // SubmitWithDraw takes no parameters, so a single integer after the header is already too
    // much.
    QTest::newRow("extra parameter") << body(LibraryName, "SubmitWithDraw", [](RoMessage& m) {
        m.WriteInteger("extra", 1);
    }) << "unexpected data";
    // The name differs from the expected one only in the case of its last letter, so the row fails
    // if names are matched without regard to case.
    QTest::newRow("wrong parameter name")
        << body(LibraryName, "ModifyPassword", [](RoMessage& m) { m.WriteInt64("aLoginID", 1); })
        << "aLoginID where aLoginId";
    // Here the name is right and only the kind is wrong: a 32-bit integer, tag 1, stands where the
    // operation reads a 64-bit one, tag 2.
    QTest::newRow("wrong parameter kind")
        << body(LibraryName, "ModifyPassword", [](RoMessage& m) { m.WriteInteger("aLoginId", 1); }) << "tag 1 where 2";
    // The parameter name is the expected one, so the mismatch shows up in the class name stored
    // with the record.
    QTest::newRow("wrong record class") << body(LibraryName, "Login", [](RoMessage& m) {
        BetWareInfo w;
        m.WriteObject("aLoginInfo", &w);
    }) << "class BetWareInfo where LoginInfo";
    // The length is passed explicitly, giving a body of exactly one byte that ends before any
    // library name.
    QTest::newRow("not a request") << QByteArray("\x02", 1) << "where a request";
}

void TestRoDispatcher::malformedRequests()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    const QByteArray reply = m_dispatcher->Dispatch(ro::pack(body, {}, 0, {}));
    RoMessage m;
    try {
        m.ReadReply(reply, {});
        QFAIL("no exception");
    } catch (const RoServerException& e) {
        QCOMPARE(e.className(), QStringLiteral("EROException"));
        // The rows hold only a fragment of the message, so the text around it may change without
        // breaking them.
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // Raw garbage too.
    QVERIFY_THROWS_EXCEPTION(RoServerException, m.ReadReply(m_dispatcher->Dispatch(body), {}));
}

void TestRoDispatcher::outParametersAreResetOnFailure()
{
    auto c = TRoClientCompose::CreateCompose<RoLocalChannel, RoMessage>();
    // The channel fails before there is any reply, so nothing read from the wire can be what
    // clears the out parameters.
    static_cast<RoLocalChannel*>(c->Channel())->setHandler([](const QByteArray&) -> QByteArray {
        throw RoTransportError(QStringLiteral("down"));
    });
    auto s = CoClientService(c->Message(), c->Channel());
    // The pointer starts out filled; with an empty one the check after the call would pass
    // whatever the proxy did.
    auto changes = std::make_unique<AccountChangeArray>();
    QVERIFY_THROWS_EXCEPTION(RoTransportError, s->GetAccountDetails(1, 2, 3, 4, changes));
    QVERIFY(!changes);
    auto login = std::make_unique<LoginVO>();
    auto user = std::make_unique<UserVO>();
    // With two out parameters both have to be cleared, not just the first.
    QVERIFY_THROWS_EXCEPTION(RoTransportError, s->GetLoginVOAndUserVO(1, login, user));
    QVERIFY(!login);
    QVERIFY(!user);
}

void TestRoDispatcher::composeAppliesOnlyToHttp()
{
    auto local = localCompose();
    local->SetTargetURL(QStringLiteral("http://example.invalid/bin"));
    local->Apply(); // ignored
    // Apply() passes over a channel that has no address, while asking for the address explicitly
    // is an error.
    QVERIFY_THROWS_EXCEPTION(RoException, local->ApplyTargetURL());
    auto http = TRoClientCompose::CreateCompose<RoHttpChannel, RoMessage>();
    http->SetTargetURL(QStringLiteral("https://example.invalid/bin"));
    // SetTargetURL() only stores the address in the compose. The channel still has none until
    // Apply() copies it over.
    QCOMPARE(static_cast<RoHttpChannel*>(http->Channel())->TargetURL(), QString());
    http->Apply();
    QCOMPARE(static_cast<RoHttpChannel*>(http->Channel())->TargetURL(), QStringLiteral("https://example.invalid/bin"));
    // No encryption was set, so both the compose and the channel it was applied to must report
    // method 0.
    QCOMPARE(http->Encryption().EncryptionMethod, 0);
    QCOMPARE(http->Channel()->Encryption().EncryptionMethod, 0);
}

// No application object is created, which suffices because the calls run straight through and need
// no event loop.
QTEST_APPLESS_MAIN(TestRoDispatcher)
#include "tst_rodispatcher.moc"
