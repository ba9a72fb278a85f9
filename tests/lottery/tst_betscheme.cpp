/*
 * Checks what a bet slip costs, how many tickets it needs, which text is sent and when it is
 * refused. The Slip fixture parses a text into an order list, hands list, modes and multiple to a
 * BetScheme and calls recount, which fills the totals in both the scheme and the list. Tests then
 * read those totals or call the checks, while a ScriptedPrompter records the messages and supplies
 * queued answers. Changing lines or modes calls for another recount before the checks can be
 * relied on.
 */
#include "BetPass.h"
#include "BetScheme.h"
#include "Game.h"
#include "Prompter.h"
#include "SelectionMatrix.h"

#include <QTest>
#include <limits>

namespace {

const QString NoModeText = QStringLiteral("没有选择过关方式,请选择过关方式!");
const QString NoBalanceText = QStringLiteral("对不起,您的可用余额不足,请及时充值!");

// Lines as "1:[胜,平]/@5:[负]".
std::unique_ptr<SlipLines> makeOrders(const QString& content)
{
    auto orders = std::make_unique<SlipLines>();
    // Splitting an empty text would still yield one blank part, so the slip without lines is
    // returned early.
    if (content.isEmpty())
        return orders;
    for (QString line : content.split(u'/')) {
        auto* item = new SlipLine();
        if (line.startsWith(u'@')) {
            item->setFixed(true);
            line.remove(0, 1);
        }
        // The first colon ends the number; later ones belong to titles such as 3:1. Behind the
        // number, ":[" takes two characters and the closing bracket one. For "1:[胜,平]", 7
        // characters with the colon at 1, mid(3, 3) yields "胜,平".
        const qsizetype colon = line.indexOf(u':');
        item->setID(line.left(colon).toInt());
        item->setOrderMemo(line.mid(colon + 2, line.size() - colon - 3));
        orders->add(item);
    }
    return orders;
}

// n lines of game 44 choosing every option, numbered from 1.
QString fullLines(int n, const QString& memo = QStringLiteral("胜,平,负"))
{
    // The default memo suits game 44. Other games pass their own titles, and a memo with one
    // option makes each group worth exactly one bet.
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << QStringLiteral("%1:[%2]").arg(i).arg(memo);
    return lines.join(u'/');
}

// Game 47 line with its first n titles.
QString bfLine(int id, int n)
{
    // Callers count on n options, but mid returns fewer without notice if the title list is
    // shorter.
    return QStringLiteral("%1:[%2]").arg(id).arg(gameById(47)->titleList().mid(0, n).join(u','));
}

// Members are built in declaration order and destroyed in reverse, so the prompter and the order
// list exist before scheme receives them and outlive it. scheme has to stay last.
struct Slip
{
    ScriptedPrompter prompter;
    std::unique_ptr<SlipLines> orders;
    BetScheme scheme;

    Slip(int game, const QString& content, const QStringList& modes, int multiple = 1)
        : orders(makeOrders(content))
        , scheme(*gameById(game), prompter)
    {
        scheme.setOrders(orders.get());
        scheme.setCheckedModes(modes);
        scheme.setMultiple(multiple);
        // recount reads the settings above, so it comes after them. It can already show a message,
        // for instance when no mode is checked; tests that look at later messages clear the
        // prompter first.
        scheme.recount();
    }
};

} // namespace

class TestBetScheme : public QObject
{
    Q_OBJECT

private slots:
    void examples_data();
    void examples();
    void summaryText();
    void translatePassMode_data();
    void translatePassMode();
    void bankerLineAndTickets();
    void uncheckingLastMode();
    void betLimit_data();
    void betLimit();
    void zeroBetsRefuseSilently();
    void rebuiltListNeedsARecount();
    void confirmPersonalBet();
    void togetherBalance();
    void openDepth_data();
    void openDepth();
    void delimitedText_data();
    void delimitedText();
    void sixtyMatchesExact();
    void throughSelectionLogic();
};

