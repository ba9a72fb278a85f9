// The bet slip with a full day's 60 matches: the minute's refresh leaves the user where they were (scroll
// position, current cell, chosen options, checked modes, the selected bet line) and holds their clicks off while it
// runs. No back end is reached.

#include "BetSlipWorld.h"
#include "FullDaySchedule.h"
#include "Game.h"
#include "PassModeList.h"
#include "PrizeByHitsTable.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class TestBetSlipFullDay final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void refreshKeepsTheUsersPlace_data();
    void refreshKeepsTheUsersPlace();
    void clicksWaitForTheRefresh();
    void sidePanelHoldsAFullDay_data();
    void sidePanelHoldsAFullDay();
    void screenshot();

private:
    std::unique_ptr<BetSlipPage> makeSlip();

    QTemporaryDir m_dir;
    std::unique_ptr<BetSlipWorld> m_world;
    QByteArray m_stream;
    std::function<void()> m_duringFetch;
};

void TestBetSlipFullDay::init()
{
    m_world = offlineBetSlipWorld(m_dir.filePath(QStringLiteral("fullday.ini")));
    QVERIFY(m_world);
    m_stream = fullDaySchedule(60);
    m_duringFetch = {};
}

void TestBetSlipFullDay::cleanup()
{
    m_world.reset();
}

std::unique_ptr<BetSlipPage> TestBetSlipFullDay::makeSlip()
{
    auto slip = std::make_unique<BetSlipPage>(gameById(44), m_world->services([this](int, QByteArray& s) {
        if (m_duringFetch)
            m_duringFetch();
        s = m_stream;
        return true;
    }));
    return shownSlip(std::move(slip));
}

void TestBetSlipFullDay::refreshKeepsTheUsersPlace_data()
{
    QTest::addColumn<QByteArray>("next");
    QTest::addColumn<int>("rows");
    QTest::newRow("same schedule") << fullDaySchedule(60) << 60;
    QTest::newRow("a tenth of the SP values moved") << fullDaySchedule(60, 1) << 60;
    QTest::newRow("every SP value moved") << fullDaySchedule(60, 3, true) << 60;
    QTest::newRow("a match added") << fullDaySchedule(61, 2) << 61;
}

void TestBetSlipFullDay::refreshKeepsTheUsersPlace()
{
    QFETCH(QByteArray, next);
    QFETCH(int, rows);
    auto slip = makeSlip();
    QVERIFY(slip);
    GridView* grid = slip->m_grid;
    QCOMPARE(grid->rowCount(), 60);

    // Options on matches 2, 30 and 58, 2串1 and 3串1, multiple 3; the user sits low in the schedule on one cell
    // and has the second bet line selected.
    clickCell(grid, 5, 1);
    clickCell(grid, 6, 29);
    clickCell(grid, 7, 29);
    clickCell(grid, 5, 57);
    for (const QString& mode : {QStringLiteral("2串1"), QStringLiteral("3串1")}) {
        const auto items = slip->m_passModes->findItems(mode, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        items.first()->setCheckState(Qt::Checked);
    }
    slip->m_multiple->setValue(3);
    const QModelIndex cell = grid->model()->index(50, 6);
    grid->setCurrentIndex(cell);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() - 2);
    slip->m_betLines->selectRow(1);
    QCoreApplication::processEvents();
    const int scroll = grid->verticalScrollBar()->value();
    QVERIFY(scroll > 0);
    const QString modes = slip->checkedPassModes();
    QCOMPARE(modes, QStringLiteral("3串1,2串1"));
    const QString summary = slip->m_figuresLabel->text();
    QVERIFY(summary.contains(QStringLiteral("注    数: 7 注")));

    m_stream = next;
    slip->onRefreshTimer();
    QCOMPARE(grid->rowCount(), rows);
    QCOMPARE(grid->verticalScrollBar()->value(), scroll);
    QCOMPARE(grid->currentIndex(), cell);
    QCOMPARE(slip->checkedPassModes(), modes);
    QCOMPARE(slip->m_multiple->value(), 3);
    QCOMPARE(slip->m_figuresLabel->text(), summary);
    QCOMPARE(slip->m_betLines->rowCount(), 3);
    const QModelIndexList selected = slip->m_betLines->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 1);
    for (int row = 0; row < 60; ++row) {
        for (int col = 5; col < 8; ++col) {
            const bool chosen = (row == 1 && col == 5) || (row == 29 && col > 5) || (row == 57 && col == 5);
            QCOMPARE(grid->cellChecked(col, row), chosen);
        }
    }
    // The refreshed values are the ones shown.
    QCOMPARE(grid->cellText(0, rows - 1), QString::number(rows));
    QCOMPARE(slip->schedule().count(), rows);
}

void TestBetSlipFullDay::clicksWaitForTheRefresh()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    GridView* grid = slip->m_grid;
    const QPoint option = grid->cellRect(5, 0).center();
    // A click that arrives while the schedule is being fetched changes nothing.
    bool fetched = false;
    m_duringFetch = [&] {
        fetched = true;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, option);
        QTest::mouseClick(slip->m_multiple, Qt::LeftButton, {}, QPoint(slip->m_multiple->width() - 5, 4));
    };
    slip->onRefreshTimer();
    QVERIFY(fetched);
    QVERIFY(!grid->cellChecked(5, 0));
    QCOMPARE(slip->m_betLines->rowCount(), 0);
    QCOMPARE(slip->m_multiple->value(), 1);
    // Afterwards the grid answers again.
    m_duringFetch = {};
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, option);
    QVERIFY(grid->cellChecked(5, 0));
    QCOMPARE(slip->m_betLines->rowCount(), 1);
}

