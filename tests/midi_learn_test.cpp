// Knobs on the Parameters dialog's live sliders: learning and dropping a binding, what a bound
// control change does (exactly what moving the slider by hand does), the kept bindings and
// their bad entries, and soft takeover. Messages go in as the input's queue hands them over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "CMainFrame.h"
#include "CParametersDlg.h"
#include "CVandrelApp.h"
#include "CVandrelView.h"
#include "FernModel.h"
#include "MidiEvents.h"
#include "MidiLearn.h"
#include "MidiState.h"
#include "ResourceIds.h"
#include "TestApp.h"

using namespace FernModel;

namespace {

using Dlg = CParametersDlg;

// Packs a control change the way a short MIDI message carries it: status in the low byte,
// controller in the next, value in the third. Channel 3, controller 20, value 64 gives 0xB2 |
// 0x1400 | 0x400000 = 0x4014B2. Channels count from 1 here, so channel 1 gives status 0xB0.
std::uint32_t ControlChange(int channel, int controller, int value) {
    return static_cast<std::uint32_t>((0xB0 | (channel - 1)) | (controller << 8) | (value << 16));
}

// Hands the message to the callback the MIDI input itself calls, so learning, the bindings and the
// channel-1 rule all see it.
void Send(int channel, int controller, int value) {
    AppObjects().Midi().MidiInCallback(0, ControlChange(channel, controller, value), 0);
}

// What the live sliders' update leaves behind.
struct Outcome {
    // Slider positions in Dlg::LIVE_SLIDERS order.
    std::array<int, 4> positions;
    std::array<double, 4> cells;
    std::array<QString, 3> editBoxes;  // 1010, 1011, 1013
    double lastControllerValue;

    // The defaulted comparison checks every field, the doubles exactly, so a knob that lands one
    // rounding step away from the hand move still fails EXPECT_EQ.
    bool operator==(const Outcome&) const = default;
};

class MidiLearnTest : public ::testing::Test {
protected:
    // The names make a default QSettings open the store the program itself reads. Removing the
    // MIDI group keeps one test's bindings and soft-takeover flag out of the next test's start.
    void SetUp() override {
        QCoreApplication::setOrganizationName(
            QStringLiteral("Local AppWizard-Generated Applications"));
        QCoreApplication::setApplicationName(QStringLiteral("vandrel"));
        QSettings().remove(QStringLiteral("MIDI"));
        Start();
    }
    // Clearing again after the test keeps the bindings out of whatever runs next. ResetModel puts
    // the fern back because the model is global state.
    void TearDown() override {
        QSettings().remove(QStringLiteral("MIDI"));
        ResetModel();
    }

    // The program's start, which reads the kept bindings.
    void Start() {
        // Each call is a restart on the same application object, so frame and learn are read again
        // afterwards, as is the dialog reached through ParametersState.
        app = static_cast<CVandrelApp*>(qApp);
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        learn = frame->MidiLearner();
        // Lets events queued by the start run before the test looks. The model is reset after it
        // so the start leaves nothing in A4 or the offsets.
        QApplication::processEvents();
        ResetModel();
    }

    // The state every comparison starts from. A4[0][0] is 0.85 after InitFern, and zero offsets
    // match sliders at 50, since an offset is (position − 50) / 500.
    static void ResetModel() {
        InitFern();
        pointCount = 3000;
        ParametersState::sliderOffset = {};
        MidiState::lastControllerValue = 0.0;
    }

    // ParametersState::parametersDialog is used with the dialog closed too (see the tests after
    // the first), so Observe works either way.
    static Outcome Observe() {
        Outcome o{};
        for (std::size_t i = 0; i < Dlg::LIVE_SLIDERS.size(); ++i) {
            o.positions[i] =
                ParametersState::parametersDialog->SliderItem(Dlg::LIVE_SLIDERS[i])->value();
        }
        o.cells = {A4.m[0][0], A4.m[0][1], A4.m[1][0], A4.m[1][1]};
        o.editBoxes = {ParametersState::parametersDialog->GetDlgItemText(Dlg::IDC_COEFFICIENT),
                       ParametersState::parametersDialog->GetDlgItemText(Dlg::IDC_POSITION),
                       ParametersState::parametersDialog->GetDlgItemText(Dlg::IDC_COEFFICIENT_00)};
        o.lastControllerValue = MidiState::lastControllerValue;
        return o;
    }

