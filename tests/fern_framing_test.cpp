#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FernFile.h"
#include "FernFraming.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "ModelFigure.h"

namespace {

// Where the box's corners land on the screen, before and after the pan.
struct PixelBox {
    std::int64_t left, top, right, bottom;
};

PixelBox Pixels(const FernBox& box, const FernView& view) {
    const auto pixel = [&](double v) { return std::int64_t{TruncSaturated(view.scale * v)}; };
    return {pixel(box.left) + FERN_ORIGIN_X + view.panX, FERN_ORIGIN_Y - pixel(box.top) + view.panY,
            pixel(box.right) + FERN_ORIGIN_X + view.panX,
            FERN_ORIGIN_Y - pixel(box.bottom) + view.panY};
}

std::vector<std::filesystem::path> Examples() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(VANDREL_EXAMPLES_DIR)) {
        if (entry.path().extension() == ".ifs") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

FernFigure ReadExample(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    const IfsReadResult read = ReadIfs(text.str());
    EXPECT_EQ(read.kind, IfsReadResult::Kind::Figure) << read.message;
    return read.figure;
}

// The model as a fresh start leaves it, whatever a test did to it.
void RestoreStartFern() {
    FernModel::scale = 50.0;
    FernModel::panOffset = {};
    RestartIteration();
    InitFern();
}

// Every example, in pictures wide, tall and square: the box of the points the model draws lands
// inside the picture with the margin, centred, and the limiting side is filled up to it.
TEST(FernFramingTest, EveryExampleIsFramedWithItsMarginAndCentred) {
    const std::vector<std::filesystem::path> examples = Examples();
    ASSERT_GE(examples.size(), 5u);
    InitFern();
    const struct {
        int width, height;
    } sizes[] = {{800, 600}, {1280, 900}, {300, 1000}, {1000, 1000}};
    for (const auto& path : examples) {
        SCOPED_TRACE(path.filename().string());
        FernFigure figure = ReadExample(path);
        // A view in pixels would sit where it sat in the window it was written for; the
        // examples open framed in any window.
        EXPECT_FALSE(figure.view.has_value());
        const std::optional<FernBox> box = FigureBox(figure);
        ASSERT_TRUE(box.has_value());
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
            const FernView view = FitView(*box, size.width, size.height, FRAME_MARGIN, 50.0);
            ASSERT_TRUE(std::isfinite(view.scale) && view.scale > 0);
            const PixelBox pixels = Pixels(*box, view);
            const double marginX = FRAME_MARGIN * size.width - 1;
            const double marginY = FRAME_MARGIN * size.height - 1;
            const std::int64_t left = pixels.left;
            const std::int64_t right = size.width - 1 - pixels.right;
            const std::int64_t top = pixels.top;
            const std::int64_t bottom = size.height - 1 - pixels.bottom;
            EXPECT_GE(left, marginX);
            EXPECT_GE(right, marginX);
            EXPECT_GE(top, marginY);
            EXPECT_GE(bottom, marginY);
            EXPECT_LE(std::abs(left - right), 1);
            EXPECT_LE(std::abs(top - bottom), 1);
            // The limiting side takes all the room but its margins, to a pixel or two.
            EXPECT_TRUE(left <= marginX + 3 || top <= marginY + 3)
                << left << " " << top << " " << marginX << " " << marginY;

            // The box holds the table the model draws from a fresh start, past its first steps,
            // and nothing the table does not reach.
            ApplyFern(figure);
            FernModel::scale = view.scale;
            RestartIteration();
            GenerateFern();
            const auto include = [](PixelBox& box, std::int64_t x, std::int64_t y) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            };
            PixelBox settled{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
            PixelBox all = settled;
            for (int i = 0; i < POINT_COUNT; ++i) {
                const std::int64_t x = std::int64_t{FernModel::PointTable[i].x} + view.panX;
                const std::int64_t y = std::int64_t{FernModel::PointTable[i].y} + view.panY;
                include(all, x, y);
                if (i >= FRAME_SKIP) {
                    include(settled, x, y);
                }
            }
            EXPECT_LE(all.left, pixels.left);
            EXPECT_LE(pixels.left, settled.left);
            EXPECT_LE(settled.right, pixels.right);
            EXPECT_LE(pixels.right, all.right);
            EXPECT_LE(all.top, pixels.top);
            EXPECT_LE(pixels.top, settled.top);
            EXPECT_LE(settled.bottom, pixels.bottom);
            EXPECT_LE(pixels.bottom, all.bottom);
        }
    }
    RestoreStartFern();
}

