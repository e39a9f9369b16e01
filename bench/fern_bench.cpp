// One regeneration of the 100000-point table through the fern model, beside the same chaos
// game as a plain loop over doubles, the yardstick the model is held to; and BM_PointChain, the
// steps alone with nothing written to a table, each step's point depending on the last through
// one multiplication and two additions: the floor of any loop that computes the same points.
// BM_GenerateFern8 and BM_PlainLoop8 are the same pair for Sierpinski's carpet, eight maps.
// BM_OwnerChange is one undoable change through the fern's owner (a coefficient moved, the
// regeneration, the undo step recorded), to be set beside BM_GenerateFern.
// BM_DensityAccumulate counts 2^24 points of the start fern into a 1920 x 1080 density picture
// (hits and colour) on 1, 2 or all the machine's threads (threads:0), by the wall clock, adding
// into one buffer with the threads' cells kept from run to run as a refining picture does.
// BM_DensityAccumulate32 is the same for a ring of 32 maps filling the picture's height, and
// BM_DensityAccumulate4K for the start fern in a 3840 x 2160 picture.
// BM_DensityPlainLoop is its yardstick, the same picture counted as simply as it can be: one
// chain on one thread, a xorshift generator, the map found by comparing a uniform draw with the
// running sums of the probabilities, and per pixel a 32-bit count and one float, the sum of the
// colour index the chain carries.
//
//   cmake -S . -B build && cmake --build build -j && build/bench/fern_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FernDensity.h"
#include "FernFile.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "GenerateFernBenchmark.h"
#include "ModelFigure.h"
#include "PlainFern.h"
#include "PlainMaps.h"

