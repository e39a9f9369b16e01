#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "FernFile.h"
#include "FernModel.h"
#include "IfsCases.h"
#include "ModelFigure.h"

using namespace FernModel;

namespace {

// The fern as other programs write it: its rows in their own order.
constexpr const char* FOREIGN_ORDER_FERN =
    "fern {\n"
    "    0    0    0  .16 0   0 .01\n"
    "   .85  .04 -.04 .85 0 1.6 .85\n"
    "   .2  -.26  .23 .22 0 1.6 .07\n"
    "  -.15  .28  .26 .24 0 .44 .07\n"
    "}\n";

std::vector<PixelPoint> Table() {
    return {PointTable, PointTable + POINT_COUNT};
}

// A table drawn from a fixed start: the point at the origin and the generator at `seed`.
std::vector<PixelPoint> TableFrom(std::uint32_t seed) {
    point.m[0][0] = 0;
    point.m[1][0] = 0;
    fernRandom.state = seed;
    GenerateFern();
    return Table();
}

FernFigure ReadBack(const FernFigure& figure) {
    const IfsReadResult read = ReadIfs(WriteIfs(figure, "fougere"));
    EXPECT_EQ(read.kind, IfsReadResult::Kind::Figure) << read.message;
    return read.figure;
}

TEST(FernFileTest, StartFernAndChangedFernsComeBackBitForBit) {
    InitFern();
    const FernFigure start = CaptureFern();

    // What the sliders and a controller leave behind: sums and products that no short decimal
    // names, a negative zero and numbers at the ends of the double range.
    A4.m[0][0] = (0.37 - 0.1) + 0.85;
    A4.m[0][1] = 0.04 * (63.0 - 1.0) / 100.0;
    A4.m[1][0] = -0.0;
    A4.m[1][1] = 1.0 / 3.0;
    scale = 50.0 * 1.1 * 1.1 * 0.9;
    panOffset = {-123, 4567};
    const FernFigure changed = CaptureFern();

    FernFigure extreme = start;
    extreme.maps[0] = {std::numeric_limits<double>::denorm_min(), -1e308,     5e-324 * 3, 0.1 + 0.2,
                       -std::numeric_limits<double>::max(),       123456789.0};
    extreme.bounds = {0.0, 1.0 / 3.0, 2.0 / 3.0, 0.0};
    extreme.view = FernView{1e-3, INT32_MIN, INT32_MAX};

    const FernFigure* figures[] = {&start, &changed, &extreme};
    for (const FernFigure* figure : figures) {
        const FernFigure back = ReadBack(*figure);
        EXPECT_TRUE(SameMaps(back, *figure));
        EXPECT_EQ(back.view, figure->view);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(back.maps[k].c),
                      std::bit_cast<std::uint64_t>(figure->maps[k].c));
        }
    }

    // Into the model and out again, as Open and Save do.
    ApplyFern(ReadBack(changed));
    EXPECT_TRUE(SameMaps(CaptureFern(), changed));
    EXPECT_EQ(scale, changed.view->scale);
    EXPECT_EQ(panOffset, (PixelPoint{-123, 4567}));
    scale = 50.0;
    panOffset = {};
}

