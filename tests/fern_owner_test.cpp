#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FernFile.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "ModelFigure.h"

namespace {

constexpr Gesture KNOB{GestureKind::MidiController, 1, 7};
constexpr Gesture OTHER_KNOB{GestureKind::MidiController, 1, 8};
constexpr Gesture SLIDER{GestureKind::ParametersSlider, 0};
constexpr Gesture MORPH{GestureKind::Morph, 1};

std::vector<PixelPoint> Table() {
    return {FernModel::PointTable, FernModel::PointTable + POINT_COUNT};
}

// What a user sees and what a file would keep: the maps and bounds bit for bit, the view, the
// table of points.
struct Seen {
    FernFigure figure;
    std::vector<PixelPoint> table;
};

Seen Look() {
    return {CaptureFern(), Table()};
}

void ExpectSame(const Seen& actual, const Seen& expected) {
    EXPECT_TRUE(SameMaps(actual.figure, expected.figure));
    EXPECT_EQ(actual.figure.view, expected.figure.view);
    EXPECT_TRUE(actual.table == expected.table);
}

// An eight-map figure with its own view, as a file gives it.
FernFigure Carpet() {
    FernFigure figure;
    for (int k = 0; k < 8; ++k) {
        const double third = 1.0 / 3.0;
        figure.maps.push_back({third, 0, 0, third, (k % 3) * third, (k / 3) * third});
        figure.bounds.push_back((k + 1) / 8.0);
    }
    figure.view = FernView{300, -40, 25};
    return figure;
}

// The fern's owner over the start fern, its history empty, a clock the test moves by hand and
// listeners that count what they are told.
class FernOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FernModel::scale = 50.0;
        FernModel::panOffset = {0, 0};
        FernModel::fernRandom = FernRandom{};
        owner.SetClock([this] { return now; });
        observer = owner.AddObserver([this](const FernNews& news) {
            if (news.redraw != Redraw::None) {
                redraws.push_back(news.redraw);
            }
            if (news.figure || news.history) {
                ++changes;
            }
            if (!news.refused.empty()) {
                refusals.push_back(news.refused);
            }
        });
        owner.Start();
        redraws.clear();
        changes = 0;
    }
    void TearDown() override {
        owner.RemoveObserver(observer);
        owner.SetClock({});
        owner.EndGesture();
        owner.ClearHistory();
        FernModel::scale = 50.0;
        FernModel::panOffset = {0, 0};
        InitFern();
    }

    // A change of A4[0][0] as a Parameters slider makes it.
    bool MoveCell(double by, Gesture gesture = {}) {
        return owner.Change({StepKind::ParametersSlider, "le déplacement du curseur A4[0][0]",
                             gesture, Redraw::Over, false},
                            [by] { FernModel::A4.m[0][0] += by; });
    }

    FernOwner owner;
    int observer = 0;
    std::int64_t now = 0;
    std::vector<Redraw> redraws;
    int changes = 0;
    std::vector<std::string> refusals;
};

