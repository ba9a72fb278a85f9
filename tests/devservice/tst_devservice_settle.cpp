// Settlement and the ledger of the reference back end: results, prizes to the fen, group-buy shares and
// commission, idempotent runs, and a replay of every account's movements to its balance.

#include "Clock.h"
#include "DevLedger.h"
#include "DevServiceFixture.h"
#include "DevSettle.h"
#include "DevStore.h"
#include "KivoException.h"
#include "MatchList.h"
#include "TextCodec.h"

#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <cmath>

using namespace MainContract;

// Places bets through the running service as a client would, settles the issue directly on the
// store, and compares prizes, order states and balances with amounts worked out in whole fen. The
// service and m_store are two openings of the same store, so what one writes the other must see.
// init() starts the service, logs the demo user in and notes the current issue; the tests then
// bet, settle that issue and read the outcome from the database or back through the service. Most
// money tests end in verifyLedger(), which replays the movements of all accounts.
class TestDevServiceSettle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void parseResultsRefusesBadItems_data();
    void parseResultsRefusesBadItems();
    void winningOptions_data();
    void winningOptions();
    void winningBetIsPaidOnce();
    void cancelledMatchCountsWithSpOne();
    void lostBetKeepsItsMoney();
    void groupBuyPaysSharesAndCommission();
    void uploadSettlesLineByLine();
    void changedResultIsRefused();
    void betsDuringSettlementAreRefusedOrSettled();
    void demoSeedHasThirtyDaysOfHistory();
    void ledgerReplaysToEveryBalance();
    void settledIssueIsNoLongerOnSale();
    void seedingKeepsASettledIssueSettled();
    void seedingKeepsAnIssueOnSaleAsItIs();

private:
    qint64 spMilli(int lotto, int no, int option);
    qint64 bet(int lotto, const QList<devtest::Line>& lines, const QString& mode, int multiple);
    qint64 balanceFen();
    // A failed check in here returns from this helper alone and the calling test would run on, so
    // the tests call it as their last step.
    void verifyLedger();
    std::unique_ptr<CommandResult> initiateGroupBuy(const devtest::ComposedBet& composed, int multiple,
                                                    qint64 commissionPercent, const QString& title,
                                                    const QString& description,
                                                    std::unique_ptr<BetVoucherInfo>& voucher);
    // Returns the together ID, or 0 when the service refused the group buy.
    qint64 wonGroupBuy();
    QList<qint64> openGroupBuys();
    std::unique_ptr<MatchList> schedule(const QString& issue);
    void restart();

    std::unique_ptr<IClientService> m_betting;
    QTemporaryDir m_dir;
    std::unique_ptr<dev::DevService> m_service;
    std::unique_ptr<rpc::Endpoint> m_main;
    std::unique_ptr<DevStore> m_store;
    devtest::Session m_session;
    // Stays at the issue found by init(), even after restart(), so a test can compare the old
    // issue with the one the service then offers.
    QString m_issue;
};

void TestDevServiceSettle::init()
{
    DEVTEST_REQUIRE_STORE();
    m_service = devtest::startService(m_dir);
    devtest::DemoClient demo = devtest::loginDemo(*m_service);
    QVERIFY(demo.session.loginId > 0);
    m_main = std::move(demo.main);
    m_betting = std::move(demo.betting);
    m_session = demo.session;
    // The number is looked up for game 44 but used for bets on 45, 47 and 48 as well, so the seed
    // must give these games the same current issue.
    m_issue = devtest::currentIssue(*m_service, 44);
    QVERIFY(!m_issue.isEmpty());
    // A second opening of the store the service is using. Settlements run on it while the service
    // is up, which is what the concurrent test depends on.
    m_store = std::make_unique<DevStore>(devtest::storeLocation(m_dir));
    m_store->open();
}

void TestDevServiceSettle::cleanup()
{
    // Clients go before the endpoint they were made with, the endpoint before the service, and the
    // store files last. Left to member order, m_betting would be destroyed after m_main, because
    // it is declared first.
    m_store.reset();
    m_betting.reset();
    m_main.reset();
    m_service.reset();
    devtest::removeStore(m_dir);
}

