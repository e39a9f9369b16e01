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
#include "MidiInput.h"
#include "MidiState.h"

using namespace FernModel;

namespace {

constexpr int WAIT_MS = 20000;

// The test controller: a midi_jack_sender process.
class Controller {
public:
    explicit Controller(const QStringList& arguments) {
        confirm_ = dir_.filePath(QStringLiteral("confirmed"));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(MIDI_JACK_SENDER),
                       arguments + QStringList{QStringLiteral("--until"), confirm_});
    }
    ~Controller() {
        Confirm();
        if (!process_.waitForFinished(WAIT_MS)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Waits for the line the sender prints, e.g. "ready" or "sent 10".
    bool WaitForLine(const QByteArray& line) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < WAIT_MS) {
            while (process_.canReadLine()) {
                if (process_.readLine().trimmed() == line) {
                    return true;
                }
            }
            if (process_.state() == QProcess::NotRunning) {
                return false;
            }
            process_.waitForReadyRead(100);
        }
        return false;
    }

    // Lets the sender close its port and end; returns its exit status.
    int Finish() {
        Confirm();
        process_.waitForFinished(WAIT_MS);
        return process_.state() == QProcess::NotRunning ? process_.exitCode() : -1;
    }

private:
    void Confirm() {
        QFile file(confirm_);
        file.open(QIODevice::WriteOnly);
    }

    QTemporaryDir dir_;
    QString confirm_;
    QProcess process_;
};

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
        CloseMidiInput();
        view.reset();
        unsetenv(MIDI_DEVICE_ENV);
    }

    // The view's creation opens MIDI input, as the program's start-up does.
    void CreateView() {
        view = std::make_unique<CVandrelView>();
        view->resize(1000, 800);
        view->show();
        view->repaint();
        ASSERT_LT(MidiState::midiDeviceIndex, static_cast<std::int32_t>(MidiState::midiDeviceCount))
            << "the test controller's port was not found";
    }

    template <typename Done>
    static bool HandleUntil(Done done, int ms) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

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

TEST_F(MidiJackTest, ClosingDropsWhatIsNotYetHandled) {
    Controller controller({QStringLiteral("--burst"), QStringLiteral("200")});
    ASSERT_TRUE(controller.WaitForLine("ready"));
    CreateView();
    ASSERT_TRUE(controller.WaitForLine("sent 200"));
    // The messages reach the queue on JACK's thread; none is handled before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CloseMidiInput();
    HandleUntil([] { return false; }, 200);
    EXPECT_EQ(A4.m[0][0], 0.85);
    EXPECT_EQ(MidiState::lastControllerValue, 0.0);
    EXPECT_EQ(controller.Finish(), 0);
}

}  // namespace
