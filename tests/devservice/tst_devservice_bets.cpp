// Bets against the reference back end through the real proxies: the server's recount, the refusals with
// their codes, group buys, uploads, order history and the account statement.

#include "Clock.h"
#include "DevServiceFixture.h"
#include "TextCodec.h"

using namespace MainContract;
using devtest::Line;

class TestDevServiceBets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void acceptedBetWritesOrderMovementAndVoucher();
    void refusals_data();
    void refusals();
    void everyGameTakesABet_data();
    void everyGameTakesABet();
    void groupBuyDebitsAndFreezes();
    void groupBuyTermsAreChecked_data();
    void groupBuyTermsAreChecked();
    void uploadAndUploadFormBet();
    void uploadLimits();

private:
    std::unique_ptr<IClientService> m_betting;
    QTemporaryDir m_dir;
    std::unique_ptr<dev::DevService> m_service;
    std::unique_ptr<rpc::Endpoint> m_main;
    devtest::Session m_session;
    QString m_issue;
};

void TestDevServiceBets::init()
{
    DEVTEST_REQUIRE_STORE();
    m_service = devtest::startService(m_dir);
    devtest::DemoClient demo = devtest::loginDemo(*m_service);
    QVERIFY(demo.session.loginId > 0);
    m_main = std::move(demo.main);
    m_betting = std::move(demo.betting);
    m_session = demo.session;
    m_issue = devtest::currentIssue(*m_service, 44);
    QVERIFY(!m_issue.isEmpty());
}

void TestDevServiceBets::cleanup()
{
    m_betting.reset();
    m_main.reset();
    m_service.reset();
    devtest::removeStore(m_dir);
}

void TestDevServiceBets::acceptedBetWritesOrderMovementAndVoucher()
{
    const auto bet
        = devtest::compose(44, {{1, {QStringLiteral("胜"), QStringLiteral("平")}}, {2, {QStringLiteral("负")}}},
                           {QStringLiteral("2串1")}, 3);
    QCOMPARE(bet.money, 12);
    QCOMPARE(bet.contents, QStringList {QStringLiteral("1:[胜,平]/2:[负]；2串1")});
    devtest::BetRequest r;
    devtest::fillRequest(r, m_session, 44, m_issue, bet, 3);
    std::unique_ptr<BetVoucherInfo> voucher;
    auto result = devtest::personalBet(*m_betting, r, &voucher);
    QCOMPARE(result->StrTag, QString());
    QVERIFY(result->Result);
    QVERIFY(voucher);
    QVERIFY(voucher->OrderId > 0);
    QCOMPARE(voucher->DecuctMoney, 12.0);
    QCOMPARE(voucher->TogegherId, 0);

    const devtest::Session after = devtest::refresh(*m_betting, m_session.loginId);
    QCOMPARE(after.amount, m_session.amount - 12);

    const double now = kivo::toDayCount(QDateTime::currentDateTime());
    std::unique_ptr<OrderHistoryArray> orders;
    QVERIFY(m_betting->getHistoryOrders(m_session.loginId, -1, now - 1, now + 1, -100, 0, orders)->Result);
    QCOMPARE(orders->count(), 1);
    QCOMPARE(orders->items(0)->OrderId, voucher->OrderId);
    QCOMPARE(orders->items(0)->State, 1);
    QCOMPARE(orders->items(0)->Money, 12.0);
    QCOMPARE(orders->items(0)->WareIssue, m_issue);
    QCOMPARE(orders->items(0)->LotteryId, 44);
    QVERIFY(m_betting->getHistoryOrders(m_session.loginId, 45, now - 1, now + 1, -100, 0, orders)->Result);
    QCOMPARE(orders->count(), 0);

    std::unique_ptr<AccountChangeArray> changes;
    QVERIFY(m_betting->getAccountDetails(m_session.userId, now - 1, now + 1, 43, changes)->Result);
    QCOMPARE(changes->count(), 1);
    QCOMPARE(changes->items(0)->AMOUNT, 12.0);
    QCOMPARE(changes->items(0)->FUND_BEFORE, m_session.amount);
    QCOMPARE(changes->items(0)->FUND_AFTER, m_session.amount - 12);
    QCOMPARE(changes->items(0)->REASON_ID, voucher->OrderId);
    QVERIFY(m_betting->getAccountDetails(m_session.userId, now - 1, now + 1, 0, changes)->Result);
    QCOMPARE(changes->count(), 2); // the seed's deposit and the bet
}

