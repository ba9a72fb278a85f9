// The bet slip's "理论奖金:" line: kept with the count, following the minute's SP values and the return rate of
// the service's client configuration.

#include "BetSlipWorld.h"
#include "DevServiceProcess.h"
#include "Game.h"
#include "GridView.h"
#include "MatchList.h"
#include "PrizeByHitsTable.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A schedule of game 44: matches 1..4, SP 2.00/3.00/4.00 unless changed.
QByteArray schedule(const QMap<int, QString>& sp = {})
{
    MatchList list;
    list.m_issue = QStringLiteral("26121");
    for (int id = 1; id <= 4; ++id) {
        auto* m = new MatchRow();
        m->FID = id;
        m->m_leagueName = QStringLiteral("英超");
        m->m_hostTeam = QStringLiteral("主%1").arg(id);
        m->m_visitTeam = QStringLiteral("客%1").arg(id);
        m->setBetStr(sp.value(id, QStringLiteral("2.00,3.00,4.00")));
        m->m_state = 1;
        list.add(m);
    }
    return saveMatchList(list);
}

} // namespace

class TestBetSlipPrize final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsCountAndSp();
    void configuredRate_data();
    void configuredRate();
    void longRangeShowsWhole();
    void tableByHits();
    void bankerLeftOutSaysSo();
    void columnsFitTheirContent();

private:
    // A world whose service is unreachable, on a fresh settings file.
    std::unique_ptr<BetSlipWorld> offlineWorld(const QString& name);
    std::unique_ptr<BetSlipPage> makeSlip(BetSlipWorld& world);
    // Match 1: 胜 and 平, match 2: 负, under 2串1.
    void markSlip(BetSlipPage& slip);

    QTemporaryDir m_dir;
    QByteArray m_stream;
};

std::unique_ptr<BetSlipWorld> TestBetSlipPrize::offlineWorld(const QString& name)
{
    return offlineBetSlipWorld(m_dir.filePath(name));
}

std::unique_ptr<BetSlipPage> TestBetSlipPrize::makeSlip(BetSlipWorld& world)
{
    auto slip = std::make_unique<BetSlipPage>(gameById(44), world.services([this](int, QByteArray& stream) {
        stream = m_stream;
        return true;
    }));
    return shownSlip(std::move(slip));
}

void TestBetSlipPrize::markSlip(BetSlipPage& slip)
{
    clickCell(slip.m_grid, 5, 0);
    clickCell(slip.m_grid, 6, 0);
    clickCell(slip.m_grid, 7, 1);
    const auto items = slip.m_passModes->findItems(QStringLiteral("2串1"), Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    items.first()->setCheckState(Qt::Checked);
}

void TestBetSlipPrize::followsCountAndSp()
{
    // No service reachable: no client configuration, so the rate is 0.65.
    auto world = offlineWorld(QStringLiteral("prize.ini"));
    QVERIFY(world);
    m_stream = schedule();
    auto slip = makeSlip(*world);
    QVERIFY(slip);
    QCOMPARE(slip->m_prizeLabel->text(), QStringLiteral("理论奖金:"));

    markSlip(*slip);
    // Two bets: 胜 x 负 = 2 x 4 and 平 x 负 = 3 x 4; 2 yuan x 0.65 x 8 = 10.40, x 12 = 15.60.
    QCOMPARE(slip->m_prizeLabel->text(), QStringLiteral("理论奖金:10.40 - 15.60元"));
    slip->m_multiple->setValue(3);
    QCOMPARE(slip->m_prizeLabel->text(), QStringLiteral("理论奖金:31.20 - 46.80元"));
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(slip->m_summaryBox->grab().save(folder + QStringLiteral("/betslip-prize-short.png")));

    // The minute's refresh: an unchosen option's new SP changes nothing, a chosen one's does.
    m_stream = schedule({{1, QStringLiteral("2.00,3.00,9.00")}});
    slip->onRefreshTimer();
    QCOMPARE(slip->m_prizeLabel->text(), QStringLiteral("理论奖金:31.20 - 46.80元"));
    m_stream = schedule({{1, QStringLiteral("2.00,3.00,9.00")}, {2, QStringLiteral("2.00,3.00,4.50")}});
    slip->onRefreshTimer();
    QCOMPARE(slip->m_prizeLabel->text(), QStringLiteral("理论奖金:35.10 - 52.65元"));

    // A single bet has one figure; no bets, none.
    clickCell(slip->m_grid, 6, 0);
    const auto items = slip->m_passModes->findItems(QStringLiteral("2串1"), Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    QCOMPARE(slip->m_prizeLabel->text(), QStringLiteral("理论奖金:"));
    items.first()->setCheckState(Qt::Checked);
    // 胜 2.00 x 负 4.50 at the multiple still 3: 2 x 0.65 x 3 x 9 = 35.10.
    QCOMPARE(slip->m_prizeLabel->text(), QStringLiteral("理论奖金:35.10元"));
    world->ui.clear();
    slip->m_clearAction->trigger();
    QCOMPARE(slip->m_prizeLabel->text(), QStringLiteral("理论奖金:"));
}

void TestBetSlipPrize::configuredRate_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.69") << QStringLiteral("0.69") << QStringLiteral("理论奖金:11.04 - 16.56元");
    // A rate that is not a plain decimal gives no figures rather than made-up ones.
    QTest::newRow("not a decimal") << QStringLiteral("69%") << QStringLiteral("理论奖金:");
}

void TestBetSlipPrize::configuredRate()
{
#ifndef KIVO_DEVSERVICE
    QSKIP("the reference back end is not built");
#else
    QFETCH(QString, setting);
    QFETCH(QString, text);
    DevServiceProcess backend;
    // devservice refuses a rate that is no plain decimal at its start; another service could still hand one
    // out, so such a value is written into the running service's store behind its back.
    const bool plain = setting.contains(u'.') && !setting.contains(u'%');
    QVERIFY2(
        backend.start(plain ? QStringList {QStringLiteral("--setting"), QStringLiteral("config.ReturnRate=") + setting}
                            : QStringList {}),
        qPrintable(backend.error()));
    if (!plain) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rate"));
        db.setDatabaseName(backend.dbPath());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO settings (key, value) VALUES ('config.ReturnRate', ?)")));
        q.addBindValue(setting);
        QVERIFY(q.exec());
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("rate"));
    }
    const QString ini = m_dir.filePath(QStringLiteral("rate.ini"));
    QVERIFY(backend.writeIni(ini));
    auto world = std::make_unique<BetSlipWorld>(ini);
    world->service().loadClientConfig();
    QCOMPARE(world->service().clientConfigValue(QStringLiteral("ReturnRate")), setting);
    m_stream = schedule();
    auto slip = makeSlip(*world);
    QVERIFY(slip);
    markSlip(*slip);
    QCOMPARE(slip->m_prizeLabel->text(), text);
