// MIDI control changes on the offscreen platform.
//
// BM_GenerateFern: one regeneration, the bulk of a control change's work, measured in the same
// run for comparison.
// BM_ControlChangeOnMainThread: the main thread's work for one control change (recording,
// the rule, the regeneration and the invalidation of the shown view), without the repaint.
// BM_ControlChangeThroughQueue: the same, reached as from the input's thread, through the
// queue to the main thread.
// BM_SustainedRate/R: another thread delivers R control changes a second (0: as fast as the
// main thread takes them, never more than 100 ahead) for two seconds while the main thread handles
// them and repaints the view whenever asked; counters give the rate handled, the repaints per
// second, the backlog left at the end of the two seconds, and the delay from a message's
// arrival to the first paint of the view after its regeneration (median and 99th percentile,
// in milliseconds; a message not shown by the end counts with its wait until then).
// BM_SustainedRateDensity/R: the same with the view in density mode, each change restarting the
// density picture; pictures_per_s counts the density pictures the view took.
// BM_DensityRestart: in density mode, from a knob-like change of the figure through its owner
// to the first density picture of the changed figure taken by the view (restart_median_ms,
// restart_p99_ms), with the picture of the figure before it still refining when the change
// comes.
//
//   build/bench/midi_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "CVandrelView.h"
#include "FernFile.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "GenerateFernBenchmark.h"
#include "MidiEvents.h"
#include "MidiQueue.h"
#include "MidiState.h"
#include "ModelFigure.h"
#include "Percentile.h"
#include "Program.h"
#include "RtMidiCallback.h"
#include "ViewHarness.h"

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 900;

// Alternately 10 and 110: each change multiplies A4[0][0] by +1 or -1, so the fern keeps its
// size however long the run.
std::vector<unsigned char> ControlChange(std::int64_t i) {
    return {0xB0, 7, static_cast<unsigned char>(i % 2 == 0 ? 110 : 10)};
}

std::uint32_t Word(const std::vector<unsigned char>& bytes) {
    return bytes[0] | bytes[1] << 8 | std::uint32_t{bytes[2]} << 16;
}

// The regeneration alone, beside the control change that contains it.
BENCHMARK(BM_GenerateFern)->Unit(benchmark::kMicrosecond);