void TestDevServiceBets::refusals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("code");
    QTest::newRow("money off by one bet") << "money+2"
                                          << "Bet607";
    QTest::newRow("money not whole") << "money+0.5"
                                     << "Bet305";
    QTest::newRow("zero multiple") << "multiple0"
                                   << "Bet304";
    QTest::newRow("closed match") << "closed"
                                  << "Bet705";
    QTest::newRow("match not on sale") << "stopped"
                                       << "Bet704";
    QTest::newRow("match not in issue") << "absent"
                                        << "Bet703";
    QTest::newRow("mode not of the game") << "mode47"
                                          << "Bet605";
    QTest::newRow("mode needs more lines") << "mode3串1"
                                           << "Bet606";
    QTest::newRow("banker with a mode of several") << "banker2串3"
                                                   << "Bet606";
    QTest::newRow("unknown option") << "option"
                                    << "Bet603";
    QTest::newRow("no separator") << "noseparator"
                                  << "Bet602";
    QTest::newRow("no contents") << "nocontents"
                                 << "Bet302";
    QTest::newRow("unknown game") << "game99"
                                  << "Bet601";
    QTest::newRow("unknown issue") << "issue"
                                   << "Bet701";
    QTest::newRow("minutes before end of sale") << "preend"
                                                << "Bet308";
    QTest::newRow("not logged in") << "nosession"
                                   << "Bet902";
    QTest::newRow("another login") << "login"
                                   << "Bet903";
    QTest::newRow("someone else") << "user"
                                  << "Bet903";
    QTest::newRow("signature") << "sign"
                               << "Bet501";
    QTest::newRow("follow-on issues") << "autobuy"
                                      << "Bet4201";
    QTest::newRow("balance") << "balance"
                             << "Account0002";
}

void TestDevServiceBets::refusals()
{
    QFETCH(QString, change);
    QFETCH(QString, code);
    QList<Line> lines {{1, {QStringLiteral("胜"), QStringLiteral("平")}}, {2, {QStringLiteral("负")}}};
    QStringList modes {QStringLiteral("2串1")};
    int lotto = 44;
    int multiple = 1;
    if (change == QStringLiteral("closed"))
        lines.append({11, {QStringLiteral("胜")}});
    if (change == QStringLiteral("stopped"))
        lines.append({12, {QStringLiteral("胜")}});
    if (change == QStringLiteral("absent"))
        lines.append({30, {QStringLiteral("胜")}});
    if (change == QStringLiteral("balance"))
        multiple = 5000;
    if (change == QStringLiteral("mode47")) {
        lotto = 47;
        lines = {{1, {QStringLiteral("1:0")}},
                 {2, {QStringLiteral("0:0")}},
                 {3, {QStringLiteral("2:1")}},
                 {4, {QStringLiteral("0:1")}}};
        modes = {QStringLiteral("4串1")};
    }
    const auto bet = devtest::compose(lotto, lines, modes, multiple);
    devtest::BetRequest r;
    devtest::fillRequest(r, m_session, lotto, m_issue, bet, multiple);
    if (change == QStringLiteral("money+2"))
        r.scheme.Money += 2;
    if (change == QStringLiteral("money+0.5"))
        r.scheme.Money += 0.5;
    if (change == QStringLiteral("multiple0"))
        r.scheme.multiple = 0;
    if (change == QStringLiteral("mode3串1"))
        r.scheme.betContents()->setItems(0, QStringLiteral("1:[胜,平]/2:[负]；3串1"));
    if (change == QStringLiteral("banker2串3"))
        r.scheme.betContents()->setItems(0, QStringLiteral("@1:[胜,平]/2:[负]；2串3"));
    if (change == QStringLiteral("option"))
        r.scheme.betContents()->setItems(0, QStringLiteral("1:[胜,赢]/2:[负]；2串1"));
    if (change == QStringLiteral("noseparator"))
        r.scheme.betContents()->setItems(0, QStringLiteral("1:[胜,平]/2:[负]"));
    if (change == QStringLiteral("nocontents"))
        r.scheme.betContents()->clear();
    if (change == QStringLiteral("game99"))
        r.ware.LotteryID = 99;
    if (change == QStringLiteral("issue"))
        r.ware.WareIssue = QStringLiteral("00001");
    if (change == QStringLiteral("preend"))
        r.scheme.PreEndMinutesByTicket = bet.preEndMinutes == 15 ? 0 : 15;
    if (change == QStringLiteral("login"))
        r.user.LoginID += 1;
    if (change == QStringLiteral("user"))
        r.user.UserID += 1;
    if (change == QStringLiteral("sign"))
        r.sign.SignedData = QStringLiteral("abc");
    if (change == QStringLiteral("autobuy"))
        r.autoBuy.ExpectIssues = 3;
    // A client without the session cookie, naming the same user and login.
    auto outsider = devtest::mainCompose(*m_service);
    auto outsiderBetting = createClientService(outsider->message(), outsider->channel());
    auto result = devtest::personalBet(change == QStringLiteral("nosession") ? *outsiderBetting : *m_betting, r);
    QCOMPARE(result->StrTag, code);
    QVERIFY(!result->Result);
    // Nothing was taken.
    QCOMPARE(devtest::refresh(*m_betting, m_session.loginId).amount, m_session.amount);
}

