// Real MIDI end to end: a test controller on the JACK server that scripts/test starts sends
// to the view's MIDI input, opened by the view's creation as in the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "CVandrelView.h"
#include "FernModel.h"
#include "MidiBurst.h"
#include "MidiChoice.h"
#include "MidiController.h"
#include "MidiInput.h"
#include "MidiState.h"
#include "Program.h"
#include "ViewHarness.h"

using namespace FernModel;

namespace {

class MidiJackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) {
            GTEST_SKIP() << "no JACK server named in JACK_DEFAULT_SERVER (scripts/test starts one)";
        }
        scale = 50.0;
        MidiState::lastControllerValue = 0.0;
    }
    void TearDown() override {
        CloseMidiInput(program.MidiInput());
        // No MIDI thread may be left when the next test starts a process.
        MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS));
        view.reset();
        unsetenv(MIDI_DEVICE_ENV);
    }

    // The view's creation opens MIDI input, as the program's start-up does.
    void CreateView() {
        view = ViewHarness::MakeView(program);
        view->resize(1000, 800);
        view->show();
        view->repaint();
        ASSERT_LT(MidiState::midiDeviceIndex, static_cast<std::int32_t>(MidiState::midiDeviceCount))
            << "the test controller's port was not found";
    }

    Program program;
    std::unique_ptr<CVandrelView> view;
};

TEST_F(MidiJackTest, BurstOfControlChangesIsAppliedOnceEachInOrder) {
#ifdef __SANITIZE_THREAD__
    // JACK lets a client read a period's messages only within the period. ThreadSanitizer
    // slows the first callback past it, and RtMidi then reads the burst's first message
    // again in place of every later one. The flood test covers the threads under it.
    GTEST_SKIP() << "a burst outlasts a JACK period under ThreadSanitizer";
#endif
    constexpr int COUNT = 2000;
    Controller controller({QStringLiteral("--burst"), QString::number(COUNT)});
    ASSERT_TRUE(controller.WaitForLine("ready"));
    CreateView();
    // Found under its JACK name "client:port" by the port's own name.
    EXPECT_EQ(MidiState::midiCaps.at(MidiState::midiDeviceIndex).productName, MIDI_DEVICE_NAME);
    // The delivery is under test, not the regeneration: a smaller table keeps it quick.
    pointCount = 5000;

    const std::vector<BurstMessage> burst = ControlChangeBurst(COUNT);
    const ControllerOutcome expected =
        ApplyBurst(burst, A4.m[0][0], MidiState::lastControllerValue);
    ASSERT_TRUE(controller.WaitForLine("sent " + QByteArray::number(COUNT)));
    const bool reached = HandleUntil(
        [&] {
            return A4.m[0][0] == expected.a4 &&
                   MidiState::lastControllerValue == expected.lastValue;
        },
        WAIT_MS);
    EXPECT_TRUE(reached) << "A4[0][0] " << A4.m[0][0] << " expected " << expected.a4
                         << ", last value " << MidiState::lastControllerValue;
    // Nothing comes twice: the values stay once the last message is in.
    HandleUntil([] { return false; }, 300);
    EXPECT_EQ(A4.m[0][0], expected.a4);
    EXPECT_EQ(MidiState::lastControllerValue, expected.lastValue);
    EXPECT_EQ(controller.Finish(), 0);
}

TEST_F(MidiJackTest, EnvironmentNamesTheControllerAndAControlChangeRedrawsTheView) {
    setenv(MIDI_DEVICE_ENV, "Keystation", 1);
    Controller controller({QStringLiteral("--port"), QStringLiteral("Keystation 49 MIDI 1"),
                           QStringLiteral("--cc"), QStringLiteral("64")});
    ASSERT_TRUE(controller.WaitForLine("ready"));
    CreateView();
    const QImage before = view->Canvas().copy();
    ASSERT_TRUE(controller.WaitForLine("sent 1"));
    ASSERT_TRUE(HandleUntil([] { return MidiState::lastControllerValue == 64.0; }, WAIT_MS));
    EXPECT_DOUBLE_EQ(A4.m[0][0], 0.544);
    view->repaint();
    EXPECT_NE(view->Canvas(), before);
    EXPECT_EQ(controller.Finish(), 0);
}

