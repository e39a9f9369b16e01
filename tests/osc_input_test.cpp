// OSC as the program receives it: from oscsend in another process, from a socket of the test,
// and in a flood from another thread; where it listens; the settings and the dialog.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CMainFrame.h"
#include "CVandrelApp.h"
#include "FernEdit.h"
#include "FernFile.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "ModelFigure.h"
#include "OscDlg.h"
#include "OscInput.h"
#include "OscListener.h"
#include "OscPackets.h"
#include "ResourceIds.h"
#include "TestApp.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr int WAIT_MS = 20000;

// Lets the main thread run until `done` holds; false when the time runs out first.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > WAIT_MS) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

// One datagram to the loopback's `port`, as any sender on this machine sends it.
void SendTo(int port, const std::vector<std::uint8_t>& packet) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t sent = sendto(fd, packet.data(), packet.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
    ASSERT_EQ(sent, static_cast<ssize_t>(packet.size()));
}

// Runs a program to its end and gives its exit code (-1 when it could not run). Started by
// posix_spawn rather than QProcess: under ThreadSanitizer, QProcess's fork of this
// multi-threaded process keeps it from starting threads afterwards.
int RunToEnd(const QString& program, const QStringList& arguments) {
    std::vector<std::string> texts = {program.toStdString()};
    for (const QString& argument : arguments) {
        texts.push_back(argument.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The local addresses of the UDP sockets on `port`, as the kernel lists them in hex
// ("0100007F" is 127.0.0.1).
std::set<std::string> BoundAddresses(int port) {
    std::set<std::string> addresses;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines.mid(1)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2) {
                continue;
            }
            const QList<QByteArray> local = fields[1].split(':');
            if (local.size() == 2 && local[1].toInt(nullptr, 16) == port) {
                addresses.insert(local[0].toStdString());
            }
        }
    }
    return addresses;
}

// A port nobody listens on, as the system gives one.
int FreePort() {
    OscListener probe({});
    EXPECT_EQ(probe.Start(0, false), QString());
    return probe.Port();
}

class OscInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoreApplication::setOrganizationName(
            QStringLiteral("Local AppWizard-Generated Applications"));
        QCoreApplication::setApplicationName(QStringLiteral("vandrel"));
        QSettings().remove(QStringLiteral("OSC"));
        auto* app = static_cast<CVandrelApp*>(qApp);
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        QApplication::processEvents();
        InitFern();
        FernModel::pointCount = 3000;
        AppObjects().Owner().ClearHistory();
        // Every change of a test falls within one gesture's pause unless the test moves time.
        AppObjects().Owner().SetClock([this] { return now; });
        start = CaptureFern();
        input = std::make_unique<OscInput>(AppObjects().Owner());
    }
    void TearDown() override {
        if (input) {
            input->Apply({});
        }
        AppObjects().Owner().SetClock({});
        QSettings().remove(QStringLiteral("OSC"));
        InitFern();
        AppObjects().Owner().ClearHistory();
    }

    void Listen(bool network = false) {
        ASSERT_EQ(input->Apply({true, 0, network}), QString());
        ASSERT_TRUE(input->Listening());
        ASSERT_GT(input->Port(), 0);
    }

    std::int64_t now = 1000;
    CMainFrame* frame = nullptr;
    FernFigure start;
    // Made once SetUp has started the program, on its owner.
    std::unique_ptr<OscInput> input;
};

TEST_F(OscInputTest, OscsendFromAnotherProcessChangesTheNumbersInOneUndoStep) {
    const QString oscsend = QStandardPaths::findExecutable(QStringLiteral("oscsend"));
    if (oscsend.isEmpty()) {
        GTEST_SKIP() << "oscsend is not installed (liblo-tools)";
    }
    Listen();
    const QString port = QString::number(input->Port());
    FernFigure expected = start;
    expected.maps[0].a = 0.5;
    ASSERT_EQ(RunToEnd(oscsend, {"localhost", port, "/vandrel/map/1/a", "f", "0.5"}), 0);
    ASSERT_TRUE(WaitFor([&] { return SameMaps(CaptureFern(), expected); }));
    // The main map's probability, as the table sets it: the others keep theirs, the bounds
    // follow.
    expected = *SetMapValue(expected, 3, COLUMN_PROBABILITY, 50).figure;
    ASSERT_EQ(RunToEnd(oscsend, {"127.0.0.1", port, "/vandrel/map/4/p", "f", "50"}), 0);
    ASSERT_TRUE(WaitFor([&] { return SameMaps(AppObjects().Owner().Figure(), expected); }));

    EXPECT_EQ(input->Ignored(), 0u);
    EXPECT_EQ(AppObjects().Owner().UndoName(), "les messages OSC");
    AppObjects().Owner().Undo();
    EXPECT_TRUE(SameMaps(CaptureFern(), start));
    EXPECT_FALSE(AppObjects().Owner().CanUndo());
}