namespace {

BENCHMARK(BM_GenerateFern)->Unit(benchmark::kMicrosecond);

void BM_OwnerChange(benchmark::State& state) {
    FernOwner owner;
    owner.Start();
    double step = 0.002;
    for (auto _ : state) {
        // Back and forth, each change a step of its own, so that the fern stays the usual one
        // and the history grows to its limit as in a long session.
        step = -step;
        owner.Change({StepKind::ParametersSlider, "le déplacement", {}, Redraw::Erase, false},
                     [step] { FernModel::A4.m[0][0] += step; });
        benchmark::DoNotOptimize(FernModel::PointTable);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINT_COUNT);
    owner.ClearHistory();
}
BENCHMARK(BM_OwnerChange)->Unit(benchmark::kMicrosecond);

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

void BM_PointChain(benchmark::State& state) {
    InitFern();
    const PlainFern fern = PlainFern::FromModel();
    // The fern's bounds as the largest draw each one takes.
    int edges[3];
    for (int k = 0; k < 3; ++k) {
        edges[k] = static_cast<int>(fern.bounds[k] * FernRandom::MAX);
    }
    FernRandom random = FernModel::fernRandom;
    double x = fern.x;
    double y = fern.y;
    for (auto _ : state) {
        for (int i = 0; i < POINT_COUNT; ++i) {
            const int r = random.Next();
            const PlainMap& k = fern.maps[(r > edges[0]) + (r > edges[1]) + (r > edges[2])];
            const double nx = (k.a01 * y + k.a00 * x) + k.b0;
            const double ny = (k.a11 * y + k.a10 * x) + k.b1;
            x = nx;
            y = ny;
        }
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
    state.SetItemsProcessed(state.iterations() * POINT_COUNT);
}
BENCHMARK(BM_PointChain)->Unit(benchmark::kMicrosecond);

// Puts the example carpet into the model as opening it does; false when it cannot be read.
bool OpenCarpet(benchmark::State& state) {
    InitFern();
    std::ifstream file(VANDREL_EXAMPLES "/tapis-de-sierpinski.ifs", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const IfsReadResult read = ReadIfs(text);
    if (read.kind != IfsReadResult::Kind::Figure || read.figure.maps.size() != 8) {
        state.SkipWithError("the example carpet of eight maps cannot be read");
        return false;
    }
    ApplyFern(read.figure);
    FernModel::scale = 50.0;
    RestartIteration();
    return true;
}

void BM_GenerateFern8(benchmark::State& state) {
    if (!OpenCarpet(state)) {
        return;
    }
    for (auto _ : state) {
        GenerateFern();
        benchmark::DoNotOptimize(FernModel::PointTable);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINT_COUNT);
    InitFern();
}
BENCHMARK(BM_GenerateFern8)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop8(benchmark::State& state) {
    if (!OpenCarpet(state)) {
        return;
    }
    PlainMapsFern carpet;
    const FernFigure figure = CaptureFern();
    for (const AffineMap& m : figure.maps) {
        carpet.maps.push_back({m.a, m.b, m.c, m.d, m.e, m.f});
    }
    carpet.bounds = figure.bounds;
    FernRandom random = FernModel::fernRandom;
    std::vector<PixelPoint> table(POINT_COUNT);
    for (auto _ : state) {
        carpet.Generate(random, FernModel::scale, table.data(), POINT_COUNT);
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINT_COUNT);
    InitFern();
}
BENCHMARK(BM_PlainLoop8)->Unit(benchmark::kMicrosecond);

constexpr std::int64_t DENSITY_POINTS = std::int64_t{1} << 24;

// The start fern filling the height of a 1920 x 1080 picture, one colour a map.
DensityJob StartFernDensityJob() {
    InitFern();
    DensityJob job = DensityJobFor(CaptureFern(), FernView{100.0, 0, 0}, 1920, 1080);
    job.originX = 960;
    job.originY = 1040;
    job.colours = {DensityColour::FromRgb8(120, 80, 40), DensityColour::FromRgb8(40, 160, 60),
                   DensityColour::FromRgb8(30, 120, 200), DensityColour::FromRgb8(20, 200, 40)};
    return job;
}

// 32 maps of a third, turned, around the unit circle: a ring that every map covers a little.
FernFigure Ring() {
    FernFigure ring;
    for (int k = 0; k < 32; ++k) {
        const double angle = 2.0 * 3.141592653589793 * k / 32.0;
        const double c = 0.3 * std::cos(3.0 * angle);
        const double s = 0.3 * std::sin(3.0 * angle);
        ring.maps.push_back({c, -s, s, c, std::cos(angle), std::sin(angle)});
        ring.bounds.push_back((k + 1) / 32.0);
    }
    return ring;
}

// The ring filling the height of a 1920 x 1080 picture, a colour a map.
DensityJob RingDensityJob() {
    DensityJob job = DensityJobFor(Ring(), FernView{1080.0 / 3.2, 0, 0}, 1920, 1080);
    job.originX = 960;
    job.originY = 540;
    job.colours.clear();
    for (int k = 0; k < 32; ++k) {
        job.colours.push_back({k / 31.0f, 1.0f - k / 31.0f, 0.5f});
    }
    return job;
}

// The start fern filling the height of a 3840 x 2160 picture.
DensityJob StartFern4KDensityJob() {
    DensityJob job = StartFernDensityJob();
    job.width = 3840;
    job.height = 2160;
    job.scale = 200.0;
    job.originX = 1920;
    job.originY = 2080;
    return job;
}

// DENSITY_POINTS of the job on state.range(0) threads (0: the machine's), each run adding into
// the same buffer with the threads' scratch kept from run to run as a refining picture does; the
// first run, which sets them up, is not timed.
void AccumulateBenchmark(benchmark::State& state, const DensityJob& job) {
    const int threads =
        state.range(0) > 0 ? static_cast<int>(state.range(0)) : DensityThreadCount();
    const std::int64_t chains = ChainsForPoints(job, DENSITY_POINTS);
    DensityWorkspace workspace;
    DensityBuffer buffer;
    std::int64_t first = RunParallel(job, 0, chains, threads, buffer, workspace);
    for (auto _ : state) {
        RunParallel(job, first, chains, threads, buffer, workspace);
        first += chains;
        benchmark::DoNotOptimize(buffer.cells.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * chains * job.pointsPerChain);
    state.counters["threads"] = threads;
}

void BM_DensityAccumulate(benchmark::State& state) {
    AccumulateBenchmark(state, StartFernDensityJob());
}
BENCHMARK(BM_DensityAccumulate)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_DensityAccumulate32(benchmark::State& state) {
    AccumulateBenchmark(state, RingDensityJob());
}
BENCHMARK(BM_DensityAccumulate32)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_DensityAccumulate4K(benchmark::State& state) {
    AccumulateBenchmark(state, StartFern4KDensityJob());
}
BENCHMARK(BM_DensityAccumulate4K)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_DensityPlainLoop(benchmark::State& state) {
    const DensityJob job = StartFernDensityJob();
    const std::size_t mapCount = job.maps.size();
    // Each map's colour index, k / (n - 1): the chain carries one float, halfway to it each step.
    std::vector<float> indices(mapCount);
    for (std::size_t k = 0; k < mapCount; ++k) {
        indices[k] = static_cast<float>(k) / static_cast<float>(mapCount - 1);
    }
    const auto width = static_cast<std::uint32_t>(job.width);
    const auto height = static_cast<std::uint32_t>(job.height);
    std::vector<std::uint32_t> hits(std::size_t{width} * height);
    std::vector<float> colour(std::size_t{width} * height);
    std::uint64_t random = 0x9E3779B97F4A7C15u;  // xorshift64
    double x = 0.0;
    double y = 0.0;
    float c = 0.0f;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < DENSITY_POINTS; ++i) {
            random ^= random << 13;
            random ^= random >> 7;
            random ^= random << 17;
            const double u = static_cast<double>(random >> 11) * 0x1.0p-53;
            std::size_t k = 0;
            while (k + 1 < mapCount && u > job.bounds[k]) {
                ++k;
            }
            const AffineMap& m = job.maps[k];
            const double nx = m.a * x + m.b * y + m.e;
            const double ny = m.c * x + m.d * y + m.f;
            x = nx;
            y = ny;
            c = (c + indices[k]) * 0.5f;
            const auto px =
                static_cast<std::uint32_t>(static_cast<int>(job.scale * x) + job.originX);
            const auto py =
                static_cast<std::uint32_t>(job.originY - static_cast<int>(job.scale * y));
            if (px < width && py < height) {
                const std::size_t pixel = std::size_t{py} * width + px;
                hits[pixel] += 1;
                colour[pixel] += c;
            }
        }
        benchmark::DoNotOptimize(hits.data());
        benchmark::DoNotOptimize(colour.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * DENSITY_POINTS);
}
BENCHMARK(BM_DensityPlainLoop)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
