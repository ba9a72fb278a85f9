// The bet slip's SP history: every schedule shown is recorded, each match gets a sparkline, and its chart shows
// exactly what was recorded.

#include "BetSlipWorld.h"
#include "Game.h"
#include "MatchList.h"
#include "SpChartWindow.h"
#include "SpHistoryStore.h"
#include "SpHistoryView.h"

#include <QApplication>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDir>
#include <QHeaderView>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

namespace {

const QString Issue = QStringLiteral("26121");

// A schedule of game 44: match number -> SP text.
QByteArray schedule(const QMap<int, QString>& matches)
{
    MatchList list;
    list.m_issue = Issue;
    list.m_beginTime = kivo::toDayCount(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    const QStringList hosts {QStringLiteral("曼彻斯特联"), QStringLiteral("阿森纳"),     QStringLiteral("皇家马德里"),
                             QStringLiteral("巴塞罗那"),   QStringLiteral("拜仁慕尼黑"), QStringLiteral("国际米兰")};
    const QStringList visitors {QStringLiteral("利物浦"),   QStringLiteral("切尔西"),   QStringLiteral("塞维利亚"),
                                QStringLiteral("瓦伦西亚"), QStringLiteral("多特蒙德"), QStringLiteral("尤文图斯")};
    for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
        auto* m = new MatchRow();
        m->FID = it.key();
        m->m_leagueName = it.key() % 2 ? QStringLiteral("英超") : QStringLiteral("西甲");
        m->m_hostTeam = hosts.value(it.key() - 1, QStringLiteral("主队"));
        m->m_visitTeam = visitors.value(it.key() - 1, QStringLiteral("客队"));
        m->setBetStr(it.value());
        m->m_state = 1;
        m->FCC = 1000 + it.key();
        m->m_endSellTime = kivo::toDayCount(QDateTime(QDate(2026, 12, 15), QTime(19, 50)).addSecs(1800 * it.key()));
        list.add(m);
    }
    return saveMatchList(list);
}

// A morning of money: match 1's home win shortens, its away win drifts, match 2 stands still, match 3 comes
// on sale late, match 4 is seen once only after a restart of the slip.
const QList<QMap<int, QString>> Refreshes {
    {{1, QStringLiteral("2.00,3.20,3.60")}, {2, QStringLiteral("1.55,3.80,5.10")}},
    {{1, QStringLiteral("1.96,3.20,3.70")}, {2, QStringLiteral("1.55,3.80,5.10")}},
    {{1, QStringLiteral("1.96,3.20,3.70")},
     {2, QStringLiteral("1.55,3.80,5.10")},
     {3, QStringLiteral("2.60,3.05,2.55")}},
    {{1, QStringLiteral("1.90,3.25,3.85")},
     {2, QStringLiteral("1.55,3.80,5.10")},
     {3, QStringLiteral("2.70,3.05,2.45")}},
    {{1, QStringLiteral("1.93,3.25,3.80")},
     {2, QStringLiteral("1.55,3.80,5.10")},
     {3, QStringLiteral("2.75,3.00,2.40")}},
};

int pixelsOf(const QImage& image, const QRect& rect, const QColor& color)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) < 60 && std::abs(c.green() - color.green()) < 60
                && std::abs(c.blue() - color.blue()) < 60)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestSpHistoryView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void columnAtTheEnd();
    void recordsEveryScheduleShown();
    void chartShowsWhatWasRecorded();
    void oneValueIsAPoint();
    void doubleClickAndMenuOpenTheChart();
    void chartFollowsTheRefresh();
    void axesInRoundNumbers();
    void refreshLeavesNoStaleMarks();
    void sparklinesInTheOptionColours();
    void noHistoryNoColumn();
    void scoresChartListsEveryOption();

private:
    std::unique_ptr<BetSlipPage> makeSlip(bool withHistory = true);
    // Plays the refreshes, a minute apart.
    void playRefreshes(BetSlipPage& slip, int count);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BetSlipWorld> m_world;
    std::unique_ptr<SpHistoryStore> m_store;
    QByteArray m_stream;
};

void TestSpHistoryView::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_world = std::make_unique<BetSlipWorld>(m_dir->filePath(QStringLiteral("KivoClient.ini")));
    m_store = std::make_unique<SpHistoryStore>(SpHistoryStore::fileNameIn(m_dir->path()), &m_world->clock);
    m_stream = schedule(Refreshes.first());
}