TEST_F(OscInputTest, IgnoredMessagesChangeNothingAndTheStatusBarCountsThem) {
    Listen();
    const std::vector<std::vector<std::uint8_t>> ignored = {
        OscPacket("/vandrel/zoom", {{'f', 1}}),
        OscPacket("/vandrel/map/1/a", {{'s', 0, "0.5"}}),
        OscPacket("/vandrel/map/0/a", {{'f', 0.5}}),
        OscPacket("/vandrel/map/99/a", {{'f', 0.5}}),
        // The start fern has four maps: a fifth is a map the figure does not have.
        OscPacket("/vandrel/map/5/a", {{'f', 0.5}}),
        OscPacket("/vandrel/map/1/z", {{'f', 0.5}}),
        OscPacket("/vandrel/map/1/a", {{'f', NaN}}),
        OscPacket("/vandrel/map/2/b", {{'f', INF}}),
        OscPacket("/vandrel/map/2/b", {{'d', -INF}}),
        {'n', 'o', 't', ' ', 'o', 's', 'c'},
    };
    for (const auto& packet : ignored) {
        SendTo(input->Port(), packet);
    }
    // The last message is one that counts: once it is applied, all before it were handled.
    SendTo(input->Port(), OscPacket("/vandrel/map/3/e", {{'f', 0.125}}));
    ASSERT_TRUE(WaitFor([] { return CaptureFern().maps[2].e == 0.125; }));
    ASSERT_TRUE(WaitFor([&] { return input->Ignored() == ignored.size(); }));

    FernFigure expected = start;
    expected.maps[2].e = 0.125;
    EXPECT_TRUE(SameMaps(CaptureFern(), expected));
    EXPECT_EQ(input->PaneText(), QStringLiteral("OSC : port %1, %2 messages ignorés")
                                     .arg(input->Port())
                                     .arg(ignored.size()));
}

// K numbers the figure's own maps: in a figure of three maps, 3 is the main map and 4 none,
// whatever zero maps fill the model up to four.
TEST_F(OscInputTest, KNumbersTheFiguresOwnMaps) {
    const IfsReadResult read =
        ReadIfs("trois {\n  .5 0 0 .5 0 0 1\n  .5 0 0 .5 .5 0 1\n  .5 0 0 .5 .25 .5 1\n}\n");
    ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure);
    ASSERT_TRUE(AppObjects().Owner().Load(read.figure, StepKind::Open, "l'ouverture de trois"));
    Listen();
    SendTo(input->Port(), OscPacket("/vandrel/map/4/a", {{'f', 0.125}}));
    SendTo(input->Port(), OscPacket("/vandrel/map/3/a", {{'f', 0.25}}));
    ASSERT_TRUE(WaitFor([] { return CaptureFern().maps[3].a == 0.25; }));
    ASSERT_TRUE(WaitFor([&] { return input->Ignored() == 1; }));
    const FernFigure model = CaptureFern();
    EXPECT_EQ(model.maps[2], AffineMap{});
    EXPECT_EQ(AppObjects().Owner().Figure().maps.size(), 3u);
}