// Only a figure whose every number reads back is offered to WriteIfs.
TEST(FernFileTest, OnlyFiguresThatReadBackCanBeWritten) {
    InitFern();
    const FernFigure start = CaptureFern();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(FernFigure&)> change;
        bool writable;
    };
    const Case cases[] = {
        {"the start fern", [](FernFigure&) {}, true},
        {"the largest doubles",
         [](FernFigure& f) {
             f.maps[3].a = -std::numeric_limits<double>::max();
             f.view->scale = std::numeric_limits<double>::max();
         },
         true},
        {"no view", [](FernFigure& f) { f.view.reset(); }, true},
        {"an infinite cell", [inf](FernFigure& f) { f.maps[3].a = inf; }, false},
        {"a NaN translation", [nan](FernFigure& f) { f.maps[0].f = nan; }, false},
        {"a NaN bound", [nan](FernFigure& f) { f.bounds[1] = nan; }, false},
        {"an infinite scale", [inf](FernFigure& f) { f.view->scale = inf; }, false},
        {"a zero scale", [](FernFigure& f) { f.view->scale = 0; }, false},
        {"a look of its own",
         [](FernFigure& f) {
             f.look.colours = {0x123456};
             f.look.tone = {0x000000, MAX_BRIGHTNESS, MIN_GAMMA, MIN_VIBRANCY};
             f.look.targetQuality = MAX_TARGET_QUALITY;
         },
         true},
        {"a NaN gamma", [nan](FernFigure& f) { f.look.tone.gamma = nan; }, false},
        {"an infinite brightness", [inf](FernFigure& f) { f.look.tone.brightness = inf; }, false},
        {"an infinite quality", [inf](FernFigure& f) { f.look.targetQuality = -inf; }, false},
        {"a vibrancy above 1", [](FernFigure& f) { f.look.tone.vibrancy = 1.5; }, false},
        {"a zero quality", [](FernFigure& f) { f.look.targetQuality = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FernFigure figure = start;
        c.change(figure);
        EXPECT_EQ(CanBeWritten(figure), c.writable);
        if (c.writable) {
            const FernFigure back = ReadBack(figure);
            EXPECT_TRUE(SameMaps(back, figure));
            EXPECT_EQ(back.view, figure.view);
            EXPECT_EQ(back.look, figure.look);
        }
    }
}

TEST(FernFileTest, WritesShortNumbersThatOtherProgramsRead) {
    InitFern();
    const std::string text = WriteIfs(CaptureFern(), "ma fougère {1}");
    EXPECT_EQ(text.substr(0, text.find('\n')), "ma_fougère__1_ {");
    EXPECT_NE(text.find("\n  0 0 0 0.16 0 0 0.01\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  0.85 0.04 -0.04 0.85 0 1.6 0.85\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; vandrel-view 50 0 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");

    // A program that knows nothing of the comments takes the rows' own p's: here the running
    // sums give the consulted bounds back exactly.
    std::string plain = text;
    plain.erase(plain.find("  ;"), plain.rfind('}') - plain.find("  ;"));
    const IfsReadResult read = ReadIfs(plain);
    ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(read.figure.bounds[k], thresholds.m[0][k]);
    }
    EXPECT_FALSE(read.figure.view);
}

// The window a view was set in: written on a line of its own right after the view's, so that a
// figure of the default look writes what it wrote before plus that line; read back whole; a
// line that gives no usable size is passed over and the view keeps its meaning in pixels.
TEST(FernFileTest, TheViewsWindowIsALineOfItsOwnThatAFaultyValueLeavesOut) {
    InitFern();
    FernFigure figure = CaptureFern();
    const std::string without = WriteIfs(figure, "f");
    figure.window = FernWindow{1920, 1080};
    const std::string with = WriteIfs(figure, "f");
    std::string expected = without;
    expected.insert(expected.find("; vandrel-view 50 0 0\n") + 22,
                    "  ; vandrel-window 1920 1080\n");
    EXPECT_EQ(with, expected);
    const IfsReadResult read = ReadIfs(with);
    ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure);
    EXPECT_EQ(read.figure.window, figure.window);
    EXPECT_EQ(read.figure.view, figure.view);
    EXPECT_FALSE(ReadIfs(without).figure.window);

    // No view, no window: the size alone says nothing.
    FernFigure viewless = figure;
    viewless.view.reset();
    EXPECT_EQ(WriteIfs(viewless, "f").find("vandrel-window"), std::string::npos);

    const struct {
        const char* line;
        std::optional<FernWindow> window;
    } cases[] = {
        {"; vandrel-window 800 600", FernWindow{800, 600}},
        {"; vandrel-window 1 65536", FernWindow{1, 65536}},
        {"; vandrel-window 800", std::nullopt},
        {"; vandrel-window 800 600 2", std::nullopt},
        {"; vandrel-window 0 600", std::nullopt},
        {"; vandrel-window -800 600", std::nullopt},
        {"; vandrel-window 800.5 600", std::nullopt},
        {"; vandrel-window 65537 600", std::nullopt},
        {"; vandrel-window 1e300 600", std::nullopt},
        {"; vandrel-window nan 600", std::nullopt},
        {"; vandrel-window huit 600", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text =
            std::string("f {\n 0.5 0 0 0.5 0 0 1\n ; vandrel-view 40 3 4\n ") + c.line + "\n}\n";
        const IfsReadResult result = ReadIfs(text);
        ASSERT_EQ(result.kind, IfsReadResult::Kind::Figure) << result.message;
        EXPECT_EQ(result.figure.window, c.window);
        EXPECT_EQ(result.figure.view, (FernView{40, 3, 4}));
    }
    InitFern();
}

TEST(FernFileTest, ForeignRowOrderDrawsTheStartFern) {
    InitFern();
    const std::vector<PixelPoint> startTable = TableFrom(1);

    const IfsReadResult read = ReadIfs(FOREIGN_ORDER_FERN);
    ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure) << read.message;
    const FernFigure start = CaptureFern();
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(read.figure.maps[k], start.maps[k]) << "map " << k + 1;
    }
    ApplyFern(read.figure);
    EXPECT_EQ(scale, 50.0);  // no view in the file: it stays
    EXPECT_EQ(TableFrom(1), startTable);
    InitFern();
}