void TestSpHistoryView::cleanup()
{
    m_store.reset();
    m_world.reset();
    m_dir.reset();
}

std::unique_ptr<BetSlipPage> TestSpHistoryView::makeSlip(bool withHistory)
{
    BetSlipServices services = m_world->services([this](int, QByteArray& stream) {
        stream = m_stream;
        return true;
    });
    if (withHistory)
        services.spHistory = m_store.get();
    return shownSlip(std::make_unique<BetSlipPage>(gameById(44), services));
}

void TestSpHistoryView::playRefreshes(BetSlipPage& slip, int count)
{
    for (int i = 1; i < count; ++i) {
        m_world->clock.advance(60000);
        m_stream = schedule(Refreshes.at(i));
        slip.refreshSchedule();
    }
}

void TestSpHistoryView::columnAtTheEnd()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    GridView* grid = slip->m_grid;
    // The option, analysis and popularity columns keep their places; the sparklines come last.
    QCOMPARE(grid->columnCount(), 11);
    QCOMPARE(grid->column(8).name, QStringLiteral("Analyse"));
    QCOMPARE(grid->column(9).name, QStringLiteral("rq"));
    QCOMPARE(slip->spHistoryView()->column(), 10);
    QCOMPARE(grid->column(10).name, QStringLiteral("SpTrend"));
    QCOMPARE(grid->column(10).caption, QStringLiteral("走势"));
    QVERIFY(grid->column(10).customDraw);
    // Narrow, from the first run on: its own share of the width, not the share of a column without one.
    QVERIFY(grid->columnWidth(10) >= 40 && grid->columnWidth(10) <= 90);
    QCOMPARE(m_world->config().readValue(columnWidthSection(*grid), QStringLiteral("SpTrend")).toDouble(),
             SpHistoryView::ColumnRatio);
    // The row still fits the grid: the option columns made room for it.
    double used = 0;
    for (int col = 0; col < grid->columnCount(); ++col)
        used += m_world->config().readValue(columnWidthSection(*grid), grid->column(col).name).toDouble();
    QVERIFY2(used <= SpHistoryView::FittingRow + 1e-9, qPrintable(QString::number(used)));
    QVERIFY(!grid->horizontalScrollBar()->isVisible());
}

void TestSpHistoryView::recordsEveryScheduleShown()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    playRefreshes(*slip, static_cast<int>(Refreshes.size()));
    m_store->flush();
    QStringList rows;
    for (const SpHistoryRow& r : SpHistoryStore::readRows(m_store->fileName(), Issue))
        rows << QStringLiteral("%1/%2@%3=%4")
                    .arg(r.matchNo)
                    .arg(r.option)
                    .arg((r.seenAtMs - m_world->clock.now().addSecs(-240).toMSecsSinceEpoch()) / 60000)
                    .arg(r.sp);
    const QStringList expected {
        QStringLiteral("1/0@0=2"),    QStringLiteral("1/0@1=1.96"), QStringLiteral("1/0@3=1.9"),
        QStringLiteral("1/0@4=1.93"), QStringLiteral("1/1@0=3.2"),  QStringLiteral("1/1@3=3.25"),
        QStringLiteral("1/2@0=3.6"),  QStringLiteral("1/2@1=3.7"),  QStringLiteral("1/2@3=3.85"),
        QStringLiteral("1/2@4=3.8"),  QStringLiteral("2/0@0=1.55"), QStringLiteral("2/1@0=3.8"),
        QStringLiteral("2/2@0=5.1"),  QStringLiteral("3/0@2=2.6"),  QStringLiteral("3/0@3=2.7"),
        QStringLiteral("3/0@4=2.75"), QStringLiteral("3/1@2=3.05"), QStringLiteral("3/1@4=3"),
        QStringLiteral("3/2@2=2.55"), QStringLiteral("3/2@3=2.45"), QStringLiteral("3/2@4=2.4"),
    };
    QCOMPARE(rows, expected);
}

