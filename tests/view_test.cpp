#include <gtest/gtest.h>

#include <QApplication>
#include <QExposeEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CVandrelView.h"
#include "DrawingResources.h"
#include "FernModel.h"
#include "Invalidate.h"
#include "ViewHarness.h"

using namespace FernModel;

namespace {

using ViewHarness::GREEN;
constexpr QRgb WHITE = 0xFFFFFFFF;

// A view in a window of its own, shown and painted once.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        scale = 50.0;
        view = ViewHarness::ShowView(program, 1000, 800);
    }

    // The model outlives the view: later tests start from the usual offset.
    void TearDown() override { panOffset = {}; }

    // Runs the event loop until the pending redraw has reached the canvas and the screen.
    void WaitForFrame() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view->RedrawPending(); }, 10000));
        // The screen's update comes in a later round of the loop than the redraw.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }

    void Repaint() { ViewHarness::Repaint(*view); }

    std::vector<QPoint> GreenPixels() const { return ViewHarness::GreenPixels(view->Canvas()); }

    // Whether each canvas pixel is lit by some entry of the current table.
    std::vector<bool> TablePixels() const {
        const QImage& canvas = view->Canvas();
        std::vector<bool> lit(static_cast<std::size_t>(canvas.width() * canvas.height()));
        auto light = [&](std::int64_t x, std::int64_t y) {
            if (x >= 0 && y >= 0 && x < canvas.width() && y < canvas.height()) {
                lit[y * canvas.width() + x] = true;
            }
        };
        for (const PixelPoint& p : PointTable) {
            light(std::int64_t{p.x} + panOffset.x, std::int64_t{p.y} + panOffset.y);
            light(std::int64_t{p.x} + panOffset.x + 1, std::int64_t{p.y} + panOffset.y + 1);
        }
        return lit;
    }

    void ExpectOnlyTheTableIsGreen() const {
        const std::vector<bool> lit = TablePixels();
        const int width = view->Canvas().width();
        for (const QPoint& g : GreenPixels()) {
            ASSERT_TRUE(lit[g.y() * width + g.x()]) << g.x() << "," << g.y();
        }
    }

    void Wheel(int delta) { ViewHarness::Wheel(*view, delta); }

    Program program;
    std::unique_ptr<CVandrelView> view;
};

TEST_F(ViewTest, CreationSetsUpResourcesAndTheFern) {
    EXPECT_EQ(DrawingResources::currentBrush, 3);
    for (int i = 0; i < DrawingResources::COLOUR_COUNT; ++i) {
        ASSERT_TRUE(DrawingResources::pens[i].has_value());
        EXPECT_EQ(DrawingResources::pens[i]->color().rgb(), DrawingResources::palette[i]);
        EXPECT_EQ(DrawingResources::pens[i]->width(), 1);
        ASSERT_TRUE(DrawingResources::brushes[i].has_value());
    }
    for (const auto& font : DrawingResources::fonts) {
        EXPECT_TRUE(font.has_value());
    }
    EXPECT_EQ(panOffset, PixelPoint{});
    EXPECT_EQ(lastMouse, PixelPoint{});
    EXPECT_EQ(pointCount, POINT_COUNT);
    EXPECT_EQ(A4.m[0][0], 0.85);
}

TEST_F(ViewTest, PaintDrawsEveryEntryAsTwoDiagonalPixels) {
    EXPECT_EQ(viewWindow, view.get());
    const QImage& canvas = view->Canvas();
    for (int i = 0; i < POINT_COUNT; i += 997) {
        const PixelPoint p = PointTable[i];
        ASSERT_EQ(canvas.pixel(p.x, p.y), GREEN);
        ASSERT_EQ(canvas.pixel(p.x + 1, p.y + 1), GREEN);
    }
    // The stroke leaves out its end point: every green pixel is an entry or the pixel below
    // and right of one.
    ExpectOnlyTheTableIsGreen();
}