TEST_F(FernOwnerTest, EveryKindOfStepIsUndoneAndRedoneBitForBit) {
    struct Case {
        const char* name;
        std::function<void(FernOwner&)> step;
        std::string stepName;
        StepKind kind;
    };
    const Case cases[] = {
        {"a slider",
         [](FernOwner& o) {
             o.Change({StepKind::ParametersSlider,
                       "le déplacement du curseur A4[0][1]",
                       {},
                       Redraw::Over,
                       false},
                      [] { FernModel::A4.m[0][1] = 0.04 + 0.002; });
         },
         "le déplacement du curseur A4[0][1]", StepKind::ParametersSlider},
        {"a table edit",
         [](FernOwner& o) {
             FernFigure figure = CaptureFern();
             figure.maps[1].e = 0.25;
             figure.bounds = {0.01, 0.5, 0.6, 1.0};
             o.ChangeFigure(
                 {StepKind::TableEdit, "la modification de A2", {}, Redraw::Erase, false}, figure);
         },
         "la modification de A2", StepKind::TableEdit},
        {"a file of eight maps with its view",
         [](FernOwner& o) { o.Load(Carpet(), StepKind::Open, "l'ouverture de tapis.ifs"); },
         "l'ouverture de tapis.ifs", StepKind::Open},
        {"a reset after a change",
         [](FernOwner& o) {
             // The reset is the step under test; the change before it is one more step.
             o.Change({StepKind::CellKnob, "le bouton", {}, Redraw::Erase, false},
                      [] { FernModel::B2.m[1][0] = 2.5; });
             o.Reset();
         },
         "la réinitialisation de la fougère", StepKind::Reset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The table drawn since start is what a fresh start draws; a regeneration moves on.
        owner.Regenerate(Redraw::Erase);
        const Seen before = Look();
        c.step(owner);
        const Seen after = Look();
        EXPECT_FALSE(after.table == before.table);
        ASSERT_TRUE(owner.CanUndo());
        EXPECT_EQ(owner.UndoName(), c.stepName);
        EXPECT_EQ(owner.UndoKind(), c.kind);

        owner.Undo();
        const bool resetCase = c.stepName == "la réinitialisation de la fougère";
        if (!resetCase) {
            ExpectSame(Look(), before);
            EXPECT_FALSE(owner.CanUndo());
        }
        EXPECT_EQ(owner.RedoName(), c.stepName);
        owner.Redo();
        ExpectSame(Look(), after);
        EXPECT_FALSE(owner.CanRedo());
        // Undo and redo repaint with erasing, so no point of the other figure stays.
        EXPECT_EQ(redraws.back(), Redraw::Erase);
        TearDown();
    }
}

TEST_F(FernOwnerTest, AResetPutsBackTheStartPictureAndUndoTheFigureBeforeIt) {
    const Seen start = Look();
    MoveCell(0.01);
    owner.Regenerate(Redraw::Erase);
    const Seen changed = Look();
    owner.Reset();
    // The start fern, drawn from the first draw: the picture of a fresh start.
    ExpectSame(Look(), start);
    owner.Undo();
    ExpectSame(Look(), changed);
}

TEST_F(FernOwnerTest, AGestureIsOneStepUntilItPausesOrEnds) {
    // A knob: messages in a row merge while they come within the pause.
    for (std::int64_t t : {0, 100, 550, 1000}) {
        now = t;
        MoveCell(0.001, KNOB);
    }
    now = 1000 + FernOwner::GESTURE_PAUSE_MS;  // a pause: a new gesture
    MoveCell(0.001, KNOB);
    now += 10;
    MoveCell(0.001, OTHER_KNOB);  // another controller: a new gesture
    now += 10;
    MoveCell(0.001, KNOB);  // back to the first: a new one again
    int steps = 0;
    while (owner.CanUndo()) {
        owner.Undo();
        ++steps;
    }
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(FernModel::A4.m[0][0], 0.85);

    // A drag: however long it pauses between BeginGesture and EndGesture, one step.
    owner.ClearHistory();
    owner.BeginGesture(SLIDER);
    for (int i = 0; i < 5; ++i) {
        now += 2000;
        MoveCell(0.001, SLIDER);
    }
    owner.EndGesture();
    MoveCell(0.001, SLIDER);  // the next drag
    owner.Undo();
    owner.Undo();
    EXPECT_FALSE(owner.CanUndo());
    EXPECT_EQ(FernModel::A4.m[0][0], 0.85);
}

TEST_F(FernOwnerTest, ARefusedChangeLeavesEverythingAsItWas) {
    MoveCell(0.01);
    const Seen before = Look();
    const std::uint32_t random = FernModel::fernRandom.state;
    redraws.clear();
    for (double bad :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        FernFigure figure = CaptureFern();
        figure.maps[2].b = bad;
        EXPECT_FALSE(owner.ChangeFigure(
            {StepKind::TableEdit, "la modification de A3", {}, Redraw::Erase, false}, figure));
    }
    ExpectSame(Look(), before);
    EXPECT_EQ(FernModel::fernRandom.state, random);  // not even a regeneration
    EXPECT_EQ(refusals.size(), 2u);
    EXPECT_TRUE(redraws.empty());
    EXPECT_EQ(owner.UndoName(), "le déplacement du curseur A4[0][0]");
}

// The owner keeps only looks that a file can hold: numbers out of range are brought into it,
// colours are kept for the maps there are, and a number that is not finite is refused.
TEST_F(FernOwnerTest, ALookComesInWithinItsRangesOrIsRefused) {
    FernLook wild;
    wild.colours = {0x123456, DefaultMapRgb(1), 0xFF654321, DefaultMapRgb(3), 0xABCDEF};
    wild.tone = {0xFF000000, 1e9, -1.0, 2.0};
    wild.targetQuality = 0;
    ASSERT_TRUE(owner.ChangeLook(
        {StepKind::RenderSettings, "les réglages du rendu", {}, Redraw::Erase, false}, wild));
    FernLook kept;
    kept.colours = {0x123456, DefaultMapRgb(1), 0x654321};
    kept.tone = {0x000000, MAX_BRIGHTNESS, MIN_GAMMA, MAX_VIBRANCY};
    kept.targetQuality = MIN_TARGET_QUALITY;
    EXPECT_EQ(owner.Look(), kept);
    EXPECT_EQ(owner.Figure().look, kept);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    FernLook faulty = kept;
    faulty.tone.gamma = nan;
    EXPECT_FALSE(owner.ChangeLook(
        {StepKind::RenderSettings, "le réglage du gamma", {}, Redraw::Erase, false}, faulty));
    FernFigure figure = Carpet();
    figure.look.targetQuality = inf;
    EXPECT_FALSE(owner.Load(figure, StepKind::Open, "l'ouverture de tapis.ifs"));
    EXPECT_EQ(refusals.size(), 2u);
    EXPECT_EQ(owner.Look(), kept);
    EXPECT_EQ(FernMapCount(), 4);

    EXPECT_EQ(owner.UndoName(), "les réglages du rendu");
    owner.Undo();
    EXPECT_EQ(owner.Look(), FernLook{});
    EXPECT_FALSE(owner.CanUndo());
}

// The model has four maps at least: a figure of fewer gets zero maps before its main map, and
// the main map keeps its colour there.
TEST_F(FernOwnerTest, TheMainMapKeepsItsColourWhenZeroMapsFillTheModel) {
    FernFigure three = Carpet();
    three.maps.resize(3);
    three.bounds = {0.25, 0.5, 1.0};
    three.look.colours = {0x111111, 0x222222, 0x333333};
    ASSERT_TRUE(owner.ChangeFigure(
        {StepKind::TableCommand, "la suppression de A4", {}, Redraw::Erase, false}, three));
    ASSERT_EQ(FernMapCount(), 4);
    EXPECT_EQ(MapColours(owner.Look(), 4),
              (std::vector<std::uint32_t>{0x111111, 0x222222, DefaultMapRgb(0), 0x333333}));
}

TEST_F(FernOwnerTest, UndoKeepsTheViewUnlessTheStepChangedIt) {
    owner.Load(Carpet(), StepKind::Open, "l'ouverture de tapis.ifs");
    MoveCell(0.01);
    // The user zooms and pans after the change; undoing the change keeps where they look.
    ASSERT_TRUE(owner.SetScale(123.0));
    owner.Pan(7, -3);
    owner.Undo();
    EXPECT_EQ(FernModel::scale, 123.0);
    EXPECT_EQ(FernModel::panOffset, (PixelPoint{-33, 22}));
    // Undoing the file's opening brings back the view before it.
    owner.Undo();
    EXPECT_EQ(FernModel::scale, 50.0);
    EXPECT_EQ(FernModel::panOffset, (PixelPoint{0, 0}));
    EXPECT_EQ(FernMapCount(), 4);
}

TEST_F(FernOwnerTest, WhatChangesNothingRegeneratesButIsNoStep) {
    const std::uint32_t random = FernModel::fernRandom.state;
    owner.Regenerate(Redraw::Erase);
    owner.Change(
        {StepKind::CellKnob, "le bouton", {GestureKind::CellKnob, 1, 1}, Redraw::Erase, false},
        [] {});
    EXPECT_NE(FernModel::fernRandom.state, random);
    EXPECT_FALSE(owner.CanUndo());
    EXPECT_EQ(redraws, (std::vector<Redraw>{Redraw::Erase, Redraw::Erase}));
    EXPECT_EQ(changes, 2);
    // A zoom that would leave the numbers changes nothing at all.
    EXPECT_FALSE(owner.SetScale(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(owner.SetScale(0.0));
    EXPECT_EQ(FernModel::scale, 50.0);
}

TEST_F(FernOwnerTest, ANewStepDropsWhatCouldBeRedoneAndTheSelectionFollowsTheMaps) {
    MoveCell(0.01);
    MoveCell(0.01);
    owner.Undo();
    EXPECT_TRUE(owner.CanRedo());
    MoveCell(-0.02);
    EXPECT_FALSE(owner.CanRedo());

    int told = 0;
    const int id = owner.AddObserver([&told](const FernNews& news) {
        if (news.figure || news.history || news.selection) {
            ++told;
        }
    });
    owner.Load(Carpet(), StepKind::Open, "l'ouverture de tapis.ifs");
    owner.SelectMap(6);
    EXPECT_EQ(owner.SelectedMap(), 6);
    owner.SelectMap(40);  // no such map
    EXPECT_EQ(owner.SelectedMap(), -1);
    owner.SelectMap(6);
    owner.Undo();  // back to four maps: map 6 is gone
    EXPECT_EQ(owner.SelectedMap(), -1);
    EXPECT_EQ(told, 5);
    owner.RemoveObserver(id);
    MoveCell(0.01);
    EXPECT_EQ(told, 5);
}

}  // namespace

TEST_F(FernOwnerTest, AHeldGestureTakesTheGesturesOfOthersIntoItsOneStep) {
    const Seen start = Look();
    FernFigure whole = CaptureFern();
    owner.HoldGesture(StepKind::Morph, "le chargement du préréglage 3", MORPH);
    whole.maps[0].a = 0.25;
    ASSERT_TRUE(owner.ChangeWhole(
        {StepKind::Morph, "le chargement du préréglage 3", MORPH, Redraw::Erase, true}, whole));
    // A knob long after, then the morph again: still the one step.
    now += 10 * FernOwner::GESTURE_PAUSE_MS;
    ASSERT_TRUE(MoveCell(0.5, KNOB));
    now += 10 * FernOwner::GESTURE_PAUSE_MS;
    whole = CaptureFern();
    whole.maps[0].a = 0.5;
    ASSERT_TRUE(owner.ChangeWhole(
        {StepKind::Morph, "le chargement du préréglage 3", MORPH, Redraw::Erase, true}, whole));
    const Seen held = Look();
    // A change of no gesture is a step of its own.
    ASSERT_TRUE(MoveCell(1.0));
    owner.ReleaseGesture();
    // Released, a knob makes a step of its own again.
    ASSERT_TRUE(MoveCell(0.5, KNOB));
    EXPECT_EQ(owner.UndoName(), "le déplacement du curseur A4[0][0]");
    owner.Undo();
    owner.Undo();
    ExpectSame(Look(), held);
    EXPECT_EQ(owner.UndoName(), "le chargement du préréglage 3");
    // The knob turned during the morph made no step of its kind: the step is the morph's.
    EXPECT_EQ(owner.UndoKind(), StepKind::Morph);
    owner.Undo();
    ExpectSame(Look(), start);
    EXPECT_FALSE(owner.CanUndo());
    EXPECT_EQ(owner.UndoKind(), std::nullopt);
}