namespace {

QStringList texts(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out << QString::fromUtf8(s);
    return out;
}

} // namespace

void TestDevServiceBets::everyGameTakesABet_data()
{
    QTest::addColumn<int>("lotto");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<int>("bets");
    QTest::newRow("44 single") << 44 << texts({"胜", "平", "负"}) << texts({"负"}) << texts({"单关"}) << 4;
    QTest::newRow("45") << 45 << texts({"0", "7+"}) << texts({"3"}) << texts({"2串1"}) << 2;
    QTest::newRow("46") << 46 << texts({"上+单"}) << texts({"下+双", "上+双"}) << texts({"2串1", "单关"}) << 5;
    QTest::newRow("47") << 47 << texts({"1:0", "胜其他"}) << texts({"0:0"}) << texts({"2串3"}) << 5;
    QTest::newRow("48") << 48 << texts({"胜-胜"}) << texts({"平-负"}) << texts({"2串1"}) << 1;
}

void TestDevServiceBets::everyGameTakesABet()
{
    QFETCH(int, lotto);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, modes);
    QFETCH(int, bets);
    const auto bet = devtest::compose(lotto, {{3, first}, {5, second}}, modes, 2);
    QCOMPARE(bet.money, bets * 4);
    devtest::BetRequest r;
    devtest::fillRequest(r, m_session, lotto, m_issue, bet, 2);
    auto result = devtest::personalBet(*m_betting, r);
    QCOMPARE(result->StrTag, QString());
    QCOMPARE(devtest::refresh(*m_betting, m_session.loginId).amount, m_session.amount - bets * 4);
}

namespace {

void groupTerms(BetTogetherInitiateSettings& s)
{
    // 100 yuan in 100 shares, 4 % commission (10 % minimum), 10 shares bought and 2 held as bail.
    s.Description = QStringLiteral("跟单中大奖！");
    s.Money = 10000;
    s.Shares = 100;
    s.shareMoney = 100;
    s.CommisionPercent = 4;
    s.InitiatorShares = 10;
    s.InitiatorMoney = 1000;
    s.IsBail = true;
    s.BailShares = 2;
    s.BailMoney = 200;
}

} // namespace