TEST_F(OscInputTest, PresetsAndMorphTimesArePassedOn) {
    Listen();
    QSignalSpy presets(input.get(), &OscInput::presetRequested);
    QSignalSpy morphs(input.get(), &OscInput::morphSecondsRequested);
    SendTo(input->Port(), OscPacket("/vandrel/morph", {{'f', 1.5}}));
    SendTo(input->Port(), OscPacket("/vandrel/preset", {{'i', 5}}));
    ASSERT_TRUE(WaitFor([&] { return presets.count() == 1 && morphs.count() == 1; }));
    EXPECT_EQ(presets.at(0).at(0).toInt(), 5);
    EXPECT_EQ(morphs.at(0).at(0).toDouble(), 1.5);
    EXPECT_TRUE(SameMaps(CaptureFern(), start));
}

TEST_F(OscInputTest, ItListensOnThisMachineOnlyUnlessTheNetworkIsChosen) {
    Listen();
    const std::set<std::string> loopback = {"0100007F", "00000000000000000000000001000000"};
    std::set<std::string> bound = BoundAddresses(input->Port());
    ASSERT_FALSE(bound.empty());
    for (const std::string& address : bound) {
        EXPECT_TRUE(loopback.contains(address)) << address;
    }
    EXPECT_TRUE(bound.contains("0100007F"));

    Listen(true);
    bound = BoundAddresses(input->Port());
    const std::set<std::string> any = {"00000000", "00000000000000000000000000000000"};
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_TRUE(any.contains(*bound.begin())) << *bound.begin();

    input->Apply({});
    EXPECT_FALSE(input->Listening());
    EXPECT_EQ(input->PaneText(), QString());
}

TEST_F(OscInputTest, APortAlreadyTakenIsSaidInFrenchAndNothingListens) {
    Listen();
    OscInput second(AppObjects().Owner());
    for (bool network : {false, true}) {
        SCOPED_TRACE(network);
        const QString reason = second.Apply({true, input->Port(), network});
        EXPECT_TRUE(reason.contains(QStringLiteral("déjà pris"))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("choisissez un autre port")));
        EXPECT_FALSE(second.Listening());
        EXPECT_EQ(second.PaneText(), QString());
    }
}

TEST_F(OscInputTest, AFloodFromAnotherThreadWaitsInABoundedListWhilePaintsGetIn) {
    Listen();
    OscListener& listener = input->Listener();
    std::atomic<bool> done = false;
    std::atomic<std::size_t> mostPending = 0;
    constexpr int MESSAGES = 20000;
    std::thread flood([&] {
        for (int n = 0; n < MESSAGES; ++n) {
            const auto packet = OscPacket(("/vandrel/map/" + std::to_string(1 + n % 4) + "/" +
                                           std::string(1, "abcdef"[n % 6]))
                                              .c_str(),
                                          {{'f', n / 100.0}});
            listener.Receive(packet.data(), packet.size());
            mostPending = std::max(mostPending.load(), listener.Pending());
        }
        done = true;
    });
    int turns = 0;
    while (!done) {
        QApplication::processEvents();
        ++turns;
    }
    flood.join();
    ASSERT_TRUE(WaitFor([&] { return listener.Pending() == 0; }));
    EXPECT_LE(mostPending.load(), MAX_PENDING_OSC_COMMANDS);
    EXPECT_GT(turns, 1);
    // Each cell ends at the last value sent to it: twelve cells, each last sent among the last
    // twelve messages, as the decimal it was written as though it came as a float.
    const FernFigure figure = CaptureFern();
    for (int n = MESSAGES - 12; n < MESSAGES; ++n) {
        const AffineMap& map = figure.maps[static_cast<std::size_t>(n % 4)];
        const double cells[] = {map.a, map.b, map.c, map.d, map.e, map.f};
        EXPECT_EQ(cells[n % 6], n / 100.0) << n;
    }
}

TEST(OscSettings, HostileValuesGiveTheDefaults) {
    struct Case {
        QVariant enabled, port, network;
        OscSettings expected;
    };
    const OscSettings defaults;
    const Case cases[] = {
        {{}, {}, {}, defaults},
        {true, 9001, true, {true, 9001, true}},
        {"true", "12000", "1", {true, 12000, true}},
        {"false", " 1024 ", "0", {false, 1024, false}},
        {"maybe", "abc", "yes", defaults},
        {1.5, 65536, "2", defaults},
        {"", -1, "", defaults},
        {"", 80, "", defaults},
        {"", "9000.5", "", defaults},
        {"", "0x2328", "", defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toString().toStdString());
        EXPECT_EQ(OscSettingsFrom(c.enabled, c.port, c.network), c.expected);
    }
}

