/*
 * Tests how the view edits a loaded figure when its handles are shown: a drag inside a map's
 * outline moves that map, a corner drag turns it or, with Shift, reshapes it, a drag elsewhere
 * pans, and arrow keys nudge the selected map. Each edit is expected as one undo step named after
 * the map. The fixture loads the carpet figure with a fake clock and clears the history, so every
 * test starts with nothing to undo and nothing selected. The model's pan and scale are static and
 * outlive the view, so TearDown puts them back for later tests.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CVandrelView.h"
#include "FernFile.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "MapColours.h"
#include "MapGeometry.h"
#include "ModelFigure.h"
#include "ViewHarness.h"

namespace {

// The carpet of eight maps of a third, on a 1000 x 800 view at 600 pixels per unit: the figure
// fills [0, 1] x [0, 1], pixels 212 to 812 across and 684 up to 84. Map A1 is the bottom left
// third, pixels 212 to 412 across and 684 up to 484.
FernFigure Carpet() {
    const double third = 1.0 / 3;
    // The middle cell {1, 1} is left out, so the eight maps cover the grid of nine thirds less its
    // centre.
    const double places[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    FernFigure figure;
    for (int k = 0; k < 8; ++k) {
        // Each map shrinks by a third and shifts to its cell; k = 4 takes cell (2, 1), so its
        // translation is (2/3, 1/3).
        figure.maps.push_back({third, 0, 0, third, places[k][0] * third, places[k][1] * third});
        // Cumulative bounds with equal weights: 1/8, 2/8 and so on, the last being exactly 1.
        figure.bounds.push_back((k + 1) / 8.0);
    }
    figure.view = FernView{600, -288, -16};
    return figure;
}

// The centre of A1: 212 + 100 across and 684 - 100 up.
const QPoint INSIDE_A1(312, 584);
// A1's bottom-left corner, where a press grabs a corner handle rather than the inside.
const QPoint A1_LEFT_BOTTOM(212, 684);
// Left of 212 and above 84, so the point lies outside every outline.
const QPoint OUTSIDE(50, 50);

class ViewHandlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = ViewHarness::ShowView(program, 1000, 800);
        FernOwner& owner = program.Owner();
        // A second between any two changes: only an open gesture joins them into one step.
        owner.SetClock([now = std::int64_t{0}]() mutable { return now += 1000; });
        ASSERT_TRUE(owner.Load(Carpet(), StepKind::Open, "le tapis"));
        // Loading is not meant to be undone: each test then expects CanUndo to be false once its
        // own steps are undone.
        owner.ClearHistory();
        owner.SelectMap(-1);
        view->SetHandlesShown(true);
        // Waits so that canvas snapshots taken by the tests show the loaded figure and not the
        // start picture.
        WaitForFrame();
    }

    void TearDown() override {
        view->SetHandlesShown(false);
        program.Owner().SelectMap(-1);
        program.Owner().SetClock(nullptr);
        view.reset();
        // Static model state outlives the view; 50 is the scale the other view tests start from.
        FernModel::panOffset = {};
        FernModel::scale = 50.0;
    }

    void WaitForFrame() {
        // Waits up to 10000 ms for the redraw, then gives the screen update a few more rounds of
        // the loop.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view->RedrawPending(); }, 10000));
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }

    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mousePress(view.get(), Qt::LeftButton, modifiers, from);
        // Several moves, each a change of the figure.
        for (int i = 1; i <= 4; ++i) {
            // At i = 4 the move lands exactly on to, so the release comes where the last move
            // ended.
            QTest::mouseMove(view.get(), from + (to - from) * i / 4);
        }
        QTest::mouseRelease(view.get(), Qt::LeftButton, modifiers, to);
    }

    void Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool repeat) {
        // Built by hand so that the repeat flag can be set, as a held key sends it.
        QKeyEvent event(type, key, modifiers, QString(), repeat);
        QApplication::sendEvent(view.get(), &event);
    }

    static std::vector<PixelPoint> Table() {
        return {FernModel::PointTable, FernModel::PointTable + POINT_COUNT};
    }

    static bool HasColour(const QImage& picture, QColor colour) {
        // Both RGB32 pixels and QColor::rgb() carry full alpha, so a plain equality test compares
        // only the colour.
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y) {
            for (int x = 0; x < rgb.width(); ++x) {
                if (rgb.pixel(x, y) == colour.rgb()) {
                    return true;
                }
            }
        }
        return false;
    }

    Program program;
    std::unique_ptr<CVandrelView> view;
};

TEST_F(ViewHandlesTest, DragInsideAnOutlineMovesThatMapAsOneStepThatUndoesExactly) {
    const FernFigure before = CaptureFern();
    const std::vector<PixelPoint> table = Table();
    const QImage canvas = view->Canvas().copy();

    Drag(INSIDE_A1, INSIDE_A1 + QPoint(30, 20));
    WaitForFrame();
    FernOwner& owner = program.Owner();
    EXPECT_EQ(owner.SelectedMap(), 0);
    const FernFigure after = CaptureFern();
    ASSERT_EQ(after.maps.size(), before.maps.size());
    // Screen y grows downward while figure y grows upward, so 20 pixels down is -20/600 in the
    // map's translation.
    EXPECT_EQ(after.maps[0], MovedMap(before.maps[0], {30 / 600.0, -20 / 600.0}));
    for (std::size_t k = 1; k < before.maps.size(); ++k) {
        EXPECT_EQ(after.maps[k], before.maps[k]) << k;
    }
    // Moving a map leaves the view where it was: the pan is still the carpet's own.
    EXPECT_EQ(FernModel::panOffset, (PixelPoint{-288, -16}));
    EXPECT_NE(view->Canvas(), canvas);

    ASSERT_TRUE(owner.CanUndo());
    EXPECT_EQ(owner.UndoName(), "le déplacement de A1");
    owner.Undo();
    // The clock puts a second between the four moves, so only the open gesture can have joined
    // them.
    EXPECT_FALSE(owner.CanUndo()) << "the drag made more than one step";
    WaitForFrame();
    EXPECT_TRUE(SameMaps(CaptureFern(), before));
    EXPECT_EQ(Table(), table);
    EXPECT_EQ(view->Canvas(), canvas);
}

TEST_F(ViewHandlesTest, CornerDragTurnsAndShiftCornerReshapesOneMapInOneStep) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        std::string name;
    };
    for (const Case& c : {Case{Qt::NoModifier, "la rotation de A1"},
                          Case{Qt::ShiftModifier, "la déformation de A1"}}) {
        SCOPED_TRACE(c.name);
        FernOwner& owner = program.Owner();
        owner.ClearHistory();
        const FernFigure before = CaptureFern();
        Drag(A1_LEFT_BOTTOM, A1_LEFT_BOTTOM + QPoint(-40, 25), c.modifiers);
        EXPECT_EQ(owner.UndoName(), c.name);
        const FernFigure after = CaptureFern();
        EXPECT_NE(after.maps[0], before.maps[0]);
        for (std::size_t k = 1; k < before.maps.size(); ++k) {
            EXPECT_EQ(after.maps[k], before.maps[k]) << k;
        }
        owner.Undo();
        EXPECT_FALSE(owner.CanUndo());
        EXPECT_TRUE(SameMaps(CaptureFern(), before));
    }
}

TEST_F(ViewHandlesTest, DragAwayFromTheOutlinesPansAsWithoutHandles) {
    const FernFigure before = CaptureFern();
    Drag(OUTSIDE, OUTSIDE + QPoint(30, -10));
    // The carpet's pan moved by the drag: -288 + 30 and -16 - 10.
    EXPECT_EQ(FernModel::panOffset, (PixelPoint{-258, -26}));
    EXPECT_TRUE(SameMaps(CaptureFern(), before));
    EXPECT_FALSE(program.Owner().CanUndo());
    EXPECT_EQ(program.Owner().SelectedMap(), -1);

    // Hidden handles: the same press inside A1 pans too.
    view->SetHandlesShown(false);
    Drag(INSIDE_A1, INSIDE_A1 + QPoint(-30, 10));
    // The reverse drag brings the pan back to -288, -16, with the figure unchanged.
    EXPECT_EQ(FernModel::panOffset, (PixelPoint{-288, -16}));
    EXPECT_TRUE(SameMaps(CaptureFern(), before));
}

TEST_F(ViewHandlesTest, ArrowKeysMoveTheSelectedMapAPressAStep) {
    FernOwner& owner = program.Owner();
    const AffineMap start = CaptureFern().maps[2];
    // Nothing selected: the keys do nothing.
    Key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, false);
    Key(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, false);
    EXPECT_FALSE(owner.CanUndo());

    owner.SelectMap(2);
    // Held: a press and its repeats.
    Key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, false);
    Key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, true);
    Key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, true);
    Key(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, false);
    const AffineMap held = CaptureFern().maps[2];
    // One pixel per press or repeat at 600 pixels per unit: three pixels in all.
    EXPECT_NEAR(held.e, start.e + 3 / 600.0, 1e-12);
    EXPECT_EQ(held.f, start.f);

    Key(QEvent::KeyPress, Qt::Key_Up, Qt::ShiftModifier, false);
    Key(QEvent::KeyRelease, Qt::Key_Up, Qt::ShiftModifier, false);
    // Shift makes one press a ten-pixel step.
    EXPECT_NEAR(CaptureFern().maps[2].f, start.f + 10 / 600.0, 1e-12);
    EXPECT_EQ(owner.UndoName(), "le déplacement de A3");

    owner.Undo();
    EXPECT_EQ(CaptureFern().maps[2], held);
    owner.Undo();
    // The second undo goes back to the start, so the press and its two repeats made one step.
    EXPECT_EQ(CaptureFern().maps[2], start);
    EXPECT_FALSE(owner.CanUndo());
}

// The outline of a map is drawn in the map's colour of the look, the one of its swatch in the
// table and of its points in a density picture; moving the map keeps it.
TEST_F(ViewHandlesTest, OutlinesTakeTheMapsColourFromTheLookAndADragKeepsIt) {
    FernOwner& owner = program.Owner();
    FernLook look = owner.Look();
    look.colours = {0x00C0FF};
    ASSERT_TRUE(owner.ChangeLook(
        {StepKind::MapColour, "la couleur de A1", {}, Redraw::Erase, false}, look));
    owner.SelectMap(0);
    WaitForFrame();
    const QImage shown = view->grab().toImage();
    EXPECT_TRUE(HasColour(shown, QColor(0x00, 0xC0, 0xFF)));
    // The default colour of map 0 is absent, so the outline takes its colour from the look.
    EXPECT_FALSE(HasColour(shown, DefaultMapColour(0)));

    Drag(INSIDE_A1, INSIDE_A1 + QPoint(30, 20));
    WaitForFrame();
    EXPECT_EQ(owner.UndoName(), "le déplacement de A1");
    EXPECT_EQ(owner.Look(), look);
}

TEST_F(ViewHandlesTest, OutlinesAreOnTheScreenOnlyNeverOnTheCanvasOrTheRendering) {
    program.Owner().SelectMap(0);
    WaitForFrame();
    const QColor selected = DefaultMapColour(0);
    EXPECT_TRUE(HasColour(view->grab().toImage(), selected));
    // The outline appears only on the grabbed screen image; neither the canvas nor a fresh
    // rendering contains it.
    EXPECT_FALSE(HasColour(view->Canvas(), selected));
    EXPECT_FALSE(HasColour(RenderStartPicture(view->size()), selected));
    // Apart from the outline, the canvas holds the same green pixels as a fresh rendering.
    EXPECT_EQ(ViewHarness::GreenPixels(RenderStartPicture(view->size())),
              ViewHarness::GreenPixels(view->Canvas()));

    view->SetHandlesShown(false);
    EXPECT_FALSE(HasColour(view->grab().toImage(), selected));
}

}  // namespace