#endif
}

// A large range still shows whole in the side panel. KIVO_SCREENSHOT_DIR=<folder> saves the summary.
void TestBetSlipPrize::longRangeShowsWhole()
{
    auto world = offlineWorld(QStringLiteral("long.ini"));
    QVERIFY(world);
    m_stream = schedule({{1, QStringLiteral("1.25,3.00,850.50")},
                         {2, QStringLiteral("999.99,3.00,4.00")},
                         {3, QStringLiteral("1.10,3.00,620.00")}});
    auto slip = makeSlip(*world);
    QVERIFY(slip);
    clickCell(slip->m_grid, 5, 0);
    clickCell(slip->m_grid, 7, 0);
    clickCell(slip->m_grid, 5, 1);
    clickCell(slip->m_grid, 5, 2);
    clickCell(slip->m_grid, 7, 2);
    const auto items = slip->m_passModes->findItems(QStringLiteral("3串1"), Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    items.first()->setCheckState(Qt::Checked);
    slip->m_multiple->setValue(slip->m_multiple->maximum());
    QTest::qWait(50);
    const QLabel* label = slip->m_prizeLabel;
    QVERIFY(label->text().startsWith(QStringLiteral("理论奖金:")));
    QVERIFY(label->text().endsWith(QStringLiteral("元")));
    // Too long for one line of the side panel: the range breaks after its dash.
    QVERIFY(label->text().contains(QStringLiteral(" -\n")));
    QVERIFY(label->isVisible());
    // Both labels of the summary get their whole size: nothing cut at the panel's edge or bottom.
    for (const QLabel* l : {static_cast<const QLabel*>(slip->m_figuresLabel), label}) {
        QVERIFY2(l->sizeHint().height() <= l->height(), qPrintable(l->objectName()));
        QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(l->objectName()));
    }
    QVERIFY(slip->m_summaryBox->contentsRect().contains(label->geometry()));
    // Its one row of the table, every figure whole.
    const PrizeByHitsTable* table = slip->m_prizeByHits;
    QCOMPARE(table->rowCount(), 1);
    QVERIFY(label->text().endsWith(table->rowTexts().constFirst().at(2) + QStringLiteral("元")));
    // The style keeps a text margin on both sides of a cell and elides what does not fit between them.
    const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    for (int column = 0; column < table->columnCount(); ++column)
        QVERIFY2(table->columnWidth(column)
                     > table->fontMetrics().horizontalAdvance(table->item(0, column)->text()) + margins,
                 qPrintable(table->item(0, column)->text()));
    QVERIFY(slip->m_summaryBox->contentsRect().contains(table->geometry()));
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QVERIFY(slip->m_summaryBox->grab().save(folder + QStringLiteral("/betslip-prize-summary.png")));
        QVERIFY(slip->grab().save(folder + QStringLiteral("/betslip-prize.png")));
    }
}