TEST_F(OscInputTest, TheSettingsAreReadAtStartAndOffNothingListens) {
    EXPECT_FALSE(frame->Osc()->Listening());
    EXPECT_EQ(frame->Panes().OscPaneText(), QString());
    EXPECT_TRUE(frame->RouteCommand(Ids::ID_MIDI_OSC, false));

    const int port = FreePort();
    QSettings().setValue(QStringLiteral("OSC/Enabled"), true);
    QSettings().setValue(QStringLiteral("OSC/Port"), port);
    auto* app = static_cast<CVandrelApp*>(qApp);
    ASSERT_TRUE(app->InitInstance());
    frame = app->MainFrame();
    EXPECT_TRUE(frame->Osc()->Listening());
    EXPECT_EQ(frame->Osc()->Port(), port);
    EXPECT_EQ(frame->Panes().OscPaneText(), QStringLiteral("OSC : port %1").arg(port));
    EXPECT_TRUE(BoundAddresses(port).contains("0100007F"));
}

TEST_F(OscInputTest, TheDialogAppliesAndKeepsTheChoiceOrSaysWhyNotAndStaysOpen) {
    OscDlg dialog(*input, AppObjects().Notices(), nullptr);
    EXPECT_FALSE(dialog.EnabledBox()->isChecked());
    EXPECT_EQ(dialog.PortBox()->value(), OscSettings::DEFAULT_PORT);
    EXPECT_FALSE(dialog.NetworkBox()->isChecked());
    EXPECT_FALSE(dialog.PortBox()->isEnabled());

    const int port = FreePort();
    dialog.EnabledBox()->setChecked(true);
    dialog.PortBox()->setValue(port);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(input->Listening());
    EXPECT_EQ(input->Port(), port);
    EXPECT_EQ(LoadOscSettings(), (OscSettings{true, port, false}));

    // Another port that is taken, on this machine or the network: the dialog says so and stays,
    // and OSC goes on receiving on the port of before, which the dialog names; Annuler keeps it.
    OscListener taker({});
    ASSERT_EQ(taker.Start(FreePort(), true), QString());
    for (bool network : {false, true}) {
        SCOPED_TRACE(network);
        OscDlg again(*input, AppObjects().Notices(), nullptr);
        again.PortBox()->setValue(taker.Port());
        again.NetworkBox()->setChecked(network);
        again.accept();
        EXPECT_NE(again.result(), QDialog::Accepted);
        EXPECT_FALSE(again.ProblemLabel()->isHidden());
        const QString problem = again.ProblemLabel()->text();
        EXPECT_TRUE(problem.contains(QString::number(taker.Port()))) << problem.toStdString();
        EXPECT_TRUE(
            problem.contains(QStringLiteral("OSC écoute toujours sur le port %1").arg(port)))
            << problem.toStdString();
        EXPECT_TRUE(input->Listening());
        EXPECT_EQ(input->Port(), port);
        EXPECT_EQ(input->Settings(), (OscSettings{true, port, false}));
        EXPECT_EQ(input->PaneText(), QStringLiteral("OSC : port %1").arg(port));
        const double e = network ? 0.5 : 0.25;
        SendTo(port, OscPacket("/vandrel/map/1/e", {{'f', e}}));
        ASSERT_TRUE(WaitFor([&] { return CaptureFern().maps[0].e == e; }));
        EXPECT_EQ(LoadOscSettings(), (OscSettings{true, port, false}));
        again.reject();
        EXPECT_TRUE(input->Listening());
        EXPECT_EQ(input->Port(), port);
    }

    // The same port, now on the network as well: the listener lets its own port go to take it
    // again.
    OscDlg widened(*input, AppObjects().Notices(), nullptr);
    widened.NetworkBox()->setChecked(true);
    widened.accept();
    EXPECT_EQ(widened.result(), QDialog::Accepted);
    EXPECT_EQ(input->Port(), port);
    EXPECT_EQ(input->Settings(), (OscSettings{true, port, true}));
}

}  // namespace