qint64 TestDevServiceSettle::spMilli(int lotto, int no, int option)
{
    QSqlDatabase db = m_store->connection();
    const QString sp = dev::scalar(db,
                                   QStringLiteral("SELECT m.bet_sp FROM matches m JOIN issues i ON i.id = m.issue_id "
                                                  "WHERE i.lotto_id = ? AND m.no = ?"),
                                   {lotto, no})
                           .toString();
    // The SP is returned in thousandths, so 2.35 becomes 2350 and expected prizes can be computed
    // in integers. Rounding matters: a product a hair below 2350 would be truncated to 2349. The
    // option is the index in the game's title order, for game 44 0 for 胜, 1 for 平 and 2 for 负.
    return std::llround(static_cast<double>(textToSP(sp).value(option)) * 1000.0);
}

qint64 TestDevServiceSettle::bet(int lotto, const QList<devtest::Line>& lines, const QString& mode, int multiple)
{
    const auto composed = devtest::compose(lotto, lines, {mode}, multiple);
    devtest::BetRequest r;
    devtest::fillRequest(r, m_session, lotto, m_issue, composed, multiple);
    std::unique_ptr<BetVoucherInfo> voucher;
    auto result = devtest::personalBet(*m_betting, r, &voucher);
    if (!result->Result || !voucher)
        qWarning() << "bet refused" << result->StrTag;
    // A refused bet gives 0, which settledIssueIsNoLongerOnSale() relies on. The warning above
    // prints the refusal code for tests that expected an order.
    return voucher ? voucher->OrderId : 0;
}

qint64 TestDevServiceSettle::balanceFen()
{
    QSqlDatabase db = m_store->connection();
    // Read from the users table, not from m_session, which keeps what was known at login.
    return dev::scalar(db, QStringLiteral("SELECT amount_fen FROM users WHERE id = ?"), {m_session.userId})
        .toLongLong();
}

// Every account's rows, in order, chain from zero to its balance and frozen part.
void TestDevServiceSettle::verifyLedger()
{
    QSqlDatabase db = m_store->connection();
    QSqlQuery users = dev::exec(db, QStringLiteral("SELECT id, amount_fen, frozen_fen FROM users"));
    int accounts = 0;
    while (users.next()) {
        ++accounts;
        const qint64 user = users.value(0).toLongLong();
        QSqlQuery rows = dev::exec(db,
                                   QStringLiteral("SELECT id, reason_type, amount_fen, fund_before, fund_after, "
                                                  "frozen_before, frozen_after FROM account_changes WHERE user_id = ? "
                                                  "ORDER BY id"),
                                   {user});
        // The chain starts from zero, so an opening balance has to be a movement of its own. A
        // balance set directly in the users table would fail at the first row's fund_before or at
        // the final comparison.
        qint64 fund = 0;
        qint64 frozen = 0;
        while (rows.next()) {
            const qint64 id = rows.value(0).toLongLong();
            const qint64 amount = rows.value(2).toLongLong();
            // Amounts are stored without a sign; the direction comes from the kind of movement
            // alone.
            QVERIFY2(amount >= 0, qPrintable(QString::number(id)));
            QCOMPARE(rows.value(3).toLongLong(), fund);
            QCOMPARE(rows.value(5).toLongLong(), frozen);
            // For example, a debit of 600 on a fund of 10000 must leave 9400 in fund_after, and
            // the next row must start from 9400.
            fund += dev::isDebitKind(rows.value(1).toLongLong()) ? -amount : amount;
            QCOMPARE(rows.value(4).toLongLong(), fund);
            // The row's amount does not tell how the frozen part moved, so the new value is taken
            // over as it stands. The chain is still checked, because the next row's frozen_before
            // must equal it.
            frozen = rows.value(6).toLongLong();
            // Frozen money is a part of the fund and not an addition to it, hence the upper limit.
            QVERIFY(frozen >= 0 && frozen <= fund);
        }
        // An account without movements must therefore have a balance and a frozen part of zero.
        QCOMPARE(fund, users.value(1).toLongLong());
        QCOMPARE(frozen, users.value(2).toLongLong());
    }
    QVERIFY(accounts > 0);
}

void TestDevServiceSettle::parseResultsRefusesBadItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("no number") << QStringLiteral("=2:1");
    QTest::newRow("no score") << QStringLiteral("1=");
    QTest::newRow("match 0") << QStringLiteral("0=1:1");
    QTest::newRow("match 61") << QStringLiteral("61=1:1");
    // A repeated match number is refused as a whole; neither the first nor the last score wins.
    QTest::newRow("twice") << QStringLiteral("1=1:1,1=2:0");
    QTest::newRow("word") << QStringLiteral("1=win");
    QTest::newRow("negative") << QStringLiteral("1=-1:0");
    // The score in brackets is the half-time one. Two home goals at half time cannot become one at
    // the end.
    QTest::newRow("half above full") << QStringLiteral("1=1:0(2:0)");
    // The item opens with a valid score, so it is refused only if the parser reads it to the end.
    QTest::newRow("injection") << QStringLiteral("1=1:0'; DROP TABLE orders;--");
}