// Under the prize line, the least and most per number of lines hit, kept with the count; it fits the side panel
// of the main window at 1024 x 768 (KIVO_SCREENSHOT_DIR=<folder> saves the bet slip at that size).
void TestBetSlipPrize::tableByHits()
{
    auto world = offlineWorld(QStringLiteral("byhits.ini"));
    QVERIFY(world);
    m_stream = schedule();
    auto slip = makeSlip(*world);
    QVERIFY(slip);
    // The bet slip's part of the main window at 1024 x 768: below the menu and the tool bar, above the status.
    slip->resize(1024, 660);
    QTest::qWait(20);
    const PrizeByHitsTable* table = slip->m_prizeByHits;
    QVERIFY(!table->isVisible());

    // Match 1: 胜 2.00 and 平 3.00, match 2: 负 4.00, match 3: 胜 2.00; 2串1 and 3串1, 2 x 0.65 = 1.30 a bet.
    const auto check = [&slip](const QString& mode) {
        const auto items = slip->m_passModes->findItems(mode, Qt::MatchExactly);
        QVERIFY(items.size() == 1);
        items.first()->setCheckState(Qt::Checked);
    };
    clickCell(slip->m_grid, 5, 0);
    clickCell(slip->m_grid, 6, 0);
    clickCell(slip->m_grid, 7, 1);
    clickCell(slip->m_grid, 5, 2);
    check(QStringLiteral("2串1"));
    check(QStringLiteral("3串1"));
    // Two hit: at least 2.00 x 2.00, at most 3.00 x 4.00. Three: at least 2x4 + 2x2 + 4x2 + 2x4x2 = 36, at most
    // 3x4 + 3x2 + 4x2 + 3x4x2 = 50.
    QCOMPARE(table->rowTexts(),
             (QList<QStringList> {{QStringLiteral("中2场"), QStringLiteral("5.20"), QStringLiteral("15.60")},
                                  {QStringLiteral("中3场"), QStringLiteral("46.80"), QStringLiteral("65.00")}}));
    QCOMPARE(slip->m_prizeLabel->text(), QStringLiteral("理论奖金:5.20 - 65.00元"));
    slip->m_multiple->setValue(2);
    QCOMPARE(table->rowTexts().constLast(),
             (QStringList {QStringLiteral("中3场"), QStringLiteral("93.60"), QStringLiteral("130.00")}));

    // A fourth line: three rows, all within the result box, nothing of the side panel squeezed out.
    clickCell(slip->m_grid, 7, 3);
    check(QStringLiteral("2串1"));
    QCOMPARE(table->rowCount(), 3);
    QTest::qWait(50);
    QVERIFY(table->isVisible());
    QVERIFY(slip->m_summaryBox->contentsRect().contains(table->geometry()));
    QVERIFY(table->viewport()->height() >= table->rowCount() * table->rowHeight(0));
    QVERIFY(slip->m_sidePanel->rect().contains(slip->m_summaryBox->geometry()));
    QVERIFY(slip->m_betLines->height() >= 4 * 20);
    QVERIFY(slip->m_passModes->height() >= slip->m_passModes->minimumHeight());
    for (const QLabel* l :
         {static_cast<const QLabel*>(slip->m_figuresLabel), static_cast<const QLabel*>(slip->m_prizeLabel)})
        QVERIFY2(l->sizeHint().height() <= l->height(), qPrintable(l->objectName()));
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(slip->grab().save(folder + QStringLiteral("/betslip-prize-by-hits.png")));

    // No bets, no table.
    slip->m_clearAction->trigger();
    QVERIFY(!table->isVisible());
}

