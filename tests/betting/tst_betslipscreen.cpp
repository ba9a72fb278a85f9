// The bet slip's own behaviour on schedules handed in directly: hidden rows, trends, drawing, clicks, clearing
// and the timer. No back end is reached.

#include "BaseDialog.h"
#include "BetScheme.h"
#include "BetSlipWorld.h"
#include "LeagueQColor.h"
#include "MatchList.h"
#include "ScheduleRefresher.h"
#include "SelectionMatrix.h"

#include <QMenu>
#include <QRadioButton>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A schedule of game 44: matches 1..count, SP 2.00/3.00/4.00 unless changed, match 3 not on sale.
QByteArray schedule(int count, const QMap<int, QString>& sp = {}, int stoppedMatch = 3)
{
    // Match ids count from 1 while grid rows count from 0, so match id sits in row id - 1. Odd ids
    // get 英超 and even ids 意甲, which is why row 0 carries the 英超 colour in the tests below.
    MatchList list;
    list.m_issue = QStringLiteral("26121");
    list.m_beginTime = kivo::toDayCount(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    for (int id = 1; id <= count; ++id) {
        auto* m = new MatchRow();
        m->FID = id;
        m->m_leagueName = id % 2 ? QStringLiteral("英超") : QStringLiteral("意甲");
        m->m_hostTeam = QStringLiteral("主%1").arg(id);
        m->m_visitTeam = QStringLiteral("客%1").arg(id);
        m->setBetStr(sp.value(id, QStringLiteral("2.00,3.00,4.00")));
        // State 1 is on sale, 2 is not. Ids start at 1, so passing 0 as stoppedMatch matches no id
        // and leaves every match on sale.
        m->m_state = id == stoppedMatch ? 2 : 1;
        // The last grid column shows this value, so match 2 reads "1002".
        m->FCC = 1000 + id;
        // Match 1 alone has an analysis address. The others give an empty link cell, so one
        // schedule serves both the click that opens a page and the click that must do nothing.
        m->m_infoUrl = id == 1 ? QStringLiteral("http://127.0.0.1:9/analysis/1.html") : QString();
        m->m_endSellTime = kivo::toDayCount(QDateTime(QDate(2026, 12, 15), QTime(19, 50)));
        list.add(m);
    }
    return saveMatchList(list);
}

// Counts the strongly red or, with red false, the strongly green pixels of the rectangle, edges
// included. White fails both tests because all its channels are high, and black because none is,
// so plain text on a plain cell counts as 0. The rectangle is used directly as image pixels, so
// the image must be at one pixel per widget unit.
int colouredPixels(const QImage& image, const QRect& rect, bool red)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (red ? (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                    : (c.green() > 90 && c.red() < 60 && c.blue() < 60))
                ++count;
        }
    }
    return count;
}

} // namespace

// Each test builds its own slip with makeSlip() on the world that init() created. A test steers
// the slip by replacing m_stream before a refresh and then looks at the grid, the order lines, the
// pass modes and the summary.
class TestBetSlipScreen final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void showsSchedule();
    void toggleTwiceLeavesNothing();
    void bankerLeavesMSeries1();
    void spTrendsAgainstFirstSchedule();
    void refreshFailureKeepsGrid();
    void timerAndHiddenButton();
    void minimumOptionWidth();
    void analysisLink();
    void clearEmptiesTheSlip();
    void summaryFollowsTheRebuiltPassList_data();
    void summaryFollowsTheRebuiltPassList();
    void guestCannotBet();
    void fifteenMatchesSendTwoAsOneTicket();
    void game47IsReadable();
    void game44FitsTheMainWindow();

private:
    std::unique_ptr<BetSlipPage> makeSlip(int game = 44);

    QTemporaryDir m_dir;
    // Supplies the services of every slip in this class. The slips are locals of the test
    // functions, so they are gone before cleanup() drops the world.
    std::unique_ptr<BetSlipWorld> m_world;
    // The schedule the next fetch hands out. It is read at the time of the fetch, so a change
    // shows up only after a refresh.
    QByteArray m_stream;
    // Fetches made through makeSlip()'s slips since init(), the opening one included.
    int m_fetches = 0;
};