    // Runs `whileOpen` inside the dialog's modal loop, as the "Paramètres" command opens it.
    void RunOpen(const std::function<void()>& whileOpen) {
        // The zero-delay timer fires from the dialog's modal loop that the command enters. Closing
        // the dialog ends that loop and lets OnCmdMsg return.
        QTimer::singleShot(0, [&] {
            whileOpen();
            ParametersState::parametersDialog->close();
        });
        // True when the view handled the command.
        ASSERT_TRUE(frame->View()->OnCmdMsg(Ids::ID_PARAMETERS, true));
    }

    void Bind(int sliderId, int channel, int controller) {
        // Learn makes the learner wait for a knob, and the next control change, whatever its
        // value, becomes the binding. 64 lands on position 50, the slider's middle (see the first
        // test's table).
        learn->Learn(sliderId);
        Send(channel, controller, 64);
        ASSERT_EQ(learn->Bindings().ControlOf(sliderId), (MidiControl{channel, controller}));
    }

    // Bindings are kept as "channel:controller" under MIDI/Controls/<slider id>, e.g. "1:20". An
    // absent key gives an empty QString.
    static QString Kept(int sliderId) {
        return QSettings().value(QStringLiteral("MIDI/Controls/%1").arg(sliderId)).toString();
    }

    CVandrelApp* app = nullptr;
    CMainFrame* frame = nullptr;
    MidiLearn* learn = nullptr;
};

TEST_F(MidiLearnTest, ABoundKnobGivesExactlyWhatMovingTheSliderGives) {
    // Knob values against the slider positions they map to: both ends and 64 at the middle.
    const std::pair<int, int> valuesAndPositions[] = {{0, 0}, {64, 50}, {127, 100}};
    RunOpen([&] {
        for (int id : Dlg::LIVE_SLIDERS) {
            // One knob serves all four sliders: each Bind moves it off the previous slider, so
            // only the slider under test answers to channel 3, controller 20.
            Bind(id, 3, 20);
            for (const auto& [value, position] : valuesAndPositions) {
                SCOPED_TRACE(testing::Message() << "slider " << id << ", value " << value);
                ResetModel();
                QSlider* slider = ParametersState::parametersDialog->SliderItem(id);
                // Pressing, placing and releasing stands for a drag by hand, the path the knob
                // must copy.
                slider->setSliderDown(true);
                slider->setSliderPosition(position);
                slider->setSliderDown(false);
                ASSERT_EQ(slider->value(), position);
                const Outcome byHand = Observe();

                ResetModel();
                // Puts the slider back at the middle, which matches the reset's zero offset,
                // before the knob moves it.
                slider->setValue(50);
                Send(3, 20, value);
                // Positions, cells, edit boxes and lastControllerValue must all match, so the
                // bound message may not also feed the channel-1 rule.
                EXPECT_EQ(Observe(), byHand);
            }
        }
    });
}

TEST_F(MidiLearnTest, ABoundKnobMovesItsCellWithTheDialogClosed) {
    // Bound without RunOpen, so the dialog is closed while the knob turns.
    Bind(Dlg::IDC_SLIDER_A4_10, 1, 7);
    const double before = A4.m[1][0];
    Send(1, 7, 127);
    // 127 is position 100, so the offset is (100 − 50) / 500 = 0.1, added to the cell's starting
    // value. sliderOffset[2] is the one for A4[1][0].
    EXPECT_EQ(A4.m[1][0], (100 - 50.0) / 500.0 + before);
    EXPECT_EQ(ParametersState::sliderOffset[2], 0.1);
    // A bound control change on channel 1 does not also scale A4[0][0].
    EXPECT_EQ(A4.m[0][0], 0.85);
    EXPECT_EQ(MidiState::lastControllerValue, 0.0);
}

TEST_F(MidiLearnTest, AValueOutOfRangeForABoundKnobIsIgnoredWithOneLine) {
    Bind(Dlg::IDC_SLIDER_A4_01, 2, 9);
    const double before = A4.m[0][1];
    // Remembered so the check below proves the refused value did not move the slider.
    const int position = ParametersState::parametersDialog->SliderPosition(Dlg::IDC_SLIDER_A4_01);
    testing::internal::CaptureStderr();
    // Channel 2 (status 0xB1), controller 9, value 200, which is past the 0 to 127 a data byte
    // allows.
    AppObjects().Midi().MidiInCallback(0, 0xB1 | (9 << 8) | (200 << 16), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("vandrel : valeur 200 du contrôleur MIDI 9 (canal 2) hors de 0 à 127"),
              std::string::npos)
        << errors;
    EXPECT_EQ(A4.m[0][1], before);
    EXPECT_EQ(ParametersState::parametersDialog->SliderPosition(Dlg::IDC_SLIDER_A4_01), position);
}

TEST_F(MidiLearnTest, BindingMovingAndDroppingAreKeptAndShown) {
    QSlider* first = ParametersState::parametersDialog->SliderItem(Dlg::IDC_SLIDER_A4_00);
    QSlider* second = ParametersState::parametersDialog->SliderItem(Dlg::IDC_SLIDER_A4_11);
    // Action 1 of the slider's menu drops the binding. It is disabled while the slider is unbound
    // and enabled once it is bound.
    const auto dropEnabled = [](int id) {
        return ParametersState::parametersDialog->MakeSliderMenu(id)->actions().at(1)->isEnabled();
    };
    EXPECT_FALSE(dropEnabled(Dlg::IDC_SLIDER_A4_00));

    Bind(Dlg::IDC_SLIDER_A4_00, 1, 20);
    EXPECT_EQ(Kept(Dlg::IDC_SLIDER_A4_00), QStringLiteral("1:20"));
    EXPECT_EQ(first->toolTip(), QStringLiteral("Contrôleur MIDI : canal 1, contrôleur 20"));
    EXPECT_TRUE(dropEnabled(Dlg::IDC_SLIDER_A4_00));

    // The same knob on another slider leaves the first.
    Bind(Dlg::IDC_SLIDER_A4_11, 1, 20);
    // Losing the knob removes A4_00's kept key as well as its tooltip.
    EXPECT_EQ(Kept(Dlg::IDC_SLIDER_A4_00), QString());
    EXPECT_EQ(Kept(Dlg::IDC_SLIDER_A4_11), QStringLiteral("1:20"));
    EXPECT_EQ(first->toolTip(), QString());
    EXPECT_EQ(second->toolTip(), QStringLiteral("Contrôleur MIDI : canal 1, contrôleur 20"));

    // Kept across a restart, whose Parameters dialog is a new one.
    Start();
    // The old slider belongs to the previous dialog, so the pointer is fetched anew.
    second = ParametersState::parametersDialog->SliderItem(Dlg::IDC_SLIDER_A4_11);
    EXPECT_EQ(learn->Bindings().ControlOf(Dlg::IDC_SLIDER_A4_11), (MidiControl{1, 20}));
    EXPECT_EQ(second->toolTip(), QStringLiteral("Contrôleur MIDI : canal 1, contrôleur 20"));

    // Dropped from the slider's menu: the knob falls under the channel-1 rule again.
    ParametersState::parametersDialog->MakeSliderMenu(Dlg::IDC_SLIDER_A4_11)
        ->actions()
        .at(1)
        ->trigger();
    EXPECT_EQ(Kept(Dlg::IDC_SLIDER_A4_11), QString());
    EXPECT_EQ(second->toolTip(), QString());
    EXPECT_TRUE(learn->Bindings().All().empty());
    Send(1, 20, 64);
    // 0.544 is what the channel-1 rule leaves for value 64 from the reset 0.85, the same as in the
    // tests below. The rule also stores 64 in lastControllerValue.
    EXPECT_DOUBLE_EQ(A4.m[0][0], 0.544);
    EXPECT_EQ(MidiState::lastControllerValue, 64.0);
}

// The slider menu speaks in the main window's status bar like every menu; while a knob is
// awaited the status bar says so, until one comes or Échap cancels.
TEST_F(MidiLearnTest, TheStatusBarFollowsTheSliderMenuAndTheWaitForAKnob) {
    // Items 0, 1 and 3 start learning, drop the binding and toggle soft takeover.
    auto menu = ParametersState::parametersDialog->MakeSliderMenu(Dlg::IDC_SLIDER_A4_00);
    const QList<QAction*> items = menu->actions();
    EXPECT_EQ(items.at(3)->text(), QStringLiteral("&Reprise en douceur"));
    for (QAction* item : {items.at(0), items.at(1), items.at(3)}) {
        SCOPED_TRACE(item->text().toStdString());
        // Hovering an item must put its status tip, which may not be empty, in the frame's message
        // pane.
        emit menu->hovered(item);
        EXPECT_FALSE(item->statusTip().isEmpty());
        EXPECT_EQ(frame->Panes().MessageText(), item->statusTip());
    }

    // Starts learning. The waiting text shows once the menu hides, which emitting aboutToHide
    // stands for.
    items.at(0)->trigger();
    emit menu->aboutToHide();
    EXPECT_EQ(frame->Panes().MessageText(), MidiLearn::WaitingText());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape goes to the view, not the menu or dialog. It cancels the wait, and Learning() then
    // gives 0.
    QApplication::sendEvent(frame->View(), &escape);
    EXPECT_EQ(learn->Learning(), 0);
    EXPECT_TRUE(frame->Panes().MessageText().startsWith(QStringLiteral("Association annulée")));
    Send(1, 20, 64);  // no longer awaited: the channel-1 rule
    EXPECT_TRUE(learn->Bindings().All().empty());
    EXPECT_DOUBLE_EQ(A4.m[0][0], 0.544);

    items.at(0)->trigger();
    // Channel 2 shows that learning takes any channel, not only the one the channel-1 rule uses.
    Send(2, 7, 10);
    EXPECT_EQ(learn->Bindings().ControlOf(Dlg::IDC_SLIDER_A4_00), (MidiControl{2, 7}));
    EXPECT_TRUE(
        frame->Panes().MessageText().startsWith(QStringLiteral("Le curseur A4[0][0] suit")));
}

TEST_F(MidiLearnTest, UnboundControlChangesFollowTheChannelOneRule) {
    // ResetModel then clears whatever the learning message left.
    Bind(Dlg::IDC_SLIDER_A4_01, 1, 20);
    ResetModel();
    Send(1, 21, 64);  // another controller on the same channel
    // A binding claims only its exact channel and controller, so controller 21 still takes the
    // channel-1 rule.
    EXPECT_DOUBLE_EQ(A4.m[0][0], 0.544);
    EXPECT_EQ(MidiState::lastControllerValue, 64.0);
    Send(2, 20, 10);  // the same controller on another channel: no rule at all
    // Channel 2 has no rule, so both values stay as controller 21 left them.
    EXPECT_DOUBLE_EQ(A4.m[0][0], 0.544);
    EXPECT_EQ(MidiState::lastControllerValue, 64.0);
}

TEST_F(MidiLearnTest, BadKeptEntriesAreDroppedWithOneLineEach) {
    struct Case {
        const char* key;
        const char* value;
        bool kept;
    };
    // "16:127" is at the top of both ranges and stays, while "17:200" is past both. Keys that are
    // not whole numbers ("abc", "1004x") go too. Each dropped entry is removed from the store and
    // named in one stderr line.
    const Case cases[] = {
        {"1002", "1:20", true},  {"1003", "16:127", true}, {"1004", "17:200", false},
        {"1005", "junk", false}, {"1006", "1:2", false},   {"abc", "1:2", false},
        {"1004x", "1:3", false},
    };
    for (const Case& c : cases) {
        // Written before Start so that the start's reading of the kept bindings meets them.
        QSettings().setValue(QStringLiteral("MIDI/Controls/") + c.key, QString(c.value));
    }
    testing::internal::CaptureStderr();
    Start();
    const std::string errors = testing::internal::GetCapturedStderr();
    int lines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QStringLiteral("MIDI/Controls/") + c.key;
        EXPECT_EQ(QSettings().contains(key), c.kept);
        // Each dropped entry's line quotes key and value as stored, followed by "ignoré".
        const std::string line = std::string("MIDI/Controls/") + c.key + "=" + c.value + " ignoré";
        EXPECT_EQ(errors.find(line) != std::string::npos, !c.kept) << errors;
        lines += c.kept ? 0 : 1;
    }
    std::size_t found = 0;
    // Counting every "vandrel : " prefix shows exactly one line per dropped entry and none for
    // kept ones.
    for (std::size_t at = errors.find("vandrel : "); at != std::string::npos;
         at = errors.find("vandrel : ", at + 1)) {
        ++found;
    }
    EXPECT_EQ(found, static_cast<std::size_t>(lines)) << errors;
    EXPECT_EQ(learn->Bindings().ControlOf(1002), (MidiControl{1, 20}));
    EXPECT_EQ(learn->Bindings().ControlOf(1003), (MidiControl{16, 127}));
    EXPECT_EQ(learn->Bindings().All().size(), 2u);
}

