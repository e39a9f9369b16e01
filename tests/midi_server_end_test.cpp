// A JACK server that ends (SIGTERM, as at a system shutdown) under an open input: whatever
// the input, vandrel goes on, says in the pane and the status bar that the input waits for the
// server, and opens it again once a server of the same name is back. Each case runs a JACK
// server of its own, so that ending it touches nothing else.
#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>

#include "MidiChoice.h"
#include "MidiController.h"
#include "MidiInput.h"
#include "MidiState.h"
#include "PrivateJackServer.h"
#include "Program.h"

#ifdef __SANITIZE_THREAD__
// The clients of a server that ended are never closed, so JACK's threads for them stay to the
// end of the process, and the server and the controller are started again while they run.
// ThreadSanitizer would otherwise end the test at the first thread made after that start.
extern "C" const char* __tsan_default_options() {
    return "die_after_fork=0";
}
#endif

namespace {

using State = MidiInputManager::State;

struct ServerEndCase {
    const char* name;
    MidiChoice::Kind kind;       // kept in the settings
    const char* keptPort;        // for MidiChoice::Kind::Port
    const char* environment;     // VANDREL_MIDI_DEVICE, or null
    const char* controllerPort;  // the controller's port, or null for none
    const char* openPane;
    const char* waitingPane;
    const char* lostNotice;  // null when there is nothing to lose
    const char* backNotice;
};

void PrintTo(const ServerEndCase& c, std::ostream* os) {
    *os << c.name;
}

#define RELAUNCH " est fermée. Relancez le serveur : vandrel la rouvrira dès qu'il reviendra."

constexpr ServerEndCase CASES[] = {
    {"KeptPort", MidiChoice::Kind::Port, "Server End Test", nullptr, "Server End Test",
     "MIDI : Server End Test (JACK)", "MIDI : Server End Test (attendue)",
     "Le serveur JACK s'est arrêté : l'entrée MIDI Server End Test (JACK)" RELAUNCH,
     "L'entrée MIDI Server End Test (JACK) est revenue : elle est rouverte."},
    {"Environment", MidiChoice::Kind::Default, nullptr, "Keystation", "Keystation 49 MIDI 1",
     "MIDI : Keystation 49 MIDI 1 (JACK)", "MIDI : Keystation (attendue)",
     "Le serveur JACK s'est arrêté : l'entrée MIDI Keystation 49 MIDI 1 (JACK)" RELAUNCH,
     "L'entrée MIDI Keystation 49 MIDI 1 (JACK) est revenue : elle est rouverte."},
    {"VirtualPort", MidiChoice::Kind::Virtual, nullptr, nullptr, nullptr,
     "MIDI : Port virtuel vandrel", "MIDI : Port virtuel vandrel (attendu)",
     "Le serveur JACK s'est arrêté : l'entrée MIDI Port virtuel vandrel" RELAUNCH,
     "L'entrée MIDI Port virtuel vandrel est revenue : elle est rouverte."},
    {"NoInput", MidiChoice::Kind::None, nullptr, nullptr, nullptr, "MIDI : aucune", "MIDI : aucune",
     nullptr, nullptr},
};

#undef RELAUNCH

class MidiServerEndTest : public ::testing::TestWithParam<ServerEndCase> {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty()) {
            GTEST_SKIP() << "jackd is not installed";
        }
        unsetenv(MIDI_DEVICE_ENV);
        MidiState::midiParam1 = 0;
    }
    void TearDown() override {
        CloseMidiInput(program.MidiInput());
        // No MIDI thread may be left when the next test starts a process.
        MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS));
        KeepMidiChoice({});
        unsetenv(MIDI_DEVICE_ENV);
    }

    // Starts the case's controller, sending control change 1 with `value` on channel 1, when
    // it has one; with `after`, only once that file exists too.
    static std::unique_ptr<Controller> StartController(const ServerEndCase& c, int value,
                                                       const QString& after = {}) {
        if (c.controllerPort == nullptr) {
            return nullptr;
        }
        QStringList arguments{QStringLiteral("--port"), QString::fromUtf8(c.controllerPort),
                              QStringLiteral("--cc"), QString::number(value)};
        if (!after.isEmpty()) {
            arguments << QStringLiteral("--after") << after;
        }
        auto controller = std::make_unique<Controller>(arguments);
        EXPECT_TRUE(controller->WaitForLine("ready"));
        return controller;
    }

    // Waits for the state and the pane, running the main thread's events meanwhile.
    bool WaitForInput(State state, const QString& pane) {
        MidiInputManager& manager = program.MidiInput();
        return HandleUntil(
            [&] { return manager.CurrentState() == state && manager.PaneText() == pane; });
    }

    Program program;
};