TEST(FernFileTest, MapsGoToTheModelMostProbableLast) {
    struct Case {
        const char* name;
        const char* rows;            // maps told apart by e
        std::vector<double> e;       // e of the figure's maps, the main one last
        std::vector<double> modelE;  // e of A1 .. A4 once in the model
        std::vector<double> p;       // the p's in the model's order, zero maps included
    };
    const Case cases[] = {
        {"one map", "  .5 0 0 .5 7 0 .3\n", {7}, {0, 0, 0, 7}, {0, 0, 0, .3}},
        {"two maps, equal p: the last is the main one",
         "  .5 0 0 .5 1 0 1\n  .5 0 0 .5 2 0 1\n",
         {1, 2},
         {1, 0, 0, 2},
         {1, 0, 0, 1}},
        {"three maps, the main one first",
         "  .5 0 0 .5 1 0 6\n  .5 0 0 .5 2 0 1\n  .5 0 0 .5 3 0 3\n",
         {2, 3, 1},
         {2, 3, 0, 1},
         {1, 3, 0, 6}},
        {"four maps, the main one in the middle",
         "  .5 0 0 .5 1 0 1\n  .5 0 0 .5 2 0 5\n  .5 0 0 .5 3 0 2\n  .5 0 0 .5 4 0 2\n",
         {1, 3, 4, 2},
         {1, 3, 4, 2},
         {1, 2, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IfsReadResult read = ReadIfs(std::string("f {\n") + c.rows + "}\n");
        ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure) << read.message;
        // The figure holds the file's maps only.
        ASSERT_EQ(read.figure.maps.size(), c.e.size());
        ASSERT_EQ(read.figure.bounds.size(), c.e.size());
        for (std::size_t k = 0; k < c.e.size(); ++k) {
            EXPECT_EQ(read.figure.maps[k].e, c.e[k]) << "map " << k;
        }
        EXPECT_EQ(read.figure.bounds.back(), 1.0);
        // The model is filled up to four with zero maps of probability 0 before the main map,
        // with the bounds bit for bit those of the p's with the zero maps among them.
        ApplyFern(read.figure);
        const FernFigure model = CaptureFern();
        ASSERT_EQ(model.maps.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(model.maps[k].e, c.modelE[k]) << "A" << k + 1;
        }
        const std::vector<double> bounds = BoundsFromProbabilities(c.p);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(model.bounds[k], bounds[k]) << "bound " << k;
        }
    }
    // A missing map is a zero map.
    const IfsReadResult one = ReadIfs("f {\n .5 .1 .2 .5 7 8 .3\n}\n");
    ApplyFern(one.figure);
    const FernFigure model = CaptureFern();
    EXPECT_EQ(model.maps[1], AffineMap{});
    EXPECT_EQ(model.maps[3], (AffineMap{.5, .1, .2, .5, 7, 8}));
    InitFern();
}

