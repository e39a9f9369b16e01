// Figures of other than four maps: how a file's maps are ordered for the chaos game, the
// pictures they draw against a plain loop of their own, and how the model grows and shrinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "FernFile.h"
#include "FernModel.h"
#include "ModelFigure.h"
#include "PlainMaps.h"

using namespace FernModel;

namespace {

// Row k of a test entry: a contraction of its own, told apart from the others by e = k + 1.
PlainMapsFern::Map RowMap(int k) {
    const double turn = 0.1 * (k % 3 - 1);
    return {0.45, -turn, turn, 0.4 + 0.01 * (k % 4), k + 1.0, 0.25 * (k % 5)};
}

// An entry of one row per p, rows made by RowMap and written in numbers that read back exactly.
std::string Entry(const std::vector<double>& p) {
    std::string text = "maps {\n";
    for (std::size_t k = 0; k < p.size(); ++k) {
        const PlainMapsFern::Map m = RowMap(static_cast<int>(k));
        for (double v : {m.a, m.b, m.c, m.d, m.e, m.f, p[k]}) {
            char number[32];
            const auto written = std::to_chars(number, number + sizeof number, v);
            text += ' ' + std::string(number, written.ptr);
        }
        text += '\n';
    }
    return text + "}\n";
}

struct MapsCase {
    const char* name;
    std::vector<double> p;   // whole numbers, so that running sums over the total are exact
    std::vector<int> order;  // the rows in the game's order; -1 for a zero map
};

std::vector<int> Upto(int count) {
    std::vector<int> rows(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        rows[static_cast<std::size_t>(k)] = k;
    }
    return rows;
}

std::vector<MapsCase> Cases() {
    std::vector<MapsCase> cases = {
        {"one map, filled up to four", {2}, {-1, -1, -1, 0}},
        {"five maps, the main one in the middle", {1, 2, 5, 1, 1}, {0, 1, 3, 4, 2}},
        {"eight maps of equal p: the last is the main one", std::vector<double>(8, 1), Upto(8)},
        {"eight maps, the main one first", {3, 1, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 7, 0}},
        {"thirteen maps, two of the largest p",
         {1, 4, 2, 1, 1, 3, 4, 1, 1, 2, 1, 1, 1},
         {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 6}},
    };
    MapsCase most{"thirty-two maps", std::vector<double>(32, 1), Upto(32)};
    most.p[20] = 3;
    most.order.erase(most.order.begin() + 20);
    most.order.push_back(20);
    cases.push_back(most);
    return cases;
}

// The case's p's in the game's order, their running sums over the total.
std::vector<double> ExpectedBounds(const MapsCase& c) {
    double total = 0;
    for (double p : c.p) {
        total += p;
    }
    std::vector<double> bounds;
    double sum = 0;
    for (int row : c.order) {
        sum += row < 0 ? 0.0 : c.p[static_cast<std::size_t>(row)];
        bounds.push_back(sum / total);
    }
    return bounds;
}

// The plain loop of the case's maps, in the game's order, from the start of the iteration.
PlainMapsFern ExpectedGame(const MapsCase& c) {
    PlainMapsFern game;
    for (int row : c.order) {
        game.maps.push_back(row < 0 ? PlainMapsFern::Map{} : RowMap(row));
    }
    game.bounds = ExpectedBounds(c);
    return game;
}

std::uint64_t Bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

std::vector<PixelPoint> Table() {
    return {PointTable, PointTable + POINT_COUNT};
}

// Puts the entry into the model as opening it does: the iteration starts again.
void Open(const std::string& text) {
    const IfsReadResult read = ReadIfs(text);
    ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure) << read.message;
    ApplyFern(read.figure);
    RestartIteration();
}

// The model's maps and bounds, as a plain loop continuing from the model's point.
PlainMapsFern GameOfModel() {
    PlainMapsFern game;
    const FernFigure figure = CaptureFern();
    for (const AffineMap& m : figure.maps) {
        game.maps.push_back({m.a, m.b, m.c, m.d, m.e, m.f});
    }
    game.bounds = figure.bounds;
    game.x = point.m[0][0];
    game.y = point.m[1][0];
    return game;
}