void TestSpHistoryView::chartShowsWhatWasRecorded()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    playRefreshes(*slip, static_cast<int>(Refreshes.size()));
    m_store->flush();
    for (int row = 0; row < 3; ++row) {
        SpChartWindow* chart = slip->spHistoryView()->openChart(row);
        QVERIFY(chart);
        const int match = slip->m_grid->cell(0, row).toInt();
        QVERIFY(chart->windowTitle().contains(QStringLiteral("第%1场").arg(match)));
        const QList<SpHistoryRow> recorded = SpHistoryStore::readRows(m_store->fileName(), Issue, match);
        QCOMPARE(chart->series().size(), 3);
        const QStringList titles {QStringLiteral("胜"), QStringLiteral("平"), QStringLiteral("负")};
        for (int option = 0; option < 3; ++option) {
            QLineSeries* series = chart->series().at(option);
            QCOMPARE(series->name(), titles.at(option));
            QList<QPointF> expected;
            for (const SpHistoryRow& r : recorded) {
                if (r.option == option)
                    expected << QPointF(static_cast<qreal>(r.seenAtMs), r.sp);
            }
            QCOMPARE(series->points(), expected);
            // Each value after the first is marked by its move, in the grid's trend colours.
            for (int i = 1; i < expected.size(); ++i) {
                const QColor color
                    = series->pointConfiguration(i).value(QXYSeries::PointConfiguration::Color).value<QColor>();
                QCOMPARE(color,
                         expected.at(i).y() > expected.at(i - 1).y() ? BetSlipPage::roseColor : BetSlipPage::fellColor);
            }
            QVERIFY(series->pointConfiguration(0).isEmpty());
        }
    }
    // The hover text: option, local time, SP.
    SpChartWindow* chart = slip->spHistoryView()->openChart(0);
    const QList<QPointF> points = chart->series().at(0)->points();
    const QString text = QStringLiteral("胜  %1  SP 1.96")
                             .arg(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(points.at(1).x()))
                                      .toString(QStringLiteral("MM-dd HH:mm:ss")));
    QCOMPARE(chart->pointText(0, 1), text);
    Q_EMIT chart->series().at(0)->hovered(points.at(1) + QPointF(1000, 0), true);
    QCOMPARE(chart->hoverText(), text);
    // The time axis is local time and spans every value.
    QCOMPARE(chart->timeAxis()->min().timeSpec(), Qt::LocalTime);
    QVERIFY(chart->timeAxis()->min().toMSecsSinceEpoch() < points.first().x());
    QVERIFY(chart->timeAxis()->max().toMSecsSinceEpoch() > points.last().x());
    if (const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        chart->resize(760, 480);
        QTest::qWait(50);
        chart->grab().save(QDir(dir).filePath(QStringLiteral("sp-chart.png")));
    }
}

void TestSpHistoryView::oneValueIsAPoint()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    SpChartWindow* chart = slip->spHistoryView()->openChart(1);
    QVERIFY(chart);
    for (QLineSeries* series : chart->series()) {
        QCOMPARE(series->count(), 1);
        QVERIFY(series->pointsVisible());
        QVERIFY(series->markerSize() >= 5);
        // The point stands in the middle of the time axis, within the value axis.
        const QPointF p = series->at(0);
        const qint64 min = chart->timeAxis()->min().toMSecsSinceEpoch();
        const qint64 max = chart->timeAxis()->max().toMSecsSinceEpoch();
        QVERIFY(min < p.x() && p.x() < max);
        QVERIFY(std::abs((p.x() - static_cast<double>(min)) - (static_cast<double>(max) - p.x())) < 1000);
        QVERIFY(chart->spAxis()->min() < p.y() && p.y() < chart->spAxis()->max());
    }
    // And it is drawn: the first option's colour is in the chart.
    chart->resize(600, 400);
    QTest::qWait(50);
    const QImage image = chart->chartView()->grab().toImage();
    QVERIFY(pixelsOf(image, image.rect(), chart->series().at(0)->color()) > 10);
}