// A bet costs 2 yuan times the multiple, so 2 bets at multiple 3 cost 12. The expected minutes go
// with the money per ticket: 15 for 12 yuan on one ticket, 0 for 32 on one and for 160 on two. The
// multiple does not appear in the bet text.
void TestBetScheme::examples_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<int>("multiple");
    QTest::addColumn<QString>("chips");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("tickets");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("betText");

    QTest::newRow("two lines 2串1 x3") << 44 << QStringLiteral("1:[胜,平]/2:[负]")
                                       << QStringList {QStringLiteral("2串1")} << 3 << QStringLiteral("2")
                                       << QStringLiteral("12") << QStringLiteral("2串1") << QStringLiteral("1") << 15
                                       << QStringLiteral("\"1:[胜,平]/2:[负]；2串1\",1,15");
    // With a third line, 2串1 is sent as 二关, which covers the three pairs on 1 ticket. Options 2, 1
    // and 1 give 2 + 2 + 1 = 5 bets.
    QTest::newRow("third line: 二关") << 44 << QStringLiteral("1:[胜,平]/2:[负]/3:[胜]")
                                      << QStringList {QStringLiteral("2串1")} << 1 << QStringLiteral("5")
                                      << QStringLiteral("10") << QStringLiteral("二关") << QStringLiteral("1") << 15
                                      << QStringLiteral("\"1:[胜,平]/2:[负]/3:[胜]；二关\",1,15");
    QTest::newRow("16 lines: 120 tickets")
        << 44 << fullLines(16, QStringLiteral("胜")) << QStringList {QStringLiteral("2串1")} << 1
        << QStringLiteral("120") << QStringLiteral("240") << QStringLiteral("2串1") << QStringLiteral("120") << 15
        << fullLines(16, QStringLiteral("胜")) + QStringLiteral("；2串1,120,15");
    // 3串1 gives 1 bet and 单关 gives 3, so the money is 4 * 2 * 20 = 160. The modes keep the order
    // in which they were passed, in the memo as in the text.
    QTest::newRow("single options: no quotes, two modes in display order")
        << 44 << QStringLiteral("1:[胜]/2:[负]/3:[平]") << QStringList {QStringLiteral("3串1"), QStringLiteral("单关")}
        << 20 << QStringLiteral("4") << QStringLiteral("160") << QStringLiteral("3串1,单关") << QStringLiteral("2") << 0
        << QStringLiteral("1:[胜]/2:[负]/3:[平]；3串1,1:[胜]/2:[负]/3:[平]；单关,2,0");
    QTest::newRow("average exactly 32 yuan")
        << 44 << QStringLiteral("1:[胜]/2:[负]") << QStringList {QStringLiteral("2串1")} << 16 << QStringLiteral("1")
        << QStringLiteral("32") << QStringLiteral("2串1") << QStringLiteral("1") << 0
        << QStringLiteral("1:[胜]/2:[负]；2串1,1,0");
    QTest::newRow("game 47 titles with colons")
        << 47 << QStringLiteral("7:[3:1,胜其他]/9:[0:0]") << QStringList {QStringLiteral("2串1")} << 1
        << QStringLiteral("2") << QStringLiteral("4") << QStringLiteral("2串1") << QStringLiteral("1") << 15
        << QStringLiteral("\"7:[3:1,胜其他]/9:[0:0]；2串1\",1,15");
    // Seven lines are too many for 二关 in this game, so the C(7,2) = 21 pairs become 21 tickets.
    QTest::newRow("game 45 seven lines: no translation")
        << 45 << fullLines(7, QStringLiteral("0")) << QStringList {QStringLiteral("2串1")} << 1 << QStringLiteral("21")
        << QStringLiteral("42") << QStringLiteral("2串1") << QStringLiteral("21") << 15
        << fullLines(7, QStringLiteral("0")) + QStringLiteral("；2串1,21,15");
    QTest::newRow("单关 over 15 lines: one ticket a line")
        << 44 << fullLines(16, QStringLiteral("胜")) << QStringList {QStringLiteral("单关")} << 1
        << QStringLiteral("16") << QStringLiteral("32") << QStringLiteral("单关") << QStringLiteral("16") << 15
        << fullLines(16, QStringLiteral("胜")) + QStringLiteral("；单关,16,15");
}