void TestDevServiceSettle::parseResultsRefusesBadItems()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(KivoException, dev::parseResults(text));
}

void TestDevServiceSettle::winningOptions_data()
{
    QTest::addColumn<int>("lotto");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("title");
    // The handicap is added to the home goals before comparing: 2:0 with -1 counts as 1:0, a home
    // win. In the next two rows 1:0 with -1 becomes 0:0 and 0:1 with +1 becomes 1:1, both draws.
    QTest::newRow("spf handicap -1 win by 2")
        << 44 << QStringLiteral("让球-1") << QStringLiteral("2:0") << QStringLiteral("胜");
    QTest::newRow("spf handicap -1 win by 1 is a draw")
        << 44 << QStringLiteral("让球-1") << QStringLiteral("1:0") << QStringLiteral("平");
    QTest::newRow("spf handicap +1 loss by 1 is a draw")
        << 44 << QStringLiteral("让球+1") << QStringLiteral("0:1") << QStringLiteral("平");
    QTest::newRow("spf no handicap") << 44 << QStringLiteral("让球0") << QStringLiteral("0:1") << QStringLiteral("负");
    QTest::newRow("jqs 0") << 45 << QString() << QStringLiteral("0:0") << QStringLiteral("0");
    QTest::newRow("jqs 9 is 7+") << 45 << QString() << QStringLiteral("5:4") << QStringLiteral("7+");
    // The title joins two findings: 上 from three goals up and 下 below that, then 单 for an odd and
    // 双 for an even total. Totals of 1 to 4 cover both sides of the boundary.
    QTest::newRow("sxp 3 odd") << 46 << QString() << QStringLiteral("2:1") << QStringLiteral("上+单");
    QTest::newRow("sxp 2 even") << 46 << QString() << QStringLiteral("1:1") << QStringLiteral("下+双");
    QTest::newRow("sxp 1 odd") << 46 << QString() << QStringLiteral("0:1") << QStringLiteral("下+单");
    QTest::newRow("sxp 4 even") << 46 << QString() << QStringLiteral("4:0") << QStringLiteral("上+双");
    QTest::newRow("bf listed") << 47 << QString() << QStringLiteral("2:1") << QStringLiteral("2:1");
    // 5:0 has no option of its own in this game and falls to the collective one for home wins.
    // Draws and away wins have theirs in the next two rows.
    QTest::newRow("bf home other") << 47 << QString() << QStringLiteral("5:0") << QStringLiteral("胜其他");
    QTest::newRow("bf draw other") << 47 << QString() << QStringLiteral("4:4") << QStringLiteral("平其他");
    QTest::newRow("bf away other") << 47 << QString() << QStringLiteral("1:5") << QStringLiteral("负其他");
    // Half time comes first in the title: 1:0 at the break is 胜 and 1:2 at the end is 负.
    QTest::newRow("bqc") << 48 << QString() << QStringLiteral("1:2(1:0)") << QStringLiteral("胜-负");
    QTest::newRow("bqc draw-draw") << 48 << QString() << QStringLiteral("1:1(0:0)") << QStringLiteral("平-平");
    // Without a half-time score no option can be named, so the expected title is empty.
    QTest::newRow("bqc without half time") << 48 << QString() << QStringLiteral("1:1") << QString();
}

void TestDevServiceSettle::winningOptions()
{
    QFETCH(int, lotto);
    QFETCH(QString, memo);
    QFETCH(QString, result);
    QFETCH(QString, title);
    const dev::MatchResult r = dev::parseResults(QStringLiteral("1=") + result).value(1);
    const int option = dev::winningOption(lotto, memo, r);
    // A negative option means that there is no winner and is turned into the empty title of the
    // data row.
    QCOMPARE(option < 0 ? QString() : gameById(lotto)->titleList().value(option), title);
}