TEST_P(MidiServerEndTest, TheInputWaitsForTheServerAndReopensWhenItIsBack) {
    const ServerEndCase& c = GetParam();
    PrivateJackServer server("vandrel-end-");
    ASSERT_TRUE(server.Running());
    if (c.kind == MidiChoice::Kind::Virtual && QFile::exists(QStringLiteral("/dev/snd/seq"))) {
        GTEST_SKIP() << "the virtual port lives on ALSA's sequencer here, not on JACK";
    }
    KeepMidiChoice({c.kind, c.keptPort != nullptr ? c.keptPort : ""});
    if (c.environment != nullptr) {
        setenv(MIDI_DEVICE_ENV, c.environment, 1);
    }
    const bool hasInput = c.kind != MidiChoice::Kind::None;
    const QString openPane = QString::fromUtf8(c.openPane);
    const State open = hasInput ? State::Open : State::Closed;
    const State waiting = hasInput ? State::Waiting : State::Closed;
    MidiInputManager& manager = program.MidiInput();
    QStringList notices;
    const QObject listener;
    QObject::connect(&manager, &MidiInputManager::notice, &listener,
                     [&notices](const QString& text) { notices.append(text); });

    {
        const std::unique_ptr<Controller> first = StartController(c, 10);
        OpenMidiInput(program.MidiInput());
        ASSERT_EQ(manager.CurrentState(), open);
        ASSERT_EQ(manager.PaneText(), openPane);
        if (first) {
            ASSERT_TRUE(first->WaitForLine("sent 1"));
        }

        server.Terminate();
        EXPECT_TRUE(WaitForInput(waiting, QString::fromUtf8(c.waitingPane)))
            << "pane: " << manager.PaneText().toStdString();
        // The lost input's close has run on the worker by now.
        EXPECT_TRUE(MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS)));
        EXPECT_EQ(manager.CurrentState(), waiting);
        EXPECT_EQ(notices, c.lostNotice == nullptr ? QStringList()
                                                   : QStringList{QString::fromUtf8(c.lostNotice)});
    }

    // Started with no MIDI thread running.
    MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS));
    server.Start();
    ASSERT_TRUE(server.Running());
    // The second controller sends once the input is seen open again: a message sent while the
    // connection is being made may be lost on JACK's side, whatever vandrel does.
    const QTemporaryDir dir;
    const QString send = dir.filePath(QStringLiteral("send"));
    const std::unique_ptr<Controller> second = StartController(c, 20, send);
    EXPECT_TRUE(WaitForInput(open, openPane)) << "pane: " << manager.PaneText().toStdString();
    QFile(send).open(QIODevice::WriteOnly);
    if (hasInput) {
        EXPECT_EQ(notices.value(1), QString::fromUtf8(c.backNotice));
    } else {
        EXPECT_EQ(notices, QStringList());
    }
    if (second) {
        // Messages come through the reopened input.
        ASSERT_TRUE(second->WaitForLine("sent 1"));
        EXPECT_TRUE(HandleUntil([] { return MidiState::midiParam1 == 0x1401B0u; }))
            << std::hex << MidiState::midiParam1;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, MidiServerEndTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