// QtTest runs this before every test function and every data row, so changes one test makes to the
// stream, the count or the user's privilege do not reach the next. The default schedule has six
// matches, with match 3 off sale.
void TestBetSlipScreen::init()
{
    m_world = offlineBetSlipWorld(m_dir.filePath(QStringLiteral("screen.ini")));
    QVERIFY(m_world);
    m_stream = schedule(6);
    m_fetches = 0;
}

void TestBetSlipScreen::cleanup()
{
    m_world.reset();
}

// The fetch reports success whatever m_stream holds, so a test provokes a failed refresh through
// the bytes and not through the return value. The lambda keeps this, and the slip must not outlive
// the test object. Callers check the result for null before using it.
std::unique_ptr<BetSlipPage> TestBetSlipScreen::makeSlip(int game)
{
    auto slip = std::make_unique<BetSlipPage>(gameById(game), m_world->services([this](int, QByteArray& stream) {
        ++m_fetches;
        stream = m_stream;
        return true;
    }));
    return shownSlip(std::move(slip));
}

void TestBetSlipScreen::showsSchedule()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    QCOMPARE(slip->objectName(), QStringLiteral("fmeGmLottoBetSlip_44"));
    // Opening the slip fetches exactly once; the refresh tests count on from this 1.
    QCOMPARE(m_fetches, 1);
    QVERIFY(slip->hasMatches());
    GridView* grid = slip->m_grid;
    QCOMPARE(grid->rowCount(), 6);
    // Five leading columns, the game's three options in columns 5 to 7, then the analysis link and
    // one more: 5 + 3 + 2 = 10.
    QCOMPARE(grid->columnCount(), 10);
    // The match not on sale keeps its row, hidden.
    QVERIFY(!grid->rowVisible(2));
    QVERIFY(grid->rowVisible(1));
    // GridView's calls take the column first, then the row: this is column 0 of the fourth row,
    // match 4.
    QCOMPARE(grid->cellText(0, 3), QStringLiteral("4"));
    QCOMPARE(grid->cellText(1, 0), QStringLiteral("英超"));
    QCOMPARE(grid->cellText(4, 0), QStringLiteral("12-15 19:50"));
    QCOMPARE(grid->cellText(8, 0), QStringLiteral("查看分析"));
    QCOMPARE(grid->cellText(8, 1), QString());
    QCOMPARE(grid->cellText(9, 1), QStringLiteral("1002"));
    QCOMPARE(slip->bannerText(),
             QStringLiteral("单场胜平负 第26121期 \r\n开售时间:2026-12-14 09:30 \r\n"
                            "停售时间:开赛前10分钟截止投注"));
    QVERIFY(slip->m_bannerLabel->text().startsWith(QStringLiteral("单场胜平负 第26121期")));
    // emptySummary() has carriage returns that the label's text does not, so they are removed
    // before comparing.
    QCOMPARE(slip->m_figuresLabel->text(), BetSlipPage::emptySummary().remove(u'\r'));
    QCOMPARE(slip->m_publicButton->text(), QStringLiteral("公开"));
    QVERIFY(slip->m_publicButton->isChecked());
    QCOMPARE(slip->m_secretButton->text(), QStringLiteral("永久保密 "));
    QCOMPARE(slip->m_buyAction->text(), QStringLiteral("投  注"));
    QCOMPARE(slip->m_moreMenu->actions().size(), 3);
    QCOMPARE(slip->m_multiple->minimum(), 1);
    QCOMPARE(slip->m_multiple->maximum(), 99);

    // League cells carry the league colour with white text; chosen options are sky blue.
    clickCell(grid, 5, 0);
    const QImage image = grid->viewport()->grab().toImage();
    const QRect option = grid->cellRect(5, 0);
    // The colours are sampled two pixels in from a corner of the cell, where neither the check box
    // nor the text should cover the background.
    QCOMPARE(image.pixelColor(option.right() - 2, option.top() + 2), BetSlipPage::chosenColor);
    const QRect unchosen = grid->cellRect(6, 0);
    QCOMPARE(image.pixelColor(unchosen.right() - 2, unchosen.top() + 2), QColor(Qt::white));
    const QRect league = grid->cellRect(1, 0);
    QCOMPARE(image.pixelColor(league.right() - 2, league.bottom() - 2), leagueQColor(QStringLiteral("英超")));
}