void TestDevServiceSettle::winningBetIsPaidOnce()
{
    // Match 1 has handicap -1 and match 2 too: 2:0 and 0:1 make 胜 and 负.
    const qint64 order = bet(44, {{1, {QStringLiteral("胜")}}, {2, {QStringLiteral("负")}}}, QStringLiteral("2串1"), 3);
    QVERIFY(order > 0);
    const qint64 before = balanceFen();
    // One stake of 200 fen times both SPs, 65 per cent and the multiple of 3. The divisor removes
    // two factors of 1000 and the per cent: SPs of 2.000 and 3.000 give 200 * 2000 * 3000 * 65 * 3
    // / 100000000 = 2340 fen.
    const qint64 expected = 200 * spMilli(44, 1, 0) * spMilli(44, 2, 2) * 65 * 3 / (1000LL * 1000LL * 100LL);
    // Match 3 is not part of the bet; its result must neither disturb the settlement nor change
    // the prize.
    const auto results = dev::parseResults(QStringLiteral("1=2:0,2=0:1,3=1:1"));
    const double now = kivo::toDayCount(QDateTime::currentDateTime());
    const dev::SettleSummary first = dev::settleIssue(*m_store, m_issue, results, now);
    QCOMPARE(first.won, 1);
    QCOMPARE(first.paidFen, expected);
    QCOMPARE(balanceFen(), before + expected);

    const double day = kivo::toDayCount(QDateTime::currentDateTime());
    std::unique_ptr<OrderHistoryArray> orders;
    QVERIFY(m_betting->getHistoryOrders(m_session.loginId, 44, day - 1, day + 1, 4, 0, orders)->Result);
    QCOMPARE(orders->count(), 1);
    QCOMPARE(orders->items(0)->OrderId, order);
    // The service answers in yuan as a floating-point number. It is rounded to fen before
    // comparing, since a product such as 23.4 * 100 need not be exactly 2340.
    QCOMPARE(qRound64(orders->items(0)->TotalBonus * 100), expected);
    std::unique_ptr<AccountChangeArray> changes;
    QVERIFY(m_betting->getAccountDetails(m_session.userId, day - 1, day + 1, 44, changes)->Result);
    QCOMPARE(changes->count(), 1);
    QCOMPARE(changes->items(0)->REASON_ID, order);
    QCOMPARE(qRound64(changes->items(0)->FUND_AFTER * 100), before + expected);

    // The same results once more: the order now counts as already settled, and the balance must
    // not move a second time.
    const dev::SettleSummary again = dev::settleIssue(*m_store, m_issue, results, now);
    QCOMPARE(again.orders, 0);
    QCOMPARE(again.alreadySettled, 1);
    QCOMPARE(again.paidFen, 0);
    QCOMPARE(balanceFen(), before + expected);
    verifyLedger();
}

// The cancelled match doubles the winning stakes without raising the SP. Rounding once matters:
// with an SP of 3.345 a single stake gives 434.85 fen, so the order pays 869, whereas rounding
// each stake down first would pay 868.
void TestDevServiceSettle::cancelledMatchCountsWithSpOne()
{
    // Two options on the cancelled match: both count, each with SP 1.
    bet(45, {{3, {QStringLiteral("1"), QStringLiteral("2")}}, {4, {QStringLiteral("3")}}}, QStringLiteral("2串1"), 1);
    // The order's total is rounded down once.
    const qint64 expected = 2 * 200 * spMilli(45, 4, 3) * 65 / (1000LL * 100LL);
    // The asterisk in place of a score marks match 3 as cancelled.
    const auto s = dev::settleIssue(*m_store, m_issue, dev::parseResults(QStringLiteral("3=*,4=2:1")),
                                    kivo::toDayCount(QDateTime::currentDateTime()));
    QCOMPARE(s.paidFen, expected);
    verifyLedger();
}

void TestDevServiceSettle::lostBetKeepsItsMoney()
{
    const qint64 order = bet(47, {{5, {QStringLiteral("1:0")}}}, QStringLiteral("单关"), 2);
    // Taken after the bet, so the stake has already left the balance and losing must change
    // nothing more.
    const qint64 before = balanceFen();
    const auto s = dev::settleIssue(*m_store, m_issue, dev::parseResults(QStringLiteral("5=0:0")),
                                    kivo::toDayCount(QDateTime::currentDateTime()));
    QCOMPARE(s.orders, 1);
    QCOMPARE(s.won, 0);
    QCOMPARE(balanceFen(), before);
    QSqlDatabase db = m_store->connection();
    // A lost order still gets a final state, and the run counts it in orders though not in won.
    QCOMPARE(dev::scalar(db, QStringLiteral("SELECT state FROM orders WHERE id = ?"), {order}).toInt(), 3);
}