void TestDevServiceBets::groupBuyDebitsAndFreezes()
{
    const auto bet = devtest::compose(44, {{1, {QStringLiteral("胜")}}, {2, {QStringLiteral("负")}}},
                                      {QStringLiteral("2串1")}, 50);
    QCOMPARE(bet.money, 100);
    devtest::BetRequest r;
    devtest::fillRequest(r, m_session, 44, m_issue, bet, 50);
    BetTogetherInitiateSettings terms;
    groupTerms(terms);
    std::unique_ptr<BetVoucherInfo> voucher;
    auto result = m_betting->togetherInitiateBet(&r.user, 9, &r.ware, &r.scheme, &terms, &r.autoBuy, &r.sign, voucher);
    QCOMPARE(result->StrTag, QString());
    QVERIFY(voucher->TogegherId > 0);
    QCOMPARE(voucher->DecuctMoney, 10.0);
    QCOMPARE(voucher->FreezeMoney, 2.0);
    const devtest::Session after = devtest::refresh(*m_betting, m_session.loginId);
    QCOMPARE(after.amount, m_session.amount - 10);
    QCOMPARE(after.frozen, 2.0);

    const double now = kivo::toDayCount(QDateTime::currentDateTime());
    std::unique_ptr<OrderHistoryArray> orders;
    QVERIFY(m_betting->getHistoryOrders(m_session.loginId, -1, now - 1, now + 1, 0, 3, orders)->Result);
    QCOMPARE(orders->count(), 1);
    QCOMPARE(orders->items(0)->TogetherId, voucher->TogegherId);
    QCOMPARE(orders->items(0)->Progress, 10.0);
    std::unique_ptr<OrderTogetherArray> list;
    QVERIFY(m_betting->getTogetherList(44, 0, QString(), list)->Result);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->items(0)->LeftShares, 90);
    // The public list names nobody's login: the first two characters, the length hidden.
    QCOMPARE(list->items(0)->InitiateBuyer, QStringLiteral("de**"));
}

void TestDevServiceBets::groupBuyTermsAreChecked_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("code");
    QTest::newRow("share money") << "sharemoney"
                                 << "Bet4109";
    QTest::newRow("scheme money") << "money"
                                  << "Bet4124";
    QTest::newRow("initiator too few") << "initiator"
                                       << "Bet4113";
    QTest::newRow("initiator money") << "initiatormoney"
                                     << "Bet4115";
    QTest::newRow("bail money") << "bailmoney"
                                << "Bet4119";
    QTest::newRow("commission") << "commission"
                                << "Bet4111";
    QTest::newRow("description") << "description"
                                 << "Bet4103";
    QTest::newRow("balance") << "balance"
                             << "Account0002";
}

void TestDevServiceBets::groupBuyTermsAreChecked()
{
    QFETCH(QString, change);
    QFETCH(QString, code);
    const int multiple = change == QStringLiteral("balance") ? 99999 : 50;
    const auto bet = devtest::compose(44, {{1, {QStringLiteral("胜")}}, {2, {QStringLiteral("负")}}},
                                      {QStringLiteral("2串1")}, multiple);
    devtest::BetRequest r;
    devtest::fillRequest(r, m_session, 44, m_issue, bet, multiple);
    BetTogetherInitiateSettings terms;
    groupTerms(terms);
    if (change == QStringLiteral("balance")) {
        terms.Money = bet.money * 100;
        terms.shareMoney = terms.Money / 100;
        terms.InitiatorMoney = terms.shareMoney * 10;
        terms.BailMoney = terms.shareMoney * 2;
    }
    if (change == QStringLiteral("sharemoney"))
        terms.shareMoney = 101;
    if (change == QStringLiteral("money"))
        terms.Money = 20000;
    if (change == QStringLiteral("initiator")) {
        terms.InitiatorShares = 5;
        terms.InitiatorMoney = 500;
    }
    if (change == QStringLiteral("initiatormoney"))
        terms.InitiatorMoney = 999;
    if (change == QStringLiteral("bailmoney"))
        terms.BailMoney = 100;
    if (change == QStringLiteral("commission"))
        terms.CommisionPercent = 50;
    if (change == QStringLiteral("description"))
        terms.Description.clear();
    std::unique_ptr<BetVoucherInfo> voucher;
    auto result = m_betting->togetherInitiateBet(&r.user, 9, &r.ware, &r.scheme, &terms, &r.autoBuy, &r.sign, voucher);
    QCOMPARE(result->StrTag, code);
    QVERIFY(!voucher);
    QCOMPARE(devtest::refresh(*m_betting, m_session.loginId).amount, m_session.amount);
}