// Flat, single-point and enormous boxes never give a scale that is zero, infinite or undefined,
// and a point or a line is still centred.
TEST(FernFramingTest, DegenerateBoxesKeepAFinitePositiveScale) {
    const double huge = std::numeric_limits<double>::max();
    const struct {
        const char* name;
        FernBox box;
        double fallback;
        double expected;  // 0: only finite and positive
    } cases[] = {
        {"a point", {3, 4, 3, 4}, 62.0, 62.0},
        {"the origin", {0, 0, 0, 0}, 62.0, 62.0},
        {"a point within rounding", {1, 1, 1 + 1e-15, 1 + 1e-15}, 62.0, 62.0},
        {"a point, no usable fallback", {3, 4, 3, 4}, std::nan(""), 50.0},
        {"a horizontal line", {-1, 2, 3, 2}, 62.0, (800 * 0.9 - 1) / 4},
        {"a vertical line", {5, -2, 5, 8}, 62.0, (600 * 0.9 - 1) / 10},
        {"the whole range", {-huge, -huge, huge, huge}, 62.0, 62.0},
        {"half the range", {0, 0, huge, huge}, 62.0, 0},
        {"a tiny figure", {0, 0, 1e-300, 1e-300}, 62.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FernView view = FitView(c.box, 800, 600, FRAME_MARGIN, c.fallback);
        ASSERT_TRUE(std::isfinite(view.scale));
        ASSERT_GT(view.scale, 0);
        if (c.expected > 0) {
            EXPECT_DOUBLE_EQ(view.scale, c.expected);
        }
        if (std::isfinite(c.box.right - c.box.left) && view.scale * c.box.right < 1e9) {
            const PixelBox pixels = Pixels(c.box, view);
            EXPECT_LE(std::abs(pixels.left + pixels.right - 799), 1);
            EXPECT_LE(std::abs(pixels.top + pixels.bottom - 599), 1);
        }
    }
}

TEST(FernFramingTest, FigureBoxOfDegenerateAndRunawayFigures) {
    FernFigure point;  // every point goes to (3, 4)
    point.maps = {{0, 0, 0, 0, 3, 4}};
    point.bounds = {1};
    EXPECT_EQ(FigureBox(point), (FernBox{3, 4, 3, 4}));

    // The fern starts at the foot of its stem, (0, 0), part of the figure; a figure far from
    // the origin leaves its first steps out.
    FernFigure fern = ReadExample(std::filesystem::path(VANDREL_EXAMPLES_DIR) / "fougere.ifs");
    EXPECT_EQ(FigureBox(fern)->bottom, 0.0);
    FernFigure far = fern;
    for (AffineMap& map : far.maps) {
        map.e += 100 * (1 - map.a) - 100 * map.b;
        map.f += 100 * (1 - map.d) - 100 * map.c;
    }
    const std::optional<FernBox> farBox = FigureBox(far);
    ASSERT_TRUE(farBox.has_value());
    EXPECT_GT(farBox->left, 90);
    EXPECT_GT(farBox->bottom, 90);

    FernFigure none;
    EXPECT_FALSE(FigureBox(none).has_value());

    // Doubling away: the points overflow to infinity and then to NaN; the box keeps the finite
    // ones and still gives a usable view.
    FernFigure runaway;
    runaway.maps = {{2, 0, 0, 2, 1, 1}};
    runaway.bounds = {1};
    const std::optional<FernBox> box = FigureBox(runaway);
    ASSERT_TRUE(box.has_value());
    EXPECT_TRUE(std::isfinite(box->right) && std::isfinite(box->top));
    const FernView view = FitView(*box, 800, 600, FRAME_MARGIN, 50.0);
    EXPECT_TRUE(std::isfinite(view.scale) && view.scale > 0);
}

// The region a view shows in its window, shown in a picture of another size: the same centre, the
// whole region inside, and the limiting side filled; the same size changes nothing.
TEST(FernFramingTest, ViewInPictureShowsTheSameRegionScaledToFit) {
    const FernView view{80, -120, 40};
    const FernWindow window{1000, 750};
    EXPECT_EQ(ViewInPicture(view, window, 1000, 750), view);
    // The region's corners and centre in fern units, from the mapping x = s X + 500 + panX.
    const auto fernX = [](const FernView& v, double px) { return (px - 500 - v.panX) / v.scale; };
    const auto fernY = [](const FernView& v, double py) { return (700 + v.panY - py) / v.scale; };
    const struct {
        int width, height;
        double ratio;  // the limiting side's
    } sizes[] = {{2000, 1500, 2.0},
                 {1920, 1080, 1.44},
                 {500, 750, 0.5},
                 {1024, 768, 1.024},
                 {300, 1000, 0.3}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const FernView placed = ViewInPicture(view, window, size.width, size.height);
        EXPECT_DOUBLE_EQ(placed.scale, view.scale * size.ratio);
        EXPECT_NEAR(fernX(placed, size.width / 2.0), fernX(view, 500), 1 / placed.scale);
        EXPECT_NEAR(fernY(placed, size.height / 2.0), fernY(view, 375), 1 / placed.scale);
        // The region's corners land inside the picture, within a pixel.
        const double left = fernX(view, 0) * placed.scale + 500 + placed.panX;
        const double right = fernX(view, 1000) * placed.scale + 500 + placed.panX;
        const double top = 700 - fernY(view, 0) * placed.scale + placed.panY;
        const double bottom = 700 - fernY(view, 750) * placed.scale + placed.panY;
        EXPECT_GE(left, -1);
        EXPECT_LE(right, size.width + 1);
        EXPECT_GE(top, -1);
        EXPECT_LE(bottom, size.height + 1);
        EXPECT_TRUE(std::abs(right - left - size.width) <= 1 ||
                    std::abs(bottom - top - size.height) <= 1);
    }
    // Extreme views stay finite and in range.
    for (const FernView& extreme : {FernView{1e-300, INT32_MAX, INT32_MIN},
                                    FernView{std::numeric_limits<double>::max(), 0, 0},
                                    FernView{5e-324, INT32_MIN, INT32_MAX}}) {
        const FernView placed = ViewInPicture(extreme, window, 640, 480);
        EXPECT_TRUE(std::isfinite(placed.scale) && placed.scale > 0);
    }
}

// The owner's side: a file without a view is framed in the frame, at once or when the frame gets
// its size; the framing follows the frame until the view or the figure changes; a file with a
// view, a paste and the start fern are left alone.
class FernFramingOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FernModel::scale = 50.0;
        FernModel::panOffset = {};
        owner.Start();
        viewless =
            ReadExample(std::filesystem::path(VANDREL_EXAMPLES_DIR) / "tapis-de-sierpinski.ifs");
        // The examples open framed; the carpet as an older file recorded it, in pixels.
        ASSERT_FALSE(viewless.view.has_value());
        carpet = viewless;
        carpet.view = FernView{600, -288, -16};
    }
    void TearDown() override {
        owner.ClearHistory();
        owner.Start();
        RestoreStartFern();
    }

    static FernView Shown() {
        return {FernModel::scale, FernModel::panOffset.x, FernModel::panOffset.y};
    }
    FernView Expected(int width, int height) const {
        return FitView(*FigureBox(viewless), width, height, FRAME_MARGIN, 50.0);
    }

    FernOwner owner;
    FernFigure carpet;
    FernFigure viewless;
};