void TestDevServiceSettle::groupBuyPaysSharesAndCommission()
{
    const auto composed = devtest::compose(44, {{6, {QStringLiteral("胜")}}}, {QStringLiteral("单关")}, 50);
    std::unique_ptr<BetVoucherInfo> voucher;
    auto result
        = initiateGroupBuy(composed, 50, 10, QStringLiteral("测试合买"), QStringLiteral("跟单中大奖！"), voucher);
    QCOMPARE(result->StrTag, QString());
    const qint64 before = balanceFen();
    // Match 6 has no handicap: 1:0 is 胜.
    const auto s = dev::settleIssue(*m_store, m_issue, dev::parseResults(QStringLiteral("6=1:0")),
                                    kivo::toDayCount(QDateTime::currentDateTime()));
    // A single match means one SP, so the divisor has one factor of 1000 besides the per cent.
    const qint64 prize = 200 * spMilli(44, 6, 0) * 65 * 50 / (1000LL * 100LL);
    QCOMPARE(s.paidFen, prize);
    // Commission is due only when the prize exceeds the stake. With a stake of 10000 fen, an SP of
    // 2.000 gives a prize of 13000, so 1300 is commission and 11700 goes to the shares. An SP of
    // 1.500 gives 9750 and no commission.
    const qint64 commission = prize > composed.money * 100 ? prize * 10 / 100 : 0;
    QSqlDatabase db = m_store->connection();
    // Without commission there may be no row of this kind; SUM would then be NULL, which COALESCE
    // turns into 0.
    QCOMPARE(dev::scalar(db,
                         QStringLiteral("SELECT COALESCE(SUM(amount_fen), 0) FROM account_changes WHERE reason_id = ? "
                                        "AND reason_type = 46"),
                         {voucher->OrderId})
                 .toLongLong(),
             commission);
    QCOMPARE(dev::scalar(db,
                         QStringLiteral("SELECT SUM(amount_fen) FROM account_changes WHERE reason_id = ? AND "
                                        "reason_type = 44"),
                         {voucher->OrderId})
                 .toLongLong(),
             prize - commission);
    // The initiator holds all ten shares and also earns the commission, so both parts end in the
    // same account and add up to the full prize.
    QCOMPARE(balanceFen(), before + prize);
    verifyLedger();
}

void TestDevServiceSettle::uploadSettlesLineByLine()
{
    QString file;
    // Three tickets, one to a line, in GBK. With 胜 for match 7 and 平 for match 8, the second line
    // fails on match 7 and the third on match 8.
    const QByteArray text = kivo::toGbk(QStringLiteral("7:[胜]/8:[平]\r\n7:[负]/8:[平]\r\n7:[胜]/8:[胜]\r\n"));
    QVERIFY(m_betting->uploadTickets(text, file)->Result);
    devtest::BetRequest r;
    devtest::fillRequest(r, m_session, 44, m_issue, devtest::ComposedBet {{}, 0, 6}, 1);
    r.scheme.BetSchemeForm = 5;
    // The order refers to the tickets by the name that uploadTickets() returned, so the upload has
    // to come first.
    r.scheme.UploadFilename = file;
    r.scheme.GameNoList = QStringLiteral("7,8");
    r.scheme.PassMode = QStringLiteral("2串1");
    std::unique_ptr<BetVoucherInfo> voucher;
    auto result = devtest::personalBet(*m_betting, r, &voucher);
    QVERIFY2(result->Result, qPrintable(result->StrTag));
    // Match 7 handicap +1: 0:0 is 胜; match 8 handicap -2: 2:0 is 平. Only the first line wins.
    const qint64 expected = 200 * spMilli(44, 7, 0) * spMilli(44, 8, 1) * 65 / (1000LL * 1000LL * 100LL);
    const auto s = dev::settleIssue(*m_store, m_issue, dev::parseResults(QStringLiteral("7=0:0,8=2:0")),
                                    kivo::toDayCount(QDateTime::currentDateTime()));
    QCOMPARE(s.paidFen, expected);
    verifyLedger();
}

void TestDevServiceSettle::changedResultIsRefused()
{
    bet(44, {{1, {QStringLiteral("胜")}}}, QStringLiteral("单关"), 1);
    const double now = kivo::toDayCount(QDateTime::currentDateTime());
    dev::settleIssue(*m_store, m_issue, dev::parseResults(QStringLiteral("1=3:0")), now);
    // Taken after the valid settlement, so the last check shows that neither refused call below
    // moved any money.
    const qint64 before = balanceFen();
    QVERIFY_THROWS_EXCEPTION(KivoException,
                             dev::settleIssue(*m_store, m_issue, dev::parseResults(QStringLiteral("1=0:3")), now));
    QVERIFY_THROWS_EXCEPTION(
        KivoException,
        dev::settleIssue(*m_store, QStringLiteral("999999"), dev::parseResults(QStringLiteral("1=0:3")), now));
    QCOMPARE(balanceFen(), before);
}