void BM_ControlChangeOnMainThread(benchmark::State& state) {
    Program program;
    auto view = ViewHarness::ShowView(program, WIDTH, HEIGHT);
    MidiState::lastControllerValue = 10;
    std::int64_t i = 0;
    for (auto _ : state) {
        program.Midi().MidiInCallback(0, Word(ControlChange(i++)), 0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ControlChangeOnMainThread)->Unit(benchmark::kMicrosecond);

void BM_ControlChangeThroughQueue(benchmark::State& state) {
    Program program;
    auto view = ViewHarness::ShowView(program, WIDTH, HEIGHT);
    MidiState::lastControllerValue = 10;
    MidiMessageQueue queue(program.Midi().Delivery());
    queue.Start();
    std::int64_t i = 0;
    for (auto _ : state) {
        std::vector<unsigned char> bytes = ControlChange(i++);
        OnRtMidiMessage(0, &bytes, &queue);
        QCoreApplication::sendPostedEvents(&queue);
        if (queue.Pending() != 0) {
            state.SkipWithError("the message was not handled");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ControlChangeThroughQueue)->Unit(benchmark::kMicrosecond);

// Counts the regenerations since it was made, from the generator's state: each one draws
// POINT_COUNT numbers.
class RegenerationCount {
public:
    RegenerationCount() : state_(FernModel::fernRandom.state) {
        // One regeneration's draws as one affine step of the state, modulo 2^32.
        for (int i = 0; i < POINT_COUNT; ++i) {
            multiplier_ *= 214013u;
            increment_ = increment_ * 214013u + 2531011u;
        }
    }

    // Regenerations so far; `most` bounds the search should anything else draw numbers.
    std::int64_t Now(std::int64_t most) {
        while (state_ != FernModel::fernRandom.state && count_ < most) {
            state_ = state_ * multiplier_ + increment_;
            ++count_;
        }
        return count_;
    }

private:
    std::uint32_t state_;
    std::uint32_t multiplier_ = 1;
    std::uint32_t increment_ = 0;
    std::int64_t count_ = 0;
};

using Clock = std::chrono::steady_clock;

// Counts the paints of the view, and for each handled message the time from its arrival to the
// first paint after its regeneration: a paint draws whatever the view was asked for before it.
class PaintWatch : public QObject {
public:
    PaintWatch(const std::vector<Clock::time_point>& arrivals,
               const std::atomic<std::int64_t>& sent)
        : arrivals_(arrivals), sent_(sent) {}

    std::int64_t paints = 0;
    std::vector<double> delaysMs;

    // Messages handled or waiting and not yet shown, with their wait until now.
    void CountUnshown(Clock::time_point now) {
        const std::int64_t sent = sent_;
        for (std::int64_t i = shown_; i < sent && i < static_cast<std::int64_t>(arrivals_.size());
             ++i) {
            delaysMs.push_back(
                std::chrono::duration<double, std::milli>(now - arrivals_[i]).count());
        }
        shown_ = sent;
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::Paint) {
            return false;
        }
        ++paints;
        const auto now = Clock::now();
        const std::int64_t handled =
            std::min(regenerations_.Now(sent_), static_cast<std::int64_t>(arrivals_.size()));
        for (; shown_ < handled; ++shown_) {
            delaysMs.push_back(
                std::chrono::duration<double, std::milli>(now - arrivals_[shown_]).count());
        }
        return false;
    }

private:
    const std::vector<Clock::time_point>& arrivals_;
    const std::atomic<std::int64_t>& sent_;
    RegenerationCount regenerations_;
    std::int64_t shown_ = 0;
};

void SustainedRate(benchmark::State& state, Rendering rendering) {
    constexpr auto DURATION = std::chrono::seconds(2);
    // Room for every arrival time of the run; the input stops recording beyond it.
    constexpr std::size_t MOST_MESSAGES = 1 << 20;
    const std::int64_t rate = state.range(0);
    Program program;
    auto view = ViewHarness::ShowView(program, WIDTH, HEIGHT);
    view->SetRendering(rendering);
    MidiState::lastControllerValue = 10;
    std::vector<Clock::time_point> arrivals(MOST_MESSAGES);
    for (auto _ : state) {
        MidiMessageQueue queue(program.Midi().Delivery());
        queue.Start();
        std::atomic<std::int64_t> sent{0};
        std::atomic<bool> stop{false};
        PaintWatch watch(arrivals, sent);
        view->installEventFilter(&watch);
        const std::int64_t picturesBefore = view->Renderer().PicturesShown();
        const auto start = Clock::now();
        std::thread input([&] {
            for (std::int64_t i = 0; !stop && i < static_cast<std::int64_t>(MOST_MESSAGES); ++i) {
                if (rate > 0) {
                    std::this_thread::sleep_until(start +
                                                  std::chrono::nanoseconds(i * 1000000000 / rate));
                } else {
                    while (!stop && queue.Pending() > 100) {
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                    }
                }
                std::vector<unsigned char> bytes = ControlChange(i);
                arrivals[static_cast<std::size_t>(i)] = Clock::now();
                OnRtMidiMessage(0, &bytes, &queue);
                ++sent;
            }
        });
        while (Clock::now() - start < DURATION) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const auto end = Clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        const std::int64_t paints = watch.paints;
        const std::int64_t pictures = view->Renderer().PicturesShown() - picturesBefore;
        stop = true;
        input.join();
        view->removeEventFilter(&watch);
        watch.CountUnshown(end);
        // Every message sent and no longer waiting in the queue has been handled.
        const std::int64_t handled = sent - static_cast<std::int64_t>(queue.Pending());
        state.counters["cc_per_s"] = static_cast<double>(handled) / seconds;
        state.counters["repaints_per_s"] = static_cast<double>(paints) / seconds;
        state.counters["backlog"] = static_cast<double>(queue.Pending());
        state.counters["delay_median_ms"] = Percentile(watch.delaysMs, 0.5);
        state.counters["delay_p99_ms"] = Percentile(watch.delaysMs, 0.99);
        if (rendering == Rendering::Density) {
            state.counters["pictures_per_s"] = static_cast<double>(pictures) / seconds;
        }
    }
}

void BM_SustainedRate(benchmark::State& state) {
    SustainedRate(state, Rendering::Points);
}
BENCHMARK(BM_SustainedRate)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SustainedRateDensity(benchmark::State& state) {
    SustainedRate(state, Rendering::Density);
}
BENCHMARK(BM_SustainedRateDensity)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DensityRestart(benchmark::State& state) {
    constexpr auto GIVE_UP = std::chrono::seconds(5);
    Program program;
    auto view = ViewHarness::ShowView(program, WIDTH, HEIGHT);
    view->SetRendering(Rendering::Density);
    const DensityRenderer& renderer = view->Renderer();
    // When the view took the first picture of the newest request.
    std::optional<Clock::time_point> came;
    QObject context;
    QObject::connect(&renderer, &DensityRenderer::pictureChanged, &context, [&] {
        if (!came && renderer.ShowsNewest()) {
            came = Clock::now();
        }
    });
    const auto waitForPicture = [&] {
        const auto start = Clock::now();
        while (!came && Clock::now() - start < GIVE_UP) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        return came.has_value();
    };
    waitForPicture();
    std::vector<double> delaysMs;
    std::int64_t i = 0;
    for (auto _ : state) {
        // The picture of the figure as it is goes on refining for a moment before the change.
        const auto settle = Clock::now() + std::chrono::milliseconds(20);
        while (Clock::now() < settle) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        came.reset();
        const auto change = Clock::now();
        // A knob's step: the main map's first coefficient between two values, one undo gesture.
        FernFigure figure = CaptureFern();
        figure.maps.back().a = i++ % 2 == 0 ? 0.84 : 0.85;
        program.Owner().ChangeFigure(FernChange{StepKind::CellKnob,
                                                "le bouton",
                                                {GestureKind::CellKnob, 1, 1},
                                                Redraw::Erase,
                                                false},
                                     figure);
        if (!waitForPicture()) {
            state.SkipWithError("no picture came after the change");
            break;
        }
        delaysMs.push_back(std::chrono::duration<double, std::milli>(*came - change).count());
    }
    state.counters["restart_median_ms"] = Percentile(delaysMs, 0.5);
    state.counters["restart_p99_ms"] = Percentile(delaysMs, 0.99);
}
BENCHMARK(BM_DensityRestart)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