TEST_F(FernFramingOwnerTest, AFileWithoutAViewOpensFramedAndUndoTakesTheViewBack) {
    owner.SetFrameSize(800, 600);
    EXPECT_EQ(Shown(), (FernView{50.0, 0, 0}));  // the start picture is not framed
    ASSERT_TRUE(owner.Load(viewless, StepKind::Open, "l'ouverture", NoView::Fit));
    EXPECT_EQ(Shown(), Expected(800, 600));
    EXPECT_TRUE(owner.Fitted());
    owner.Undo();
    EXPECT_EQ(Shown(), (FernView{50.0, 0, 0}));
    owner.Redo();
    EXPECT_EQ(Shown(), Expected(800, 600));

    // A file with a view of no window keeps it, pixel for pixel; NoView::Keep keeps the view as
    // it is.
    ASSERT_TRUE(owner.Load(carpet, StepKind::Open, "l'ouverture", NoView::Fit));
    EXPECT_EQ(Shown(), *carpet.view);
    EXPECT_FALSE(owner.Fitted());
    owner.SetFrameSize(1280, 900);
    EXPECT_EQ(Shown(), *carpet.view);
    ASSERT_TRUE(owner.Load(viewless, StepKind::Paste, "le collage", NoView::Keep));
    EXPECT_EQ(Shown(), *carpet.view);
}