void TestDevServiceSettle::betsDuringSettlementAreRefusedOrSettled()
{
    constexpr int Rounds = 25;
    constexpr int Bettors = 8;
    const auto results = dev::parseResults(QStringLiteral("1=2:0"));
    QSqlDatabase db = m_store->connection();
    for (int round = 0; round < Rounds; ++round) {
        // The issue goes on sale again; the orders settled before stay settled.
        dev::exec(db, QStringLiteral("UPDATE issues SET state = 1 WHERE issue = ?"), {m_issue});
        // A starting gate: the threads log in and prepare their requests first, then wait for go,
        // so that the bets arrive together and not spread out by the slow preparation.
        std::atomic<int> ready {0};
        std::atomic<bool> go {false};
        // One slot for each thread, so no lock is needed. The codes are read after wait() has
        // joined the writers.
        std::vector<QString> codes(Bettors);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int b = 0; b < Bettors; ++b) {
            // The index is captured by value because the loop variable changes. Everything else is
            // captured by reference and outlives the threads, which are joined within the round.
            threads.emplace_back(QThread::create([&, b] {
                devtest::DemoClient client = devtest::loginDemo(*m_service);
                const auto composed = devtest::compose(44, {{1, {QStringLiteral("胜")}}}, {QStringLiteral("单关")}, 1);
                devtest::BetRequest r;
                devtest::fillRequest(r, client.session, 44, m_issue, composed, 1);
                ++ready;
                while (!go)
                    QThread::yieldCurrentThread();
                codes[b] = devtest::personalBet(*client.betting, r)->StrTag;
            }));
            threads.back()->start();
        }
        while (ready < Bettors)
            QThread::yieldCurrentThread();
        go = true;
        // The settlement starts while the bets are under way.
        QThread::usleep(static_cast<unsigned long>(500 * (round % 5)));
        dev::settleIssue(*m_store, m_issue, results, kivo::toDayCount(QDateTime::currentDateTime()));
        for (auto& t : threads)
            t->wait();
        // An empty code means the bet was accepted; Bet702 is the one refusal allowed, the code
        // also given for a bet on an issue settled earlier.
        for (const QString& code : codes)
            QVERIFY2(code.isEmpty() || code == QStringLiteral("Bet702"), qPrintable(code));
        // Every order the bets placed was settled by that run: none is left open.
        const int open = dev::scalar(db,
                                     QStringLiteral("SELECT COUNT(*) FROM orders o LEFT JOIN settled_orders s ON "
                                                    "s.order_id = o.id WHERE o.issue = ? AND s.order_id IS NULL"),
                                     {m_issue})
                             .toInt();
        QVERIFY2(open == 0, qPrintable(QStringLiteral("round %1: %2 orders left open").arg(round).arg(open)));
    }
    verifyLedger();
}

void TestDevServiceSettle::demoSeedHasThirtyDaysOfHistory()
{
    const double today = kivo::toDayCount(QDateTime::currentDateTime());
    std::unique_ptr<AccountChangeArray> changes;
    QVERIFY(m_betting->getAccountDetails(m_session.userId, today - 31, today + 1, 0, changes)->Result);
    QSet<qint64> kinds;
    for (int i = 0; i < changes->count(); ++i)
        kinds.insert(changes->items(i)->REASON_TYPE);
    // An empty list would already fail here, so the index count() - 1 used below is valid.
    for (const qint64 k : {40, 41, 43, 44, 45, 46, 47})
        QVERIFY2(kinds.contains(k), qPrintable(QString::number(k)));
    QCOMPARE(changes->items(changes->count() - 1)->FUND_AFTER, 10000.0);
    std::unique_ptr<OrderHistoryArray> orders;
    // Here -1 stands for all games and -100 for all states; the checks below need several of both
    // from a single answer.
    QVERIFY(m_betting->getHistoryOrders(m_session.loginId, -1, today - 31, today + 1, -100, 0, orders)->Result);
    QSet<int> states;
    QSet<qint64> games;
    bool together = false;
    for (int i = 0; i < orders->count(); ++i) {
        states.insert(orders->items(i)->State);
        games.insert(orders->items(i)->LotteryId);
        together = together || orders->items(i)->TogetherId != 0;
    }
    for (const int s : {1, 3, 4, -1, -2})
        QVERIFY2(states.contains(s), qPrintable(QString::number(s)));
    QCOMPARE(games.size(), 5);
    QVERIFY(together);
    verifyLedger();
}