// Regenerates, and checks the table, the point and the generator against `game` run from the
// model's generator.
void ExpectRegenerationMatches(PlainMapsFern game) {
    FernRandom replay = fernRandom;
    std::vector<PixelPoint> expected(POINT_COUNT);
    game.Generate(replay, scale, expected.data(), pointCount);
    GenerateFern();
    EXPECT_EQ(Table(), expected);
    EXPECT_EQ(fernRandom.state, replay.state);
    EXPECT_EQ(Bits(point.m[0][0]), Bits(game.x));
    EXPECT_EQ(Bits(point.m[1][0]), Bits(game.y));
}

class FernMapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        scale = 50.0;
        InitFern();
    }
    void TearDown() override {
        scale = 50.0;
        panOffset = {};
        InitFern();
    }
};

TEST_F(FernMapsTest, MainMapGoesLastAndTheOthersKeepTheFileOrder) {
    for (const MapsCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const IfsReadResult read = ReadIfs(Entry(c.p));
        ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure) << read.message;
        // The figure holds the file's rows only; the model's order may have zero maps besides.
        const std::vector<double> bounds = ExpectedBounds(c);
        std::vector<double> ownE;
        std::vector<double> ownBounds;
        for (std::size_t k = 0; k < c.order.size(); ++k) {
            if (c.order[k] >= 0) {
                ownE.push_back(c.order[k] + 1.0);
                ownBounds.push_back(bounds[k]);
            }
        }
        ASSERT_EQ(read.figure.maps.size(), ownE.size());
        ASSERT_EQ(read.figure.bounds.size(), ownE.size());
        for (std::size_t k = 0; k < ownE.size(); ++k) {
            EXPECT_EQ(read.figure.maps[k].e, ownE[k]) << "map " << k;
            EXPECT_EQ(read.figure.bounds[k], ownBounds[k]) << "bound " << k;
        }
        EXPECT_EQ(read.figure.bounds.back(), 1.0);

        // The model holds the figure as read, zero maps included, and gives it back.
        ApplyFern(read.figure);
        EXPECT_EQ(FernMapCount(), static_cast<int>(c.order.size()));
        EXPECT_EQ(thresholds.rows, 1);
        EXPECT_EQ(thresholds.cols, static_cast<int>(c.order.size()));
        EXPECT_EQ(B4.m[0][0], c.order.back() + 1.0);  // the main map is A4
        const FernFigure model = CaptureFern();
        for (std::size_t k = 0; k < c.order.size(); ++k) {
            const double e = c.order[k] < 0 ? 0.0 : c.order[k] + 1.0;
            EXPECT_EQ(model.maps[k].e, e) << "A" << k + 1;
            EXPECT_EQ(Bits(model.bounds[k]), Bits(bounds[k])) << "bound " << k;
        }
    }
}

TEST_F(FernMapsTest, FiguresDrawThePictureOfTheirMapsInTheGamesOrder) {
    for (const MapsCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Open(Entry(c.p));
        const std::vector<PixelPoint> detached = GenerateDetached(scale, POINT_COUNT, 500, 700);
        PlainMapsFern game = ExpectedGame(c);
        FernRandom replay;
        std::vector<PixelPoint> expected(POINT_COUNT);
        game.Generate(replay, scale, expected.data(), POINT_COUNT);
        GenerateFern();
        EXPECT_EQ(Table(), expected);
        EXPECT_EQ(detached, expected);
        EXPECT_EQ(fernRandom.state, replay.state);
        EXPECT_EQ(Bits(point.m[0][0]), Bits(game.x));
        EXPECT_EQ(Bits(point.m[1][0]), Bits(game.y));
        // The next table continues the iteration and the draws.
        ExpectRegenerationMatches(GameOfModel());
    }
}