void TestBetSlipScreen::toggleTwiceLeavesNothing()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    // Column 6 is the second option (平) and row 1 is match 2. The first click must fill the order
    // list, its grid and the pass modes together; the same click again must empty all of them and
    // the selection matrix.
    clickCell(slip->m_grid, 6, 1);
    QCOMPARE(slip->orders().count(), 1);
    QCOMPARE(slip->m_betLines->cellText(1, 0), QStringLiteral("主2"));
    QCOMPARE(slip->m_betLines->cellText(2, 0), QStringLiteral("平"));
    QCOMPARE(slip->orders().items(0)->memo(), QStringLiteral("主2 VS 客2"));
    QCOMPARE(slip->m_passModes->count(), 1);
    QCOMPARE(slip->m_passModes->item(0)->text(), QStringLiteral("单关"));
    clickCell(slip->m_grid, 6, 1);
    QCOMPARE(slip->orders().count(), 0);
    QCOMPARE(slip->m_betLines->rowCount(), 0);
    QCOMPARE(slip->m_passModes->count(), 0);
    QCOMPARE(slip->logic().getSelection(1, 1), 0);
}

void TestBetSlipScreen::bankerLeavesMSeries1()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    clickCell(slip->m_grid, 5, 0);
    clickCell(slip->m_grid, 6, 1);
    clickCell(slip->m_grid, 7, 1);
    clickCell(slip->m_grid, 5, 3);
    // Four clicks but three orders: both options of match 2 share one line. Row 2 is skipped
    // because match 3 is hidden.
    QCOMPARE(slip->orders().count(), 3);
    QStringList available;
    slip->logic().betPass()->getAvailableModes(available);
    // Shown in reverse order, none checked.
    QCOMPARE(slip->m_passModes->count(), available.size());
    QCOMPARE(slip->m_passModes->item(0)->text(), available.last());
    QCOMPARE(slip->m_passModes->item(slip->m_passModes->count() - 1)->text(), available.first());
    QVERIFY(slip->checkedPassModes().isEmpty());

    // Column 3 of the order grid is the banker's check box; ticking it must reach the order itself
    // and rebuild the pass list.
    clickCell(slip->m_betLines, 3, 0);
    QVERIFY(slip->orders().items(0)->fixed());
    QStringList shown;
    for (int i = 0; i < slip->m_passModes->count(); ++i)
        shown << slip->m_passModes->item(i)->text();
    // The longer mode stands first because the list shows the available modes in reverse.
    QCOMPARE(shown, (QStringList {QStringLiteral("3串1"), QStringLiteral("2串1")}));
}

