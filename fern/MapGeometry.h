#pragma once

#include <array>
#include <vector>

#include "FernFile.h"
#include "FernModel.h"

// The geometry of the maps' outlines on the canvas, in fern units (x to the right, y up): each
// map is shown as the image of the figure's bounding box under it, a parallelogram, and the
// three drags of an outline give a new map. Pure functions, no window.

struct FernPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const FernPoint&, const FernPoint&) = default;
};

// An axis-aligned box; a box made by AttractorBox is never empty nor flat.
struct FernBox {
    double left = 0;
    double bottom = 0;
    double right = 1;
    double top = 1;

    friend bool operator==(const FernBox&, const FernBox&) = default;
};

// The image of p under the map.
FernPoint ApplyMap(const AffineMap& map, FernPoint p);

// The box of the points of a table (screen pixels before the pan offset) in fern units at
// `scale`, leaving out the first `skip` entries: the chaos game's first steps, still on their way
// from the start point to the figure. A side shorter than a thousandth of the other (a figure on
// a line) or of 1e-9 is widened about its middle, so that the outlines stay parallelograms that
// can be grabbed; an empty table gives the unit box.
FernBox AttractorBox(const PixelPoint* table, int count, double scale, int skip);

// The outline of `map`: the images of the box's corners, in the order left-bottom,
// right-bottom, right-top, left-top. Corner k is opposite corner (k + 2) % 4.
std::array<FernPoint, 4> OutlineCorners(const AffineMap& map, const FernBox& box);
// The middle of the outline: the image of the box's middle.
FernPoint OutlineCentre(const AffineMap& map, const FernBox& box);

// What lies under a point: the map's index in `maps`, or -1 for none, and the corner whose
// handle is there (0 to 3, as OutlineCorners numbers them), or -1 for the inside of the outline.
struct MapHit {
    int map = -1;
    int corner = -1;

    friend bool operator==(const MapHit&, const MapHit&) = default;
};

// The map under `p`. A handle is the square of half side `tolerance` about a corner; the inside
// of an outline reaches `tolerance` beyond its edges, so that a flat outline can be grabbed too.
// The outlines are drawn in the maps' order with the selected one last: the selected map is
// looked at first, then the others from the last down. Handles come before insides, as they are
// the smaller targets: a handle over another outline's inside takes the press.
MapHit HitMap(const std::vector<AffineMap>& maps, const FernBox& box, int selected, FernPoint p,
              double tolerance);

// The three drags. Each gives the new map from the map and the pointer as they were at the
// press, so that a drag never piles up rounding.

// The outline follows the pointer: only e and f change, by `delta`.
AffineMap MovedMap(const AffineMap& map, FernPoint delta);

// A corner dragged from `from` to `to` turns and scales the outline about `centre`: the map is
// followed by the rotation and uniform scale about `centre` that takes from - centre to
// to - centre. The linear part is multiplied on the left by that similarity S, and the
// translation becomes S (t - centre) + centre, so a centre taken from OutlineCentre stays put.
// `from` at the centre gives the map back unchanged.
AffineMap TurnedMap(const AffineMap& map, FernPoint centre, FernPoint from, FernPoint to);

// Corner `corner` of the outline moves by `delta` on its own: the opposite corner stays, and the
// two other corners each move by half of `delta`, so the diagonal between them keeps its length
// and direction. It is the map followed by the affine change of the plane that does this to the
// outline; written on the box, the map gains delta * mu(p), where mu is the affine function that
// is 0 at the box's opposite corner, 1 at the dragged one and 1/2 at the other two. It needs no
// inverse of the map: a flat or zero map can be pulled open.
AffineMap ReshapedMap(const AffineMap& map, const FernBox& box, int corner, FernPoint delta);