void TestDevServiceBets::uploadAndUploadFormBet()
{
    const QByteArray file = kivo::toGbk(QStringLiteral("1:[胜]/2:[负]\r\n1:[平]/2:[负]\r\n1:[负]/2:[胜]\r\n"));
    QString name = QStringLiteral("../../etc/passwd");
    auto up = m_betting->uploadTickets(file, name);
    QVERIFY(up->Result);
    QVERIFY(name.startsWith(u'T'));
    QVERIFY(!name.contains(u'/'));

    devtest::BetRequest r;
    devtest::fillRequest(r, m_session, 44, m_issue, devtest::ComposedBet {}, 2);
    r.scheme.BetSchemeForm = 5;
    r.scheme.UploadFilename = name;
    r.scheme.GameNoList = QStringLiteral("1,2");
    r.scheme.PassMode = QStringLiteral("2串1");
    r.scheme.Money = 12; // 3 tickets x 2 yuan x 2
    r.scheme.PreEndMinutesByTicket = 0;
    QCOMPARE(devtest::personalBet(*m_betting, r)->StrTag, QString());
    QCOMPARE(devtest::refresh(*m_betting, m_session.loginId).amount, m_session.amount - 12);

    struct Case
    {
        const char* gameNos;
        const char* mode;
        double money;
        const char* code;
    };
    const Case cases[] = {
        {"1,3", "2串1", 12, "Bet603"}, {"1,2", "2串3", 12, "Bet316"}, {"1,2", "3串1", 12, "Bet317"},
        {"1,2", "2串1", 10, "Bet607"}, {"", "2串1", 12, "Bet312"},    {"1,2", "", 12, "Bet313"},
        {"1,2", "2串2", 12, "Bet315"}, {"1,1", "2串1", 12, "Bet602"},
    };
    for (const Case& c : cases) {
        r.scheme.GameNoList = QString::fromUtf8(c.gameNos);
        r.scheme.PassMode = QString::fromUtf8(c.mode);
        r.scheme.Money = c.money;
        QCOMPARE(devtest::personalBet(*m_betting, r)->StrTag, QString::fromLatin1(c.code));
    }
    r.scheme.GameNoList = QStringLiteral("1,2");
    r.scheme.PassMode = QStringLiteral("2串1");
    r.scheme.Money = 12;
    r.scheme.UploadFilename = QStringLiteral("T-unknown.txt");
    QCOMPARE(devtest::personalBet(*m_betting, r)->StrTag, QStringLiteral("Bet306"));
    // Game 47 allows at most three matches per upload.
    r.ware.LotteryID = 47;
    r.scheme.GameNoList = QStringLiteral("1,2,3,4");
    r.scheme.PassMode = QStringLiteral("4串1");
    QCOMPARE(devtest::personalBet(*m_betting, r)->StrTag, QStringLiteral("Bet314"));
}

void TestDevServiceBets::uploadLimits()
{
    m_service.reset();
    m_service = devtest::startService(m_dir, {{QStringLiteral("MaxUploadBytes"), QStringLiteral("100")}});
    m_main = devtest::mainCompose(*m_service);
    m_betting = createClientService(m_main->message(), m_main->channel());
    QVERIFY(devtest::login(*m_betting, QStringLiteral("demo"), QStringLiteral("kivo2026")) > 0);
    QString name = QStringLiteral("x.txt");
    auto big = m_betting->uploadTickets(QByteArray(101, 'a'), name);
    QVERIFY(!big->Result);
    QCOMPARE(big->StrTag, QString());
    QVERIFY(name.isEmpty());
    name = QStringLiteral("x.txt");
    QVERIFY(m_betting->uploadTickets(QByteArray(100, 'a'), name)->Result);
    QVERIFY(!m_betting->uploadTickets(QByteArray(), name)->Result);
}

QTEST_GUILESS_MAIN(TestDevServiceBets)
#include "tst_devservice_bets.moc"
