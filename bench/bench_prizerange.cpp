// The prize range against the count on the same slips: the range must answer as fast as the count; the prize
// per number of hits against the range alone.
//
//   bench_prizerange [KIVOCTL]
//
// In process, per slip: recounting every offered mode (the reference) and computing the range of the same
// modes, with the ratio; then the range together with the prize per number of hits, against the range alone.
// With the path of kivoctl: `kivoctl bets` of the 60-match game-44 slips with all 30 modes (every option
// chosen, and a mixed one whose every line can miss), without --schedule (the count alone) and with it (range
// and per-hits table), wall time per run and the ratio. The goal for the table is at most 1.5 x the time of
// `kivoctl bets --schedule` without it; the count alone takes less than that, so the ratio printed against it
// is an upper bound of the table's ratio.

#include "BetPass.h"
#include "Game.h"
#include "MatchList.h"
#include "PrizeRange.h"
#include "SelectionMatrix.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

struct Slip
{
    int game = 44;
    SlipLines orders;
    QStringList modes;
    MatchList schedule;
};

// 60 matches, every option chosen on every line when `full`, else 1 + (row x 7) mod options; SP values vary.
void buildSlip(int game, bool full, int bankers, Slip& slip)
{
    slip.game = game;
    auto logic = createSelectionMatrix(game);
    logic->init();
    const int options = logic->lotto()->optionCount();
    for (int row = 0; row < 60; ++row) {
        const int chosen = full ? options : 1 + (row * 7) % options;
        for (int col = 0; col < chosen; ++col)
            logic->setSelection(row, col, 1);
        QStringList sp;
        for (int col = 0; col < options; ++col)
            sp << QString::asprintf("%.3f", 1.05 + ((row * 31 + col * 17) % 997) / 7.0);
        auto* match = new MatchRow();
        match->FID = row + 1;
        match->setBetStr(sp.join(u','));
        slip.schedule.add(match);
    }
    logic->buildOrders(slip.orders);
    for (int i = 0; i < bankers; ++i)
        slip.orders.items(i)->setFixed(true);
    logic->betPass()->getAvailableModes(slip.modes);
}

// Microseconds per run of work, over at least 200 ms.
template<class F>
double timeIt(F work)
{
    QElapsedTimer timer;
    timer.start();
    qint64 runs = 0;
    do {
        work();
        ++runs;
    } while (timer.elapsed() < 200);
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / static_cast<double>(runs);
}

double runKivoctl(const QString& program, const QStringList& args)
{
    QElapsedTimer timer;
    const int runs = 10;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "kivoctl failed: %s\n", p.readAllStandardError().constData());
            return -1;
        }
    }
    return static_cast<double>(timer.elapsed()) / runs;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const kivo::ExactDecimal rate = *kivo::ExactDecimal::parse(u"0.65");
    out << "slip                         modes  count us  range us  ratio  +table us  ratio to range\n";
    struct Case
    {
        const char* name;
        int game;
        bool full;
        int bankers;
    };
    for (const Case& c : {Case {"44 full, 60 lines", 44, true, 0}, Case {"44 mixed, 60 lines", 44, false, 0},
                          Case {"44 mixed, 3 bankers", 44, false, 3}, Case {"45 mixed, 60 lines", 45, false, 0},
                          Case {"47 full, 60 lines", 47, true, 0}, Case {"48 mixed, 60 lines", 48, false, 0}}) {
        Slip slip;
        buildSlip(c.game, c.full, c.bankers, slip);
        const double countUs = timeIt([&] {
            PassCounter counter(slip.orders);
            BetCount total = 0;
            for (const QString& mode : slip.modes)
                total += counter.count(mode);
            if (total == 0)
                std::abort();
        });
        const double rangeUs = timeIt([&] {
            const auto lines = kivo::prizeLines(slip.orders, slip.schedule, *gameById(c.game));
            const kivo::PrizeRange range = kivo::prizeRange(*lines, slip.modes, rate, 1);
            if (!range.hasBets)
                std::abort();
        });
        const double tableUs = timeIt([&] {
            const auto lines = kivo::prizeLines(slip.orders, slip.schedule, *gameById(c.game));
            const kivo::PrizeRange range = kivo::prizeRange(*lines, slip.modes, rate, 1);
            if (!range.hasBets || kivo::prizeByHits(*lines, slip.modes, rate, 1).empty())
                std::abort();
        });
        out << QString::asprintf("%-28s %5lld %9.1f %9.1f %6.2f %10.1f %15.2f\n", c.name,
                                 static_cast<long long>(slip.modes.size()), countUs, rangeUs, rangeUs / countUs,
                                 tableUs, tableUs / rangeUs);
    }

    if (argc > 1) {
        // The slips through kivoctl: 60 matches of game 44, all 30 modes.
        const QString program = QString::fromLocal8Bit(argv[1]);
        for (const bool full : {true, false}) {
            Slip slip;
            buildSlip(44, full, 0, slip);
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("schedule.bin"));
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write(saveMatchList(slip.schedule)) < 0)
                return 1;
            f.close();
            QStringList content;
            for (int i = 0; i < slip.orders.count(); ++i)
                content
                    << QStringLiteral("%1:[%2]").arg(slip.orders.items(i)->ID()).arg(slip.orders.items(i)->orderMemo());
            const QStringList args = QStringList {QStringLiteral("bets"), QStringLiteral("--game"),
                                                  QStringLiteral("44"), content.join(u'/')}
                + slip.modes;
            const double plain = runKivoctl(program, args);
            const double withPrize = runKivoctl(
                program, QStringList {args.mid(0, 3)} + QStringList {QStringLiteral("--schedule"), file} + args.mid(3));
            if (plain < 0 || withPrize < 0)
                return 1;
            out << QString::asprintf("kivoctl bets, 60 x game 44 %s, %lld modes: count %.1f ms, with prize range and "
                                     "per-hits table %.1f ms, ratio %.2f (goal for the table: at most 1.50)\n",
                                     full ? "every option" : "mixed", static_cast<long long>(slip.modes.size()), plain,
                                     withPrize, withPrize / plain);
        }
    }
    return 0;
}