TEST(FernFileTest, ReadsTheLayoutsOfOtherPrograms) {
    const char* texts[] = {
        // Comments, CRLF line ends, a '+' sign and exponents.
        "; the classic fern\r\nfern {  ; four maps\r\n"
        "  0 0 0 +.16 0 0 .01\r\n .85 .04 -.04 .85 0 1.6 .85 ; main\r\n"
        " .2 -.26 .23 .22 0 1.6 7e-2\r\n -.15 .28 .26 .24 0 .44 .07\r\n}\r\n",
        // The brace on a line of its own, the last row ending with it, a second entry that is
        // not read at all.
        "fern\n{\n  0 0 0 .16 0 0 .01\n .85 .04 -.04 .85 0 1.6 .85\n"
        " .2 -.26 .23 .22 0 1.6 .07\n -.15 .28 .26 .24 0 .44 .07 }\n"
        "broken(3D) {\n 1 2 3\n",
        // Everything on one line.
        "fern { 0 0 0 .16 0 0 .01 }",
        // Lines ended by CR alone, and a mix of line ends.
        "; old style\rfern {\r  0 0 0 .16 0 0 .01\r .85 .04 -.04 .85 0 1.6 .85\r"
        " .2 -.26 .23 .22 0 1.6 .07\r\n -.15 .28 .26 .24 0 .44 .07\n}\r",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const IfsReadResult read = ReadIfs(text);
        ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure) << read.message;
        const double d = read.figure.maps.back().d;
        EXPECT_TRUE(d == 0.85 || d == 0.16);
    }
}

TEST(FernFileTest, FaultsNameTheLine) {
    for (const FaultyIfs& c : FAULTY_IFS) {
        SCOPED_TRACE(c.name);
        const IfsReadResult read = ReadIfs(c.text);
        ASSERT_EQ(read.kind, IfsReadResult::Kind::Invalid);
        EXPECT_EQ(read.line, c.line);
        EXPECT_EQ(read.message.rfind("ligne " + std::to_string(c.line) + " : ", 0), 0u)
            << read.message;
        EXPECT_NE(read.message.find(c.says), std::string::npos) << read.message;
    }
}