void TestBetSlipScreen::spTrendsAgainstFirstSchedule()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    // Match 2: option 0 rises, option 2 falls.
    m_stream = schedule(6, {{2, QStringLiteral("2.50,3.00,3.10")}});
    slip->onRefreshTimer();
    QCOMPARE(m_fetches, 2);
    // Index 1 is match 2. Its first option went from 2.00 to 2.50 and its third from 4.00 to 3.10,
    // while 3.00 stayed.
    QCOMPARE(slip->schedule().stateItem(1)->spState(0), int(MatchTrendRow::Rose));
    QCOMPARE(slip->schedule().stateItem(1)->spState(2), int(MatchTrendRow::Fell));
    QImage image = slip->m_grid->viewport()->grab().toImage();
    // The left 19 pixels of an option cell belong to the check box, so they are cut off and only
    // the SP text is searched for colour.
    QVERIFY(colouredPixels(image, slip->m_grid->cellRect(5, 1).adjusted(19, 0, 0, 0), true) > 0);
    QVERIFY(colouredPixels(image, slip->m_grid->cellRect(7, 1).adjusted(19, 0, 0, 0), false) > 0);
    // Counter-checks: neither the unchanged option of the same match nor the first option of match
    // 1 may turn red.
    QCOMPARE(colouredPixels(image, slip->m_grid->cellRect(6, 1).adjusted(19, 0, 0, 0), true), 0);
    QCOMPARE(colouredPixels(image, slip->m_grid->cellRect(5, 0).adjusted(19, 0, 0, 0), true), 0);

    // The same values again: still against the first schedule, still red.
    slip->m_refreshButton->click();
    // click() works on the hidden button too, since it needs the button enabled, not visible.
    QCOMPARE(m_fetches, 3);
    image = slip->m_grid->viewport()->grab().toImage();
    QVERIFY(colouredPixels(image, slip->m_grid->cellRect(5, 1).adjusted(19, 0, 0, 0), true) > 0);
    // The baseline still holds the opening values. If a refresh replaced it, the second one would
    // compare 2.50 with 2.50 and the red would vanish. The text comes back with three decimals
    // although two were set.
    QCOMPARE(slip->baseline().items(1)->getBetStr(), QStringLiteral("2.000,3.000,4.000"));
}

void TestBetSlipScreen::refreshFailureKeepsGrid()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    clickCell(slip->m_grid, 5, 0);
    // The fetch succeeds but its bytes cannot be read as a schedule. The old rows must stay, and
    // the grid and the multiple must be usable again afterwards.
    m_stream = QByteArray("not a schedule");
    slip->refreshSchedule();
    QCOMPARE(m_world->ui.lastText(), QStringLiteral("更新赛程发生错误!"));
    QCOMPARE(slip->m_grid->rowCount(), 6);
    QVERIFY(slip->m_grid->isEnabled());
    QVERIFY(slip->m_multiple->isEnabled());
    // An empty stream changes nothing and says nothing.
    m_world->ui.clear();
    m_stream.clear();
    slip->refreshSchedule();
    QVERIFY(m_world->ui.shown().isEmpty());
    QVERIFY(slip->m_grid->cellChecked(5, 0));
}

void TestBetSlipScreen::timerAndHiddenButton()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    QCOMPARE(slip->m_refreshTimer->interval(), 60000);
    QVERIFY(slip->m_refreshTimer->isActive());
    QVERIFY(slip->m_refreshButton->isHidden());
    clickCell(slip->m_grid, 7, 4);
    // A refresh keeps the selection (it lives in the matrix by match number).
    QMetaObject::invokeMethod(slip->m_refreshTimer, "timeout", Qt::DirectConnection);
    // Calling the timer's signal by name runs the refresh at once, without waiting the 60,000 ms.
    // The count of 2 shows the timer is really connected to a fetch.
    QCOMPARE(m_fetches, 2);
    QVERIFY(slip->m_grid->cellChecked(7, 4));
    QCOMPARE(slip->orders().count(), 1);
}

void TestBetSlipScreen::minimumOptionWidth()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    // The floor of 49 pixels holds for option columns alone: column 6 springs back to it, while
    // the team column 2 accepts the 20.
    slip->m_grid->setColumnWidth(6, 20);
    QCOMPARE(slip->m_grid->columnWidth(6), 49);
    slip->m_grid->setColumnWidth(2, 20);
    QCOMPARE(slip->m_grid->columnWidth(2), 20);
}

void TestBetSlipScreen::analysisLink()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    clickCell(slip->m_grid, 8, 1); // empty: nothing
    QVERIFY(m_world->ui.openedDocuments().isEmpty());
    clickCell(slip->m_grid, 8, 0);
    QCOMPARE(m_world->ui.openedDocuments(), QStringList {QStringLiteral("http://127.0.0.1:9/analysis/1.html")});
}