// A sender under running status leaves out a repeated status byte: [07 51] after [B0 07 50]
// is a second control change on channel 1, and a data message with nothing before it counts
// for nothing.
TEST_F(MidiJackTest, RunningStatusTakesTheLastStatusByte) {
#ifdef __SANITIZE_THREAD__
    // Five messages in one period: as with the burst, RtMidi reads the first again in place of
    // the later ones when ThreadSanitizer slows its callback past the period. The expansion
    // itself is covered by the event tests.
    GTEST_SKIP() << "the messages of one JACK period outlast it under ThreadSanitizer";
#endif
    Controller controller({QStringLiteral("--bytes"), QStringLiteral("07.30"),
                           QStringLiteral("b0.07.50"), QStringLiteral("07.51"),
                           QStringLiteral("f8.00"), QStringLiteral("07.52")});
    ASSERT_TRUE(controller.WaitForLine("ready"));
    CreateView();
    ASSERT_TRUE(controller.WaitForLine("sent 5"));
    ASSERT_TRUE(HandleUntil([] { return MidiState::lastControllerValue == 0x52; }, WAIT_MS))
        << "last value " << MidiState::lastControllerValue;
    const std::vector<BurstMessage> expected = {
        {0xB0, 0x07, 0x50}, {0xB0, 0x07, 0x51}, {0xB0, 0x07, 0x52}};
    EXPECT_EQ(A4.m[0][0], ApplyBurst(expected, 0.85, 0.0).a4);
    EXPECT_EQ(MidiState::midiParam1, 0x5207B0u);
    EXPECT_EQ(controller.Finish(), 0);
}

TEST_F(MidiJackTest, ClosingDropsWhatIsNotYetHandled) {
    Controller controller({QStringLiteral("--burst"), QStringLiteral("200")});
    ASSERT_TRUE(controller.WaitForLine("ready"));
    const std::uint64_t before = MidiInputManager::MessagesReceived();
    CreateView();
    ASSERT_TRUE(controller.WaitForLine("sent 200"));
    // The messages reach the queue on JACK's thread; none is handled before the close.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (MidiInputManager::MessagesReceived() < before + 200 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(MidiInputManager::MessagesReceived(), before + 200);
    CloseMidiInput(program.MidiInput());
    HandleUntil([] { return false; }, 200);
    EXPECT_EQ(A4.m[0][0], 0.85);
    EXPECT_EQ(MidiState::lastControllerValue, 0.0);
    EXPECT_EQ(controller.Finish(), 0);
}

// A port chosen in the MIDI menu that goes away is looked for again and reopened when it comes
// back.
TEST_F(MidiJackTest, APortThatGoesAwayIsReopenedWhenItComesBack) {
    const QString name = QStringLiteral("Reconnect Test");
    KeepMidiChoice({MidiChoice::Kind::Port, name.toStdString()});
    struct Forget {
        ~Forget() { KeepMidiChoice({}); }
    } forget;
    QStringList notices;
    const QObject listener;
    QObject::connect(&program.MidiInput(), &MidiInputManager::notice, &listener,
                     [&notices](const QString& text) { notices.append(text); });
    {
        Controller first(
            {QStringLiteral("--port"), name, QStringLiteral("--cc"), QStringLiteral("10")});
        ASSERT_TRUE(first.WaitForLine("ready"));
        view = ViewHarness::MakeView(program);
        ASSERT_EQ(program.MidiInput().CurrentState(), MidiInputManager::State::Open);
        ASSERT_TRUE(first.WaitForLine("sent 1"));
        ASSERT_TRUE(HandleUntil([] { return MidiState::lastControllerValue == 10.0; }, WAIT_MS));
        EXPECT_EQ(first.Finish(), 0);
    }
    ASSERT_TRUE(HandleUntil(
        [this] { return program.MidiInput().CurrentState() == MidiInputManager::State::Waiting; },
        WAIT_MS));
    EXPECT_EQ(notices, QStringList{QStringLiteral("L'entrée MIDI Reconnect Test (JACK) a disparu : "
                                                  "vandrel la rouvrira dès qu'elle reviendra.")});
    EXPECT_EQ(program.MidiInput().PaneText(), QStringLiteral("MIDI : Reconnect Test (attendue)"));

    // Started with no MIDI thread running.
    MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS));
    Controller second(
        {QStringLiteral("--port"), name, QStringLiteral("--cc"), QStringLiteral("20")});
    ASSERT_TRUE(second.WaitForLine("ready"));
    ASSERT_TRUE(HandleUntil(
        [this] { return program.MidiInput().CurrentState() == MidiInputManager::State::Open; },
        WAIT_MS));
    EXPECT_EQ(notices.value(1), QStringLiteral("L'entrée MIDI Reconnect Test (JACK) est revenue : "
                                               "elle est rouverte."));
    EXPECT_EQ(program.MidiInput().PaneText(), QStringLiteral("MIDI : Reconnect Test (JACK)"));
    ASSERT_TRUE(second.WaitForLine("sent 1"));
    EXPECT_TRUE(HandleUntil([] { return MidiState::lastControllerValue == 20.0; }, WAIT_MS));
    EXPECT_EQ(second.Finish(), 0);
}

}  // namespace