TEST_F(FernFramingOwnerTest, AFileOpenedBeforeTheFrameHasASizeIsFramedWhenItGetsOne) {
    ASSERT_TRUE(owner.Load(viewless, StepKind::Open, "l'ouverture", NoView::Fit));
    EXPECT_EQ(Shown(), (FernView{50.0, 0, 0}));
    const std::vector<PixelPoint> before(FernModel::PointTable,
                                         FernModel::PointTable + POINT_COUNT);
    owner.SetFrameSize(1280, 900);
    EXPECT_EQ(Shown(), Expected(1280, 900));
    // The table is the one a fresh start draws, at the new view.
    const std::vector<PixelPoint> framed(FernModel::PointTable,
                                         FernModel::PointTable + POINT_COUNT);
    EXPECT_NE(framed, before);
    RestartIteration();
    GenerateFern();
    EXPECT_EQ(std::vector<PixelPoint>(FernModel::PointTable, FernModel::PointTable + POINT_COUNT),
              framed);

    // It follows the frame until the view changes.
    owner.SetFrameSize(300, 1000);
    EXPECT_EQ(Shown(), Expected(300, 1000));
    owner.Pan(5, 5);
    owner.SetFrameSize(800, 600);
    EXPECT_EQ(Shown(), (FernView{Expected(300, 1000).scale, Expected(300, 1000).panX + 5,
                                 Expected(300, 1000).panY + 5}));
}