void TestBetSlipScreen::clearEmptiesTheSlip()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    clickCell(slip->m_grid, 5, 0);
    clickCell(slip->m_grid, 6, 1);
    // The first item is 2串1: one option on each of two matches makes 1 bet, and 1 x 2 yuan x 7 =
    // 14. Single bets would be 2 and cost 28.
    slip->m_passModes->item(0)->setCheckState(Qt::Checked);
    slip->m_multiple->setValue(7);
    QVERIFY(slip->m_figuresLabel->text().contains(QStringLiteral("投注金额: 14 元")));
    m_world->ui.clear();
    slip->m_clearAction->trigger();
    // Clearing must neither ask nor report anything.
    QVERIFY(m_world->ui.shown().isEmpty());
    QCOMPARE(slip->orders().count(), 0);
    QCOMPARE(slip->m_betLines->rowCount(), 0);
    QCOMPARE(slip->m_passModes->count(), 0);
    QCOMPARE(slip->m_multiple->value(), 1);
    QVERIFY(!slip->m_grid->cellChecked(5, 0));
    QCOMPARE(slip->logic().getSelection(1, 1), 0);
    QCOMPARE(slip->m_figuresLabel->text(), BetSlipPage::emptySummary().remove(u'\r'));
}

void TestBetSlipScreen::summaryFollowsTheRebuiltPassList_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("grid click") << QStringLiteral("grid");
    QTest::newRow("banker") << QStringLiteral("banker");
}

// Every rebuild of the pass list unticks all modes; the summary says so instead of keeping the old counts.
void TestBetSlipScreen::summaryFollowsTheRebuiltPassList()
{
    QFETCH(QString, change);
    auto slip = makeSlip();
    QVERIFY(slip);
    clickCell(slip->m_grid, 5, 0);
    clickCell(slip->m_grid, 6, 1);
    clickCell(slip->m_grid, 7, 1);
    // The last item is the single-match mode. Match 1 has one option and match 2 has two, so it
    // makes 1 + 2 = 3 bets, where 2串1 would make 1 x 2 = 2.
    slip->m_passModes->item(slip->m_passModes->count() - 1)->setCheckState(Qt::Checked);
    QVERIFY2(slip->m_figuresLabel->text().contains(QStringLiteral("注    数: 3 注")),
             qPrintable(slip->m_figuresLabel->text()));
    // Both ways of rebuilding the list are tried: a further match chosen in the grid, or a banker
    // set on an existing line.
    if (change == QStringLiteral("grid"))
        clickCell(slip->m_grid, 5, 3);
    else
        clickCell(slip->m_betLines, 3, 0);
    QVERIFY(slip->checkedPassModes().isEmpty());
    QVERIFY2(slip->m_figuresLabel->text().contains(QStringLiteral("注    数: 0 注")),
             qPrintable(slip->m_figuresLabel->text()));
    QVERIFY(slip->m_figuresLabel->text().contains(QStringLiteral("投注金额: 0 元")));
}

void TestBetSlipScreen::guestCannotBet()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    slip->updateBetActions();
    QVERIFY(!slip->m_buyAction->isEnabled());
    QVERIFY(!slip->m_groupBuyAction->isEnabled());
    QVERIFY(!slip->m_uploadAction->isEnabled());
    // The privilege is set straight on the user's record, so the buttons follow only once
    // applyBetSlipPrivilege() is called. The first kind of login must still leave buying disabled;
    // the second enables it.
    m_world->service().userInfo().privilege = Privilege::upCertUserNotCertLogin;
    applyBetSlipPrivilege(slip.get());
    QVERIFY(!slip->m_buyAction->isEnabled());
    m_world->service().userInfo().privilege = Privilege::upCertLogin;
    applyBetSlipPrivilege(slip.get());
    QVERIFY(slip->m_buyAction->isEnabled());
    QVERIFY(slip->m_uploadAction->isEnabled());
}

