// Presets and morphs on the offscreen platform, with their slots in a temporary data folder.
//
// BM_PresetCut: a Program Change, handed over as from the input's thread, to the first paint of
// the view after the load (a morph time of 0: a cut), between two slots in turn. Counters: the
// median and the 99th percentile of that time, in milliseconds.
// BM_MorphUnderLoad: a morph run by its frame timer (about 60 frames a second) for two seconds
// while another thread delivers 1000 control changes a second on channel 1. Counters: the
// morph's frames a second, the pictures painted a second, and the control changes handled a
// second (the goal is at least 990).
//
//   build/bench/scenes_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "CVandrelView.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "MidiQueue.h"
#include "MidiState.h"
#include "ModelFigure.h"
#include "Percentile.h"
#include "PresetSlots.h"
#include "Program.h"
#include "RtMidiCallback.h"
#include "Scenes.h"
#include "SlotFigures.h"
#include "ViewHarness.h"

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 900;

using Clock = std::chrono::steady_clock;

// Counts the paints of the view.
class PaintCount : public QObject {
public:
    std::int64_t paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

void BM_PresetCut(benchmark::State& state) {
    Program program;
    auto view = ViewHarness::ShowView(program, WIDTH, HEIGHT);
    Scenes scenes(program.Midi(), program.Notices(), [&view] { return view->size(); });
    scenes.SetMorphMs(0);
    scenes.SetMorphBeats(0);
    PutSlot(1, DRAGON);
    PutSlot(2, TREE);
    MidiMessageQueue queue(program.Midi().Delivery());
    queue.Start();
    PaintCount watch;
    view->installEventFilter(&watch);
    std::vector<double> delaysMs;
    unsigned char slot = 1;
    for (auto _ : state) {
        std::vector<unsigned char> bytes = {0xC0, slot};
        slot = slot == 1 ? 2 : 1;
        const std::int64_t before = watch.paints;
        const auto start = Clock::now();
        OnRtMidiMessage(0, &bytes, &queue);
        while (watch.paints == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        delaysMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    view->removeEventFilter(&watch);
    state.counters["median_ms"] = Percentile(delaysMs, 0.5);
    state.counters["p99_ms"] = Percentile(delaysMs, 0.99);
}
BENCHMARK(BM_PresetCut)->Unit(benchmark::kMillisecond)->UseRealTime();

// Alternately 10 and 110: each change multiplies A4[0][0] by +1 or -1, so the fern keeps its
// size however long the run.
std::vector<unsigned char> ControlChange(std::int64_t i) {
    return {0xB0, 7, static_cast<unsigned char>(i % 2 == 0 ? 110 : 10)};
}

void BM_MorphUnderLoad(benchmark::State& state) {
    constexpr auto DURATION = std::chrono::seconds(2);
    constexpr std::int64_t RATE = 1000;
    Program program;
    auto view = ViewHarness::ShowView(program, WIDTH, HEIGHT);
    Scenes scenes(program.Midi(), program.Notices(), [&view] { return view->size(); });
    scenes.SetMorphBeats(0);
    PutSlot(1, DRAGON);
    PutSlot(2, TREE);
    MidiState::lastControllerValue = 10;
    int slot = 1;
    for (auto _ : state) {
        // Longer than the run: the morph is under way all along.
        scenes.SetMorphMs(60000);
        scenes.LoadSlot(slot);
        slot = slot == 1 ? 2 : 1;
        // Only a morph frame moves A1; a control change on channel 1 moves A4 alone.
        std::int64_t frames = 0;
        double a1 = CaptureFern().maps.front().a;
        const int observer = program.Owner().AddObserver([&](const FernNews&) {
            const double now = CaptureFern().maps.front().a;
            if (now != a1) {
                a1 = now;
                ++frames;
            }
        });
        PaintCount paints;
        view->installEventFilter(&paints);
        MidiMessageQueue queue(program.Midi().Delivery());
        queue.Start();
        std::atomic<std::int64_t> sent{0};
        std::atomic<bool> stop{false};
        const auto start = Clock::now();
        std::thread input([&] {
            for (std::int64_t i = 0; !stop; ++i) {
                std::this_thread::sleep_until(start +
                                              std::chrono::nanoseconds(i * 1000000000 / RATE));
                std::vector<unsigned char> bytes = ControlChange(i);
                OnRtMidiMessage(0, &bytes, &queue);
                ++sent;
            }
        });
        while (Clock::now() - start < DURATION) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        stop = true;
        input.join();
        view->removeEventFilter(&paints);
        program.Owner().RemoveObserver(observer);
        const std::int64_t handled = sent - static_cast<std::int64_t>(queue.Pending());
        state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
        state.counters["pictures_per_s"] = static_cast<double>(paints.paints) / seconds;
        state.counters["cc_per_s"] = static_cast<double>(handled) / seconds;
        // The next run starts from a still figure.
        scenes.SetMorphMs(0);
        scenes.LoadSlot(slot);
    }
}
BENCHMARK(BM_MorphUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
