// Morphs between figures: every number on its straight line at a quarter, a half and the end,
// maps matched by their place with the main map last, a map of one side only fading through
// its probability, and changes made during a morph carried on top of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "FernMorph.h"

namespace {

// A figure written out by its parts: each map's row and probability, the view, the look.
struct Recipe {
    std::vector<AffineMap> maps;
    std::vector<double> p;
    FernView view;
    std::vector<std::uint32_t> colours;
    ToneSettings tone;
    double quality;
};

FernFigure Build(const Recipe& recipe) {
    FernFigure figure;
    figure.maps = recipe.maps;
    double sum = 0;
    for (double p : recipe.p) {
        sum += p;
        figure.bounds.push_back(sum);
    }
    figure.view = recipe.view;
    figure.look.colours = recipe.colours;
    figure.look.tone = recipe.tone;
    figure.look.targetQuality = recipe.quality;
    return figure;
}

const Recipe FOUR = {
    {{0, 0, 0, 0.16, 0, 0},
     {0.2, -0.26, 0.23, 0.22, 0, 1.6},
     {-0.15, 0.28, 0.26, 0.24, 0, 0.44},
     {0.85, 0.04, -0.04, 0.85, 0, 1.6}},
    {0.01, 0.07, 0.07, 0.85},
    {50, 10, -20},
    {0x102030, 0xF0E0D0, 0x00FF00, 0x808080},
    {0xFFFFFF, 1.0, 2.2, 1.0},
    1000,
};

// One more map than FOUR, between A3 and the main map, and other numbers everywhere.
const Recipe FIVE = {
    {{0.5, 0, 0, 0.5, 0, 0},
     {0.5, 0, 0, 0.5, 0.5, 0},
     {0.5, 0, 0, 0.5, 0.25, 0.5},
     {0.3, 0.1, -0.1, 0.3, 0.7, 0.2},
     {0.6, -0.2, 0.2, 0.6, 0.1, 0.1}},
    {0.2, 0.2, 0.2, 0.1, 0.3},
    {80, -31, 45},
    {0x204060, 0x0000FF, 0xFF0000, 0x123456, 0x000000},
    {0x000000, 3.0, 1.0, 0.5, 2.0, 6.0, 0.5, 1.2, true, 3.0, 4},
    500,
};

// Where slot k of a morph between figures of n and m maps is in a figure of `count` maps:
// A1 to A3 and the extra maps by their order, the main map last; -1 when it has none there.
int Place(int k, int slots, int count) {
    if (k == slots - 1) {
        return count - 1;
    }
    return k < count - 1 ? k : -1;
}

double Line(double from, double to, double t) {
    return from + (to - from) * t;
}

int Channel(std::uint32_t rgb, int shift) {
    return static_cast<int>((rgb >> shift) & 0xFF);
}

// The figure at t checked against the straight lines between the two recipes, computed here from
// the recipes' own numbers.
void ExpectOnTheLines(const FernFigure& at, const Recipe& from, const Recipe& to, double t) {
    const int n = static_cast<int>(from.maps.size());
    const int m = static_cast<int>(to.maps.size());
    const int slots = std::max(n, m);
    ASSERT_EQ(at.maps.size(), static_cast<std::size_t>(slots));
    ASSERT_EQ(at.bounds.size(), static_cast<std::size_t>(slots));
    double expectedBound = 0;
    for (int k = 0; k < slots; ++k) {
        SCOPED_TRACE(k);
        const int i = Place(k, slots, n);
        const int j = Place(k, slots, m);
        // A map missing on one side keeps the other's row and colour and has no draws there.
        const AffineMap& a = i >= 0 ? from.maps[i] : to.maps[j];
        const AffineMap& b = j >= 0 ? to.maps[j] : from.maps[i];
        const AffineMap& got = at.maps[k];
        EXPECT_NEAR(got.a, Line(a.a, b.a, t), 1e-12);
        EXPECT_NEAR(got.b, Line(a.b, b.b, t), 1e-12);
        EXPECT_NEAR(got.c, Line(a.c, b.c, t), 1e-12);
        EXPECT_NEAR(got.d, Line(a.d, b.d, t), 1e-12);
        EXPECT_NEAR(got.e, Line(a.e, b.e, t), 1e-12);
        EXPECT_NEAR(got.f, Line(a.f, b.f, t), 1e-12);
        expectedBound += Line(i >= 0 ? from.p[i] : 0.0, j >= 0 ? to.p[j] : 0.0, t);
        if (k + 1 < slots) {
            EXPECT_NEAR(at.bounds[k], expectedBound, 1e-12);
        }
        const std::uint32_t ca = i >= 0 ? from.colours[i] : to.colours[j];
        const std::uint32_t cb = j >= 0 ? to.colours[j] : from.colours[i];
        ASSERT_LT(static_cast<std::size_t>(k), at.look.colours.size());
        for (int shift : {16, 8, 0}) {
            EXPECT_EQ(Channel(at.look.colours[k], shift),
                      std::lround(Line(Channel(ca, shift), Channel(cb, shift), t)));
        }
    }
    ASSERT_TRUE(at.view.has_value());
    EXPECT_NEAR(at.view->scale, Line(from.view.scale, to.view.scale, t), 1e-12);
    EXPECT_EQ(at.view->panX, std::lround(Line(from.view.panX, to.view.panX, t)));
    EXPECT_EQ(at.view->panY, std::lround(Line(from.view.panY, to.view.panY, t)));
    for (int shift : {16, 8, 0}) {
        EXPECT_EQ(Channel(at.look.tone.background, shift),
                  std::lround(Line(Channel(from.tone.background, shift),
                                   Channel(to.tone.background, shift), t)));
    }
    EXPECT_NEAR(at.look.tone.brightness, Line(from.tone.brightness, to.tone.brightness, t), 1e-12);
    EXPECT_NEAR(at.look.tone.gamma, Line(from.tone.gamma, to.tone.gamma, t), 1e-12);
    EXPECT_NEAR(at.look.tone.vibrancy, Line(from.tone.vibrancy, to.tone.vibrancy, t), 1e-12);
    EXPECT_NEAR(at.look.tone.filterRadius, Line(from.tone.filterRadius, to.tone.filterRadius, t),
                1e-12);
    EXPECT_NEAR(at.look.tone.estimatorRadius,
                Line(from.tone.estimatorRadius, to.tone.estimatorRadius, t), 1e-12);
    EXPECT_NEAR(at.look.tone.estimatorMinimum,
                Line(from.tone.estimatorMinimum, to.tone.estimatorMinimum, t), 1e-12);
    EXPECT_NEAR(at.look.tone.estimatorCurve,
                Line(from.tone.estimatorCurve, to.tone.estimatorCurve, t), 1e-12);
    EXPECT_NEAR(at.look.tone.highlightPower,
                Line(from.tone.highlightPower, to.tone.highlightPower, t), 1e-12);
    // The switches turn halfway; the supersampling is the nearest whole number.
    EXPECT_EQ(at.look.tone.earlyClip,
              Line(from.tone.earlyClip ? 1.0 : 0.0, to.tone.earlyClip ? 1.0 : 0.0, t) >= 0.5);
    EXPECT_EQ(at.look.tone.supersample,
              std::lround(Line(from.tone.supersample, to.tone.supersample, t)));
    EXPECT_NEAR(at.look.targetQuality, Line(from.quality, to.quality, t), 1e-9);
}

void ExpectSameFigure(const FernFigure& got, const FernFigure& expected) {
    EXPECT_TRUE(SameMaps(got, expected));
    EXPECT_EQ(got.view, expected.view);
    EXPECT_EQ(got.look, expected.look);
}

}  // namespace