void TestBetSlipScreen::fifteenMatchesSendTwoAsOneTicket()
{
    // With 0 as the stopped match all fifteen rows are visible and can be clicked.
    m_stream = schedule(15, {}, 0);
    auto slip = makeSlip();
    QVERIFY(slip);
    for (int row = 0; row < 15; ++row)
        clickCell(slip->m_grid, 5, row);
    QCOMPARE(slip->orders().count(), 15);
    for (int i = 0; i < slip->m_passModes->count(); ++i) {
        if (slip->m_passModes->item(i)->text() == QStringLiteral("2串1"))
            slip->m_passModes->item(i)->setCheckState(Qt::Checked);
    }
    QCOMPARE(slip->checkedPassModes(), QStringLiteral("2串1"));
    // The checked mode still reads 2串1, but the scheme and its bet text must name it 二关.
    QCOMPARE(slip->scheme().memo(), QStringLiteral("二关"));
    QVERIFY(slip->scheme().buildBetText().contains(QStringLiteral("；二关")));
}

void TestBetSlipScreen::game47IsReadable()
{
    m_stream.clear();
    MatchList list;
    list.m_issue = QStringLiteral("26121");
    for (int id = 1; id <= 4; ++id) {
        auto* m = new MatchRow();
        m->FID = id;
        m->m_leagueName = QStringLiteral("德甲");
        m->m_hostTeam = QStringLiteral("拜仁慕尼黑");
        m->m_visitTeam = QStringLiteral("多特蒙德");
        QList<float> sp;
        // SP values run from 5.50 to 29.50; the last, option 24, lands in column 5 + 24 = 29.
        for (int o = 0; o < 25; ++o)
            sp << 5.5f + static_cast<float>(o);
        m->setBetStr(spToText(sp));
        m->m_state = 1;
        list.add(m);
    }
    m_stream = saveMatchList(list);
    auto slip = makeSlip(47);
    QVERIFY(slip);
    // The layout of game 44 with 25 options instead of three: 5 + 25 + 2 = 32.
    QCOMPARE(slip->m_grid->columnCount(), 32);
    // The first run starts from widths that fit the SP text, never below the least option width.
    for (int col = 5; col < 30; ++col)
        QVERIFY(slip->m_grid->columnWidth(col) >= 49);
    const int textWidth = slip->m_grid->fontMetrics().horizontalAdvance(QStringLiteral("29.50"));
    QVERIFY(slip->m_grid->columnWidth(29) - 19 >= textWidth);
    // A score choice through the grid and its line.
    clickCell(slip->m_grid, 8, 0);
    // Column 8 is option 3, counted from 0 at column 5.
    QCOMPARE(slip->m_betLines->cellText(2, 0), QStringLiteral("2:1"));
    // Far to the right the teams stay in sight.
    clickCell(slip->m_grid, 29, 1);
    QVERIFY(slip->m_grid->horizontalScrollBar()->value() > 0);
    QCOMPARE(slip->m_grid->frozenColumns(), 5);
    // This grabs the whole widget, frame and header included, because the check is about what
    // stays on screen after scrolling. The point below is therefore built from the frame, the
    // header and the column widths: 4 pixels inside the lower right corner of the first row's
    // league cell.
    const QImage image = slip->m_grid->grab().toImage();
    // The frozen league cell sits where it was before scrolling.
    GridView* grid = slip->m_grid;
    const QPoint league(grid->frameWidth() + grid->columnWidth(0) + grid->columnWidth(1) - 4,
                        grid->frameWidth() + grid->horizontalHeader()->height() + grid->rowSize() - 4);
    QCOMPARE(image.pixelColor(league), leagueQColor(QStringLiteral("德甲")));
    QCOMPARE(slip->m_betLines->cellText(2, 1), QStringLiteral("2:4"));
}

