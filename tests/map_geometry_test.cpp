#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "MapGeometry.h"

namespace {

constexpr double EPS = 1e-12;

void ExpectNear(FernPoint actual, FernPoint expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, EPS) << what;
    EXPECT_NEAR(actual.y, expected.y, EPS) << what;
}

void ExpectNear(const AffineMap& actual, const AffineMap& expected) {
    EXPECT_NEAR(actual.a, expected.a, EPS);
    EXPECT_NEAR(actual.b, expected.b, EPS);
    EXPECT_NEAR(actual.c, expected.c, EPS);
    EXPECT_NEAR(actual.d, expected.d, EPS);
    EXPECT_NEAR(actual.e, expected.e, EPS);
    EXPECT_NEAR(actual.f, expected.f, EPS);
}

FernPoint Plus(FernPoint p, FernPoint q, double k = 1) {
    return {p.x + k * q.x, p.y + k * q.y};
}

// Half size around (1, 2) over the box [0, 2] x [0, 2]: the outline is the unit square from
// (1, 2) to (2, 3), its middle (1.5, 2.5).
const AffineMap HALF{0.5, 0, 0, 0.5, 1, 2};
const FernBox TWO{0, 0, 2, 2};
// A map that turns, shears and reflects, over a box off the origin.
const AffineMap SKEW{0.3, -0.45, 0.2, -0.1, 0.7, -1.3};
const FernBox OFFSET{-1.5, 0.25, 2.75, 4};

TEST(MapGeometryTest, OutlineIsTheBoxCornersImagesInOrder) {
    const std::array<FernPoint, 4> corners = OutlineCorners(HALF, TWO);
    ExpectNear(corners[0], {1, 2}, "left-bottom");
    ExpectNear(corners[1], {2, 2}, "right-bottom");
    ExpectNear(corners[2], {2, 3}, "right-top");
    ExpectNear(corners[3], {1, 3}, "left-top");
    ExpectNear(OutlineCentre(HALF, TWO), {1.5, 2.5}, "centre");
}

TEST(MapGeometryTest, MoveChangesOnlyTheTranslationByTheDelta) {
    for (const FernPoint delta : {FernPoint{0.25, -3}, FernPoint{-1e-3, 0}, FernPoint{0, 0}}) {
        AffineMap expected = SKEW;
        expected.e += delta.x;
        expected.f += delta.y;
        EXPECT_EQ(MovedMap(SKEW, delta), expected) << delta.x << "," << delta.y;
    }
}

