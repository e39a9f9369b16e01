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
        const std::optional<FernBox> box = FigureBox(figure);
        ASSERT_TRUE(box.has_value());
        figure.view.reset();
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

// The owner's side: a file without a view is framed in the frame, at once or when the frame gets
// its size; the framing follows the frame until the view or the figure changes; a file with a
// view, a paste and the start fern are left alone.
class FernFramingOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FernModel::scale = 50.0;
        FernModel::panOffset = {};
        owner.SetListeners({});
        owner.Start();
        carpet =
            ReadExample(std::filesystem::path(VANDREL_EXAMPLES_DIR) / "tapis-de-sierpinski.ifs");
        ASSERT_TRUE(carpet.view.has_value());
        viewless = carpet;
        viewless.view.reset();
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

    FernOwner& owner = FernOwner::Instance();
    FernFigure carpet;
    FernFigure viewless;
};

TEST_F(FernFramingOwnerTest, AFileWithoutAViewOpensFramedAndUndoTakesTheViewBack) {
    owner.SetFrameSize(800, 600);
    EXPECT_EQ(Shown(), (FernView{50.0, 0, 0}));  // the start picture is not framed
    ASSERT_TRUE(owner.Load(viewless, "l'ouverture", NoView::Fit));
    EXPECT_EQ(Shown(), Expected(800, 600));
    EXPECT_TRUE(owner.Fitted());
    owner.Undo();
    EXPECT_EQ(Shown(), (FernView{50.0, 0, 0}));
    owner.Redo();
    EXPECT_EQ(Shown(), Expected(800, 600));

    // A file with a view keeps it; a paste without one keeps the view as it is.
    ASSERT_TRUE(owner.Load(carpet, "l'ouverture", NoView::Fit));
    EXPECT_EQ(Shown(), *carpet.view);
    EXPECT_FALSE(owner.Fitted());
    ASSERT_TRUE(owner.Load(viewless, "le collage", NoView::Keep));
    EXPECT_EQ(Shown(), *carpet.view);
}

TEST_F(FernFramingOwnerTest, AFileOpenedBeforeTheFrameHasASizeIsFramedWhenItGetsOne) {
    ASSERT_TRUE(owner.Load(viewless, "l'ouverture", NoView::Fit));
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
    ASSERT_TRUE(owner.Load(viewless, "le collage", NoView::Keep));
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
             o.Change({"x", {}, Redraw::Erase, false}, [] { FernModel::A4.m[0][0] = 0.3; });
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
