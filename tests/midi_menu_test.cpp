// Choosing the MIDI input from the menu, with real ports on the JACK server that scripts/test
// starts: the menu's states, the kept choice across a restart, vandrel's own virtual port, and
// a port that goes away and comes back.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <cstdlib>
#include <vector>

#include "CMainFrame.h"
#include "CVandrelApp.h"
#include "FernModel.h"
#include "MidiBurst.h"
#include "MidiChoice.h"
#include "MidiController.h"
#include "MidiInput.h"
#include "MidiState.h"
#include "TestApp.h"

using namespace FernModel;

namespace {

// The name the test controller gives its port when started without --port. The menu and the status
// pane add " (JACK)".
constexpr char PORT[] = "Axiom Pro 61 USB A In";
const QString PORT_LABEL = QStringLiteral("Axiom Pro 61 USB A In (JACK)");

// One menu line as the tests compare it: text with its & marks, separators as "-", and the check
// mark.
struct MenuEntry {
    QString text;
    bool checked;
    bool operator==(const MenuEntry&) const = default;
};

// Lets gtest print an entry in a failed comparison as its text followed by [x] or [ ].
void PrintTo(const MenuEntry& entry, std::ostream* os) {
    *os << entry.text.toStdString() << (entry.checked ? " [x]" : " [ ]");
}

class MidiMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) {
            GTEST_SKIP() << "no JACK server named in JACK_DEFAULT_SERVER (scripts/test starts one)";
        }
        // The environment wins over the kept choice (see TheEnvironmentWinsOverTheKeptChoice), so
        // it is cleared for the kept choice to count.
        unsetenv(MIDI_DEVICE_ENV);
        // The settings where the program keeps them, before and after its start.
        QCoreApplication::setOrganizationName(
            QStringLiteral("Local AppWizard-Generated Applications"));
        QCoreApplication::setApplicationName(QStringLiteral("vandrel"));
        // Starts each test from the empty choice and from the last controller value the tests
        // compare against.
        KeepMidiChoice({});
        MidiState::lastControllerValue = 0.0;
    }
    void TearDown() override {
        // Closing first lets Settle wait for the input's thread to end.
        CloseMidiInput(AppObjects().MidiInput());
        // No MIDI thread may be left when the next test starts a process.
        MidiInputManager::Settle(std::chrono::milliseconds(WAIT_MS));
        KeepMidiChoice({});
    }

    // A test that starts a process (a controller, the program) after a window has been shown.
    // The window's paint leaves Qt's pooled image threads alive for a while, and a process
    // with threads cannot start another under ThreadSanitizer; the other builds run it.
    static bool ForkAfterWindowUnsupported() {
#ifdef __SANITIZE_THREAD__
        return true;
#else
        return false;
#endif
    }

    // The program's start: the view's creation opens the kept choice.
    void Start() {
        // Each call restarts on the same application object, so frame is read again. processEvents
        // lets queued events run before the test looks at the panes.
        app = static_cast<CVandrelApp*>(qApp);
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        QApplication::processEvents();
    }

    // The program started with no input chosen, once the controller's port is there.
    void StartWithNoInput(Controller& controller) {
        // Waiting for "ready" makes the port listed before the start. None leaves it unopened, so
        // the test opens it from the menu.
        ASSERT_TRUE(controller.WaitForLine("ready"));
        KeepMidiChoice({MidiChoice::Kind::None, {}});
        Start();
    }

    std::vector<MenuEntry> InputMenu() {
        // The menu is refilled from the ports present now, so each call sees ports that came or
        // went.
        frame->FillMidiInputMenu();
        std::vector<MenuEntry> entries;
        for (QAction* a : frame->MidiInputMenu()->actions()) {
            entries.push_back({a->isSeparator() ? QStringLiteral("-") : a->text(), a->isChecked()});
        }
        return entries;
    }

    // Matches the text exactly, & marks included, and gives nullptr when no item has it.
    QAction* InputMenuItem(const QString& text) {
        frame->FillMidiInputMenu();
        for (QAction* a : frame->MidiInputMenu()->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }

    static MidiInputManager& Manager() {
        return AppObjects().MidiInput();
    }

    CVandrelApp* app = nullptr;
    CMainFrame* frame = nullptr;
};

