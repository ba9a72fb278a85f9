// The bet slip with a full day's 60 matches: the minute's refresh leaves the user where they were (scroll
// position, current cell, chosen options, checked modes, the selected bet line) and holds their clicks off while it
// runs. No back end is reached.

#include "BetSlipWorld.h"
#include "FullDaySchedule.h"
#include "Game.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

class TestBetSlipFullDay final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void refreshKeepsTheUsersPlace_data();
    void refreshKeepsTheUsersPlace();
    void clicksWaitForTheRefresh();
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
