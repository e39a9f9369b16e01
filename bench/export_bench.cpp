// BM_DensityExport/WIDTH/HEIGHT/QUALITY: the whole density export of the start fern, filling
// the height of the picture as in fern_bench's BM_DensityAccumulate, from its request to the PNG
// bytes: the chains on all the machine's threads, the tone mapping and the encoding. Its
// items_per_second are the points drawn a second by the wall clock, to be set beside
// BM_DensityAccumulate's.
//
//   cmake --build build --target export_bench && build/bench/export_bench
#include <benchmark/benchmark.h>

#include <QSize>
#include <chrono>
#include <cstdint>

#include "DensityExport.h"
#include "FernFile.h"
#include "FernModel.h"

namespace {

void BM_DensityExport(benchmark::State& state) {
    InitFern();
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    DensityPictureRequest request = DensityPictureFor(
        CaptureFern(), FernLook{}, QSize(width, height), 1, static_cast<double>(state.range(2)));
    request.job.scale = height / 10.8;
    request.job.originX = width / 2;
    request.job.originY = height * 26 / 27;
    request.job.panX = 0;
    request.job.panY = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const EncodedPicture encoded = DrawDensityPicture(request, "PNG");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (encoded.bytes.isEmpty()) {
            state.SkipWithError("the export gave no picture");
            return;
        }
        benchmark::DoNotOptimize(encoded.bytes.constData());
    }
    const double points = static_cast<double>(state.iterations()) *
                          static_cast<double>(request.chains) *
                          static_cast<double>(request.job.pointsPerChain);
    // By the wall clock, whichever threads drew them.
    state.counters["items_per_second"] = seconds > 0.0 ? points / seconds : 0.0;
    state.counters["threads"] = request.threads;
    state.counters["supersample"] = request.job.supersample;
}
BENCHMARK(BM_DensityExport)->Args({1920, 1080, 300})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