// Each case is a kept choice and a restart; the last one connects to the controller.
TEST_F(MidiMenuTest, TheMenuChecksTheKeptChoiceAfterARestart) {
    // The controller's port stays up across every restart below.
    Controller controller({QStringLiteral("--cc"), QStringLiteral("64")});
    ASSERT_TRUE(controller.WaitForLine("ready"));
    const MenuEntry port{PORT_LABEL, false};
    const MenuEntry portChecked{PORT_LABEL, true};
    const MenuEntry separator{QStringLiteral("-"), false};
    const MenuEntry virtualPort{QStringLiteral("Port &virtuel vandrel"), false};
    const MenuEntry virtualChecked{QStringLiteral("Port &virtuel vandrel"), true};
    const MenuEntry none{QStringLiteral("&Aucune"), false};
    const MenuEntry noneChecked{QStringLiteral("&Aucune"), true};
    struct Case {
        const char* name;
        MidiChoice kept;
        MidiInputManager::State state;
        QString pane;
        QString message;
        std::vector<MenuEntry> menu;
    };
    // In the menu the kept name's & is doubled, since Qt reads a single & in an action's text as a
    // mnemonic marker, while the pane and message show the name as kept. A missing port stays
    // checked, marked "(absente)", in state Waiting.
    const std::vector<Case> cases = {
        {"no input",
         {MidiChoice::Kind::None, {}},
         MidiInputManager::State::Closed,
         "MIDI : aucune",
         "Prêt",
         {port, separator, virtualPort, noneChecked}},
        {"the virtual port",
         {MidiChoice::Kind::Virtual, {}},
         MidiInputManager::State::Open,
         "MIDI : Port virtuel vandrel",
         "Prêt",
         {port, separator, virtualChecked, none}},
        {"a port that is not there",
         {MidiChoice::Kind::Port, "Gone & away"},
         MidiInputManager::State::Waiting,
         "MIDI : Gone & away (attendue)",
         "L'entrée MIDI « Gone & away » est introuvable : vandrel l'ouvrira dès qu'elle sera "
         "branchée.",
         {port, {QStringLiteral("Gone && away (absente)"), true}, separator, virtualPort, none}},
        {"no choice: the default name",
         {MidiChoice::Kind::Default, std::string()},
         MidiInputManager::State::Open,
         "MIDI : " + PORT_LABEL,
         "Prêt",
         {portChecked, separator, virtualPort, none}},
        {"the port by its name",
         {MidiChoice::Kind::Port, PORT},
         MidiInputManager::State::Open,
         "MIDI : " + PORT_LABEL,
         "Prêt",
         {portChecked, separator, virtualPort, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept before Start, and read by it, as a restart would.
        KeepMidiChoice(c.kept);
        Start();
        EXPECT_EQ(Manager().Choice(), c.kept);
        EXPECT_EQ(Manager().CurrentState(), c.state);
        EXPECT_EQ(frame->Panes().MidiPaneText(), c.pane);
        EXPECT_EQ(frame->Panes().MessageText(), c.message);
        EXPECT_EQ(InputMenu(), c.menu);
    }
    // The default search finds nothing: with no input open, "Aucune" is checked.
    setenv(MIDI_DEVICE_ENV, "Not plugged in", 1);
    KeepMidiChoice({MidiChoice::Kind::Default, {}});
    Start();
    unsetenv(MIDI_DEVICE_ENV);
    EXPECT_EQ(Manager().CurrentState(), MidiInputManager::State::Closed);
    // With nothing open the port stays unchecked and "&Aucune" is checked, though the kept choice
    // is Default.
    EXPECT_EQ(InputMenu(), (std::vector<MenuEntry>{port, separator, virtualPort, noneChecked}));
    EXPECT_EQ(controller.Finish(), 0);
}

TEST_F(MidiMenuTest, ChoosingAnInputOpensItAtOnceAndKeepsIt) {
    if (ForkAfterWindowUnsupported()) {
        GTEST_SKIP() << "starts a process after a window was shown (ThreadSanitizer)";
    }
    Controller controller({QStringLiteral("--cc"), QStringLiteral("64")});
    ASSERT_NO_FATAL_FAILURE(StartWithNoInput(controller));
    // Items are found by their menu text, here the port's label with " (JACK)".
    QAction* item = InputMenuItem(PORT_LABEL);
    ASSERT_NE(item, nullptr);
    item->trigger();
    // The choice is kept under MIDI/Input as the bare port name, without the label's suffix.
    EXPECT_EQ(KeptMidiChoice(), (MidiChoice{MidiChoice::Kind::Port, PORT}));
    EXPECT_EQ(QSettings().value(QStringLiteral("MIDI/Input")).toString(), QString(PORT));
    // The state is polled through HandleUntil until the input reports Open.
    ASSERT_TRUE(
        HandleUntil([] { return Manager().CurrentState() == MidiInputManager::State::Open; }));
    EXPECT_EQ(frame->Panes().MidiPaneText(), "MIDI : " + PORT_LABEL);
    ASSERT_TRUE(controller.WaitForLine("sent 1"));
    // Once the pane is seen lit, lit keeps it, so a light that goes out before the value check
    // passes still counts.
    bool lit = false;
    EXPECT_TRUE(HandleUntil([&] {
        lit = lit || frame->Panes().MidiPaneLit();
        return MidiState::lastControllerValue == 64.0 && lit;
    }));
    // The controller's value 64 gives the same 0.544 the channel-1 rule gives in the learn tests.
    EXPECT_DOUBLE_EQ(A4.m[0][0], 0.544);
    // The light goes out when nothing more comes.
    EXPECT_TRUE(HandleUntil([&] { return !frame->Panes().MidiPaneLit(); }, 2000));

    // Choosing "&Aucune" closes at once, with no polling, and is kept as "@none".
    InputMenuItem(QStringLiteral("&Aucune"))->trigger();
    EXPECT_EQ(Manager().CurrentState(), MidiInputManager::State::Closed);
    EXPECT_EQ(QSettings().value(QStringLiteral("MIDI/Input")).toString(), QStringLiteral("@none"));
    EXPECT_EQ(frame->Panes().MidiPaneText(), QStringLiteral("MIDI : aucune"));
    EXPECT_EQ(controller.Finish(), 0);
}

TEST_F(MidiMenuTest, TheCommandLineListsThePortsAsTheMenuNamesThem) {
    if (ForkAfterWindowUnsupported()) {
        GTEST_SKIP() << "starts a process after a window was shown (ThreadSanitizer)";
    }
    Controller controller({QStringLiteral("--port"), QStringLiteral("Listed & Named"),
                           QStringLiteral("--cc"), QStringLiteral("1"), QStringLiteral("--timeout"),
                           QStringLiteral("2")});
    ASSERT_TRUE(controller.WaitForLine("ready"));
    // Runs the program's own binary with --midi-inputs, which must print the input names and exit
    // with 0.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display is needed.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VANDREL_PROGRAM), {QStringLiteral("--midi-inputs")});
    ASSERT_TRUE(program.waitForFinished(WAIT_MS));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QStringList lines =
        QString::fromLocal8Bit(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Listed with one &, as named, not with the menu's doubled &&.
    EXPECT_TRUE(lines.contains(QStringLiteral("Listed & Named (JACK)")))
        << lines.join(u'|').toStdString();
    // Nothing connected: the controller gives up after its time-out.
    EXPECT_EQ(controller.Finish(), 4);
}

TEST_F(MidiMenuTest, TheEnvironmentWinsOverTheKeptChoice) {
    KeepMidiChoice({MidiChoice::Kind::Virtual, {}});
    setenv(MIDI_DEVICE_ENV, "Keystation", 1);
    // With the variable set, the kept Virtual choice reads back as the default MidiChoice{].
    // Unsetting it brings the stored choice back, so the variable did not overwrite it.
    EXPECT_EQ(KeptMidiChoice(), MidiChoice{});
    unsetenv(MIDI_DEVICE_ENV);
    EXPECT_EQ(KeptMidiChoice(), (MidiChoice{MidiChoice::Kind::Virtual, {}}));
}

TEST_F(MidiMenuTest, TheVirtualPortReceivesFromAnotherJackClient) {
    if (ForkAfterWindowUnsupported()) {
        GTEST_SKIP() << "starts a process after a window was shown (ThreadSanitizer)";
    }
    Controller controller({QStringLiteral("--cc"), QStringLiteral("64")});
    ASSERT_NO_FATAL_FAILURE(StartWithNoInput(controller));
    // Opens vandrel's own virtual port, which no sender is connected to yet.
    InputMenuItem(QStringLiteral("Port &virtuel vandrel"))->trigger();
    ASSERT_TRUE(
        HandleUntil([] { return Manager().CurrentState() == MidiInputManager::State::Open; }));
    // Another JACK client makes the connection, as a sequencer's patch bay does.
    jack_client_t* patchBay =
        jack_client_open("vandrel-test-patch-bay", JackNoStartServer, nullptr);
    // JackNoStartServer makes the open fail, rather than start a server, when the named server is
    // not running.
    ASSERT_NE(patchBay, nullptr);
    // Connects the controller's port to the virtual port, named "vandrel:vandrel" by JACK. The
    // connection outlives the patch-bay client, as the delivery below shows.
    EXPECT_EQ(jack_connect(patchBay, (std::string("vandrel-test-sender:") + PORT).c_str(),
                           "vandrel:vandrel"),
              0);
    jack_client_close(patchBay);
    ASSERT_TRUE(controller.WaitForLine("sent 1"));
    EXPECT_TRUE(HandleUntil([] { return MidiState::lastControllerValue == 64.0; }));
    EXPECT_EQ(controller.Finish(), 0);
}

// The old input's messages still waiting are dropped with it; the new input's come each once.
TEST_F(MidiMenuTest, SwitchingDuringAFloodLosesAndRepeatsNothingOfTheNewInput) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "a burst outlasts a JACK period under ThreadSanitizer";
#endif
    // The first controller takes the default port name, which Start opens from the empty choice
    // left by SetUp.
    constexpr int COUNT = 1000;
    Controller first({QStringLiteral("--burst"), QString::number(COUNT)});
    Controller second({QStringLiteral("--port"), QStringLiteral("Second"),
                       QStringLiteral("--burst"), QString::number(COUNT)});
    ASSERT_TRUE(first.WaitForLine("ready"));
    ASSERT_TRUE(second.WaitForLine("ready"));
    Start();
    pointCount = 3000;
    ASSERT_TRUE(first.WaitForLine("sent " + QByteArray::number(COUNT)));
    // Part of the first burst handled, the rest still queued.
    HandleUntil([] { return false; }, 30);
    AppObjects().MidiInput().Choose({MidiChoice::Kind::Port, "Second"});
    // The expected end is worked out from A4[0][0] and lastControllerValue at the switch. If any
    // of the first burst were handled later, or any of the second twice or not at all, the end
    // state would differ.
    const ControllerOutcome expected =
        ApplyBurst(ControlChangeBurst(COUNT), A4.m[0][0], MidiState::lastControllerValue);
    ASSERT_TRUE(second.WaitForLine("sent " + QByteArray::number(COUNT)));
    EXPECT_TRUE(HandleUntil([&] {
        return A4.m[0][0] == expected.a4 && MidiState::lastControllerValue == expected.lastValue;
    })) << "A4[0][0] "
        << A4.m[0][0] << " expected " << expected.a4;
    // 300 ms more with nothing arriving: a late or repeated message would move A4[0][0] off the
    // expected value.
    HandleUntil([] { return false; }, 300);
    EXPECT_EQ(A4.m[0][0], expected.a4);
    EXPECT_EQ(first.Finish(), 0);
    EXPECT_EQ(second.Finish(), 0);
    // Puts the fern back, since this fixture's TearDown does not.
    InitFern();
}

}  // namespace
