// Group buys of every size through the real group-buy dialog, placed on the reference back end run as a process
// on a loopback port of its own; and bets whose replies are lost, which are never called failures.

#include "BetSlipBackend.h"
#include "DelimitedText.h"
#include "Games.h"
#include "GroupBuyDialog.h"
#include "ListStream.h"
#include "MatchList.h"
#include "Money.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

// Qt Test runs the slots in the order they are declared, and schemes once per row of schemes_data.
// The rows share one running service and one account, so the balance falls from row to row and is
// compared as a difference. The lost-reply test starts a service of its own.
class TestGroupBuyBets final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void schemes_data();
    void schemes();
    void lostRepliesAreNeverCalledFailures();

private:
    // False when no token could be had, when no reply came in time, on a network error, or when
    // the page lacks the success word.
    bool deposit(const BetSlipBackend& backend, int yuan);
    QString currentIssue(BetSlipWorld& world, int game);
    static qint64 availableFen(BetSlipWorld& world);

    BetSlipBackend m_main;
};

// Through the service's deposit page, with the session's auto-login token, as the user's browser would.
bool TestGroupBuyBets::deposit(const BetSlipBackend& backend, int yuan)
{
    const QUrl autoLogin(backend.world->service().buildAutoLoginUrl(QStringLiteral("x")));
    // The token is decoded here and encoded again below. QUrlQuery leaves a plus sign as it
    // stands, and a form reads a bare plus as a space, so the raw token could arrive changed.
    const QString token = QUrlQuery(autoLogin).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (token.isEmpty())
        return false;
    // Dropping the query and replacing the path keeps the scheme, host and port, so the form goes
    // to the same service process that issued the token.
    QUrl page = autoLogin.adjusted(QUrl::RemoveQuery);
    page.setPath(QStringLiteral("/web/deposit"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    form.addQueryItem(QStringLiteral("amount"), QString::number(yuan));
    QNetworkAccessManager network;
    QNetworkRequest request(page);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // The reply is declared after its network manager and so is destroyed first, while the manager
    // that is its parent still exists.
    std::unique_ptr<QNetworkReply> reply(network.post(request, form.toString(QUrl::FullyEncoded).toUtf8()));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // Waits up to sixty seconds in steps of one, and ends as soon as the reply has finished.
    for (int i = 0; i < 60 && finished.isEmpty(); ++i)
        finished.wait(1000);
    return !finished.isEmpty() && reply->error() == QNetworkReply::NoError
        && QString::fromUtf8(reply->readAll()).contains(QStringLiteral("成功"));
}

// Asks the service for the game's match list and takes the issue from it, so no issue number is
// fixed in the test. An empty string means that the request failed, which the caller must check.
QString TestGroupBuyBets::currentIssue(BetSlipWorld& world, int game)
{
    QByteArray stream;
    if (!world.service().getCurrentMatch(game, stream))
        return {};
    MatchList list;
    loadMatchList(stream, &list, kivo::classRef<MatchRow>());
    return list.m_issue;
}

// Reads the user info the client already holds and asks the service nothing, so refreshUserInfo
// must come first after a bet or a deposit. Both amounts are turned into fen before the
// subtraction, so that it isn't made on fractions of a yuan.
qint64 TestGroupBuyBets::availableFen(BetSlipWorld& world)
{
    const SessionUser& user = world.service().userInfo().user;
    return kivo::yuanToFen(user.AmountFund) - kivo::yuanToFen(user.FrozenFund);
}

void TestGroupBuyBets::initTestCase()
{
#ifndef KIVO_DEVSERVICE
    // A skip in initTestCase skips the test functions as well, so none of them runs without a
    // service.
    QSKIP("the reference back end is not built");
#else
    QVERIFY(m_main.start());
    // Enough for the initiator's part of the largest schemes.
    QVERIFY(deposit(m_main, 1000000));
    QVERIFY(m_main.world->service().refreshUserInfo());
    // A million yuan is 100,000,000 fen. One share of each of the three largest schemes comes to
    // 168,458.40 + 167,772.67 + 142,857.15 = 479,088.22 yuan.
    QVERIFY(availableFen(*m_main.world) >= qint64(100000000));
#endif
}

void TestGroupBuyBets::cleanupTestCase()
{
    // The client side goes first, while the service it is connected to is still running.
    m_main.world.reset();
    m_main.process.stop();
}

// Each row is a scheme of the given money (bets × 2 × multiple) split into shares; the share is the money
// divided by the shares, rounded up to the fen, and the service recomputes it exactly.
void TestGroupBuyBets::schemes_data()
{
    QTest::addColumn<int>("game");
    // Option indexes per match, from match 1 on.
    QTest::addColumn<QList<QList<int>>>("lines");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("multiple");
    QTest::addColumn<int>("money");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("shares");
    QTest::addColumn<QString>("shareText");
    QTest::addColumn<qint64>("shareFen");
    const QList<int> all44 {0, 1, 2};
    // 6 bets × 70191.
    QTest::newRow("842292 in 5") << 44 << QList<QList<int>> {all44, all44} << QStringLiteral("单关") << 70191 << 842292
                                 << 0 << 5 << QStringLiteral("168,458.40 元") << qint64(16845840);
    // 2串1 over five matches of 5, 6, 6, 6 and 7 options: 359 bets × 701.
    QTest::newRow("503318 in 3") << 45
                                 << QList<QList<int>> {{0, 1, 2, 3, 4},
                                                       {0, 1, 2, 3, 4, 5},
                                                       {0, 1, 2, 3, 4, 5},
                                                       {0, 1, 2, 3, 4, 5},
                                                       {0, 1, 2, 3, 4, 5, 6}}
                                 << QStringLiteral("2串1") << 701 << 503318 << 0 << 3 << QStringLiteral("167,772.67 元")
                                 << qint64(16777267);
    // 10 bets × 50000.
    QTest::newRow("1000000 in 7") << 44 << QList<QList<int>> {all44, all44, all44, {0}} << QStringLiteral("单关")
                                  << 50000 << 1000000 << 0 << 7 << QStringLiteral("142,857.15 元") << qint64(14285715);
    // One bet × 2 × 50 is 100 yuan. 10000 fen over 30 shares is 333.33, rounded up to 334, so the
    // shares together come to 100.20 yuan, a little more than the scheme.
    QTest::newRow("100 in 30") << 44 << QList<QList<int>> {{0}} << QStringLiteral("单关") << 50 << 100 << 0 << 30
                               << QStringLiteral("3.34 元") << qint64(334);
    QTest::newRow("10 in 3") << 44 << QList<QList<int>> {{1}} << QStringLiteral("单关") << 5 << 10 << 15 << 3
                             << QStringLiteral("3.34 元") << qint64(334);
    // The smallest scheme: one bet, multiple 1 and a single share, so the share costs the whole 2
    // yuan and nothing is rounded.
    QTest::newRow("2 in 1") << 44 << QList<QList<int>> {{2}} << QStringLiteral("单关") << 1 << 2 << 15 << 1
                            << QStringLiteral("2.00 元") << qint64(200);
}

void TestGroupBuyBets::schemes()
{
    QFETCH(int, game);
    QFETCH(QList<QList<int>>, lines);
    QFETCH(QString, mode);
    QFETCH(int, multiple);
    QFETCH(int, money);
    QFETCH(int, minutes);
    QFETCH(int, shares);
    QFETCH(QString, shareText);
    QFETCH(qint64, shareFen);
    BetSlipWorld& world = *m_main.world;
    ClientFacade& facade = world.service();
    const Game& lotto = *gameById(game);

    GroupBuyDialog dialog;
    dialog.setSession(&facade.userInfo());
    dialog.setUserInteraction(&world.ui);
    // The scheme money has to be set before prepare(), which fills the boxes from it.
    dialog.m_schemeMoney = money;
    dialog.prepare();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Setting the text is enough to recompute the price; the box needn't lose the focus first.
    dialog.m_shares->setText(QString::number(shares));
    QCOMPARE(dialog.m_shareMoneyEdit->text(), shareText);
    // Cleared once for the click and the bet together: the two empty lists expected below mean
    // that neither of them showed a message.
    world.ui.clear();
    dialog.m_okButton->click();
    QCOMPARE(world.ui.texts(), QStringList());
    QCOMPARE(dialog.result(), int(mrOk));
    const GroupBuySettings& settings = dialog.getSetting();
    QCOMPARE(settings.Money, qint64(money) * 100);
    QCOMPARE(settings.shareMoney, shareFen);
    // The initiator's part is whole shares at the rounded price, not a percentage of the scheme
    // money.
    QCOMPARE(settings.InitiatorMoney, settings.InitiatorShares * shareFen);

    // Builds the text of the selection. Matches count from 1 while the list counts from 0, so two
    // matches with three options each give 1:[a,b,c]/2:[a,b,c] followed by the mode.
    QStringList parts;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringList titles;
        for (const int option : lines.at(i))
            titles << lotto.titles(option);
        parts << QStringLiteral("%1:[%2]").arg(i + 1).arg(titles.join(u','));
    }
    const QString content = parts.join(u'/') + QStringLiteral("；") + mode;
    const QString betText = kivo::commaText({content, QStringLiteral("0"), QString::number(minutes)});
    const QString issue = currentIssue(world, game);
    QVERIFY(!issue.isEmpty());
    // No refresh is made here: the figure rests on the one in initTestCase or at the end of the
    // row before.
    const qint64 before = availableFen(world);
    QVERIFY(facade.togetherInitiateBet(lotto, issue, betText, settings, multiple, money, 9));
    QCOMPARE(world.ui.texts(), QStringList());
    QCOMPARE(facade.lastBetOutcome(), BetOutcome::Placed);
    // Without this refresh availableFen would still give the balance from before the bet.
    QVERIFY(facade.refreshUserInfo());
    // The initiator pays his shares, to the fen.
    QCOMPARE(availableFen(world), before - settings.InitiatorMoney);
}

// The service ends the connection instead of answering, twice for each bet: the bet may have been placed, so
// the user is told to look at the order history, and nothing calls it a failure.
void TestGroupBuyBets::lostRepliesAreNeverCalledFailures()
{
    BetSlipBackend lossy;
    // Two bets with two dropped replies each use up the four.
    QVERIFY(lossy.start({QStringLiteral("DropBetReplies=4")}));
    BetSlipWorld& world = *lossy.world;
    auto slip = openBetSlip(world, 44);
    QVERIFY(slip);
    clickCell(slip->m_grid, 5, slip->rowOfMatch(1));
    QVERIFY(checkPassMode(*slip, QStringLiteral("单关")));
    // One option of one match at multiple 5 is 1 × 2 × 5 = 10 yuan, the amount in the question
    // below.
    slip->m_multiple->setValue(5);

    world.ui.clear();
    // The answer must be queued before the trigger, because the question is asked while the action
    // runs.
    world.ui.queueAnswer(true);
    slip->m_buyAction->trigger();
    QCOMPARE(world.ui.texts(),
             (QStringList {QStringLiteral("投注金额:10元\r\n确认投注?"), ClientFacade::betOutcomeUnknownText()}));
    QCOMPARE(world.service().lastBetOutcome(), BetOutcome::Unknown);

    world.ui.clear();
    bool seen = false;
    // The action doesn't return until the modal dialog closes, so the timer is set first and fires
    // inside the dialog's own event loop. A failed QVERIFY in the lambda leaves just the lambda,
    // hence the flag checked afterwards.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<GroupBuyDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        dialog->m_shares->setText(QStringLiteral("5"));
        dialog->m_okButton->click();
    });
    slip->m_groupBuyAction->trigger();
    QVERIFY(seen);
    // One text here against two above: a group buy asks no confirming question after its dialog.
    QCOMPARE(world.ui.texts(), QStringList {ClientFacade::betOutcomeUnknownText()});
    QCOMPARE(world.service().lastBetOutcome(), BetOutcome::Unknown);
    // The page uses the world's services, so it goes before the world.
    slip.reset();
    lossy.world.reset();
}

QTEST_MAIN(TestGroupBuyBets)
#include "tst_groupbuybets.moc"