TEST(FernFileTest, EmptyAndForeignFilesHoldNoFern) {
    struct Case {
        std::string text;
        IfsReadResult::Kind kind;
    };
    const Case cases[] = {
        {"", IfsReadResult::Kind::Empty},
        {" \n\t\r\n", IfsReadResult::Kind::Empty},
        {"une fougère\nrien d'autre\n", IfsReadResult::Kind::Foreign},
        {"; only a comment { 1 2 3 }\n", IfsReadResult::Kind::Foreign},
        {"{ \"json\": 1 }\n", IfsReadResult::Kind::Foreign},
        {"int main() {\n    return 0;\n}\n", IfsReadResult::Kind::Foreign},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR{", 17), IfsReadResult::Kind::Foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadIfs(c.text).kind, c.kind);
    }
}

TEST(FernFileTest, RecordedBoundsYieldToEditedProbabilities) {
    InitFern();
    std::string text = WriteIfs(CaptureFern(), "fern");
    ASSERT_NE(text.find("; vandrel-bounds "), std::string::npos);
    EXPECT_EQ(ReadIfs(text).figure.bounds[3], 0.0);  // the recorded bounds, cell 3 included

    // The stem's p edited by hand: the recorded bounds no longer belong to these rows.
    text.replace(text.find(" 0.01\n"), 6, " 0.11\n");
    const IfsReadResult edited = ReadIfs(text);
    ASSERT_EQ(edited.kind, IfsReadResult::Kind::Figure);
    EXPECT_DOUBLE_EQ(edited.figure.bounds[0], 0.11 / 1.1);
    EXPECT_EQ(edited.figure.bounds[3], 1.0);
}

// The weights typed come back from the file as typed, while the rows hold the probabilities
// that other programs read; a p edited by hand makes the recorded weights give way.
TEST(FernFileTest, TypedWeightsComeBackAsTyped) {
    InitFern();
    const FernFigure start = CaptureFern();
    struct Case {
        const char* name;
        std::vector<double> weights;
    };
    const Case cases[] = {
        {"four maps", {33, 7, 7, 85}},
        {"weights of any sum, a zero among them", {0.5, 0, 1.0 / 3, 2.75}},
        {"two maps", {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FernFigure figure;
        figure.maps.assign(start.maps.end() - static_cast<std::ptrdiff_t>(c.weights.size()),
                           start.maps.end());
        figure.weights = c.weights;
        figure.bounds = BoundsFromProbabilities(c.weights);
        ASSERT_TRUE(CanBeWritten(figure));
        const std::string text = WriteIfs(figure, "f");
        const IfsReadResult read = ReadIfs(text);
        ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure) << read.message;
        EXPECT_TRUE(SameMaps(read.figure, figure)) << text;
        EXPECT_EQ(read.figure.weights, c.weights) << text;

        // The rows' p's are the probabilities: they sum to 1.
        double sum = 0;
        std::size_t at = 0;
        while ((at = text.find("\n  ", at)) != std::string::npos && text[at + 3] != ';') {
            ++at;
            const std::size_t end = text.find('\n', at);
            sum += std::stod(text.substr(text.rfind(' ', end) + 1, end));
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << text;
    }

    // The first row's p edited by hand: the weights no longer belong to these rows.
    FernFigure figure = start;
    figure.weights = {33, 7, 7, 85};
    figure.bounds = BoundsFromProbabilities(figure.weights);
    std::string text = WriteIfs(figure, "f");
    const std::size_t row = text.find('\n') + 1;
    const std::size_t end = text.find('\n', row);
    text.replace(text.rfind(' ', end) + 1, end - text.rfind(' ', end) - 1, "0.5");
    const IfsReadResult edited = ReadIfs(text);
    ASSERT_EQ(edited.kind, IfsReadResult::Kind::Figure) << text;
    EXPECT_TRUE(edited.figure.weights.empty()) << text;
    // Weights that are no numbers of a weight are not taken either.
    for (const char* line : {"; vandrel-weights 1 2 3", "; vandrel-weights -1 7 7 85",
                             "; vandrel-weights 0 0 0 0", "; vandrel-weights 1 2 3 nan"}) {
        SCOPED_TRACE(line);
        const IfsReadResult read =
            ReadIfs(std::string("f {\n  0 0 0 .16 0 0 .01\n  .85 .04 -.04 .85 0 1.6 .85\n"
                                "  .2 -.26 .23 .22 0 1.6 .07\n  -.15 .28 .26 .24 0 .44 .07\n  ") +
                    line + "\n}\n");
        ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure);
        EXPECT_TRUE(read.figure.weights.empty());
    }
    InitFern();
}

}  // namespace

namespace {

// A look that no setting of leaves at its default, in numbers that no short decimal names.
FernLook UnusualLook() {
    FernLook look;
    look.colours = {0x000000, 0xFFFFFF, DefaultMapRgb(2), 0x0A0B0C};
    look.tone.background = 0x102030;
    look.tone.brightness = 1.0 / 3.0;
    look.tone.gamma = 0.1 + 0.2 + 2.0;
    look.tone.vibrancy = 0.7 * 0.3;
    look.targetQuality = 333.0 + 1.0 / 7.0;
    look.tone.filterRadius = 1.0 / 3.0;
    look.tone.estimatorRadius = 0.1 + 0.2;
    look.tone.estimatorMinimum = 0.01;
    look.tone.estimatorCurve = 0.7;
    look.tone.highlightPower = 0.0;
    look.tone.earlyClip = true;
    look.tone.supersample = 3;
    return look;
}

TEST(FernFileTest, TheLookComesBackBitForBitInCommentLines) {
    InitFern();
    FernFigure figure = CaptureFern();
    figure.look = UnusualLook();
    const std::string text = WriteIfs(figure, "fougere");
    EXPECT_NE(text.find("\n  ; vandrel-colours 000000 FFFFFF F58231 0A0B0C\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  ; vandrel-background 102030\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  ; vandrel-gamma 2.3\n"), std::string::npos) << text;
    const FernFigure back = ReadBack(figure);
    EXPECT_EQ(back.look, figure.look);
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    EXPECT_EQ(bits(back.look.tone.brightness), bits(1.0 / 3.0));
    EXPECT_EQ(bits(back.look.targetQuality), bits(333.0 + 1.0 / 7.0));

    // Other programs skip the lines: without them the file is the same figure, default look.
    std::string plain = text;
    while (plain.find("  ; vandrel-") != std::string::npos) {
        const std::size_t at = plain.find("  ; vandrel-");
        plain.erase(at, plain.find('\n', at) + 1 - at);
    }
    const IfsReadResult read = ReadIfs(plain);
    ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure);
    EXPECT_EQ(read.figure.maps, figure.maps);
    EXPECT_EQ(read.figure.look, FernLook{});
}

TEST(FernFileTest, TheDefaultLookWritesNoLineAndTheTextOfBefore) {
    InitFern();
    FernFigure figure = CaptureFern();
    const std::string before =
        "fougere {\n"
        "  0 0 0 0.16 0 0 0.01\n"
        "  0.2 -0.26 0.23 0.22 0 1.6 0.07\n"
        "  -0.15 0.28 0.26 0.24 0 0.44 0.06999999999999999\n"
        "  0.85 0.04 -0.04 0.85 0 1.6 0.85\n"
        "  ; vandrel-view 50 0 0\n"
        "  ; vandrel-bounds 0.01 0.08 0.15 0\n"
        "}\n";
    EXPECT_EQ(WriteIfs(figure, "fougere"), before);
    // The default colours written out, or some of them, are still the default look.
    figure.look.colours = {DefaultMapRgb(0), DefaultMapRgb(1), DefaultMapRgb(2), DefaultMapRgb(3),
                           0x123456};
    EXPECT_EQ(WriteIfs(figure, "fougere"), before);
    figure.look.colours = {0xFF000000u | DefaultMapRgb(0)};
    EXPECT_EQ(WriteIfs(figure, "fougere"), before);
}

// Colours are written in the rows' order: a file whose rows are put in another order by hand,
// or that has fewer rows than the model's four maps, keeps each colour with its row.
TEST(FernFileTest, ColoursStayWithTheirRows) {
    const IfsReadResult foreign = ReadIfs(
        "fern {\n"
        "  .85 .04 -.04 .85 0 1.6 .85\n"
        "  0 0 0 .16 0 0 .01\n"
        "  .2 -.26 .23 .22 0 1.6 .07\n"
        "  -.15 .28 .26 .24 0 .44 .07\n"
        "  ; vandrel-colours 111111 222222 333333 444444\n"
        "}\n");
    ASSERT_EQ(foreign.kind, IfsReadResult::Kind::Figure);
    // The most probable row goes last, as the main map, with its colour.
    EXPECT_EQ(foreign.figure.maps[3].a, 0.85);
    EXPECT_EQ(MapColours(foreign.figure.look, 4),
              (std::vector<std::uint32_t>{0x222222, 0x333333, 0x444444, 0x111111}));

    const IfsReadResult two = ReadIfs(
        "dragon {\n"
        "  .5 -.5 .5 .5 0 0 .5\n"
        "  -.5 -.5 .5 -.5 1 0 .5\n"
        "  ; vandrel-colours abcdef 000000\n"
        "}\n");
    ASSERT_EQ(two.kind, IfsReadResult::Kind::Figure);
    EXPECT_EQ(MapColours(two.figure.look, 2), (std::vector<std::uint32_t>{0xABCDEF, 0x000000}));
}

// Look lines are comments: a fault in one never makes the file unreadable, never brings in a
// number that is not finite or out of its range, and costs only that setting.
TEST(FernFileTest, FaultyLookLinesKeepTheDefaultsOfWhatTheySay) {
    struct Case {
        const char* line;
        std::function<void(FernLook&)> expected;
    };
    const auto unchanged = [](FernLook&) {};
    const Case cases[] = {
        {"vandrel-gamma nan", unchanged},
        {"vandrel-gamma inf", unchanged},
        {"vandrel-gamma -inf", unchanged},
        {"vandrel-gamma 1e999", unchanged},
        {"vandrel-gamma 0", unchanged},
        {"vandrel-gamma -2", unchanged},
        {"vandrel-gamma 3 4", unchanged},
        {"vandrel-gamma", unchanged},
        {"vandrel-gamma 3,5", unchanged},
        {"vandrel-gamma 0x10", unchanged},
        {"VANDREL-GAMMA 3", unchanged},
        {"vandrel-gamma 3", [](FernLook& l) { l.tone.gamma = 3; }},
        {"vandrel-brightness -1", unchanged},
        {"vandrel-brightness 0", unchanged},
        {"vandrel-brightness 1e6", unchanged},
        {"vandrel-brightness +2.5", [](FernLook& l) { l.tone.brightness = 2.5; }},
        {"vandrel-vibrancy 1.5", unchanged},
        {"vandrel-vibrancy -0.1", unchanged},
        {"vandrel-vibrancy 0", [](FernLook& l) { l.tone.vibrancy = 0; }},
        {"vandrel-quality 0", unchanged},
        {"vandrel-quality -5", unchanged},
        {"vandrel-quality 1e300", unchanged},
        {"vandrel-quality 10", [](FernLook& l) { l.targetQuality = 10; }},
        {"vandrel-filter -0.5", unchanged},
        {"vandrel-filter 0", [](FernLook& l) { l.tone.filterRadius = 0; }},
        {"vandrel-estimator 1e3", unchanged},
        {"vandrel-estimator 9", [](FernLook& l) { l.tone.estimatorRadius = 9; }},
        {"vandrel-estimator-minimum nan", unchanged},
        {"vandrel-estimator-minimum 0.5", [](FernLook& l) { l.tone.estimatorMinimum = 0.5; }},
        {"vandrel-estimator-curve 3", unchanged},
        {"vandrel-estimator-curve 1", [](FernLook& l) { l.tone.estimatorCurve = 1; }},
        {"vandrel-highlight -1", unchanged},
        {"vandrel-highlight 2", [](FernLook& l) { l.tone.highlightPower = 2; }},
        {"vandrel-early-clip 0.5", unchanged},
        {"vandrel-early-clip 2", unchanged},
        {"vandrel-early-clip 1", [](FernLook& l) { l.tone.earlyClip = true; }},
        {"vandrel-supersample 2.5", unchanged},
        {"vandrel-supersample 5", unchanged},
        {"vandrel-supersample 4", [](FernLook& l) { l.tone.supersample = 4; }},
        {"vandrel-background 12345", unchanged},
        {"vandrel-background GGGGGG", unchanged},
        {"vandrel-background #000000", unchanged},
        {"vandrel-background -00000", unchanged},
        {"vandrel-background 000000 000000", unchanged},
        {"vandrel-background 000000", [](FernLook& l) { l.tone.background = 0; }},
        {"vandrel-background c0ffee", [](FernLook& l) { l.tone.background = 0xC0FFEE; }},
        {"vandrel-colours", unchanged},
        {"vandrel-colours zz 12345 1234567 +12345", unchanged},
        // A faulty colour leaves its map the default; colours past the rows are passed over.
        {"vandrel-colours 123456 nope -1 654321 ABCDEF 999999 888888",
         [](FernLook& l) {
             l.colours = {0x123456, DefaultMapRgb(1), DefaultMapRgb(2), 0x654321};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The rows in the game's order, the main map last, so that colours fall where written.
        const std::string text =
            "fern {\n"
            "  0 0 0 .16 0 0 .01\n"
            "  .2 -.26 .23 .22 0 1.6 .07\n"
            "  -.15 .28 .26 .24 0 .44 .07\n"
            "  .85 .04 -.04 .85 0 1.6 .85\n"
            "  ; " +
            std::string(c.line) + "\n}\n";
        const IfsReadResult read = ReadIfs(text);
        ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure) << read.message;
        FernLook expected;
        c.expected(expected);
        EXPECT_EQ(read.figure.look, expected);
        EXPECT_TRUE(CanBeWritten(read.figure));
    }
}

// Look lines cut and spliced at random: the file always reads, with a look in range that
// writes and reads back unchanged.
TEST(FernFileTest, MangledLookLinesAlwaysGiveAWritableLook) {
    const std::string rows =
        "fern {\n  0 0 0 .16 0 0 .01\n  .2 -.26 .23 .22 0 1.6 .07\n"
        "  -.15 .28 .26 .24 0 .44 .07\n  .85 .04 -.04 .85 0 1.6 .85\n";
    const std::string lines =
        "; vandrel-colours 000000 FFFFFF F58231 0A0B0C\n; vandrel-background 102030\n"
        "; vandrel-brightness 0.3333333333333333\n; vandrel-gamma 2.3\n"
        "; vandrel-vibrancy 0.21\n; vandrel-quality 333.14285714285717\n";
    const std::string alphabet = " .-+eE0123456789abcdefABCDEFxn#i";
    FernRandom random;
    for (int round = 0; round < 2000; ++round) {
        std::string look = lines;
        const int edits = 1 + random.Next() % 6;
        for (int e = 0; e < edits && !look.empty(); ++e) {
            std::size_t at = static_cast<std::size_t>(random.Next()) % look.size();
            if (look[at] == '\n' || look[at] == ';') {
                continue;  // the lines stay comment lines
            }
            const char c = alphabet[static_cast<std::size_t>(random.Next()) % alphabet.size()];
            if (random.Next() % 2 == 0) {
                look.insert(at, 1, c);
            } else {
                look[at] = c;
            }
        }
        const std::string text = rows + look + "}\n";
        const IfsReadResult read = ReadIfs(text);
        ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure) << text;
        const FernLook& got = read.figure.look;
        EXPECT_TRUE(LookInRange(got)) << text;
        EXPECT_TRUE(CanBeWritten(read.figure)) << text;
        EXPECT_EQ(ReadBack(read.figure).look, got) << text;
    }
}

// Texts near a valid one, cut and spliced at random: the reader either takes a figure it can
// write and read back unchanged, or says why not; it never reads out of bounds (run under
// AddressSanitizer) or takes a figure with bounds out of order.
TEST(FernFileTest, MangledTextsAreReadOrRefusedCleanly) {
    const std::string base = std::string("; header\n") + FOREIGN_ORDER_FERN +
                             "second {\n 1 2 3 4 5 6 7\n}\n; vandrel-view 40 1 2\n";
    const std::string alphabet = "{};\n\r\t .-+eE0123456789x(3D)";
    FernRandom random;
    int figures = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        const int edits = 1 + random.Next() % 6;
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = static_cast<std::size_t>(random.Next()) % text.size();
            const char c = alphabet[static_cast<std::size_t>(random.Next()) % alphabet.size()];
            switch (random.Next() % 3) {
                case 0:
                    text.erase(at, 1 + random.Next() % 8);
                    break;
                case 1:
                    text.insert(at, 1, c);
                    break;
                default:
                    text[at] = c;
                    break;
            }
        }
        const IfsReadResult read = ReadIfs(text);
        if (read.kind == IfsReadResult::Kind::Invalid) {
            EXPECT_GT(read.line, 0) << text;
            EXPECT_FALSE(read.message.empty());
            continue;
        }
        if (read.kind != IfsReadResult::Kind::Figure) {
            continue;
        }
        ++figures;
        const auto& t = read.figure.bounds;
        EXPECT_TRUE(std::is_sorted(t.begin(), t.end()) && 0 <= t.front() && t.back() <= 1) << text;
        EXPECT_TRUE(SameMaps(ReadBack(read.figure), read.figure)) << text;
    }
    EXPECT_GT(figures, 100);
}

}  // namespace