void TestBetScheme::examples()
{
    QFETCH(int, game);
    QFETCH(QString, content);
    QFETCH(QStringList, modes);
    QFETCH(int, multiple);
    QFETCH(QString, chips);
    QFETCH(QString, money);
    QFETCH(QString, memo);
    QFETCH(QString, tickets);
    QFETCH(int, minutes);
    QFETCH(QString, betText);

    Slip slip(game, content, modes, multiple);
    QCOMPARE(kivo::toString(slip.scheme.chips()), chips);
    QCOMPARE(kivo::toString(slip.scheme.orderMoney()), money);
    QCOMPARE(slip.scheme.memo(), memo);
    // recount also writes its results into the order list, so memo, chips, money and multiple are
    // checked there as well as in the scheme.
    QCOMPARE(slip.orders->memo(), memo);
    QCOMPARE(QString::number(slip.orders->chips()), chips);
    QCOMPARE(QString::number(slip.orders->orderMoney()), money);
    QCOMPARE(slip.orders->multiple(), multiple);
    QCOMPARE(kivo::toString(slip.scheme.ticketCount()), tickets);
    QCOMPARE(slip.scheme.preEndMinutes(), minutes);
    QCOMPARE(slip.scheme.buildBetText(), betText);
    QVERIFY(slip.prompter.shown().isEmpty());
    QVERIFY(slip.scheme.checkBetSlip());

    // The facade splits the bet text the same way: contents, then tickets and minutes.
    const QStringList items = kivo::splitCommaText(betText);
    // There is one item per mode, then tickets and minutes. Commas between options are inside
    // quotes and do not split an item.
    QCOMPARE(items.size(), modes.size() + 2);
    QCOMPARE(items.last(), QString::number(minutes));
}

void TestBetScheme::summaryText()
{
    // Options 2, 1 and 3 add up to 6. The three pairs are worth 2 + 6 + 3 = 11 bets, and 11 * 2
    // yuan * multiple 2 = 44.
    Slip slip(44, QStringLiteral("1:[胜,平]/2:[负]/3:[胜,平,负]"), {QStringLiteral("2串1")}, 2);
    QCOMPARE(slip.scheme.summaryText(),
             QStringLiteral("投注场数: 3 场\r\n注    数: 11 注\r\n选 项 数: 6 项\r\n"
                            "投注金额: 44 元\r\n停售时间:赛前10分钟"));
}

// 二关 and 三关 stand in for 2串1 and 3串1 when the slip has more lines than the mode takes, no banker,
// and not too many lines. Fifteen lines still qualify in game 44 and six in game 48, while seven
// do not in game 46. The game 47 row keeps 2串1 even with three lines.
void TestBetScheme::translatePassMode_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("sent");

    QTest::newRow("3串1 over 4 lines") << 44 << fullLines(4) << QStringLiteral("3串1") << QStringLiteral("三关");
    QTest::newRow("3串1 over 3 lines") << 44 << fullLines(3) << QStringLiteral("3串1") << QStringLiteral("3串1");
    QTest::newRow("15 lines") << 44 << fullLines(15) << QStringLiteral("2串1") << QStringLiteral("二关");
    QTest::newRow("game 47") << 47 << QStringLiteral("1:[0:0]/2:[0:0]/3:[0:0]") << QStringLiteral("2串1")
                             << QStringLiteral("2串1");
    QTest::newRow("game 48 six lines") << 48 << fullLines(6, QStringLiteral("胜-胜")) << QStringLiteral("2串1")
                                       << QStringLiteral("二关");
    QTest::newRow("game 46 seven lines") << 46 << fullLines(7, QStringLiteral("上+单")) << QStringLiteral("2串1")
                                         << QStringLiteral("2串1");
    QTest::newRow("banker") << 44 << QStringLiteral("1:[胜]/@2:[负]/3:[平]") << QStringLiteral("2串1")
                            << QStringLiteral("2串1");
    QTest::newRow("other modes untouched") << 44 << fullLines(4) << QStringLiteral("3串4") << QStringLiteral("3串4");
}

void TestBetScheme::translatePassMode()
{
    QFETCH(int, game);
    QFETCH(QString, content);
    QFETCH(QString, mode);
    QFETCH(QString, sent);
    Slip slip(game, content, {});
    QCOMPARE(slip.scheme.translatePassMode(mode), sent);
}

// With bankers, one ticket is needed for each way to fill the rest of the group, C(T-F, M-F). Here
// T = 3 and F = 1, so 2串1 takes C(2,1) = 2 tickets worth 2 + 1 = 3 bets, and it is not renamed to
// 二关.
void TestBetScheme::bankerLineAndTickets()
{
    Slip slip(44, QStringLiteral("1:[胜,平]/@2:[负]/3:[胜]"), {QStringLiteral("2串1")});
    QCOMPARE(slip.scheme.memo(), QStringLiteral("2串1"));
    QCOMPARE(kivo::toString(slip.scheme.chips()), QStringLiteral("3"));
    QCOMPARE(kivo::toString(slip.scheme.ticketCount()), QStringLiteral("2"));
    QCOMPARE(slip.scheme.buildBetText(), QStringLiteral("\"1:[胜,平]/@2:[负]/3:[胜]；2串1\",2,15"));

    // M - F = T - F: one ticket.
    Slip all(44, QStringLiteral("1:[胜,平]/@2:[负]/3:[胜]"), {QStringLiteral("3串1")});
    QCOMPARE(kivo::toString(all.scheme.ticketCount()), QStringLiteral("1"));
}

