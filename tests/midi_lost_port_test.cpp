// An open JACK port whose look-ups cannot open a client of their own (a busy server refuses one
// now and then): the input stays open, and is lost only when the port really goes.
#include <gtest/gtest.h>

#include <QStringList>
#include <cstdlib>
#include <optional>
#include <string>

#include "MidiChoice.h"
#include "MidiController.h"
#include "MidiInput.h"
#include "Program.h"

namespace {

using State = MidiInputManager::State;

// Points JACK_DEFAULT_SERVER at a server that does not run while it lives: a client opened
// meanwhile is refused, while the clients already open keep their own server. Made and undone
// with no MIDI thread running, so that no thread reads the environment while it changes.
class UnreachableServer {
public:
    UnreachableServer() {
        if (const char* name = std::getenv("JACK_DEFAULT_SERVER")) {
            old_ = name;
        }
        MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS));
        setenv("JACK_DEFAULT_SERVER", "vandrel-nowhere", 1);
    }
    ~UnreachableServer() {
        MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS));
        if (old_) {
            setenv("JACK_DEFAULT_SERVER", old_->c_str(), 1);
        } else {
            unsetenv("JACK_DEFAULT_SERVER");
        }
    }
    UnreachableServer(const UnreachableServer&) = delete;
    UnreachableServer& operator=(const UnreachableServer&) = delete;

private:
    std::optional<std::string> old_;
};

TEST(MidiLostPortTest, AnOpenPortIsLostWhenItGoesNotWhenNoNewClientCanBeOpened) {
    if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) {
        GTEST_SKIP() << "no JACK server named in JACK_DEFAULT_SERVER (scripts/test starts one)";
    }
    Program program;
    MidiInputManager& manager = program.MidiInput();
    QStringList notices;
    const QObject listener;
    QObject::connect(&manager, &MidiInputManager::notice, &listener,
                     [&notices](const QString& text) { notices.append(text); });
    struct Close {
        MidiInputManager& manager;
        ~Close() {
            CloseMidiInput(manager);
            MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS));
        }
    } close{manager};

    Controller controller({QStringLiteral("--port"), QStringLiteral("Lost Port Test"),
                           QStringLiteral("--cc"), QStringLiteral("10")});
    ASSERT_TRUE(controller.WaitForLine("ready"));
    manager.Open({MidiChoice::Kind::Port, "Lost Port Test"}, MidiInputManager::START_LIMIT);
    ASSERT_EQ(manager.CurrentState(), State::Open);
    const UnreachableServer unreachable;

    // Several looks at the port.
    HandleUntil([] { return false; }, 4 * MidiInputManager::RECONNECT_POLL_MS);
    EXPECT_EQ(manager.CurrentState(), State::Open);
    EXPECT_EQ(notices, QStringList());

    // The port really goes.
    EXPECT_EQ(controller.Finish(), 0);
    EXPECT_TRUE(HandleUntil([&] { return manager.CurrentState() == State::Waiting; }));
    EXPECT_EQ(notices, QStringList{QStringLiteral("L'entrée MIDI Lost Port Test (JACK) a "
                                                  "disparu : vandrel la rouvrira dès qu'elle "
                                                  "reviendra.")});
}

}  // namespace