TEST_F(ViewTest, WheelStepsZoomByTheirSignOnly) {
    struct Case {
        int delta;
        double factor;
    };
    const Case cases[] = {{120, 1.1}, {-120, 0.9}, {0, 0.9}, {1, 1.1}, {-32768, 0.9}, {32767, 1.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        const double before = scale;
        const PixelPoint first = PointTable[0];
        const PixelPoint last = PointTable[POINT_COUNT - 1];
        Wheel(c.delta);
        EXPECT_EQ(scale, before * c.factor);
        // Each step regenerates the table.
        EXPECT_FALSE(PointTable[0] == first && PointTable[POINT_COUNT - 1] == last);
    }
}

TEST_F(ViewTest, OneStepInFromTheStartScaleGives55AndOneOutGives45) {
    Wheel(120);
    EXPECT_EQ(scale, 50.0 * 1.1);  // 55 to the last bit but one
    EXPECT_DOUBLE_EQ(scale, 55.0);
    scale = 50.0;
    Wheel(-120);
    EXPECT_EQ(scale, 45.0);
}

TEST_F(ViewTest, WheelRepaintErasesThePreviousPicture) {
    Wheel(120);
    Repaint();
    ExpectOnlyTheTableIsGreen();
    EXPECT_EQ(scale, 50.0 * 1.1);
}

TEST_F(ViewTest, DragPansByTheMovementAndNeverRegenerates) {
    const std::vector<PixelPoint> table(PointTable, PointTable + POINT_COUNT);
    const std::vector<QPoint> before = GreenPixels();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(view.get(), QPoint(130, 90));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(130, 90));
    EXPECT_EQ(panOffset, (PixelPoint{30, -10}));
    EXPECT_EQ(dragging, 0);
    EXPECT_EQ(std::vector<PixelPoint>(PointTable, PointTable + POINT_COUNT), table);

    Repaint();
    std::vector<QPoint> after = GreenPixels();
    std::vector<QPoint> shifted;
    for (const QPoint& p : before) {
        if (p.x() + 30 < view->width() && p.y() - 10 >= 0) {
            shifted.emplace_back(p.x() + 30, p.y() - 10);
        }
    }
    EXPECT_EQ(after, shifted);
}

TEST_F(ViewTest, PressAndReleaseWithoutMovingLeaveTheOffset) {
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    EXPECT_EQ(panOffset, PixelPoint{});
    // With no button held, moving does not pan.
    QTest::mouseMove(view.get(), QPoint(80, 90));
    EXPECT_EQ(panOffset, PixelPoint{});
}

TEST_F(ViewTest, InvalidationWithoutEraseKeepsThePreviousFigure) {
    const std::vector<QPoint> first = GreenPixels();
    A4.m[0][0] = 0.7;
    GenerateFern();
    view->InvalidateRect(false);
    Repaint();
    const std::vector<QPoint> overlaid = GreenPixels();
    EXPECT_GT(overlaid.size(), first.size());
    EXPECT_TRUE(std::includes(
        overlaid.begin(), overlaid.end(), first.begin(), first.end(),
        [](QPoint a, QPoint b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); }));

    view->InvalidateRect(true);
    Repaint();
    EXPECT_LT(GreenPixels().size(), overlaid.size());
}

TEST_F(ViewTest, EventLoopRepaintErasesWhereTheOldPictureWas) {
    // The program's own repaints bring only the changed part to the screen; the canvas must
    // still lose every stroke of the picture before.
    for (PixelPoint offset : {PixelPoint{40, 25}, PixelPoint{-300, 10}, PixelPoint{0, 0}}) {
        panOffset = offset;
        view->InvalidateRect(true);
        WaitForFrame();
        ExpectOnlyTheTableIsGreen();
        const PixelPoint p = PointTable[7];
        EXPECT_EQ(view->Canvas().pixel(p.x + offset.x, p.y + offset.y), GREEN);
    }
}