TEST_F(MidiLearnTest, SoftTakeoverWaitsForTheKnobToPassTheSlider) {
    auto menu = ParametersState::parametersDialog->MakeSliderMenu(Dlg::IDC_SLIDER_A4_00);
    // Item 3 toggles soft takeover for the learner as a whole, read back through
    // learn->SoftTakeover(), and keeps it under MIDI/SoftTakeover.
    QAction* soft = menu->actions().at(3);
    EXPECT_FALSE(soft->isChecked());
    soft->trigger();
    EXPECT_TRUE(learn->SoftTakeover());
    EXPECT_TRUE(QSettings().value(QStringLiteral("MIDI/SoftTakeover")).toBool());

    QSlider* slider = ParametersState::parametersDialog->SliderItem(Dlg::IDC_SLIDER_A4_00);
    slider->setValue(50);
    // Learned at the slider's own position, so the knob holds it from the start.
    Bind(Dlg::IDC_SLIDER_A4_00, 1, 20);
    // 64 was position 50, the slider's own, so the knob counts as caught from the start and 127
    // moves the slider straight to 100.
    Send(1, 20, 127);
    ASSERT_EQ(slider->value(), 100);
    // Put back in the middle, as reopening the dialog does: the knob, at the top, has to catch
    // the slider again.
    slider->setValue(50);
    // Reset after setValue so A4 and the offsets are back to 0.85 and zero, whatever that move
    // did.
    ResetModel();
    struct Step {
        int value;
        int position;  // of the slider afterwards
    };
    // The pairs fit value × 100 / 127 rounded to the nearest: 102 gives 80.3, so 80, and 38 gives
    // 29.9, so 30. The slider stays at 50 until the knob's position crosses it.
    const Step steps[] = {
        {127, 50},  // the knob still at the top: nothing
        {102, 50},  // position 80, still above
        {38, 30},   // position 30: passed 50, caught
        {0, 0},     // caught: follows
        {127, 100},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        Send(1, 20, s.value);
        EXPECT_EQ(slider->value(), s.position);
        // The cell follows the slider: position 30 gives 0.85 + (30 − 50) / 500 = 0.81.
        EXPECT_NEAR(A4.m[0][0], 0.85 + (s.position - 50.0) / 500.0, 1e-15);
    }
    // The bound knob's messages leave it at the reset's 0.
    EXPECT_EQ(MidiState::lastControllerValue, 0.0);
}

}  // namespace
