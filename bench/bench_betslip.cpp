// The bet slip of game 44 with a full day's 60 matches, offscreen, every option chosen and every offered pass
// mode checked: the time from a click on an option cell (and on a pass mode) to the repainted summary and prize
// line, and the GUI thread's time of the minute's schedule refresh, beside the time a bare QTableView over the
// same model takes to repaint in the same run. Goal: a click under 16 ms median and 50 ms worst, a refresh under
// 16 ms.
//
//   bench_betslip [ROUNDS] [--screenshot FILE.png]

#include "BetSlipWorld.h"
#include "FullDaySchedule.h"
#include "Game.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int Matches = 60;

// Notes when a widget paints.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

struct Figures
{
    std::vector<double> ms;
    void add(double value) { ms.push_back(value); }
    double median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

double elapsedMs(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Lets the posted updates paint until both labels have painted (or nothing is left to do).
void paintUntil(PaintWatch& summary, PaintWatch& prize)
{
    for (int i = 0; i < 20 && !(summary.painted && prize.painted); ++i)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void checkEveryMode(BetSlipPage& slip)
{
    {
        const QSignalBlocker block(slip.m_passModes);
        for (int i = 0; i < slip.m_passModes->count(); ++i)
            slip.m_passModes->item(i)->setCheckState(Qt::Checked);
    }
    slip.recount();
    QCoreApplication::processEvents();
}

void clickMode(BetSlipPage& slip, int item)
{
    QListWidget* list = slip.m_passModes;
    list->scrollToItem(list->item(item));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(item)).center());
}

void print(const char* what, const Figures& f, double reference)
{
    std::printf("  %-44s median %7.2f ms  worst %7.2f ms  (%5.1fx the bare repaint)\n", what, f.median(), f.worst(),
                reference > 0 ? f.median() / reference : 0.0);
}

// Which widgets paint how much: with KIVO_BENCH_PAINTS set, printed for one click of each kind.
class PaintCensus final : public QObject
{
public:
    std::map<QString, std::pair<int, qint64>> seen;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(watched);
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            auto& entry = seen[QStringLiteral("%1 %2 (%3)")
                                   .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                        w->parentWidget() ? w->parentWidget()->objectName() : QString())];
            ++entry.first;
            entry.second += static_cast<qint64>(r.width()) * r.height();
        }
        return false;
    }
    void print(const char* what)
    {
        std::printf("  paints of %s:\n", what);
        for (const auto& [name, e] : seen)
            std::printf("    %-60s %3d x, %8lld px\n", qPrintable(name), e.first, static_cast<long long>(e.second));
        seen.clear();
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform's note on every fixed-size widget says nothing about the slip.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.contains(QLatin1String("propagateSizeHints")))
            previous(type, context, message);
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 40;
    QString screenshot;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args.at(++i);
        else
            rounds = std::max(1, args.at(i).toInt());
    }

    QTemporaryDir dir;
    const std::unique_ptr<BetSlipWorld> world = offlineBetSlipWorld(dir.filePath(QStringLiteral("bench.ini")));
    if (!world)
        return 1;
    int round = 0;
    bool everyMatchMoves = false;
    auto slip
        = std::make_unique<BetSlipPage>(gameById(44), world->services([&round, &everyMatchMoves](int, QByteArray& s) {
              s = fullDaySchedule(Matches, round, everyMatchMoves);
              return true;
          }));
    slip->resize(1280, 1024);
    slip->show();
    if (!QTest::qWaitForWindowExposed(slip.get()))
        return 1;
    GridView* grid = slip->m_grid;
    const int options = slip->lotto()->optionCount();
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int i = 0; i < options; ++i)
            grid->clickCell(BetSlipPage::FirstOptionColumn + i, row);
    }
    checkEveryMode(*slip);
    std::printf("bet slip of game 44, %d matches, %d bet lines, %d pass modes checked, %d rounds\n", grid->rowCount(),
                slip->m_betLines->rowCount(), static_cast<int>(slip->checkedPassModes().count(u',') + 1), rounds);
    std::printf("  summary: %s\n  %s\n", qPrintable(slip->m_figuresLabel->text().replace(u'\n', QStringLiteral("; "))),
                qPrintable(slip->m_prizeLabel->text().replace(u'\n', u' ')));

    if (!screenshot.isEmpty()) {
        QCoreApplication::processEvents();
        std::printf("  screenshot %s: %s\n", qPrintable(screenshot),
                    slip->grab().save(screenshot) ? "saved" : "FAILED");
    }

    // The reference: a bare view over the same rows, same size, repainting its whole viewport.
    QTableView bare;
    bare.setModel(grid->model());
    bare.resize(grid->size());
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare))
        return 1;
    Figures bareRepaint;
    Figures gridRepaint;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        bare.viewport()->repaint();
        bareRepaint.add(elapsedMs(t));
        t.restart();
        grid->viewport()->repaint();
        gridRepaint.add(elapsedMs(t));
    }
    bare.hide();

    PaintWatch summary(slip->m_figuresLabel);
    PaintWatch prize(slip->m_prizeLabel);
    auto timed = [&](Figures& into, const std::function<void()>& action) {
        QCoreApplication::processEvents();
        summary.painted = prize.painted = false;
        QElapsedTimer t;
        t.start();
        action();
        paintUntil(summary, prize);
        into.add(elapsedMs(t));
    };

    if (qEnvironmentVariableIsSet("KIVO_BENCH_PAINTS")) {
        PaintCensus census;
        Figures ignored;
        app.installEventFilter(&census);
        const QPoint at = grid->cellRect(BetSlipPage::FirstOptionColumn, 3).center();
        checkEveryMode(*slip);
        census.seen.clear();
        timed(ignored, [&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at); });
        census.print("a cell click");
        timed(ignored, [&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at); });
        checkEveryMode(*slip);
        census.seen.clear();
        timed(ignored, [&] { clickMode(*slip, 0); });
        census.print("a mode click");
        ++round;
        timed(ignored, [&] { slip->onRefreshTimer(); });
        census.print("a refresh");
        app.removeEventFilter(&census);
    }

    Figures cellClick;
    Figures modeClick;
    Figures refresh;
    Figures refreshAll;
    const int visibleRows = std::max(1, grid->viewport()->height() / grid->rowSize() - 1);
    for (int i = 0; i < rounds; ++i) {
        // An option cell: unchoose it, then choose it again; every mode checked before each click.
        const int row = (i * 7) % visibleRows;
        const int col = BetSlipPage::FirstOptionColumn + i % options;
        const QPoint at = grid->cellRect(col, row).center();
        checkEveryMode(*slip);
        timed(cellClick, [&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at); });
        checkEveryMode(*slip);
        timed(cellClick, [&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at); });

        // A pass mode among all the others checked: off, then on again.
        checkEveryMode(*slip);
        const int mode = i % slip->m_passModes->count();
        timed(modeClick, [&] { clickMode(*slip, mode); });
        timed(modeClick, [&] { clickMode(*slip, mode); });

        // The minute's refresh with moved SP values.
        ++round;
        timed(refresh, [&] { slip->onRefreshTimer(); });
    }
    everyMatchMoves = true;
    for (int i = 0; i < rounds; ++i) {
        ++round;
        timed(refreshAll, [&] { slip->onRefreshTimer(); });
    }

    const double reference = bareRepaint.median();
    std::printf("  %-44s median %7.2f ms  worst %7.2f ms\n", "bare QTableView repaint (reference)", reference,
                bareRepaint.worst());
    print("bet slip grid repaint", gridRepaint, reference);
    print("click on an option cell to summary and prize", cellClick, reference);
    print("click on a pass mode to summary and prize", modeClick, reference);
    print("refresh, SP values of a tenth moved", refresh, reference);
    print("refresh, every SP value moved", refreshAll, reference);
    const bool met = cellClick.median() < 16 && cellClick.worst() < 50 && modeClick.median() < 16
        && modeClick.worst() < 50 && refresh.median() < 16;
    std::printf("  goal (clicks < 16 ms median, < 50 ms worst; refresh < 16 ms): %s\n", met ? "met" : "NOT MET");
    return 0;
}
