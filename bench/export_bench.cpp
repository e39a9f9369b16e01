// BM_DensityExport/WIDTH/HEIGHT/QUALITY: the whole density export of the start fern, filling
// the height of the picture as in fern_bench's BM_DensityAccumulate, from its request to the PNG
// bytes: the chains on all the machine's threads, the tone mapping and the encoding. Its
// items_per_second are the points drawn a second by the wall clock, to be set beside
// BM_DensityAccumulate's.
//
// BM_Thumbnail/SIDE/MAPS: a desktop thumbnail as the thumbnailer entry asks for it (quality 50,
// at most THUMBNAIL_POINTS points), of the start fern (4 maps) or of a ring of 32 maps, SIDE
// pixels square, by the processor time of the whole process: a file manager stops a thumbnailer
// that takes much more than a second.
//
//   cmake --build build --target export_bench && build/bench/export_bench
#include <benchmark/benchmark.h>

#include <QSize>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "DensityExport.h"
#include "FernFile.h"
#include "FernModel.h"
#include "ModelFigure.h"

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

// The points of share/thumbnailers/vandrel.thumbnailer's --max-points.
constexpr std::int64_t THUMBNAIL_POINTS = 2000000;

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

void BM_Thumbnail(benchmark::State& state) {
    InitFern();
    const int side = static_cast<int>(state.range(0));
    const bool ring = state.range(1) == 32;
    DensityPictureRequest request =
        DensityPictureFor(ring ? Ring() : CaptureFern(), FernLook{}, QSize(side, side), 1, 50.0);
    CapDensityPoints(request, THUMBNAIL_POINTS);
    request.job.scale = ring ? side / 3.2 : side / 10.8;
    request.job.originX = side / 2;
    request.job.originY = ring ? side / 2 : side * 26 / 27;
    request.job.panX = 0;
    request.job.panY = 0;
    for (auto _ : state) {
        const EncodedPicture encoded = DrawDensityPicture(request, "PNG");
        if (encoded.bytes.isEmpty()) {
            state.SkipWithError("the thumbnail gave no picture");
            return;
        }
        benchmark::DoNotOptimize(encoded.bytes.constData());
    }
    state.counters["points"] =
        static_cast<double>(request.chains) * static_cast<double>(request.job.pointsPerChain);
    state.counters["supersample"] = request.job.supersample;
}
BENCHMARK(BM_Thumbnail)
    ->ArgsProduct({{256, 1024}, {4, 32}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