// Each case morphs between two recipes; the fading cases have a map on one side only.
TEST(FernMorphTest, EveryNumberMovesOnItsLineAndTheEndIsTheTarget) {
    const Recipe fourOther = [] {
        Recipe recipe = FIVE;
        recipe.maps.erase(recipe.maps.begin() + 3);
        recipe.p = {0.1, 0.2, 0.3, 0.4};
        recipe.colours.erase(recipe.colours.begin() + 3);
        return recipe;
    }();
    struct Case {
        const char* name;
        const Recipe* from;
        const Recipe* to;
    };
    const Case cases[] = {
        {"as many maps on both sides", &FOUR, &fourOther},
        {"an extra map fades in", &FOUR, &FIVE},
        {"an extra map fades out", &FIVE, &FOUR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FernMorph morph(Build(*c.from), Build(*c.to));
        for (double t : {0.25, 0.5, 0.75}) {
            SCOPED_TRACE(t);
            ExpectOnTheLines(morph.At(t), *c.from, *c.to, t);
        }
        ExpectSameFigure(morph.At(0), Build(*c.from));
        ExpectSameFigure(morph.At(1), Build(*c.to));
        // Past the end and before the start, the morph holds its ends.
        ExpectSameFigure(morph.At(3), Build(*c.to));
        ExpectSameFigure(morph.At(-1), Build(*c.from));
        ExpectSameFigure(morph.At(std::nan("")), Build(*c.from));
    }
}

TEST(FernMorphTest, AFadingMapDrawsInProportionToTheMorph) {
    const FernMorph in(Build(FOUR), Build(FIVE));
    const FernMorph out(Build(FIVE), Build(FOUR));
    for (double t : {0.25, 0.5}) {
        // The extra map is slot 3, between A3 and the main map.
        const FernFigure fadingIn = in.At(t);
        EXPECT_NEAR(fadingIn.bounds[3] - fadingIn.bounds[2], t * FIVE.p[3], 1e-12);
        EXPECT_EQ(fadingIn.maps[3], FIVE.maps[3]);
        const FernFigure fadingOut = out.At(t);
        EXPECT_NEAR(fadingOut.bounds[3] - fadingOut.bounds[2], (1 - t) * FIVE.p[3], 1e-12);
        EXPECT_EQ(fadingOut.maps[3], FIVE.maps[3]);
    }
    EXPECT_EQ(out.At(1).maps.size(), 4u);
}

TEST(FernMorphTest, AChangeDuringTheMorphRidesOnItToTheEnd) {
    const FernMorph morph(Build(FOUR), Build(FIVE));
    const FernFigure frame = morph.At(0.25);
    FernFigure turned = frame;
    turned.maps[4].a += 0.125;  // the main map
    turned.view->scale *= 2;
    const auto before = morph.NumbersOf(frame);
    const auto after = morph.NumbersOf(turned);
    ASSERT_TRUE(before && after);
    std::vector<double> offsets(before->size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        offsets[i] = (*after)[i] - (*before)[i];
    }

    const FernFigure half = morph.At(0.5, offsets);
    EXPECT_NEAR(half.maps[4].a, morph.At(0.5).maps[4].a + 0.125, 1e-12);
    EXPECT_NEAR(half.view->scale, morph.At(0.5).view->scale + frame.view->scale, 1e-9);
    EXPECT_EQ(half.maps[2], morph.At(0.5).maps[2]);

    FernFigure expectedEnd = Build(FIVE);
    expectedEnd.maps[4].a += 0.125;
    const FernFigure end = morph.At(1, offsets);
    ASSERT_EQ(end.maps.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_NEAR(end.maps[k].a, expectedEnd.maps[k].a, 1e-12);
        EXPECT_NEAR(end.bounds[k], expectedEnd.bounds[k], 1e-12);
    }

    // Offsets of nothing give the plain morph; a figure of another shape gives no numbers.
    EXPECT_TRUE(SameMaps(morph.At(0.5, std::vector<double>(offsets.size(), 0.0)), morph.At(0.5)));
    FernFigure three = frame;
    three.maps.resize(3);
    three.bounds.resize(3);
    EXPECT_FALSE(morph.NumbersOf(three).has_value());
}

TEST(FernMorphTest, OffsetsThatWouldBreakTheFigureAreHeld) {
    const FernMorph morph(Build(FOUR), Build(FIVE));
    const std::size_t size = morph.NumbersOf(morph.At(0.5))->size();
    // Every number pushed far down: no probability below 0, no colour below black, the scale
    // and gamma kept positive, all finite.
    const FernFigure pushed = morph.At(0.5, std::vector<double>(size, -1e6));
    EXPECT_TRUE(CanBeWritten(pushed));
    ASSERT_TRUE(pushed.view.has_value());
    EXPECT_GT(pushed.view->scale, 0);
    EXPECT_GT(pushed.look.tone.gamma, 0);
    for (std::uint32_t colour : pushed.look.colours) {
        EXPECT_EQ(colour, 0u);
    }
    for (std::size_t k = 1; k < pushed.bounds.size(); ++k) {
        EXPECT_GE(pushed.bounds[k], pushed.bounds[k - 1]);
    }
}
