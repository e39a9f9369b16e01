// The density picture of the window, at 1920x1080, through the renderer and the view as the
// program drives them.
//
// BM_WindowRefine: from a request to its final picture at 1000 points/pixel, through the
// renderer the view uses with its pacing (its first frame, its passes, the tone map of each);
// items/s are the counted points a second by the wall clock, to set beside
// BM_DensityAccumulate. rss_added_mb: the resident memory the renderer adds once at rest.
// BM_MotionFrames/0: a morph of two seconds in density mode; /1: a sweep of 128 control changes,
// one every 8 ms. Counters: the pictures painted a second while things move (frames_per_s), the
// longest time between two paints (max_gap_ms), and the points of the pictures shown
// (points_per_frame, the mean, and min_points_per_frame).
//
//   build/bench/window_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "CVandrelView.h"
#include "DensityRenderer.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "MidiState.h"
#include "ModelFigure.h"
#include "PresetSlots.h"
#include "Program.h"
#include "Scenes.h"
#include "SlotFigures.h"
#include "ViewHarness.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

using Clock = std::chrono::steady_clock;

double ResidentMb() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

void BM_WindowRefine(benchmark::State& state) {
    Program program;
    const double before = ResidentMb();
    DensityRenderer renderer;
    FernLook look = program.Owner().Look();
    // The smoke run asks for a low quality through VANDREL_WINDOW_QUALITY, so that it ends in
    // moments under the sanitizers; the measure is at 1000.
    const char* asked = std::getenv("VANDREL_WINDOW_QUALITY");
    look.targetQuality = asked != nullptr
                             ? std::clamp(std::atof(asked), MIN_TARGET_QUALITY, MAX_TARGET_QUALITY)
                             : 1000.0;
    std::int64_t points = 0;
    int i = 0;
    for (auto _ : state) {
        // Each run its own figure: a pan of one pixel more or less, counted from nothing.
        FernFigure figure = CaptureFern();
        FernView view = figure.view.value_or(FernView{});
        view.panX += (i++ % 2 == 0) ? 1 : -1;
        figure.view = view;
        const DensityRequest request = DensityRequestFor(figure, look, WIDTH, HEIGHT);
        renderer.Render(request);
        while (!renderer.Resting()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        points += renderer.Picture().chains * request.job.pointsPerChain;
    }
    state.SetItemsProcessed(points);
    state.counters["rss_added_mb"] = ResidentMb() - before;
}
BENCHMARK(BM_WindowRefine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The times of the view's paints.
class PaintTimes : public QObject {
public:
    std::vector<Clock::time_point> times;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            times.push_back(Clock::now());
        }
        return false;
    }
};

void BM_MotionFrames(benchmark::State& state) {
    const bool sweep = state.range(0) == 1;
    Program program;
    auto view = ViewHarness::ShowView(program, WIDTH, HEIGHT);
    Scenes scenes(program.Midi(), program.Notices(), [&view] { return view->size(); });
    scenes.SetMorphBeats(0);
    PutSlot(1, DRAGON);
    PutSlot(2, TREE);
    scenes.SetMorphMs(0);
    scenes.LoadSlot(1);
    view->SetRendering(Rendering::Density);
    const DensityRenderer& renderer = view->Renderer();
    MidiState::lastControllerValue = 10;
    int slot = 2;
    for (auto _ : state) {
        // A picture of the still figure refining when the motion begins.
        const std::int64_t shown = renderer.PicturesShown();
        while (renderer.PicturesShown() < shown + 2) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        const auto start = Clock::now();
        std::vector<std::int64_t> framePoints;
        auto context = std::make_unique<QObject>();
        QObject::connect(&renderer, &DensityRenderer::pictureChanged, context.get(), [&] {
            framePoints.push_back(renderer.Picture().chains * (std::int64_t{1} << 14));
        });
        PaintTimes paints;
        view->installEventFilter(&paints);
        std::chrono::milliseconds duration(2000);
        if (sweep) {
            constexpr int CHANGES = 128;
            constexpr auto EVERY = std::chrono::milliseconds(8);
            duration = EVERY * CHANGES;
            for (int i = 0; i < CHANGES; ++i) {
                while (Clock::now() < start + EVERY * i) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                }
                const std::uint32_t word =
                    0xB0u | 7u << 8 | std::uint32_t{i % 2 == 0 ? 110u : 10u} << 16;
                program.Midi().MidiInCallback(0, word, 0);
            }
        } else {
            scenes.SetMorphMs(static_cast<int>(duration.count()));
            scenes.LoadSlot(slot);
            slot = slot == 1 ? 2 : 1;
        }
        while (Clock::now() - start < duration) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const auto end = Clock::now();
        view->removeEventFilter(&paints);
        context.reset();
        double maxGapMs = 0;
        std::int64_t frames = 0;
        for (std::size_t k = 0; k < paints.times.size(); ++k) {
            if (paints.times[k] > end) {
                break;
            }
            ++frames;
            const Clock::time_point before = k == 0 ? start : paints.times[k - 1];
            maxGapMs = std::max(
                maxGapMs,
                std::chrono::duration<double, std::milli>(paints.times[k] - before).count());
        }
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
        state.counters["max_gap_ms"] = maxGapMs;
        double sum = 0;
        std::int64_t least = framePoints.empty() ? 0 : framePoints.front();
        for (const std::int64_t p : framePoints) {
            sum += static_cast<double>(p);
            least = std::min(least, p);
        }
        state.counters["points_per_frame"] =
            framePoints.empty() ? 0.0 : sum / static_cast<double>(framePoints.size());
        state.counters["min_points_per_frame"] = static_cast<double>(least);
        scenes.SetMorphMs(0);
    }
}
BENCHMARK(BM_MotionFrames)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