TEST_F(ViewTest, UncoveringErasesTheOldFiguresWhereTheWindowWasHidden) {
    // Two figures drawn over each other, as a Parameters slider leaves them.
    const double start = A4.m[0][0];
    A4.m[0][0] = 0.7;
    GenerateFern();
    view->InvalidateRect(false);
    Repaint();
    const std::vector<bool> lit = TablePixels();
    const int width = view->Canvas().width();
    const QRect hidden(100, 150, 300, 400);
    const auto stale = [&](const QRect& area) {
        int count = 0;
        for (const QPoint& g : GreenPixels()) {
            count += area.contains(g) && !lit[g.y() * width + g.x()] ? 1 : 0;
        }
        return count;
    };
    ASSERT_GT(stale(hidden), 0);
    const int staleElsewhere = stale(view->rect()) - stale(hidden);
    ASSERT_GT(staleElsewhere, 0);

    QExposeEvent uncovered{QRegion(hidden)};
    QApplication::sendEvent(view->windowHandle(), &uncovered);
    QApplication::processEvents();

    EXPECT_EQ(stale(hidden), 0);
    EXPECT_EQ(stale(view->rect()), staleElsewhere);
    for (int y = hidden.top(); y <= hidden.bottom(); ++y) {
        for (int x = hidden.left(); x <= hidden.right(); ++x) {
            if (lit[y * width + x]) {
                ASSERT_EQ(view->Canvas().pixel(x, y), GREEN) << x << "," << y;
            }
        }
    }
    A4.m[0][0] = start;
    GenerateFern();
}

TEST_F(ViewTest, ResizingGivesAClearedCanvasWithTheTableRedrawn) {
    view->resize(700, 720);
    Repaint();
    EXPECT_EQ(view->Canvas().size(), QSize(700, 720));
    EXPECT_EQ(view->Canvas().pixel(0, 0), WHITE);
    EXPECT_FALSE(GreenPixels().empty());
}

TEST_F(ViewTest, EntriesOutsideTheCanvasAreClippedAtAnyOffset) {
    for (PixelPoint offset : {PixelPoint{-600, 0}, PixelPoint{INT32_MAX, INT32_MIN},
                              PixelPoint{0, 5000}, PixelPoint{-501, -701}}) {
        panOffset = offset;
        view->InvalidateRect(true);
        Repaint();
        ExpectOnlyTheTableIsGreen();
    }
    panOffset = {};
}