void TestSpHistoryView::doubleClickAndMenuOpenTheChart()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    GridView* grid = slip->m_grid;
    QVERIFY(!slip->spHistoryView()->chartWindow());
    // A double click on an option keeps to the option: no chart, the choice as two clicks make it.
    // A double click as the user makes it: press, release, then the double click.
    const auto doubleClick = [grid](int col, int row) {
        grid->scrollTo(grid->model()->index(row, col));
        QApplication::processEvents();
        const QPoint at = grid->cellRect(col, row).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(5, 0);
    QVERIFY(!slip->spHistoryView()->chartWindow());
    // On the sparkline of match 2.
    doubleClick(10, 1);
    SpChartWindow* chart = slip->spHistoryView()->chartWindow();
    QVERIFY(chart);
    QVERIFY(chart->isVisible());
    QVERIFY(chart->windowTitle().contains(QStringLiteral("第2场 阿森纳 VS 切尔西")));
    // The context menu of match 1.
    QMenu* menu = slip->spHistoryView()->contextMenu(0);
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("查看SP走势"));
    menu->actions().first()->trigger();
    QCOMPARE(slip->spHistoryView()->chartWindow(), chart);
    QVERIFY(chart->windowTitle().contains(QStringLiteral("第1场 曼彻斯特联 VS 利物浦")));
    QVERIFY(!slip->spHistoryView()->contextMenu(7));
    // Closing the window frees it; the next one is new.
    chart->close();
    QTRY_VERIFY(!slip->spHistoryView()->chartWindow());
    QVERIFY(slip->spHistoryView()->openChart(0));
}

void TestSpHistoryView::chartFollowsTheRefresh()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    SpChartWindow* chart = slip->spHistoryView()->openChart(0);
    QCOMPARE(chart->series().at(0)->count(), 1);
    playRefreshes(*slip, 2);
    QCOMPARE(chart->series().at(0)->count(), 2);
    QCOMPARE(chart->series().at(0)->at(1).y(), 1.96);
    QCOMPARE(chart->series().at(1)->count(), 1);
}

// The chart names its match and game, and its axes step in round numbers: SP by 1, 2 or 5 times a power of ten from
// and to whole steps, time on whole minutes.
void TestSpHistoryView::axesInRoundNumbers()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    playRefreshes(*slip, static_cast<int>(Refreshes.size()));
    SpChartWindow* chart = slip->spHistoryView()->openChart(0);
    QVERIFY(chart);
    const QString title = chart->chartView()->chart()->title();
    QVERIFY2(title.contains(gameById(44)->lottoName()), qPrintable(title));
    QVERIFY2(title.contains(QStringLiteral("第1场 曼彻斯特联 VS 利物浦")), qPrintable(title));
    const QValueAxis* sp = chart->spAxis();
    QVERIFY(sp->tickCount() >= 3 && sp->tickCount() <= 8);
    const double step = (sp->max() - sp->min()) / (sp->tickCount() - 1);
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / power;
    QVERIFY2(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6,
             qPrintable(QString::number(step)));
    for (const double end : {sp->min(), sp->max()})
        QVERIFY2(std::abs(end / step - std::round(end / step)) < 1e-6, qPrintable(QString::number(end)));
    // Every value shown lies inside.
    for (QLineSeries* series : chart->series()) {
        for (const QPointF& p : series->points())
            QVERIFY(sp->min() < p.y() && p.y() < sp->max());
    }
    const QDateTime from = chart->timeAxis()->min();
    const QDateTime to = chart->timeAxis()->max();
    QCOMPARE(from.time().second(), 0);
    QCOMPARE(from.time().msec(), 0);
    QCOMPARE(to.time().second(), 0);
    const qint64 tick = from.msecsTo(to) / (chart->timeAxis()->tickCount() - 1);
    QCOMPARE(from.msecsTo(to) % (chart->timeAxis()->tickCount() - 1), 0);
    QCOMPARE(tick % 60000, 0);
}

// A refresh that rescales the axes leaves nothing of the old drawing on the screen: the window shows what a new
// window with the same values shows.
void TestSpHistoryView::refreshLeavesNoStaleMarks()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    playRefreshes(*slip, 3);
    SpChartWindow* chart = slip->spHistoryView()->openChart(0);
    QVERIFY(chart);
    chart->resize(640, 420);
    QVERIFY(QTest::qWaitForWindowExposed(chart));
    QTest::qWait(100);
    for (int i = 3; i < Refreshes.size(); ++i) {
        m_world->clock.advance(60000);
        m_stream = schedule(Refreshes.at(i));
        slip->refreshSchedule();
    }
    QTest::qWait(100);
    const QRect view = chart->chartView()->geometry();
    const QImage shown = chart->screen()->grabWindow(chart->winId()).toImage().copy(view);
    SpChartWindow fresh;
    fresh.setContent(slip->spHistoryView()->chartContent(0));
    fresh.resize(chart->size());
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QTest::qWait(100);
    const QImage clean = fresh.screen()->grabWindow(fresh.winId()).toImage().copy(view);
    QCOMPARE(shown.size(), clean.size());
    QVERIFY(shown == clean);
}

