// Counting every offered pass mode of a slip, exact count against enumeration.
//
//   bench_betpass                      all benchmarks
//   bench_betpass --benchmark_filter=Exact
//
// The goal: every offered mode of a 60-match slip counted in well under a millisecond.

#include "BetPass.h"
#include "EnumeratingCounter.h"
#include "Game.h"
#include "SelectionMatrix.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

struct Slip
{
    SlipLines orders;
    QStringList modes; // every mode the game offers for these lines
};

// A slip of `lines` matches of a game, options varying from line to line, the first `bankers` lines bankers.
void buildSlip(int game, int lines, int bankers, Slip& slip)
{
    auto logic = createSelectionMatrix(game);
    logic->init();
    const int options = logic->lotto()->optionCount();
    for (int row = 0; row < lines; ++row) {
        const int chosen = 1 + (row * 7) % options;
        for (int col = 0; col < chosen; ++col)
            logic->setSelection(row, col, 1);
    }
    logic->buildOrders(slip.orders);
    for (int i = 0; i < bankers; ++i)
        slip.orders.items(i)->setFixed(true);
    logic->betPass()->getAvailableModes(slip.modes);
}

void exactAllModes(benchmark::State& state)
{
    const int game = static_cast<int>(state.range(0));
    const int lines = static_cast<int>(state.range(1));
    const int bankers = static_cast<int>(state.range(2));
    Slip slip;
    buildSlip(game, lines, bankers, slip);
    BetCount total = 0;
    for (auto _ : state) {
        // A recount: the bet slip builds the counter afresh on every click.
        PassCounter counter(slip.orders);
        total = 0;
        for (const QString& mode : slip.modes)
            total += counter.count(mode);
        benchmark::DoNotOptimize(total);
    }
    state.counters["modes"] = static_cast<double>(slip.modes.size());
    state.counters["bets"] = static_cast<double>(total);
    state.SetLabel(kivo::toString(total).toStdString());
}

// The largest offered case: every option of every line (60 matches of game 44 under 15串1 is ~7.6e20 alone).
void exactFullSlip(benchmark::State& state)
{
    const int game = static_cast<int>(state.range(0));
    auto logic = createSelectionMatrix(game);
    logic->init();
    for (int row = 0; row < 60; ++row)
        logic->clearRow(row, 1);
    Slip slip;
    logic->buildOrders(slip.orders);
    logic->betPass()->getAvailableModes(slip.modes);
    BetCount total = 0;
    for (auto _ : state) {
        PassCounter counter(slip.orders);
        total = 0;
        for (const QString& mode : slip.modes)
            total += counter.count(mode);
        benchmark::DoNotOptimize(total);
    }
    state.counters["modes"] = static_cast<double>(slip.modes.size());
    state.SetLabel(kivo::toString(total).toStdString());
}

void enumerationAllModes(benchmark::State& state)
{
    const int game = static_cast<int>(state.range(0));
    const int lines = static_cast<int>(state.range(1));
    const int bankers = static_cast<int>(state.range(2));
    Slip slip;
    buildSlip(game, lines, bankers, slip);
    const std::vector<PassLine> passes = passLines(slip.orders);

    // Same sums, or the run reports an error.
    PassCounter counter(slip.orders);
    for (const QString& mode : slip.modes) {
        if (enumeratePassBets(mode, passes) != counter.count(mode)) {
            state.SkipWithError(("count differs for " + mode.toStdString()).c_str());
            return;
        }
    }
    for (auto _ : state) {
        BetCount total = 0;
        for (const QString& mode : slip.modes)
            total += enumeratePassBets(mode, passes);
        benchmark::DoNotOptimize(total);
    }
    state.counters["modes"] = static_cast<double>(slip.modes.size());
}

void exactArgs(benchmark::internal::Benchmark* b)
{
    for (int game : {44, 45, 46, 47, 48}) {
        for (int lines = 10; lines <= 60; lines += 10)
            b->Args({game, lines, 0});
    }
    for (int lines = 10; lines <= 60; lines += 10)
        b->Args({44, lines, 3});
}

// Only where the enumeration finishes in reasonable time.
void enumerationArgs(benchmark::internal::Benchmark* b)
{
    for (int game : {44, 45, 46, 47, 48})
        b->Args({game, 10, 0});
    b->Args({44, 16, 0});
    b->Args({44, 20, 0});
    b->Args({44, 10, 3});
}

} // namespace

BENCHMARK(exactAllModes)->Apply(exactArgs)->ArgNames({"game", "lines", "bankers"})->Unit(benchmark::kMicrosecond);
BENCHMARK(exactFullSlip)->DenseRange(44, 48)->ArgName("game")->Unit(benchmark::kMicrosecond);
BENCHMARK(enumerationAllModes)
    ->Apply(enumerationArgs)
    ->ArgNames({"game", "lines", "bankers"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
