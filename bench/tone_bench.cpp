// BM_ToneMap re-tones kept counts as the window does when a tone setting moves: the counts of a
// 1920 x 1080 picture of the start fern at about 1000 points a pixel, one cell a pixel, through
// ToneMapSum on 1 or 2 threads, with the default settings and with a wider filter and density
// estimation on. A slider is followed within a frame when one tone map takes less than 16 ms.
//
//   cmake -S . -B build && cmake --build build -j && build/bench/tone_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>

#include "DensityTone.h"
#include "FernDensity.h"
#include "FernLook.h"
#include "FernModel.h"
#include "ModelFigure.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr double POINTS_PER_PIXEL = 1000.0;
// The counts are those of 1/COUNTED_SHARE of the points, each multiplied back: the same
// densities and colours, counted in a few seconds rather than a minute.
constexpr std::int64_t COUNTED_SHARE = 32;

// The counts, made once for every benchmark.
const DensityBuffer& Counts() {
    static const DensityBuffer buffer = [] {
        InitFern();
        const FernFigure figure = CaptureFern();
        DensityJob job = DensityJobFor(figure, figure.view.value_or(FernView{}), WIDTH, HEIGHT);
        for (std::size_t k = 0; k < job.colours.size(); ++k) {
            const std::uint32_t rgb = DefaultMapRgb(static_cast<int>(k));
            job.colours[k] = DensityColour::FromRgb8(static_cast<std::uint8_t>(rgb >> 16),
                                                     static_cast<std::uint8_t>(rgb >> 8),
                                                     static_cast<std::uint8_t>(rgb));
        }
        const std::int64_t points = PointsForQuality(POINTS_PER_PIXEL, WIDTH, HEIGHT);
        DensityBuffer counts =
            RunParallel(job, 0, ChainsForPoints(job, points / COUNTED_SHARE), DensityThreadCount());
        for (DensityCell& cell : counts.cells) {
            cell.hits *= COUNTED_SHARE;
            cell.r *= COUNTED_SHARE;
            cell.g *= COUNTED_SHARE;
            cell.b *= COUNTED_SHARE;
        }
        counts.points *= COUNTED_SHARE;
        return counts;
    }();
    return buffer;
}

void ToneMapWith(benchmark::State& state, const ToneSettings& tone) {
    const DensityBuffer& counts = Counts();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ToneMapSum(std::span<const DensityBuffer>(&counts, 1), tone, nullptr, threads));
    }
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

void BM_ToneMap(benchmark::State& state) {
    ToneMapWith(state, ToneSettings{});
}
BENCHMARK(BM_ToneMap)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ToneMapFilterEstimation(benchmark::State& state) {
    ToneSettings tone;
    tone.filterRadius = 1.0;
    tone.estimatorRadius = 4.0;
    tone.estimatorMinimum = 0.0;
    tone.estimatorCurve = 0.4;
    ToneMapWith(state, tone);
}
BENCHMARK(BM_ToneMapFilterEstimation)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