TEST_F(FernFramingOwnerTest, FitFigureFramesTheModelsFigureAndAnyChangeEndsTheFollowing) {
    EXPECT_FALSE(owner.FitFigure());  // no frame yet
    EXPECT_EQ(Shown(), (FernView{50.0, 0, 0}));
    ASSERT_TRUE(owner.Load(viewless, StepKind::Paste, "le collage", NoView::Keep));
    owner.SetFrameSize(800, 600);
    EXPECT_EQ(Shown(), (FernView{50.0, 0, 0}));
    ASSERT_TRUE(owner.FitFigure());
    EXPECT_EQ(Shown(), Expected(800, 600));
    EXPECT_EQ(owner.UndoName(), "le collage");  // no step of its own

    const struct {
        const char* name;
        std::function<void(FernOwner&)> change;
    } changes[] = {
        {"a zoom", [](FernOwner& o) { o.SetScale(70); }},
        {"a view",
         [](FernOwner& o) {
             o.SetView(70, {1, 2});
         }},
        {"a map",
         [](FernOwner& o) {
             o.Change({StepKind::ParametersSlider, "x", {}, Redraw::Erase, false},
                      [] { FernModel::A4.m[0][0] = 0.3; });
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        owner.SetFrameSize(800, 600);
        ASSERT_TRUE(owner.FitFigure());
        c.change(owner);
        const FernView changed = Shown();
        owner.SetFrameSize(1280, 900);
        EXPECT_EQ(Shown(), changed);
    }
}

TEST_F(FernFramingOwnerTest, AViewWithItsWindowShowsTheSameRegionInAnyFrame) {
    FernFigure placed = carpet;
    placed.window = FernWindow{1000, 750};
    const auto inFrame = [&](int width, int height) {
        return ViewInPicture(*placed.view, *placed.window, width, height);
    };
    // Opened before the frame has a size: as recorded, then placed when the size comes.
    ASSERT_TRUE(owner.Load(placed, StepKind::Open, "l'ouverture", NoView::Fit));
    EXPECT_EQ(Shown(), *placed.view);
    owner.SetFrameSize(1920, 1080);
    EXPECT_EQ(Shown(), inFrame(1920, 1080));
    EXPECT_NE(Shown(), *placed.view);
    owner.SetFrameSize(1000, 750);
    EXPECT_EQ(Shown(), *placed.view);

    // Written from here, the figure records the frame it is seen in, and reads back to the
    // same view in that frame.
    owner.SetFrameSize(1024, 768);
    const FernFigure written = owner.Figure();
    ASSERT_TRUE(written.window.has_value());
    EXPECT_EQ(*written.window, (FernWindow{1024, 768}));
    EXPECT_EQ(*written.view, inFrame(1024, 768));
    EXPECT_EQ(ReadIfs(WriteIfs(written, "f")).figure.window, written.window);

    // Opened in a frame that has its size, it is placed at once; undo takes the view back.
    owner.Undo();
    owner.SetFrameSize(1920, 1080);
    ASSERT_TRUE(owner.Load(placed, StepKind::Open, "l'ouverture", NoView::Fit));
    EXPECT_EQ(Shown(), inFrame(1920, 1080));
    EXPECT_FALSE(owner.Fitted());
    owner.Undo();
    EXPECT_NE(Shown(), inFrame(1920, 1080));
    owner.Redo();
    EXPECT_EQ(Shown(), inFrame(1920, 1080));

    // A zoom ends the following, as it does for a framed figure.
    owner.SetScale(300);
    owner.SetFrameSize(800, 600);
    EXPECT_EQ(Shown(), (FernView{300, inFrame(1920, 1080).panX, inFrame(1920, 1080).panY}));
}

TEST_F(FernFramingOwnerTest, ResetGivesTheStartFernAtTheStartViewAsOneStep) {
    owner.SetFrameSize(800, 600);
    ASSERT_TRUE(owner.Load(carpet, StepKind::Open, "l'ouverture", NoView::Fit));
    owner.SetScale(333);
    owner.Reset();
    EXPECT_EQ(Shown(), FernOwner::START_VIEW);
    EXPECT_EQ(owner.UndoName(), "la réinitialisation de la fougère");
    owner.Undo();
    EXPECT_EQ(Shown(), (FernView{333, carpet.view->panX, carpet.view->panY}));
    EXPECT_EQ(owner.UndoName(), "l'ouverture");
}

TEST_F(FernFramingOwnerTest, SetViewSetsBothOrRefusesAScaleThatIsNotPositiveAndFinite) {
    EXPECT_TRUE(owner.SetView(80, {-7, 9}));
    EXPECT_EQ(Shown(), (FernView{80, -7, 9}));
    EXPECT_FALSE(owner.CanUndo());
    for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(owner.SetView(bad, {1, 1}));
        EXPECT_EQ(Shown(), (FernView{80, -7, 9}));
    }
}

}  // namespace