void TestSpHistoryView::sparklinesInTheOptionColours()
{
    auto slip = makeSlip();
    QVERIFY(slip);
    playRefreshes(*slip, static_cast<int>(Refreshes.size()));
    GridView* grid = slip->m_grid;
    grid->scrollTo(grid->model()->index(0, 10));
    QTest::qWait(20);
    const QImage image = grid->viewport()->grab().toImage();
    const auto cell = [&](int row) { return grid->cellRect(10, row).adjusted(1, 1, -1, -1); };
    // Match 1: every option moved, each in its chart colour, none in the trend colours of the grid; match 2 did not
    // move: one black line; match 3 moved.
    for (int option = 0; option < 3; ++option)
        QVERIFY2(pixelsOf(image, cell(0), SpChartWindow::optionColor(option)) > 3, qPrintable(QString::number(option)));
    for (const int row : {0, 1, 2}) {
        QCOMPARE(pixelsOf(image, cell(row), BetSlipPage::fellColor), 0);
        QCOMPARE(pixelsOf(image, cell(row), BetSlipPage::roseColor), 0);
    }
    QCOMPARE(pixelsOf(image, cell(1), SpChartWindow::optionColor(0)), 0);
    QVERIFY(pixelsOf(image, cell(1), Qt::black) > 3);
    QVERIFY(pixelsOf(image, cell(2), SpChartWindow::optionColor(0)) > 3);
    // The lines end above the middle exactly where the column shows a rise.
    const QList<double> reference {2.0, 3.2, 3.6};
    const SpMatchHistory& history = m_store->matchHistory(44, Issue, 1);
    const QImage away = SpHistoryView::drawSparkline(history, reference, {Qt::transparent, Qt::transparent, Qt::red},
                                                     QSize(60, 16), 1.0)
                            .toImage();
    int top = -1;
    for (int y = 0; y < away.height() && top < 0; ++y) {
        if (qAlpha(away.pixel(58, y)) > 100)
            top = y;
    }
    QVERIFY2(top >= 0 && top < 7, qPrintable(QString::number(top)));
    if (const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        grid->horizontalScrollBar()->setValue(0);
        QTest::qWait(20);
        slip->grab().save(QDir(dir).filePath(QStringLiteral("sp-sparklines.png")));
    }
}

void TestSpHistoryView::noHistoryNoColumn()
{
    auto slip = makeSlip(false);
    QVERIFY(slip);
    QCOMPARE(slip->m_grid->columnCount(), 10);
    QVERIFY(!slip->spHistoryView());
    QVERIFY(SpHistoryStore::readRows(m_store->fileName()).isEmpty());
}

