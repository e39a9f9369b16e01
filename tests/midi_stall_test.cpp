// A JACK server that stops answering (stopped with SIGSTOP, as a stuck server is) must hold up
// neither the start nor the end of MIDI input. Each test runs a JACK server of its own, so
// that stopping it touches nothing else.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ConsoleCapture.h"
#include "MidiController.h"
#include "MidiInput.h"
#include "MidiState.h"
#include "PrivateJackServer.h"
#include "Program.h"

namespace {

// Longer than any limit of the MIDI input, shorter than the wait of a stuck call.
constexpr auto RESUME_AFTER = std::chrono::seconds(15);
constexpr char STALL_PREFIX[] = "vandrel-stall-";

// Resumes the server after RESUME_AFTER unless called off first, so that a call that waits
// for the server ends in any case; CallOff tells whether it had to. It looks every few
// milliseconds instead of a timed condition wait, which ThreadSanitizer misreads.
class Watchdog {
public:
    explicit Watchdog(PrivateJackServer& server)
        : thread_([this, &server] {
              const auto deadline = std::chrono::steady_clock::now() + RESUME_AFTER;
              while (!off_.load() && std::chrono::steady_clock::now() < deadline) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
              if (!off_.load()) {
                  fired_.store(true);
                  server.Resume();
              }
          }) {}
    ~Watchdog() { CallOff(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // True when the server had to be resumed before this call.
    bool CallOff() {
        off_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
        return fired_.load();
    }

private:
    std::atomic<bool> off_{false};
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

class MidiStallTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty()) {
            GTEST_SKIP() << "jackd is not installed";
        }
        unsetenv(MIDI_DEVICE_ENV);
    }
    void TearDown() override {
        CloseMidiInput(program.MidiInput());
        // No MIDI thread may be left when the next test starts a process.
        MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS));
    }

    // Opens the controller's port on the running server and waits for its first message.
    void OpenTheControllersPort(const PrivateJackServer& server, Controller& controller) {
        ASSERT_TRUE(server.Running());
        ASSERT_TRUE(controller.WaitForLine("ready"));
        OpenMidiInput(program.MidiInput());
        ASSERT_EQ(program.MidiInput().CurrentState(), MidiInputManager::State::Open);
        ASSERT_TRUE(controller.WaitForLine("sent 1"));
    }

    Program program;
};

TEST_F(MidiStallTest, StartGoesOnWithoutMidiWhenTheServerDoesNotAnswer) {
    PrivateJackServer server(STALL_PREFIX);
    ASSERT_TRUE(server.Running());
    server.Stop();
    Watchdog watchdog(server);
    CoutCapture out;
    OpenMidiInput(program.MidiInput());
    EXPECT_FALSE(watchdog.CallOff()) << "the start waited for the stopped server";
    EXPECT_EQ(out.Text(), MIDI_OPEN_ERROR);
    EXPECT_EQ(program.MidiInput().CurrentState(), MidiInputManager::State::Closed);
    server.Resume();
    // The open given up on may still be talking to the server: it ends before the server goes,
    // so that no call is left inside the client library when the process ends.
    MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS));
}

TEST_F(MidiStallTest, ClosingDoesNotWaitForAServerThatStoppedAnswering) {
    PrivateJackServer server(STALL_PREFIX);
    Controller controller({QStringLiteral("--cc"), QStringLiteral("64")});
    ASSERT_NO_FATAL_FAILURE(OpenTheControllersPort(server, controller));

    server.Stop();
    Watchdog watchdog(server);
    CloseMidiInput(program.MidiInput());
    EXPECT_FALSE(watchdog.CallOff()) << "closing waited for the stopped server";
    EXPECT_EQ(program.MidiInput().CurrentState(), MidiInputManager::State::Closed);
    server.Resume();
    EXPECT_EQ(controller.Finish(), 0);
}

// The server dies while a close is still waiting for it, so its socket closes under the
// client: what the client library then writes to it must fail as a write, not end the program
// with SIGPIPE.
TEST_F(MidiStallTest, AServerThatDiesWhileClosingDoesNotEndTheProgram) {
    PrivateJackServer server(STALL_PREFIX);
    Controller controller({QStringLiteral("--cc"), QStringLiteral("64")});
    ASSERT_NO_FATAL_FAILURE(OpenTheControllersPort(server, controller));

    server.Stop();
    CloseMidiInput(program.MidiInput());
    server.Kill();
    MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS));
    OpenMidiInput(program.MidiInput());
    CloseMidiInput(program.MidiInput());
    EXPECT_EQ(program.MidiInput().CurrentState(), MidiInputManager::State::Closed);
}

}  // namespace
