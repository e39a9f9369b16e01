// Painting the fern on the offscreen platform: one repaint of the whole table into the view's
// canvas and onto the widget, beside the floor of writing the same strokes into a bare 32-bit
// pixel buffer; and one wheel step from end to end (regeneration and repaint).
//
//   build/bench/view_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "CVandrelView.h"
#include "FernModel.h"
#include "Program.h"
#include "ViewHarness.h"

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 900;

void BM_RepaintView(benchmark::State& state) {
    Program program;
    auto view = ViewHarness::ShowView(program, WIDTH, HEIGHT);
    for (auto _ : state) {
        // As the program repaints: an invalidation, the frame that redraws the canvas (here at
        // once rather than at the frame timer), then the paint that the event loop runs.
        view->InvalidateRect(true);
        view->DrawFrame();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * POINT_COUNT);
}
BENCHMARK(BM_RepaintView)->Unit(benchmark::kMicrosecond);

void BM_StrokesIntoBareBuffer(benchmark::State& state) {
    InitFern();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(WIDTH) * HEIGHT, 0xFFFFFFFFu);
    for (auto _ : state) {
        for (const PixelPoint& p : FernModel::PointTable) {
            if (p.x >= 0 && p.y >= 0 && p.x + 1 < WIDTH && p.y + 1 < HEIGHT) {
                pixels[static_cast<std::size_t>(p.y) * WIDTH + p.x] = 0xFF00FF00u;
                pixels[static_cast<std::size_t>(p.y + 1) * WIDTH + p.x + 1] = 0xFF00FF00u;
            }
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINT_COUNT);
}
BENCHMARK(BM_StrokesIntoBareBuffer)->Unit(benchmark::kMicrosecond);

void BM_WheelStep(benchmark::State& state) {
    Program program;
    auto view = ViewHarness::ShowView(program, WIDTH, HEIGHT);
    for (auto _ : state) {
        FernModel::scale = 50.0;  // every step zooms in from the start scale
        ViewHarness::Wheel(*view, 120);
        view->DrawFrame();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_WheelStep)->Unit(benchmark::kMicrosecond);

}  // namespace
