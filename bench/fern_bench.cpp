// One regeneration of the 100000-point table through the fern model, beside the same chaos
// game as a plain loop over doubles, which is the floor the model's matrix code is held to.
//
//   cmake -S . -B build && cmake --build build -j && build/bench/fern_bench
#include <benchmark/benchmark.h>

#include <vector>

#include "FernModel.h"
#include "PlainFern.h"

namespace {

void BM_GenerateFern(benchmark::State& state) {
    InitFern();
    for (auto _ : state) {
        GenerateFern();
        benchmark::DoNotOptimize(FernModel::PointTable);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINT_COUNT);
}
BENCHMARK(BM_GenerateFern)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop(benchmark::State& state) {
    InitFern();
    PlainFern fern = PlainFern::FromModel();
    FernRandom random = FernModel::fernRandom;
    std::vector<PixelPoint> table(POINT_COUNT);
    for (auto _ : state) {
        fern.Generate(random, FernModel::scale, table.data(), POINT_COUNT);
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINT_COUNT);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