void TestDevServiceSettle::ledgerReplaysToEveryBalance()
{
    // Both bets win: 2:0 and 0:2 give 胜 and 负 under the handicaps, and 2:0 after 1:0 gives 胜-胜.
    // The replay therefore covers stakes and prizes on top of the seeded history. Match 3 needs
    // its half-time score because the second bet is on game 48.
    bet(44, {{1, {QStringLiteral("胜"), QStringLiteral("平")}}, {2, {QStringLiteral("负")}}}, QStringLiteral("2串1"),
        2);
    bet(48, {{3, {QStringLiteral("胜-胜")}}}, QStringLiteral("单关"), 1);
    dev::settleIssue(*m_store, m_issue, dev::parseResults(QStringLiteral("1=2:0,2=0:2,3=2:0(1:0)")),
                     kivo::toDayCount(QDateTime::currentDateTime()));
    verifyLedger();
}

// A group buy of the composed bet in ten shares, all taken by its initiator, without bail; the service's answer.
std::unique_ptr<CommandResult> TestDevServiceSettle::initiateGroupBuy(const devtest::ComposedBet& composed,
                                                                      int multiple, qint64 commissionPercent,
                                                                      const QString& title, const QString& description,
                                                                      std::unique_ptr<BetVoucherInfo>& voucher)
{
    devtest::BetRequest r;
    devtest::fillRequest(r, m_session, 44, m_issue, composed, multiple);
    BetTogetherInitiateSettings t;
    t.Money = composed.money * 100;
    t.Shares = 10;
    t.shareMoney = t.Money / 10;
    // Taking all ten shares fills the group buy at once, so it can be settled without other
    // participants. The initiator's money must then equal the whole amount in fen.
    t.InitiatorShares = 10;
    t.InitiatorMoney = t.Money;
    t.CommisionPercent = commissionPercent;
    t.Title = title;
    t.Description = description;
    return m_betting->togetherInitiateBet(&r.user, 9, &r.ware, &r.scheme, &t, &r.autoBuy, &r.sign, voucher);
}

// A group buy whose initiator took every share, on match 6 (胜), settled as won with 6=1:0; its together ID.
qint64 TestDevServiceSettle::wonGroupBuy()
{
    // Settling is left to the caller, so that a test can first look at the group buy while it is
    // still open.
    const auto composed = devtest::compose(44, {{6, {QStringLiteral("胜")}}}, {QStringLiteral("单关")}, 5);
    std::unique_ptr<BetVoucherInfo> voucher;
    const auto result
        = initiateGroupBuy(composed, 5, 0, QStringLiteral("全包合买"), QStringLiteral("发起人全包"), voucher);
    if (!result->Result || !voucher)
        qWarning() << "group buy refused" << result->StrTag;
    return voucher ? voucher->TogegherId : 0;
}

QList<qint64> TestDevServiceSettle::openGroupBuys()
{
    std::unique_ptr<OrderTogetherArray> list;
    QList<qint64> ids;
    // A failed query gives -1 instead of an empty list. Otherwise a check that a group buy is gone
    // would also pass when the service had not answered properly.
    if (!m_betting->getTogetherList(44, 0, QString(), list)->Result)
        return {-1};
    for (int i = 0; i < list->count(); ++i)
        ids << list->items(i)->ID;
    return ids;
}

// The schedule stream of an issue (empty: the current one) as a client reads it.
std::unique_ptr<MatchList> TestDevServiceSettle::schedule(const QString& issue)
{
    // A connection of its own, without a login; it has to stay alive until the stream has been
    // loaded.
    auto compose = devtest::matchCompose(*m_service);
    auto match = MatchContract::createMatchService(compose->message(), compose->channel());
    auto list = std::make_unique<MatchList>();
    loadMatchList(issue.isEmpty() ? match->getCurrentMatch(44) : match->getMatch(44, issue), list.get(),
                  kivo::classRef<MatchRow>());
    return list;
}

// The same store served again, seeded as at every start.
void TestDevServiceSettle::restart()
{
    // Same order as in cleanup(), but the store files are kept, since finding the earlier data
    // again is the point. m_store stays open throughout.
    m_betting.reset();
    m_main.reset();
    m_service.reset();
    m_service = devtest::startService(m_dir);
    devtest::DemoClient demo = devtest::loginDemo(*m_service);
    m_main = std::move(demo.main);
    m_betting = std::move(demo.betting);
    // The new login gives a new session; requests built after the restart must use it.
    m_session = demo.session;
}