void TestBetScheme::uncheckingLastMode()
{
    Slip slip(44, QStringLiteral("1:[胜,平]/2:[负]"), {QStringLiteral("2串1")});
    QVERIFY(slip.prompter.shown().isEmpty());
    slip.scheme.setCheckedModes({});
    // With no mode left, recount must clear what the previous one stored, tickets and the list's
    // memo included, so that no stale total stays behind.
    slip.scheme.recount();
    QCOMPARE(slip.prompter.texts(), QStringList {NoModeText});
    QCOMPARE(slip.prompter.shown().first().kind, QStringLiteral("info"));
    QVERIFY(slip.scheme.ticketCount() == 0);
    QCOMPARE(slip.scheme.preEndMinutes(), 0);
    QCOMPARE(slip.orders->memo(), QString());
    // Cleared so that the message found next can only come from checkBetSlip.
    slip.prompter.clear();
    QVERIFY(!slip.scheme.checkBetSlip());
    QCOMPARE(slip.prompter.texts(), QStringList {NoModeText});
}

void TestBetScheme::betLimit_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<bool>("passes");

    // 25 x 20 x 20 = 10000; 18 x 23 x 24 + 18 + 23 + 24 = 10001.
    QTest::newRow("10000") << bfLine(1, 25) + u'/' + bfLine(2, 20) + u'/' + bfLine(3, 20)
                           << QStringList {QStringLiteral("3串1")} << true;
    QTest::newRow("10001") << bfLine(1, 18) + u'/' + bfLine(2, 23) + u'/' + bfLine(3, 24)
                           << QStringList {QStringLiteral("3串1"), QStringLiteral("单关")} << false;
}

void TestBetScheme::betLimit()
{
    QFETCH(QString, content);
    QFETCH(QStringList, modes);
    QFETCH(bool, passes);
    Slip slip(47, content, modes);
    QCOMPARE(kivo::toString(slip.scheme.chips()), passes ? QStringLiteral("10000") : QStringLiteral("10001"));
    QCOMPARE(slip.scheme.checkBetSlip(), passes);
    QCOMPARE(slip.prompter.texts(), passes ? QStringList {} : QStringList {QStringLiteral("单注投注不能超过2万元!")});
}

// A mode is checked, but the only line has no options and is worth 0. recount answers with the
// no-mode text, while checkBetSlip just returns false, so a caller cannot count on a message with
// every refusal.
void TestBetScheme::zeroBetsRefuseSilently()
{
    Slip slip(44, QStringLiteral("1:[]"), {QStringLiteral("单关")});
    QVERIFY(slip.scheme.chips() == 0);
    QCOMPARE(slip.prompter.texts(), QStringList {NoModeText}); // the recount shows it
    slip.prompter.clear();
    QVERIFY(!slip.scheme.checkBetSlip());
    QVERIFY(slip.prompter.shown().isEmpty());
}

void TestBetScheme::rebuiltListNeedsARecount()
{
    auto logic = createSelectionMatrix(44);
    logic->init();
    logic->setSelection(0, 0, 1);
    logic->setSelection(1, 0, 1);
    SlipLines orders;
    logic->buildOrders(orders);
    ScriptedPrompter prompter;
    BetScheme scheme(*logic->lotto(), prompter);
    // scheme gets the address of orders, and buildOrders later refills that same object, so the
    // pointer stays valid across the rebuild.
    scheme.setOrders(&orders);
    scheme.setCheckedModes({QStringLiteral("2串1")});
    scheme.recount();
    QVERIFY(scheme.checkBetSlip());

    // A click rebuilds the lines (and empties Memo and Chips) before the slip recounts.
    logic->setSelection(2, 0, 1);
    logic->buildOrders(orders);
    // 2串1 is still checked in scheme, so this refusal follows from the emptied order list. Totals
    // counted for two lines must not approve a slip that now has three.
    QVERIFY(!scheme.checkBetSlip());
    QCOMPARE(prompter.texts(), QStringList {NoModeText});
    scheme.recount();
    QCOMPARE(scheme.memo(), QStringLiteral("二关"));
    QVERIFY(scheme.checkBetSlip());
}

