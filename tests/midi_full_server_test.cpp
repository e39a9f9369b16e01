// An open JACK port on a server that refuses new clients (its client table is full, as a busy
// server's may be for a moment): the input stays open, and is lost only when the port goes.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <memory>

#include "MidiChoice.h"
#include "MidiController.h"
#include "MidiInput.h"
#include "PrivateJackServer.h"

namespace {

using State = MidiInputManager::State;

// A jack_client_filler process: the server's client table is full while it runs, but for the
// `leave` clients it makes room for.
class Filler {
public:
    explicit Filler(int leave) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(JACK_CLIENT_FILLER),
                       {QStringLiteral("--leave"), QString::number(leave)});
    }
    ~Filler() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(WAIT_MS)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;

    bool WaitUntilFull() {
        while (process_.waitForReadyRead(WAIT_MS) || process_.canReadLine()) {
            if (process_.canReadLine() && process_.readLine().trimmed() == "full") {
                return true;
            }
        }
        return false;
    }

private:
    QProcess process_;
};

TEST(MidiFullServerTest, AnOpenPortIsLostOnlyWhenItGoesNotWhenTheServerRefusesClients) {
    if (QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty()) {
        GTEST_SKIP() << "jackd is not installed";
    }
    PrivateJackServer server("vandrel-full-");
    ASSERT_TRUE(server.Running());
    MidiInputManager& manager = MidiInputManager::Instance();
    QStringList notices;
    const QObject listener;
    QObject::connect(&manager, &MidiInputManager::notice, &listener,
                     [&notices](const QString& text) { notices.append(text); });
    struct Close {
        ~Close() {
            CloseMidiInput();
            MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS));
        }
    } close;

    Controller controller({QStringLiteral("--port"), QStringLiteral("Full Server Test"),
                           QStringLiteral("--cc"), QStringLiteral("10")});
    ASSERT_TRUE(controller.WaitForLine("ready"));
    // Room for the input's two clients (its watch on the server and the input itself) and no
    // more.
    Filler filler(2);
    ASSERT_TRUE(filler.WaitUntilFull());
    manager.Open({MidiChoice::Kind::Port, "Full Server Test"}, MidiInputManager::START_LIMIT);
    ASSERT_EQ(manager.CurrentState(), State::Open);

    // Several looks at the port, none of which may open a client.
    HandleUntil([] { return false; }, 4 * MidiInputManager::RECONNECT_POLL_MS);
    EXPECT_EQ(manager.CurrentState(), State::Open);
    EXPECT_EQ(notices, QStringList());

    // The port really goes.
    EXPECT_EQ(controller.Finish(), 0);
    EXPECT_TRUE(HandleUntil([&] { return manager.CurrentState() == State::Waiting; }));
    EXPECT_EQ(notices, QStringList{QStringLiteral("L'entrée MIDI Full Server Test (JACK) a "
                                                  "disparu : vandrel la rouvrira dès qu'elle "
                                                  "reviendra.")});
}

}  // namespace