void TestDevServiceSettle::settledIssueIsNoLongerOnSale()
{
    const qint64 together = wonGroupBuy();
    QVERIFY(together > 0);
    QVERIFY(openGroupBuys().contains(together));
    // State 1 is on sale. Checking it beforehand shows that the change seen later comes from the
    // settlement.
    QCOMPARE(schedule(m_issue)->items(0)->m_state, 1);
    const auto s = dev::settleIssue(*m_store, m_issue, dev::parseResults(QStringLiteral("6=1:0")),
                                    kivo::toDayCount(QDateTime::currentDateTime()));
    QCOMPARE(s.won, 1);
    // The stream says what a bet would be told: nothing of the issue is on sale.
    for (const auto& list : {schedule(m_issue), schedule(QString())}) {
        // With no newer issue seeded yet, asking for the current one still gives the settled
        // issue, now in state 2.
        QCOMPARE(list->m_issue, m_issue);
        QCOMPARE(list->m_state, 2);
        // Without rows the loop below would pass without checking anything.
        QVERIFY(list->count() > 0);
        for (int i = 0; i < list->count(); ++i)
            QVERIFY2(list->items(i)->m_state != 1, qPrintable(QString::number(list->items(i)->FID)));
    }
    QCOMPARE(bet(44, {{6, {QStringLiteral("胜")}}}, QStringLiteral("单关"), 1), qint64(0));
    // A drawn group buy is not open any more.
    QVERIFY(!openGroupBuys().contains(together));
    // Rules out that the check above passed because the list query failed.
    QVERIFY(!openGroupBuys().contains(-1));
}

void TestDevServiceSettle::seedingKeepsASettledIssueSettled()
{
    const qint64 together = wonGroupBuy();
    QVERIFY(together > 0);
    dev::settleIssue(*m_store, m_issue, dev::parseResults(QStringLiteral("6=1:0")),
                     kivo::toDayCount(QDateTime::currentDateTime()));
    const qint64 paid = balanceFen();
    restart();
    QVERIFY(m_session.loginId > 0);
    // The settled issue stays settled; the demo goes on with a new issue of its own.
    const auto settled = schedule(m_issue);
    QCOMPARE(settled->m_state, 2);
    for (int i = 0; i < settled->count(); ++i)
        QVERIFY(settled->items(i)->m_state != 1);
    const QString current = devtest::currentIssue(*m_service, 44);
    // The restart had to seed a fresh issue, as the old one can take no more bets.
    QVERIFY(current != m_issue);
    QCOMPARE(schedule(QString())->m_state, 1);
    devtest::BetRequest r;
    // The request names the old issue explicitly, so the refusal is about that issue even though
    // another one is on sale by now.
    devtest::fillRequest(r, m_session, 44, m_issue,
                         devtest::compose(44, {{6, {QStringLiteral("胜")}}}, {QStringLiteral("单关")}, 1), 1);
    QCOMPARE(devtest::personalBet(*m_betting, r)->StrTag, QStringLiteral("Bet702"));
    QVERIFY(!openGroupBuys().contains(together));
    // Settling again pays nothing twice.
    const auto again = dev::settleIssue(*m_store, m_issue, dev::parseResults(QStringLiteral("6=1:0")),
                                        kivo::toDayCount(QDateTime::currentDateTime()));
    // The settlement records outlived the restart, so the prize is recognised as paid.
    QCOMPARE(again.paidFen, qint64(0));
    QCOMPARE(balanceFen(), paid);
    verifyLedger();
}

void TestDevServiceSettle::seedingKeepsAnIssueOnSaleAsItIs()
{
    // Read before the bet and the restart, as the reference for the comparison below.
    const auto before = schedule(QString());
    QVERIFY(bet(44, {{1, {QStringLiteral("胜")}}}, QStringLiteral("单关"), 1) > 0);
    restart();
    const auto after = schedule(QString());
    QCOMPARE(after->m_issue, before->m_issue);
    QCOMPARE(after->m_wareID, before->m_wareID);
    QCOMPARE(after->m_state, 1);
    QCOMPARE(after->count(), before->count());
    for (int i = 0; i < after->count(); ++i) {
        // Seeding again must not push the closing times forward: they have to be those the client
        // saw before the restart.
        QCOMPARE(after->items(i)->m_endSellTime, before->items(i)->m_endSellTime);
        QCOMPARE(after->items(i)->m_state, before->items(i)->m_state);
    }
}

QTEST_GUILESS_MAIN(TestDevServiceSettle)
#include "tst_devservice_settle.moc"