void TestBetScheme::confirmPersonalBet()
{
    Slip slip(44, QStringLiteral("1:[胜,平]/2:[负]"), {QStringLiteral("2串1")}, 3); // 12 yuan
    // The first value is the balance and the second its frozen part: 20 - 8 leaves exactly 12,
    // enough for this bet. With 8.01 frozen, further down, 11.99 is too little and no question is
    // asked.
    slip.scheme.setUserBalance(20.0, 8.0);
    slip.prompter.queueAnswer(true);
    QVERIFY(slip.scheme.confirmPersonalBet());
    QCOMPARE(slip.prompter.shown().last().kind, QStringLiteral("question"));
    QCOMPARE(slip.prompter.lastText(), QStringLiteral("投注金额:12元\r\n确认投注?"));

    slip.prompter.clear();
    QVERIFY(!slip.scheme.confirmPersonalBet()); // no answer queued: "no"
    QCOMPARE(slip.prompter.shown().size(), 1);

    slip.prompter.clear();
    slip.scheme.setUserBalance(20.0, 8.01);
    QVERIFY(!slip.scheme.confirmPersonalBet());
    QCOMPARE(slip.prompter.texts(), QStringList {NoBalanceText});

    slip.prompter.clear();
    // The balance is ample from here on, so the next refusal can only come from the disclosure
    // setting.
    slip.scheme.setUserBalance(100.0, 0.0);
    slip.scheme.setDisclosure(BetDisclosure::FollowersOnly);
    QVERIFY(!slip.scheme.confirmPersonalBet());
    QCOMPARE(slip.prompter.texts(), QStringList {QStringLiteral("\"仅对跟单者公开(合买)\"只在发起合买时有效!")});

    // A failing slip check comes first.
    Slip none(44, QStringLiteral("1:[胜,平]/2:[负]"), {});
    // The constructor's recount has already shown the no-mode text; without this call the list
    // below would hold it twice.
    none.prompter.clear();
    none.scheme.setUserBalance(100.0, 0.0);
    QVERIFY(!none.scheme.confirmPersonalBet());
    QCOMPARE(none.prompter.texts(), QStringList {NoModeText});
}

void TestBetScheme::togetherBalance()
{
    Slip slip(44, QStringLiteral("1:[胜,平]/2:[负]"), {QStringLiteral("2串1")});
    slip.scheme.setUserBalance(12.34, 10.0); // the frozen amount is not subtracted here
    // The two amounts are in hundredths of a yuan and are added together: 1000 + 234 = 1234 uses
    // up the 12.34 exactly, while 1235 is one too many.
    QVERIFY(slip.scheme.checkTogetherBalance(1000, 234));
    QVERIFY(slip.prompter.shown().isEmpty());
    QVERIFY(!slip.scheme.checkTogetherBalance(1000, 235));
    QCOMPARE(slip.prompter.texts(), QStringList {NoBalanceText});
}

// The depth falls from 9 for public to 0. The 0 covers both the secret caption, whose trailing
// blank is part of the text, and an empty caption.
void TestBetScheme::openDepth_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("depth");
    QTest::newRow("public") << BetDisclosure::Public << 9;
    QTest::newRow("after start") << BetDisclosure::AfterStart << 3;
    QTest::newRow("after prize") << BetDisclosure::AfterPrize << 2;
    QTest::newRow("followers") << BetDisclosure::FollowersOnly << 1;
    QTest::newRow("secret") << QStringLiteral("永久保密 ") << 0;
    QTest::newRow("none") << QString() << 0;
}

void TestBetScheme::openDepth()
{
    QFETCH(QString, caption);
    QFETCH(int, depth);
    ScriptedPrompter prompter;
    BetScheme scheme(*gameById(44), prompter);
    scheme.setDisclosure(caption);
    QCOMPARE(scheme.getOrderOpenDepth(), depth);
}