TEST(MapGeometryTest, CornerDragTurnsAndScalesAboutTheCentre) {
    const FernPoint centre{1.5, 2.5};
    const FernPoint corner{2, 2};  // right-bottom, (0.5, -0.5) from the middle
    struct Case {
        const char* name;
        FernPoint to;
        AffineMap expected;
    };
    const Case cases[] = {
        // A quarter turn counterclockwise: S = [[0, -1], [1, 0]].
        {"quarter turn", {2, 3}, {0, -0.5, 0.5, 0, 2, 2}},
        // Twice as far from the middle: S = 2 I.
        {"scale x2", {2.5, 1.5}, {1, 0, 0, 1, 0.5, 1.5}},
        // Half a turn: S = -I.
        {"half turn", {1, 3}, {-0.5, 0, 0, -0.5, 2, 3}},
        {"unchanged", corner, HALF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AffineMap turned = TurnedMap(HALF, centre, corner, c.to);
        ExpectNear(turned, c.expected);
        ExpectNear(OutlineCentre(turned, TWO), centre, "the middle stays");
        ExpectNear(OutlineCorners(turned, TWO)[1], c.to, "the corner follows");
    }
}

TEST(MapGeometryTest, CornerDragOfAnySkewedMapKeepsTheCentreAndShape) {
    const FernPoint centre = OutlineCentre(SKEW, OFFSET);
    const std::array<FernPoint, 4> before = OutlineCorners(SKEW, OFFSET);
    const FernPoint to{0.9, 1.7};
    const AffineMap turned = TurnedMap(SKEW, centre, before[3], to);
    const std::array<FernPoint, 4> after = OutlineCorners(turned, OFFSET);
    ExpectNear(after[3], to, "dragged corner");
    ExpectNear(OutlineCentre(turned, OFFSET), centre, "middle");
    // A similarity: the ratio of the diagonals' lengths and the determinant's sign stay.
    const auto length = [](FernPoint p, FernPoint q) { return std::hypot(p.x - q.x, p.y - q.y); };
    EXPECT_NEAR(length(after[0], after[2]) / length(after[1], after[3]),
                length(before[0], before[2]) / length(before[1], before[3]), 1e-9);
    EXPECT_GT((turned.a * turned.d - turned.b * turned.c) * (SKEW.a * SKEW.d - SKEW.b * SKEW.c), 0);
    // A corner dragged from the middle itself has no direction: nothing changes.
    EXPECT_EQ(TurnedMap(SKEW, centre, centre, to), SKEW);
}

TEST(MapGeometryTest, ShiftCornerMovesItsCornerKeepsTheOppositeAndHalvesTheOthers) {
    const FernPoint delta{0.4, -0.7};
    struct Case {
        const char* name;
        AffineMap map;
        FernBox box;
    };
    // The zero map has a single point for outline: it is pulled open all the same.
    const Case cases[] = {{"skewed", SKEW, OFFSET}, {"half", HALF, TWO}, {"zero", {}, TWO}};
    for (const Case& c : cases) {
        for (int corner = 0; corner < 4; ++corner) {
            SCOPED_TRACE(std::string(c.name) + " corner " + std::to_string(corner));
            const std::array<FernPoint, 4> before = OutlineCorners(c.map, c.box);
            const std::array<FernPoint, 4> after =
                OutlineCorners(ReshapedMap(c.map, c.box, corner, delta), c.box);
            ExpectNear(after[corner], Plus(before[corner], delta), "dragged");
            ExpectNear(after[(corner + 2) % 4], before[(corner + 2) % 4], "opposite");
            ExpectNear(after[(corner + 1) % 4], Plus(before[(corner + 1) % 4], delta, 0.5), "next");
            ExpectNear(after[(corner + 3) % 4], Plus(before[(corner + 3) % 4], delta, 0.5),
                       "previous");
        }
    }
}

TEST(MapGeometryTest, HitTestingPrefersHandlesThenTheSelectedThenTheTopmost) {
    // Two outlines overlapping on [1.5, 2] x [2, 3]; a third, flat, along y = 0 from x = 0 to 2.
    const AffineMap right = MovedMap(HALF, {0.5, 0});
    const AffineMap flat{1, 0, 0, 0, 0, 0};
    const std::vector<AffineMap> maps{HALF, right, flat};
    const double tolerance = 0.05;
    struct Case {
        const char* name;
        int selected;
        FernPoint p;
        MapHit expected;
    };
    const Case cases[] = {
        {"overlap, none selected: the last drawn", -1, {1.75, 2.5}, {1, -1}},
        {"overlap, the first selected", 0, {1.75, 2.5}, {0, -1}},
        {"inside one only", 1, {1.2, 2.5}, {0, -1}},
        {"just outside an edge, within the tolerance", -1, {0.96, 2.5}, {0, -1}},
        {"outside every outline", 0, {3.5, 2.5}, {}},
        {"handle within the square", -1, {1.04, 2.96}, {0, 3}},
        {"handle of the first inside the selected second", 1, {2.02, 2.99}, {0, 2}},
        {"flat outline along its line", -1, {1.3, 0.01}, {2, -1}},
        {"flat outline's corner", 0, {2.0, 0.0}, {2, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HitMap(maps, TWO, c.selected, c.p, tolerance), c.expected) << c.name;
    }
}

TEST(MapGeometryTest, AttractorBoxIsTheTablesBoundsInFernUnits) {
    // Pixel (x, y) is fern ((x - 500) / scale, (700 - y) / scale).
    const PixelPoint table[] = {{0, 0}, {510, 690}, {540, 600}, {520, 650}, {505, 700}};
    EXPECT_EQ(AttractorBox(table, 5, 10, 1), (FernBox{0.5, 0, 4, 10}));
    // The entries skipped count for nothing; no entry left gives the unit box.
    EXPECT_EQ(AttractorBox(table, 5, 10, 0), (FernBox{-50, 0, 4, 70}));
    EXPECT_EQ(AttractorBox(table, 1, 10, 1), FernBox{});

    // A figure on a vertical line gets a width of a thousandth of its height about the line.
    const PixelPoint line[] = {{520, 700}, {520, 600}};
    const FernBox box = AttractorBox(line, 2, 10, 0);
    EXPECT_DOUBLE_EQ(box.left, 2 - 0.005);
    EXPECT_DOUBLE_EQ(box.right, 2 + 0.005);
    EXPECT_EQ(box.bottom, 0);
    EXPECT_EQ(box.top, 10);
}

}  // namespace