// The main window leaves the slip about 1000 pixels: a first run shows the end of sale, long team names and the
// analysis link whole, the row fills the grid without a scroll bar, and the pass modes stand in five columns.
void TestBetSlipScreen::game44FitsTheMainWindow()
{
    // This changes the font of the whole application and is not undone. QtTest runs the slots in
    // the order they are declared, so as the last one it does not disturb the measurements of the
    // others.
    QApplication::setFont(kivo::dialogFont());
    MatchList list;
    list.m_issue = QStringLiteral("26121");
    for (int id = 1; id <= 12; ++id) {
        auto* m = new MatchRow();
        m->FID = id;
        m->m_leagueName = QStringLiteral("日本J");
        m->m_hostTeam = QStringLiteral("巴黎圣日耳曼");
        m->m_visitTeam = QStringLiteral("皇家马德里");
        m->setBetStr(QStringLiteral("12.35,13.50,14.75"));
        m->m_state = 1;
        m->FCC = 2999;
        m->m_infoUrl = QStringLiteral("http://127.0.0.1:9/analysis/1.html");
        m->m_endSellTime = kivo::toDayCount(QDateTime(QDate(2026, 12, 15), QTime(19, 50)));
        list.add(m);
    }
    m_stream = saveMatchList(list);
    auto slip = std::make_unique<BetSlipPage>(gameById(44), m_world->services([this](int, QByteArray& s) {
        s = m_stream;
        return true;
    }));
    // makeSlip() would show the slip straight away. Here the size has to be set first, so that the
    // slip is already 1000 pixels wide when it is first shown.
    slip->resize(1000, 680);
    slip->show();
    QVERIFY(QTest::qWaitForWindowExposed(slip.get()));
    GridView* grid = slip->m_grid;
    const QFontMetrics metrics = grid->fontMetrics();
    // Room for the item's text margins on both sides.
    auto fits
        = [&](int col) { return grid->columnWidth(col) >= metrics.horizontalAdvance(grid->cellText(col, 0)) + 8; };
    QCOMPARE(grid->cellText(4, 0), QStringLiteral("12-15 19:50"));
    // Every match has the same texts in these columns, so measuring row 0 covers them all.
    for (int col : {2, 3, 4, 8, 9})
        QVERIFY2(fits(col), qPrintable(grid->column(col).name));
    for (int col = 5; col < 8; ++col)
        QVERIFY(grid->columnWidth(col) - 19 >= metrics.horizontalAdvance(QStringLiteral("14.75")));
    int total = 0;
    for (int col = 0; col < grid->columnCount(); ++col)
        total += grid->columnWidth(col);
    // The columns may not exceed the viewport, or a scroll bar would appear, yet must fill at
    // least nine tenths of it.
    QVERIFY(total <= grid->viewport()->width());
    QVERIFY(total >= grid->viewport()->width() * 9 / 10);
    QVERIFY(!grid->horizontalScrollBar()->isVisible());

    // The order grid's captions stand whole in the side panel.
    GridView* orders = slip->m_betLines;
    const QFontMetrics headerMetrics = orders->horizontalHeader()->fontMetrics();
    int orderTotal = 0;
    for (int col = 0; col < orders->columnCount(); ++col) {
        QVERIFY2(orders->columnWidth(col) >= headerMetrics.horizontalAdvance(orders->column(col).caption) + 8,
                 qPrintable(orders->column(col).caption));
        orderTotal += orders->columnWidth(col);
    }
    QVERIFY(orderTotal <= orders->viewport()->width());

    for (int id = 1; id <= 6; ++id)
        clickCell(grid, 5, id - 1);
    // More than five modes are needed, or the check for five columns would prove nothing. Items 0
    // and 4 sharing a top edge means the first five stand in one row.
    QVERIFY(slip->m_passModes->count() > 5);
    QVERIFY(slip->m_passModes->gridSize().width() * 5 <= slip->m_passModes->viewport()->width());
    QCOMPARE(slip->m_passModes->visualItemRect(slip->m_passModes->item(4)).top(),
             slip->m_passModes->visualItemRect(slip->m_passModes->item(0)).top());
}

// Supplies main() with an application object for the widgets. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestBetSlipScreen)
#include "tst_betslipscreen.moc"