// With a banker, hits that leave it out win nothing: the table keeps the exact 0.00 and says why, so that the least
// of the range reads where the user looks for it.
void TestBetSlipPrize::bankerLeftOutSaysSo()
{
    auto world = offlineWorld(QStringLiteral("banker.ini"));
    QVERIFY(world);
    m_stream = schedule();
    auto slip = makeSlip(*world);
    QVERIFY(slip);
    // Match 1 胜 2.00 as the banker, match 2 负 4.00, match 3 胜 2.00; 2串1: two bets, 1.30 a unit.
    clickCell(slip->m_grid, 5, 0);
    clickCell(slip->m_grid, 7, 1);
    clickCell(slip->m_grid, 5, 2);
    clickCell(slip->m_betLines, 3, 0);
    QVERIFY(slip->m_betLines->cellChecked(3, 0));
    const auto items = slip->m_passModes->findItems(QStringLiteral("2串1"), Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    items.first()->setCheckState(Qt::Checked);
    const PrizeByHitsTable* table = slip->m_prizeByHits;
    // Two hit: matches 2 and 3 leave the banker out (nothing), or the banker and match 2 (2 x 4 x 1.30 = 10.40).
    // Three: both bets, 10.40 + 5.20.
    QCOMPARE(table->rowTexts(),
             (QList<QStringList> {{QStringLiteral("中2场"), QStringLiteral("0.00 设胆未中"), QStringLiteral("10.40")},
                                  {QStringLiteral("中3场"), QStringLiteral("15.60"), QStringLiteral("15.60")}}));
    QVERIFY(table->item(0, 1)->toolTip().contains(QStringLiteral("设胆未中")));
    QVERIFY(!table->item(1, 1)->toolTip().contains(QStringLiteral("设胆未中")));
    // The note is read whole in its cell.
    QVERIFY(table->columnWidth(1) >= table->fontMetrics().horizontalAdvance(table->item(0, 1)->text()));
}

// An SP of 10,000 or more shows whole in its cell, and a long team name takes the room the row leaves free.
void TestBetSlipPrize::columnsFitTheirContent()
{
    auto world = offlineWorld(QStringLiteral("columns.ini"));
    QVERIFY(world);
    MatchList list;
    list.m_issue = QStringLiteral("26121");
    for (int id = 1; id <= 3; ++id) {
        auto* m = new MatchRow();
        m->FID = id;
        m->m_leagueName = QStringLiteral("德甲");
        m->m_hostTeam = id == 2 ? QStringLiteral("门兴格拉德巴赫队") : QStringLiteral("主%1").arg(id);
        m->m_visitTeam = QStringLiteral("客%1").arg(id);
        m->setBetStr(id == 3 ? QStringLiteral("10602.69,3.00,1.25") : QStringLiteral("2.00,3.00,4.00"));
        m->m_state = 1;
        list.add(m);
    }
    m_stream = saveMatchList(list);
    auto slip = makeSlip(*world);
    QVERIFY(slip);
    slip->resize(1000, 600);
    QTest::qWait(20);
    GridView* grid = slip->m_grid;
    const QFontMetrics metrics = grid->fontMetrics();
    // The check box's 19 pixels, then the value.
    QVERIFY2(grid->columnWidth(5) >= 19 + metrics.horizontalAdvance(QStringLiteral("10602.69")) + 2,
             qPrintable(QString::number(grid->columnWidth(5))));
    QVERIFY2(grid->columnWidth(2) >= metrics.horizontalAdvance(QStringLiteral("门兴格拉德巴赫队")) + 4,
             qPrintable(QString::number(grid->columnWidth(2))));
    // 单场比分's 25 columns: its long shot of 10,602.69 shows whole too.
    MatchList scores;
    scores.m_issue = QStringLiteral("26121");
    auto* match = new MatchRow();
    match->FID = 1;
    match->m_leagueName = QStringLiteral("德甲");
    match->m_hostTeam = QStringLiteral("主1");
    match->m_visitTeam = QStringLiteral("客1");
    QStringList values;
    for (int option = 0; option < 25; ++option)
        values << (option == 22 ? QStringLiteral("10602.69") : QStringLiteral("%1.50").arg(option + 6));
    match->setBetStr(values.join(u','));
    match->m_state = 1;
    scores.add(match);
    const QByteArray scoresStream = saveMatchList(scores);
    auto scoresSlip = shownSlip(std::make_unique<BetSlipPage>(gameById(47), world->services([&](int, QByteArray& s) {
        s = scoresStream;
        return true;
    })));
    QVERIFY(scoresSlip);
    scoresSlip->resize(1000, 600);
    QTest::qWait(20);
    QVERIFY2(scoresSlip->m_grid->columnWidth(5 + 22) >= 19 + metrics.horizontalAdvance(QStringLiteral("10602.69")) + 2,
             qPrintable(QString::number(scoresSlip->m_grid->columnWidth(5 + 22))));
    // Still within the grid: no sideways scrolling for a game of three options.
    int total = 0;
    for (int col = 0; col < grid->columnCount(); ++col)
        total += grid->columnWidth(col);
    QVERIFY2(total <= grid->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(total).arg(grid->viewport()->width())));
}

QTEST_MAIN(TestBetSlipPrize)
#include "tst_betslipprize.moc"
