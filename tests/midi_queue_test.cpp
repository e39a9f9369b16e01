#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "CVandrelView.h"
#include "DrawingResources.h"
#include "FernModel.h"
#include "MidiBurst.h"
#include "MidiInput.h"
#include "MidiQueue.h"
#include "MidiState.h"
#include "MidiStatus.h"
#include "RtMidiCallback.h"
#include "ViewHarness.h"

using namespace FernModel;

namespace {

// What RtMidi's thread does for each message: one call of the input callback.
void SendFromInputThread(const std::vector<BurstMessage>& burst, MidiMessageQueue* queue,
                         std::chrono::microseconds pause = {}) {
    for (const BurstMessage& m : burst) {
        std::vector<unsigned char> bytes = {m.status, m.controller, m.value};
        OnRtMidiMessage(0.001, &bytes, queue);
        std::this_thread::sleep_for(pause);
    }
}

// Handles on this thread every message the queue holds.
void Drain(MidiMessageQueue& queue) {
    for (int i = 0; i < 100000 && queue.Pending() > 0; ++i) {
        QCoreApplication::sendPostedEvents(&queue);
    }
}

// A shown view over the model with its start values. Regenerations are cut to a few thousand
// points: what is under test is the delivery of messages, and the sanitizer runs stay short.
class MidiQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        scale = 50.0;
        view = ViewHarness::ShowView(program, 800, 600);
        MidiState::lastControllerValue = 0.0;
        pointCount = 3000;
    }
    void TearDown() override {
        view.reset();
        InitFern();
    }

    // A queue that hands its messages to the program's router, as the MIDI input's does.
    MidiMessageQueue::Deliver ToRouter() {
        return [this](std::uint32_t word, std::uint32_t elapsedMs, std::int64_t arrivalNs) {
            program.Midi().MidiInCallbackAt(0, word, elapsedMs, arrivalNs);
        };
    }

    Program program;
    std::unique_ptr<CVandrelView> view;
};

TEST_F(MidiQueueTest, MessagesFromTheInputThreadAreHandledOnTheMainThreadInOrder) {
    const std::vector<BurstMessage> burst = ControlChangeBurst(500);
    const ControllerOutcome expected = ApplyBurst(burst, A4.m[0][0], 0.0);
    MidiMessageQueue queue(ToRouter());
    queue.Start();
    std::thread input([&] { SendFromInputThread(burst, &queue); });
    input.join();
    // Nothing is handled on the input's thread.
    EXPECT_EQ(A4.m[0][0], 0.85);
    EXPECT_EQ(MidiState::lastControllerValue, 0.0);

    Drain(queue);
    EXPECT_EQ(A4.m[0][0], expected.a4);
    EXPECT_EQ(MidiState::lastControllerValue, expected.lastValue);
    EXPECT_EQ(MidiState::midiParam1,
              0xB0u | burst.back().controller << 8 | std::uint32_t{burst.back().value} << 16);
}

TEST_F(MidiQueueTest, TimeStampsCountMillisecondsFromTheStart) {
    MidiMessageQueue queue(ToRouter());
    queue.Start();
    const unsigned char note[] = {0x90, 60, 100};
    queue.Post(note, sizeof note);
    Drain(queue);
    EXPECT_LT(MidiState::midiParam2, 1000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    queue.Post(note, sizeof note);
    Drain(queue);
    EXPECT_GE(MidiState::midiParam2, 30u);
    EXPECT_LT(MidiState::midiParam2, 60000u);
}

TEST_F(MidiQueueTest, SystemExclusiveAndEmptyMessagesAreNotDelivered) {
    MidiMessageQueue queue(ToRouter());
    queue.Start();
    MidiState::midiParam1 = 0xDEAD;
    std::vector<unsigned char> sysex = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    std::vector<unsigned char> empty;
    OnRtMidiMessage(0, &sysex, &queue);
    OnRtMidiMessage(0, &empty, &queue);
    OnRtMidiMessage(0, nullptr, &queue);
    Drain(queue);
    EXPECT_EQ(MidiState::midiParam1, 0xDEADu);
}

TEST_F(MidiQueueTest, MessagesNotYetHandledGoWithTheQueue) {
    auto queue = std::make_unique<MidiMessageQueue>(ToRouter());
    queue->Start();
    std::thread input([&] { SendFromInputThread(ControlChangeBurst(50), queue.get()); });
    input.join();
    queue.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(A4.m[0][0], 0.85);
    EXPECT_EQ(MidiState::lastControllerValue, 0.0);
}

// A flood of messages from another thread while the main thread wheels, drags and repaints:
// every message is applied once and in order, and nothing runs on two threads at once.
TEST_F(MidiQueueTest, FloodWhileWheelingDraggingAndRepainting) {
#if defined(__SANITIZE_THREAD__)
    // Every regeneration and repaint is many times slower under ThreadSanitizer; a shorter run
    // still overlaps the input thread with the main thread's work.
    constexpr int FLOOD = 300;
    constexpr int STEPS = 3;
#else
    constexpr int FLOOD = 1500;
    constexpr int STEPS = 20;
#endif
    const std::vector<BurstMessage> burst = ControlChangeBurst(FLOOD);
    const ControllerOutcome expected = ApplyBurst(burst, A4.m[0][0], 0.0);
    MidiMessageQueue queue(ToRouter());
    queue.Start();
    std::atomic<bool> done{false};
    std::thread input([&] {
        SendFromInputThread(burst, &queue, std::chrono::microseconds(100));
        done = true;
    });
    int step = 0;
    while (!done || step < STEPS) {
        // Direct calls as well as Qt's own delivery, so that a race shows up with plain
        // stacks on both sides.
        view->OnMouseWheel(step % 2 == 0 ? 120 : -120);
        view->OnLButtonDown(QPoint(100, 100));
        view->OnMouseMove(QPoint(100 + step % 7, 100 - step % 5));
        view->OnLButtonUp(QPoint(0, 0));
        view->OnPaint();
        view->repaint();
        QCoreApplication::processEvents();
        ++step;
    }
    input.join();
    Drain(queue);
    view->repaint();
    EXPECT_EQ(A4.m[0][0], expected.a4);
    EXPECT_EQ(MidiState::lastControllerValue, expected.lastValue);
}

TEST_F(MidiQueueTest, StatusReadoutDrawsInTheBoxOfTheCurrentSurface) {
    const unsigned char pressure[] = {0xD0, 0x55};
    MidiMessageQueue queue(ToRouter());
    queue.Post(pressure, sizeof pressure);
    Drain(queue);
    view->repaint();
    QApplication::processEvents();
    ASSERT_NE(DrawingResources::currentSurface, nullptr);
    EXPECT_TRUE(DrawMidiStatus());
    const QImage& canvas = view->Canvas();
    const QRgb brush = DrawingResources::palette[DrawingResources::currentBrush];
    EXPECT_EQ(canvas.pixel(149, 149) & 0xFFFFFF, brush & 0xFFFFFF);
    EXPECT_NE(canvas.pixel(150, 150) & 0xFFFFFF, brush & 0xFFFFFF);
    // Text on every line, the pressure line included.
    for (int y : {10, 25, 40, 55, 70, 85, 100, 115}) {
        bool text = false;
        for (int row = y; row < y + 15 && !text; ++row) {
            for (int x = 0; x < 150 && !text; ++x) {
                text = (canvas.pixel(x, row) & 0xFFFFFF) != (brush & 0xFFFFFF);
            }
        }
        EXPECT_TRUE(text) << "line at " << y;
    }
}

}  // namespace