// An item holding a comma, a blank or a quote is wrapped in quotes, with inner quotes doubled. One
// empty item becomes a pair of quotes because an empty text already means no items, and splitting
// has to restore the exact list.
void TestBetScheme::delimitedText_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("comma");

    QTest::newRow("plain") << QStringList {QStringLiteral("a"), QStringLiteral("b")} << QStringLiteral("a,b");
    QTest::newRow("comma") << QStringList {QStringLiteral("a,b"), QStringLiteral("c")} << QStringLiteral("\"a,b\",c");
    QTest::newRow("blank") << QStringList {QStringLiteral("a b")} << QStringLiteral("\"a b\"");
    QTest::newRow("quote") << QStringList {QStringLiteral("say \"hi\"")} << QStringLiteral("\"say \"\"hi\"\"\"");
    QTest::newRow("one empty item") << QStringList {QString()} << QStringLiteral("\"\"");
    QTest::newRow("no items") << QStringList {} << QString();
    QTest::newRow("full-width separator")
        << QStringList {QStringLiteral("1:[胜]；2串1")} << QStringLiteral("1:[胜]；2串1");
}

void TestBetScheme::delimitedText()
{
    QFETCH(QStringList, items);
    QFETCH(QString, comma);
    QCOMPARE(kivo::commaText(items), comma);
    QCOMPARE(kivo::splitCommaText(comma), items);
    // Quoting follows the delimiter passed in: the slash inside the first item forces quotes,
    // while the second item stays bare. The check is independent of the row data.
    QCOMPARE(kivo::delimitedText({QStringLiteral("1:[a/b]"), QStringLiteral("2:[c]")}, u'/'),
             QStringLiteral("\"1:[a/b]\"/2:[c]"));
}

void TestBetScheme::sixtyMatchesExact()
{
    Slip slip(44, fullLines(60), {QStringLiteral("15串1"), QStringLiteral("2串1")}, 7);
    // C(60,15) * 3^15 + C(60,2) * 9
    QCOMPARE(kivo::toString(slip.scheme.chips()), QStringLiteral("763277038776044372970"));
    // Money is the bet count times 2 yuan times the multiple 7. Sixty lines are too many for 二关,
    // so the tickets are C(60,15) + C(60,2) = 53194089192720 + 1770.
    QCOMPARE(kivo::toString(slip.scheme.orderMoney()), QStringLiteral("10685878542864621221580"));
    QCOMPARE(kivo::toString(slip.scheme.ticketCount()), QStringLiteral("53194089194490"));
    // The list's chip count stops at the int maximum, where a wrapped value might look small
    // enough to pass the limit. The scheme and its summary keep the exact number.
    QCOMPARE(slip.orders->chips(), std::numeric_limits<int>::max());
    QVERIFY(slip.scheme.summaryText().contains(QStringLiteral("注    数: 763277038776044372970 注")));
    QVERIFY(slip.scheme.summaryText().contains(QStringLiteral("选 项 数: 180 项")));
    QVERIFY(!slip.scheme.checkBetSlip());
    QCOMPARE(slip.prompter.lastText(), QStringLiteral("单注投注不能超过2万元!"));
}

void TestBetScheme::throughSelectionLogic()
{
    // The bet slip's road: selection matrix, order list, banker flag, offered modes, count.
    auto logic = createSelectionMatrix(44);
    logic->init();
    logic->setSelection(0, 0, 1);
    logic->setSelection(0, 1, 1);
    logic->setSelection(4, 2, 1);
    logic->setSelection(6, 1, 1);
    SlipLines orders;
    logic->buildOrders(orders);
    // Index 1 is the second line, number 5. The flag is set before the modes are asked for, and 单关
    // is not among those offered.
    orders.items(1)->setFixed(true);
    QStringList offered;
    logic->betPass()->getAvailableModes(offered);
    QCOMPARE(offered, (QStringList {QStringLiteral("2串1"), QStringLiteral("3串1")}));

    ScriptedPrompter prompter;
    BetScheme scheme(*logic->lotto(), prompter);
    scheme.setOrders(&orders);
    scheme.setCheckedModes(offered);
    scheme.setMultiple(1);
    scheme.recount();
    QCOMPARE(kivo::toString(scheme.chips()), QStringLiteral("5")); // (2 + 1) + 2
    QCOMPARE(scheme.buildBetText(),
             QStringLiteral("\"1:[胜,平]/@5:[负]/7:[平]；2串1\",\"1:[胜,平]/@5:[负]/7:[平]；3串1\",3,15"));
}

// No application object is created for these tests. The moc include has to follow the class, which
// is declared in this source file.
QTEST_APPLESS_MAIN(TestBetScheme)
#include "tst_betscheme.moc"