void TestSpHistoryView::scoresChartListsEveryOption()
{
    // Game 47: 25 options, a few of them moving every minute for half an hour.
    int step = 0;
    const auto day = [&step] {
        MatchList list;
        list.m_issue = Issue;
        for (int id = 1; id <= 12; ++id) {
            auto* m = new MatchRow();
            m->FID = id;
            m->m_leagueName = QStringLiteral("英超");
            m->m_hostTeam = QStringLiteral("曼彻斯特联");
            m->m_visitTeam = QStringLiteral("利物浦");
            QList<float> sp;
            for (int o = 0; o < 25; ++o) {
                double value = 6.5 + o * 2.3;
                if ((o + id) % 5 == 0)
                    value *= 1 + 0.03 * std::sin(step * 0.7 + id);
                sp << static_cast<float>(std::round(value * 100) / 100);
            }
            m->setBetStr(spToText(sp));
            m->m_state = 1;
            list.add(m);
        }
        return saveMatchList(list);
    };
    BetSlipServices services = m_world->services([&day](int, QByteArray& stream) {
        stream = day();
        return true;
    });
    services.spHistory = m_store.get();
    auto slip = shownSlip(std::make_unique<BetSlipPage>(gameById(47), services));
    QVERIFY(slip);
    for (step = 1; step < 30; ++step) {
        m_world->clock.advance(60000);
        slip->refreshSchedule();
    }
    // 1:3 chosen on match 2.
    clickCell(slip->m_grid, BetSlipPage::FirstOptionColumn + 20, 1);
    SpChartWindow* chart = slip->spHistoryView()->openChart(1);
    QVERIFY(chart);
    QCOMPARE(chart->series().size(), 25);
    // Match 2's 2:1 moved every minute but when the rounding kept its value; 2:0 stood still.
    QVERIFY(chart->series().at(3)->count() > 20);
    QCOMPARE(chart->series().at(2)->count(), 1);
    QVERIFY(chart->chartView()->chart()->title().contains(gameById(47)->lottoName()));
    QVERIFY(chart->chartView()->chart()->title().contains(QStringLiteral("第2场 曼彻斯特联 VS 利物浦")));
    // Every option is listed whole beside the chart, the chosen one first; the chart's own legend is off.
    QVERIFY(!chart->chartView()->chart()->legend()->isVisible());
    QListWidget* list = chart->optionList();
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), 25);
    QCOMPARE(list->item(0)->text(), QStringLiteral("1:3 (已选)"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("胜其他"));
    QCOMPARE(list->item(24)->text(), QStringLiteral("2:4"));
    QTest::qWait(20);
    for (int i = 0; i < list->count(); ++i) {
        const QRect rect = list->visualItemRect(list->item(i));
        QVERIFY2(list->viewport()->rect().contains(rect), qPrintable(list->item(i)->text()));
        QVERIFY(list->fontMetrics().horizontalAdvance(list->item(i)->text()) < rect.width());
    }
    // Shown: the chosen one and the likeliest, up to six; the value axis spans those.
    QList<int> shown;
    for (int option = 0; option < 25; ++option) {
        if (chart->series().at(option)->isVisible())
            shown << option;
    }
    QCOMPARE(shown, (QList<int> {0, 1, 2, 3, 4, 20}));
    QVERIFY(chart->spAxis()->max() <= 60);
    // Ticking an option shows it and the axis takes it in; unticking hides it again.
    QListWidgetItem* last = list->item(24);
    QCOMPARE(last->checkState(), Qt::Unchecked);
    last->setCheckState(Qt::Checked);
    QVERIFY(chart->series().at(24)->isVisible());
    QVERIFY(chart->spAxis()->max() >= 6.5 + 24 * 2.3);
    last->setCheckState(Qt::Unchecked);
    QVERIFY(!chart->series().at(24)->isVisible());
    QVERIFY(chart->spAxis()->max() <= 60);
    // The picks stay over the minute's refresh.
    list->item(1)->setCheckState(Qt::Unchecked);
    m_world->clock.advance(60000);
    slip->refreshSchedule();
    QVERIFY(!chart->series().at(0)->isVisible());
    QVERIFY(chart->series().at(20)->isVisible());
    // 25 colours, each told apart from the others and from the red and green of the moves.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (int a = 0; a < 25; ++a) {
        QVERIFY(distance(SpChartWindow::optionColor(a), BetSlipPage::roseColor) > 100);
        QVERIFY(distance(SpChartWindow::optionColor(a), BetSlipPage::fellColor) > 100);
        for (int b = a + 1; b < 25; ++b)
            QVERIFY2(distance(SpChartWindow::optionColor(a), SpChartWindow::optionColor(b)) > 60,
                     qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
    }
    // The sparklines: each moving score in its own colour, no red and green wedge.
    GridView* grid = slip->m_grid;
    const int column = slip->spHistoryView()->column();
    grid->scrollTo(grid->model()->index(1, column));
    QTest::qWait(20);
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->cellRect(column, 1).adjusted(1, 1, -1, -1);
    QCOMPARE(pixelsOf(image, cell, BetSlipPage::roseColor), 0);
    QCOMPARE(pixelsOf(image, cell, BetSlipPage::fellColor), 0);
    int colours = 0;
    for (int option = 0; option < 25; ++option)
        colours += pixelsOf(image, cell, SpChartWindow::optionColor(option)) > 2 ? 1 : 0;
    QVERIFY2(colours >= 3, qPrintable(QString::number(colours)));
    if (const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QTest::qWait(50);
        chart->grab().save(QDir(dir).filePath(QStringLiteral("sp-chart-scores.png")));
        slip->m_grid->horizontalScrollBar()->setValue(slip->m_grid->horizontalScrollBar()->maximum());
        QTest::qWait(20);
        slip->grab().save(QDir(dir).filePath(QStringLiteral("sp-sparklines-scores.png")));
    }
}

QTEST_MAIN(TestSpHistoryView)
#include "tst_sphistoryview.moc"