void TestBetSlipFullDay::sidePanelHoldsAFullDay_data()
{
    QTest::addColumn<QSize>("size");
    // The bet slip's part of the main window at 1024 x 768 and at 1280 x 1024.
    QTest::newRow("1024x768") << QSize(1024, 660);
    QTest::newRow("1280x1024") << QSize(1280, 916);
}

// 57 lines and all 30 modes: every part of the side panel keeps its room, the modes show whole and answer their
// clicks, the per-hits table fits its width.
void TestBetSlipFullDay::sidePanelHoldsAFullDay()
{
    QFETCH(QSize, size);
    auto slip = makeSlip();
    QVERIFY(slip);
    slip->resize(size);
    QTest::qWait(20);
    const QRect passBox = slip->m_passBox->geometry();
    const QRect ordersBox = slip->m_ordersBox->geometry();
    const QRect summaryBox = slip->m_summaryBox->geometry();
    for (int row = 0; row < 57; ++row)
        slip->m_grid->clickCell(5 + row % 3, row);
    QCOMPARE(slip->m_betLines->rowCount(), 57);
    QListWidget* modes = slip->m_passModes;
    QCOMPARE(modes->count(), 30);
    QCoreApplication::processEvents();
    // Every mode whole in the list, no scroll bar, and its text clear of the next mode's box.
    QVERIFY(!modes->verticalScrollBar()->isVisible());
    const int column = modes->gridSize().width();
    for (int i = 0; i < modes->count(); ++i) {
        const QRect rect = modes->visualItemRect(modes->item(i));
        QVERIFY2(modes->viewport()->rect().contains(rect), qPrintable(modes->item(i)->text()));
        const int used = PassModeDelegate::BoxSize + 3 + modes->fontMetrics().horizontalAdvance(modes->item(i)->text());
        QVERIFY2(used + 2 <= column,
                 qPrintable(QStringLiteral("%1: %2 of %3").arg(modes->item(i)->text()).arg(used).arg(column)));
    }
    // Each mode answers a click on it.
    for (int i = 0; i < modes->count(); ++i) {
        QTest::mouseClick(modes->viewport(), Qt::LeftButton, {}, modes->visualItemRect(modes->item(i)).center());
        QVERIFY2(modes->item(i)->checkState() == Qt::Checked, qPrintable(modes->item(i)->text()));
    }
    QTest::qWait(20);
    // The per-hits table: every column within its width, no sideways bar.
    const PrizeByHitsTable* table = slip->m_prizeByHits;
    QVERIFY(table->isVisible());
    QVERIFY(table->rowCount() > 10);
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    int columns = 0;
    for (int c = 0; c < table->columnCount(); ++c)
        columns += table->columnWidth(c);
    QVERIFY2(columns <= table->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(columns).arg(table->viewport()->width())));
    QVERIFY(table->horizontalHeader()->sectionSizeHint(2) <= table->columnWidth(2));
    // Nothing moved: the parts keep the room they had before the first line.
    QCOMPARE(slip->m_passBox->geometry(), passBox);
    QCOMPARE(slip->m_ordersBox->geometry(), ordersBox);
    QCOMPARE(slip->m_summaryBox->geometry(), summaryBox);
    QVERIFY(slip->m_sidePanel->rect().contains(summaryBox));
    // The commands show their captions whole.
    for (const QToolButton* b : {slip->m_buyButton, slip->m_groupBuyButton, slip->m_uploadButton, slip->m_clearButton})
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) < b->width(), qPrintable(b->text()));
    // The bet lines show several rows; the summary's counts read in thousands.
    QVERIFY2(slip->m_betLines->viewport()->height() >= 5 * 20,
             qPrintable(QString::number(slip->m_betLines->viewport()->height())));
    QVERIFY2(
        slip->m_figuresLabel->text().contains(QRegularExpression(QStringLiteral("注    数: \\d{1,3}(,\\d{3})+ 注"))),
        qPrintable(slip->m_figuresLabel->text()));
    for (const QLabel* l :
         {static_cast<const QLabel*>(slip->m_figuresLabel), static_cast<const QLabel*>(slip->m_prizeLabel)})
        QVERIFY2(l->sizeHint().height() <= l->height(), qPrintable(l->objectName()));
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(slip->grab().save(
            folder + QStringLiteral("/betslip-57-lines-all-modes-%1x%2.png").arg(size.width()).arg(size.height())));
}

void TestBetSlipFullDay::screenshot()
{
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("KIVO_SCREENSHOT_DIR is not set");
    auto slip = makeSlip();
    QVERIFY(slip);
    slip->resize(1280, 1024);
    for (int row = 0; row < 60; row += 3)
        slip->m_grid->clickCell(5 + row % 3, row);
    const auto items = slip->m_passModes->findItems(QStringLiteral("3串1"), Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    items.first()->setCheckState(Qt::Checked);
    m_stream = fullDaySchedule(60, 4);
    slip->onRefreshTimer();
    QVERIFY(slip->grab().save(folder + QStringLiteral("/betslip-60-matches-1280x1024.png")));
}

QTEST_MAIN(TestBetSlipFullDay)
#include "tst_betslipfullday.moc"
