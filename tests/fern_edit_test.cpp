// The edits of the transformations table on whole figures: the order of the maps, the main map
// last, the probabilities each map keeps, and what is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "FernEdit.h"
#include "FernModel.h"

namespace {

// Four maps told apart by a (3, 5, 7, 11: halves of them are none of them), of probabilities
// 0.1, 0.2, 0.3 and 0.4; the main map is the one of a = 11.
FernFigure Tagged(const std::vector<double>& tags, const std::vector<double>& p) {
    FernFigure figure;
    for (double tag : tags) {
        // Only a and e differ between maps (e is a / 10, so tag 11 gives e = 1.1); b, c, d and f
        // are shared, so Tags is enough to tell the maps apart.
        figure.maps.push_back({tag, 0.1, -0.1, 0.5, tag / 10, 1.0});
    }
    // The probabilities need not sum to 1; ExpectProbabilities compares them only after
    // normalising.
    figure.bounds = BoundsFromProbabilities(p);
    return figure;
}

FernFigure Four() {
    return Tagged({3, 5, 7, 11}, {0.1, 0.2, 0.3, 0.4});
}

// Reading a back from each map in turn is how the tests observe the maps' order after an edit.
std::vector<double> Tags(const FernFigure& figure) {
    std::vector<double> tags;
    for (const AffineMap& m : figure.maps) {
        tags.push_back(m.a);
    }
    return tags;
}

// The expected values are divided by their own sum, so cases can list raw shares. For example,
// {0.1, 0.2, 0.3, 0.4, 0.4} sums to 1.4, which makes the main map's expected share 0.4 / 1.4 ≈
// 0.2857.
void ExpectProbabilities(const FernFigure& figure, std::vector<double> p) {
    double total = 0;
    for (double v : p) {
        total += v;
    }
    // There must be one bound per map. The check is an assertion so that the indexing below cannot
    // run past got.
    ASSERT_EQ(figure.bounds.size(), figure.maps.size());
    const std::vector<double> got = MapProbabilities(figure);
    for (std::size_t k = 0; k < p.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(got[k], p[k] / total, 1e-12);
    }
    // The last bound must be exactly 1.0, not merely close to it.
    EXPECT_EQ(figure.bounds.back(), 1.0);
}

// Each case lists the map order as tags (the a coefficients) and the expected raw shares. Added
// copies are halved, so a copy of A2 has a = 2.5. A copy of the main map goes in just before it,
// while a duplicate of the main map goes after it. Either way the original main map ends up last.
TEST(FernEdit, EditsKeepEachMapsProbabilityAndTheMainMapLast) {
    struct Case {
        const char* name;
        std::function<EditResult(const FernFigure&)> edit;
        std::vector<double> tags;
        std::vector<double> p;
    };
    // Setting the probability column takes a percentage: 50 becomes a share of 0.5 beside the
    // untouched 0.1, 0.3 and 0.4. Setting the main map to 0 % is accepted because the other maps
    // still draw.
    const Case cases[] = {
        {"add a copy of the main map",
         [](auto& f) { return AddMap(f, -1); },
         {3, 5, 7, 5.5, 11},
         {0.1, 0.2, 0.3, 0.4, 0.4}},
        {"add a copy of A2",
         [](auto& f) { return AddMap(f, 1); },
         {3, 5, 7, 2.5, 11},
         {0.1, 0.2, 0.3, 0.2, 0.4}},
        {"duplicate A2",
         [](auto& f) { return DuplicateMap(f, 1); },
         {3, 5, 5, 7, 11},
         {0.1, 0.2, 0.2, 0.3, 0.4}},
        {"duplicate the main map",
         [](auto& f) { return DuplicateMap(f, 3); },
         {3, 5, 7, 11, 11},
         {0.1, 0.2, 0.3, 0.4, 0.4}},
        {"delete A2", [](auto& f) { return DeleteMap(f, 1); }, {3, 7, 11}, {0.1, 0.3, 0.4}},
        {"delete the main map",
         [](auto& f) { return DeleteMap(f, 3); },
         {3, 5, 7},
         {0.1, 0.2, 0.3}},
        {"move A3 up",
         [](auto& f) { return MoveMapUp(f, 2); },
         {3, 7, 5, 11},
         {0.1, 0.3, 0.2, 0.4}},
        {"move A1 down",
         [](auto& f) { return MoveMapDown(f, 0); },
         {5, 3, 7, 11},
         {0.2, 0.1, 0.3, 0.4}},
        {"make A1 the main map",
         [](auto& f) { return MakeMainMap(f, 0); },
         {5, 7, 11, 3},
         {0.2, 0.3, 0.4, 0.1}},
        {"A2 at 50 %",
         [](auto& f) { return SetMapValue(f, 1, COLUMN_PROBABILITY, 50); },
         {3, 5, 7, 11},
         {0.1, 0.5, 0.3, 0.4}},
        {"the main map at 0 %",
         [](auto& f) { return SetMapValue(f, 3, COLUMN_PROBABILITY, 0); },
         {3, 5, 7, 11},
         {0.1, 0.2, 0.3, 0}},
    };
    // Each case starts from a fresh Four(), so edits never compound from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditResult result = c.edit(Four());
        // EditResult tests true only when the edit was taken, and only then is result.figure read.
        ASSERT_TRUE(result);
        EXPECT_EQ(Tags(*result.figure), c.tags);
        ExpectProbabilities(*result.figure, c.p);
    }
}