// Counts the paints of a widget and gathers the areas they bring to the screen.
class PaintProbe : public QObject {
public:
    int paints = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted |= static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

QRect GreenArea(const QImage& canvas) {
    QRect area;
    for (const QPoint& p : ViewHarness::GreenPixels(canvas)) {
        area |= QRect(p, QSize(1, 1));
    }
    return area;
}

// QRegion::contains only asks for an overlap.
bool Covers(const QRegion& region, const QRect& rect) {
    return (QRegion(rect) - region).isEmpty();
}

TEST_F(ViewTest, InvalidationsBeforeAFrameGiveOnePaintOverTheOldAndNewStrokes) {
    struct Case {
        const char* name;
        void (*change)(CVandrelView*);
    };
    const Case cases[] = {
        {"pan",
         [](CVandrelView*) {
             panOffset = {-150, 60};
         }},
        {"zoom in", [](CVandrelView* v) { v->OnMouseWheel(120); }},
        {"new coefficient",
         [](CVandrelView*) {
             A4.m[0][0] = -0.85;
             GenerateFern();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect before = GreenArea(view->Canvas());
        PaintProbe probe;
        view->installEventFilter(&probe);
        c.change(view.get());
        // As a flood of messages asks: several erasing invalidations, through the window too.
        for (int i = 0; i < 3; ++i) {
            view->InvalidateRect(true);
            InvalidateRect(view.get(), true);
        }
        WaitForFrame();
        view->removeEventFilter(&probe);
        ExpectOnlyTheTableIsGreen();
        const QRect after = GreenArea(view->Canvas());
        EXPECT_NE(after, before);
        EXPECT_EQ(probe.paints, 1);
        EXPECT_TRUE(Covers(probe.painted, before));
        EXPECT_TRUE(Covers(probe.painted, after));
    }
}

TEST_F(ViewTest, PaintBeforeTheFrameBringsTheRestOfTheChangeToTheScreen) {
    // A paint of one corner, as an uncovered window would get, comes before the frame: it draws
    // the pending picture, and the part of the change outside that corner follows.
    const QRect before = GreenArea(view->Canvas());
    PaintProbe probe;
    view->installEventFilter(&probe);
    panOffset = {120, -80};
    view->InvalidateRect(true);
    view->repaint(QRect(0, 0, 4, 4));
    WaitForFrame();
    view->removeEventFilter(&probe);
    ExpectOnlyTheTableIsGreen();
    EXPECT_TRUE(Covers(probe.painted, before));
    EXPECT_TRUE(Covers(probe.painted, GreenArea(view->Canvas())));
}

TEST_F(ViewTest, HiddenViewDrawsWhenShownAgain) {
    view->hide();
    panOffset = {60, 0};
    view->InvalidateRect(true);
    view->DrawFrame();  // what the frame timer does
    EXPECT_TRUE(view->RedrawPending());
    view->show();
    WaitForFrame();
    ExpectOnlyTheTableIsGreen();
    const PixelPoint p = PointTable[11];
    EXPECT_EQ(view->Canvas().pixel(p.x + 60, p.y), GREEN);
}

TEST(RenderTest, StartPictureMatchesTheViewsCanvas) {
    scale = 50.0;
    panOffset = {};
    InitFern();
    const QImage rendered = RenderStartPicture(QSize(1000, 800));
    EXPECT_EQ(rendered.pixel(0, 0), WHITE);
    int green = 0;
    for (const PixelPoint& p : PointTable) {
        green += rendered.pixel(p.x, p.y) == GREEN ? 1 : 0;
    }
    EXPECT_EQ(green, POINT_COUNT);
}

}  // namespace

namespace {

// A wheel notch with Ctrl held zooms about the pointer: the fern point under it stays in the
// pointer's pixel, to within a pixel, whatever the pan; without Ctrl the zoom stays about the
// fern's origin.
TEST_F(ViewTest, CtrlWheelZoomsAboutThePointerAndThePlainWheelAboutTheOrigin) {
    const struct {
        int delta;
        QPointF at;
        PixelPoint pan;
    } cases[] = {
        {120, {700.0, 150.0}, {0, 0}},    {-120, {700.0, 150.0}, {0, 0}},
        {120, {13.5, 790.25}, {-40, 25}}, {-120, {999.0, 0.0}, {300, -200}},
        {120, {500.0, 700.0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.delta) + " at " + std::to_string(c.at.x()) + "," +
                     std::to_string(c.at.y()));
        scale = 50.0;
        panOffset = c.pan;
        // The fern point under the pointer.
        const double fernX = (c.at.x() - FERN_ORIGIN_X - panOffset.x) / scale;
        const double fernY = (FERN_ORIGIN_Y + panOffset.y - c.at.y()) / scale;
        QWheelEvent event(c.at, view->mapToGlobal(c.at), QPoint(), QPoint(0, c.delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
        const double factor = c.delta > 0 ? 1.1 : 0.9;
        EXPECT_EQ(scale, 50.0 * factor);
        const std::int64_t x = std::int64_t{ScreenX(scale * fernX)} + panOffset.x;
        const std::int64_t y = std::int64_t{ScreenY(scale * fernY)} + panOffset.y;
        EXPECT_LE(std::abs(static_cast<double>(x) - std::floor(c.at.x())), 1.0);
        EXPECT_LE(std::abs(static_cast<double>(y) - std::floor(c.at.y())), 1.0);

        // The plain wheel over the same place keeps the pan.
        const PixelPoint pan = panOffset;
        ViewHarness::Wheel(*view, c.delta, c.at);
        EXPECT_EQ(panOffset, pan);
        EXPECT_EQ(scale, 50.0 * factor * factor);
    }
}

}  // namespace