TEST_F(FernMapsTest, OddBoundsSelectAsTheDoubleComparisonDoes) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const auto on = [](int r) { return r / static_cast<double>(FernRandom::MAX); };
    const auto below = [&](int r) { return std::nextafter(on(r), -inf); };
    const auto above = [&](int r) { return std::nextafter(on(r), inf); };
    struct Case {
        const char* name;
        std::vector<double> bounds;  // all but the last cell
    };
    const Case cases[] = {
        {"on draws", {on(0), on(100), on(4096), on(8191), on(16384), on(24575), on(32766)}},
        {"either side of draws",
         {below(100), above(100), below(4096), above(8191), below(16384), above(24575),
          below(32767)}},
        {"out of order", {0.9, 0.1, 0.5, 0.3, 0.7, 0.2, 0.6}},
        {"outside 0 to 1", {-1.0, -0.0, 0.25, 1.5, -inf, inf, 2.0}},
        {"not a number", {nan, 0.2, nan, 0.5, nan, nan, 0.9}},
    };
    Open(Entry(std::vector<double>(8, 1)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t k = 0; k < c.bounds.size(); ++k) {
            thresholds.m[0][k] = c.bounds[k];
        }
        ExpectRegenerationMatches(GameOfModel());
    }
}

TEST_F(FernMapsTest, OddFiguresOfMoreMapsAgreeWithThePlainLoop) {
    // A working cell of another size sends the run through the matrix operations; NaN and
    // overflowing cells run the point off to infinity and NaN, whose bits still compare.
    struct Case {
        const char* name;
        void (*change)();
    };
    const Case cases[] = {
        {"a working cell of another size", [] { product.Resize(1, 1); }},
        {"a NaN in an extra map", [] { moreA[1].m[0][1] = std::nan(""); }},
        {"an extra map that overflows",
         [] {
             moreA[0].m[0][0] = 1e300;
             moreA[0].m[1][1] = -1e300;
         }},
        {"every bound NaN",
         [] {
             for (int k = 0; k < thresholds.cols; ++k) {
                 thresholds.m[0][k] = std::nan("");
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(Entry({1, 2, 5, 1, 1, 2, 3, 1}));
        c.change();
        PlainMapsFern game = GameOfModel();
        FernRandom replay = fernRandom;
        std::vector<PixelPoint> expected(POINT_COUNT);
        game.Generate(replay, scale, expected.data(), POINT_COUNT);
        EXPECT_EQ(GenerateDetached(scale, POINT_COUNT, 500, 700), expected);
        GenerateFern();
        EXPECT_EQ(Table(), expected);
        EXPECT_EQ(fernRandom.state, replay.state);
        EXPECT_EQ(Bits(point.m[0][0]), Bits(game.x));
        EXPECT_EQ(Bits(point.m[1][0]), Bits(game.y));
    }
}

TEST_F(FernMapsTest, ExtraMapOfAnotherSizeEndsWithTheSizeError) {
    Open(Entry(std::vector<double>(6, 1)));
    moreA[1].Resize(3, 3);
    EXPECT_TRUE(GenerateDetached(scale, 10, 500, 700).empty());
    EXPECT_EXIT(GenerateFern(), ::testing::ExitedWithCode(1), "");
}

TEST_F(FernMapsTest, ModelGrowsAndShrinksWithTheFigure) {
    const FernFigure start = CaptureFern();
    ASSERT_EQ(start.maps.size(), 4u);
    ASSERT_EQ(start.bounds.size(), 4u);

    Open(Entry(std::vector<double>(8, 1)));
    EXPECT_EQ(FernMapCount(), 8);
    EXPECT_EQ(moreA.size(), 4u);
    EXPECT_EQ(moreB.size(), 4u);
    ApplyFern(start);
    EXPECT_EQ(FernMapCount(), 4);
    EXPECT_EQ(thresholds.cols, 4);
    EXPECT_TRUE(SameMaps(CaptureFern(), start));

    // A figure of two maps made by hand: zero maps of probability 0 come before the main one.
    FernFigure two;
    two.maps = {{.5, 0, 0, .5, 1, 0}, {.5, 0, 0, .5, 2, 0}};
    two.bounds = {0.25, 1.0};
    ApplyFern(two);
    const FernFigure held = CaptureFern();
    ASSERT_EQ(held.maps.size(), 4u);
    EXPECT_EQ(held.maps[0], two.maps[0]);
    EXPECT_EQ(held.maps[1], AffineMap{});
    EXPECT_EQ(held.maps[2], AffineMap{});
    EXPECT_EQ(held.maps[3], two.maps[1]);
    EXPECT_EQ(held.bounds, (std::vector<double>{0.25, 0.25, 0.25, 1.0}));

    // A figure without maps changes only the view.
    Open(Entry(std::vector<double>(5, 1)));
    const FernFigure five = CaptureFern();
    FernFigure viewOnly;
    viewOnly.view = FernView{80.0, 3, 4};
    ApplyFern(viewOnly);
    EXPECT_TRUE(SameMaps(CaptureFern(), five));
    EXPECT_EQ(scale, 80.0);

    InitFern();
    EXPECT_EQ(FernMapCount(), 4);
    EXPECT_TRUE(moreA.empty());
    EXPECT_TRUE(SameMaps(CaptureFern(), start));
}

TEST_F(FernMapsTest, EightMapsComeBackBitForBit) {
    Open(Entry({1, 2, 5, 1, 1, 2, 3, 1}));
    // What sliders and sums leave behind in the main map and the extra ones, and bounds that no
    // short p's give back.
    A4.m[0][0] = (0.37 - 0.1) + 0.85;
    A4.m[1][0] = -0.0;
    moreA[2].m[0][1] = 1.0 / 3.0;
    moreB[3].m[1][0] = std::numeric_limits<double>::denorm_min();
    thresholds.m[0][4] = std::nextafter(thresholds.m[0][4], 1.0);
    thresholds.m[0][7] = 0.5;  // never read, and no p's give it
    const FernFigure figure = CaptureFern();
    ASSERT_EQ(figure.maps.size(), 8u);
    ASSERT_TRUE(CanBeWritten(figure));

    const std::string text = WriteIfs(figure, "huit");
    // Eight rows between the name's line and the view's, bounds' and closing lines; the exact
    // bounds, one per map.
    const std::size_t rows = std::count(text.begin(), text.end(), '\n') - 4;
    EXPECT_EQ(rows, 8u) << text;
    const std::size_t boundsLine = text.find("; vandrel-bounds ");
    ASSERT_NE(boundsLine, std::string::npos) << text;
    const std::string recorded = text.substr(boundsLine, text.find('\n', boundsLine) - boundsLine);
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), ' '), 9) << recorded;

    const IfsReadResult read = ReadIfs(text);
    ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure) << read.message;
    EXPECT_TRUE(SameMaps(read.figure, figure));
    EXPECT_EQ(read.figure.view, figure.view);
    EXPECT_EQ(Bits(read.figure.maps[7].c), Bits(-0.0));

    // Into the model and out again, as Open and Save do.
    InitFern();
    ApplyFern(read.figure);
    EXPECT_TRUE(SameMaps(CaptureFern(), figure));
}

TEST(FernFigureTest, OnlyFiguresOfOneToThirtyTwoMapsWithABoundEachCanBeWritten) {
    const AffineMap half{.5, 0, 0, .5, 0, 0};
    struct Case {
        const char* name;
        std::size_t maps;
        std::size_t bounds;
        bool writable;
    };
    const Case cases[] = {
        {"no map", 0, 0, false},           {"one map", 1, 1, true},
        {"thirty-two maps", 32, 32, true}, {"thirty-three maps", 33, 33, false},
        {"a bound missing", 8, 7, false},  {"a bound too many", 5, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FernFigure figure;
        figure.maps.assign(c.maps, half);
        for (std::size_t k = 0; k < c.bounds; ++k) {
            figure.bounds.push_back((k + 1.0) / c.bounds);
        }
        EXPECT_EQ(CanBeWritten(figure), c.writable);
        if (c.writable) {
            const IfsReadResult read = ReadIfs(WriteIfs(figure, "f"));
            ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure) << read.message;
            EXPECT_EQ(read.figure.maps.size(), c.maps);
        }
    }
    EXPECT_TRUE(SameMaps(FernFigure{}, FernFigure{}));
}

}  // namespace