// Each map keeps its colour wherever an edit puts it; a new map gets a colour no map has, here
// the first default one; the tone settings stay.
TEST(FernEdit, ColoursFollowTheirMapsThroughEveryEdit) {
    // The colours repeat the tags, so each expected colour list reads like the expected order of
    // the maps.
    FernFigure four = Four();
    four.look.colours = {0x000003, 0x000005, 0x000007, 0x00000B};
    four.look.tone = {0x000000, 2.0, 3.0, 0.5};
    four.look.targetQuality = 300;
    // None of 3, 5, 7 or 11 equals this colour, so a new map takes it.
    const std::uint32_t fresh = DefaultMapRgb(0);
    struct Case {
        const char* name;
        std::function<EditResult(const FernFigure&)> edit;
        std::vector<std::uint32_t> colours;
    };
    const Case cases[] = {
        {"add a copy of the main map", [](auto& f) { return AddMap(f, -1); }, {3, 5, 7, fresh, 11}},
        {"duplicate A2", [](auto& f) { return DuplicateMap(f, 1); }, {3, 5, fresh, 7, 11}},
        {"delete A2", [](auto& f) { return DeleteMap(f, 1); }, {3, 7, 11}},
        {"delete the main map", [](auto& f) { return DeleteMap(f, 3); }, {3, 5, 7}},
        {"move A3 up", [](auto& f) { return MoveMapUp(f, 2); }, {3, 7, 5, 11}},
        {"move A1 down", [](auto& f) { return MoveMapDown(f, 0); }, {5, 3, 7, 11}},
        {"make A1 the main map", [](auto& f) { return MakeMainMap(f, 0); }, {5, 7, 11, 3}},
        {"probabilities by area", [](auto& f) { return AreaProbabilities(f); }, {3, 5, 7, 11}},
        {"A2 at 50 %",
         [](auto& f) { return SetMapValue(f, 1, COLUMN_PROBABILITY, 50); },
         {3, 5, 7, 11}},
        {"a coefficient", [](auto& f) { return SetMapValue(f, 2, COLUMN_E, 4); }, {3, 5, 7, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditResult result = c.edit(four);
        ASSERT_TRUE(result);
        const FernLook& look = result.figure->look;
        // MapColours is asked for one colour per map of the edited figure, so deletions shrink the
        // list.
        EXPECT_EQ(MapColours(look, static_cast<int>(result.figure->maps.size())), c.colours);
        EXPECT_EQ(look.tone, four.look.tone);
        EXPECT_EQ(look.targetQuality, four.look.targetQuality);
    }
}

TEST(FernEdit, DefaultColoursStayWithTheirMapsAndComeBackToNoColoursAtAll) {
    const FernFigure four = Four();
    // These are the colours an empty look gives to five maps.
    const std::vector<std::uint32_t> d = MapColours(FernLook{}, 5);
    // The main map keeps its colour behind the new map, which takes the first colour unused.
    const EditResult added = AddMap(four, -1);
    ASSERT_TRUE(added);
    // The main map keeps d[3] as it moves to slot 4. The new map takes d[4], because d[0] to d[3]
    // are still in use.
    EXPECT_EQ(MapColours(added.figure->look, 5),
              (std::vector<std::uint32_t>{d[0], d[1], d[2], d[4], d[3]}));
    const EditResult deleted = DeleteMap(four, 0);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(MapColours(deleted.figure->look, 3), (std::vector<std::uint32_t>{d[1], d[2], d[3]}));

    // Back in their places, the maps have their default colours and the look says none.
    const EditResult up = MoveMapUp(four, 2);
    ASSERT_TRUE(up);
    // Once two maps have swapped places, their colours no longer match the defaults for their
    // slots, so the look has to record them.
    EXPECT_FALSE(up.figure->look.colours.empty());
    const EditResult back = MoveMapDown(*up.figure, 1);
    ASSERT_TRUE(back);
    // After moving back, every colour is again its slot's default, so the look compares equal to
    // an empty one.
    EXPECT_EQ(back.figure->look, FernLook{});
}

TEST(FernEdit, ACoefficientChangesThatCellAloneAndKeepsTheBoundsBitForBit) {
    const FernFigure before = Four();
    // cells is indexed by column, so the loop takes COLUMN_A through COLUMN_F to be 0 through 5,
    // in the order a through f.
    for (int column = COLUMN_A; column <= COLUMN_F; ++column) {
        SCOPED_TRACE(column);
        const EditResult result = SetMapValue(before, 2, column, -2.5);
        ASSERT_TRUE(result);
        FernFigure expected = before;
        double* const cells[] = {&expected.maps[2].a, &expected.maps[2].b, &expected.maps[2].c,
                                 &expected.maps[2].d, &expected.maps[2].e, &expected.maps[2].f};
        *cells[column] = -2.5;
        // expected differs from before only in the one cell just set, so any other change shows up
        // here.
        EXPECT_TRUE(SameMaps(*result.figure, expected));
        EXPECT_EQ(Coefficient(result.figure->maps[2], column), -2.5);
    }
}

TEST(FernEdit, EditsThatDoNotApplyAreRefusedAndSayWhyWhenItMatters) {
    FernFigure one;
    one.maps = {{0.5, 0, 0, 0.5, 0, 0}};
    one.bounds = {1.0};
    const FernFigure full =
        Tagged(std::vector<double>(MAX_MAPS, 3.0), std::vector<double>(MAX_MAPS, 1.0));
    // Only the main map (p = 1) draws here, so zeroing or deleting it would leave every
    // probability at zero.
    const FernFigure onlyMainDraws = Tagged({3, 5, 11}, {0, 0, 1});
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<EditResult()> edit;
        const char* says;  // a part of the reason; empty for a greyed command
    };
    const Case cases[] = {
        {"delete the last remaining map", [&] { return DeleteMap(one, 0); }, ""},
        {"move the first map up", [] { return MoveMapUp(Four(), 0); }, ""},
        {"move the main map up", [] { return MoveMapUp(Four(), 3); }, ""},
        {"move the map before the main map down", [] { return MoveMapDown(Four(), 2); }, ""},
        {"make the main map main", [] { return MakeMainMap(Four(), 3); }, ""},
        {"add past the limit", [&] { return AddMap(full, 0); }, ""},
        {"duplicate past the limit", [&] { return DuplicateMap(full, 0); }, ""},
        {"no such map", [] { return DuplicateMap(Four(), 4); }, ""},
        {"a negative probability", [] { return SetMapValue(Four(), 1, COLUMN_PROBABILITY, -1); },
         "négative"},
        {"a coefficient that is not a number", [] { return SetMapValue(Four(), 1, COLUMN_A, nan); },
         "nombre fini"},
        {"the only probability set to 0",
         [&] { return SetMapValue(onlyMainDraws, 2, COLUMN_PROBABILITY, 0); },
         "Toutes les probabilités seraient nulles"},
        {"the only map that draws deleted", [&] { return DeleteMap(onlyMainDraws, 2); },
         "Toutes les probabilités seraient nulles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditResult result = c.edit();
        EXPECT_FALSE(result);
        // An empty says means the command is simply unavailable and gives no message. Otherwise
        // the reason must contain says as a substring.
        if (*c.says == '\0') {
            EXPECT_TRUE(result.refusal.empty()) << result.refusal;
        } else {
            EXPECT_NE(result.refusal.find(c.says), std::string::npos) << result.refusal;
        }
    }
}

TEST(FernEdit, AddedMapIsHalfItsModelMovedAsideWithinTheFigure) {
    // The Sierpinski triangle fills the unit square's lower left half: its extent is [0, 1]².
    FernFigure triangle;
    // The copy of the main map is inserted before it, at index 2, and the main map moves to index
    // 3.
    triangle.maps = {{0.5, 0, 0, 0.5, 0, 0}, {0.5, 0, 0, 0.5, 0.5, 0}, {0.5, 0, 0, 0.5, 0.25, 0.5}};
    triangle.bounds = BoundsFromProbabilities({1, 1, 1});
    const EditResult result = AddMap(triangle, -1);
    ASSERT_TRUE(result);
    const AffineMap& copy = result.figure->maps[2];
    EXPECT_EQ(copy.a, 0.25);
    EXPECT_EQ(copy.d, 0.25);
    // Halved about the figure's centre (0.5, 0.5), then a quarter of its width to the right.
    EXPECT_NEAR(copy.e, 0.5 * 0.25 + 0.25 + 0.25, 0.02);
    EXPECT_NEAR(copy.f, 0.5 * 0.5 + 0.25, 0.02);
}

TEST(FernEdit, AreaProbabilitiesFollowTheDeterminantWithAFloorForFlatMaps) {
    FernFigure figure;
    figure.maps = {
        {0.5, 0, 0, 0.5, 0, 0},      // area 0.25
        {0, 1, -0.5, 0, 0, 0},       // area 0.5, turned
        {0.5, 0.5, 0.5, 0.5, 0, 0},  // flat
        {-0.5, 0, 0, 0.5, 0, 0},     // area 0.25, mirrored
    };
    figure.bounds = BoundsFromProbabilities({1, 1, 1, 1});
    const EditResult result = AreaProbabilities(figure);
    ASSERT_TRUE(result);
    // Only the bounds may change; every map's coefficients must stay the same.
    EXPECT_TRUE(result.figure->maps == figure.maps);
    ExpectProbabilities(*result.figure, {0.25, 0.5, 0.005, 0.25});

    // Every map flat: equal shares.
    FernFigure flat = figure;
    for (AffineMap& m : flat.maps) {
        // 1 × 4 − 2 × 2 = 0, so every map is flat. With no areas to compare, each map gets an
        // equal share.
        m = {1, 2, 2, 4, 0, 0};
    }
    const EditResult even = AreaProbabilities(flat);
    ASSERT_TRUE(even);
    ExpectProbabilities(*even.figure, {1, 1, 1, 1});
}

TEST(FernEdit, TypedNumbersTakeACommaOrAPointAndNothingElse) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"0,5", 0.5},           {" -1.25 ", -1.25},
        {"1e-3", 0.001},        {"+2", 2.0},
        {"-0,75", -0.75},       {"", std::nullopt},
        {"abc", std::nullopt},  {"1,2.3", std::nullopt},
        {"1..2", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt},  {"1e400", std::nullopt},
        {"0,5x", std::nullopt}, {"+-1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseUserNumber(c.text), c.value);
    }
}

TEST(FernEdit, WheelStepsFitTheValueAndLandOnRoundNumbers) {
    const struct {
        double value;
        bool fine;
        double step;
    } steps[] = {
        // About 1% of the value, as 1, 2 or 5 times a power of ten.
        {0, false, 0.001}, {0.85, false, 0.01},  {0.69, false, 0.005}, {12, false, 0.1},
        {-250, false, 2},  {33, false, 0.5},     {1e-9, false, 0.001}, {12, true, 0.01},
        {0, true, 0.0001}, {0.69, true, 0.0005},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.value);
        EXPECT_DOUBLE_EQ(WheelStep(c.value, c.fine), c.step);
    }
    // These are exact comparisons, so each stepped result must equal the literal's double.
    EXPECT_EQ(Stepped(0.85, 0.01, 1), 0.86);
    EXPECT_EQ(Stepped(0.85, 0.01, -3), 0.82);
    // 0.8537 plus one step lands on 0.855, not 0.8547, so the result is snapped to the step's
    // grid.
    EXPECT_EQ(Stepped(0.8537, 0.001, 1), 0.855);
    EXPECT_EQ(Stepped(250, 10, -1), 240);
}

}  // namespace
