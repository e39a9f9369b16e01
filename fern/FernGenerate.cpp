// The chaos game: each step applies one of the figure's maps, chosen by a uniform draw, to the
// current point, and records where the point lands on the screen.
#include <algorithm>
#include <cmath>
#include <limits>

#include "FernModel.h"

using namespace FernModel;

namespace {

struct Map {
    const CMatrix* a;
    const CMatrix* b;
};

// Map k of the game's order A1, A2, A3, moreA.., A4 in a figure of `count` maps.
inline Map MapAt(int k, int count) {
    switch (k) {
        case 0:
            return {&A1, &B1};
        case 1:
            return {&A2, &B2};
        case 2:
            return {&A3, &B3};
        default:
            break;
    }
    if (k == count - 1) {
        return {&A4, &B4};
    }
    const auto extra = static_cast<std::size_t>(k - 3);
    return {&moreA[extra], &moreB[extra]};
}

// Upper bound of map k; a cell that `thresholds` lacks passes no draw.
inline double Bound(int k) {
    if (thresholds.rows > 0 && k < thresholds.cols) {
        return thresholds.m[0][k];
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The first map whose bound u does not exceed, else the last one.
inline Map SelectMap(double u, int count) {
    int k = 0;
    while (k < count - 1 && !(u <= Bound(k))) {
        ++k;
    }
    return MapAt(k, count);
}

inline void Apply(const Map& map) {
    product.SetProduct(*map.a, point);
    point.Assign(product.AddInPlace(*map.b));
}

[[gnu::noinline]] void ApplyOutOfLine(const Map& map) {
    Apply(map);
}

inline bool HasFernShapes(const Map& map) {
    return map.a->rows == 2 && map.a->cols == 2 && map.b->rows == 2 && map.b->cols == 1 &&
           point.rows == 2 && point.cols == 1 && product.rows == 2 && product.cols == 1;
}

// Every map, the point and the working cell have the sizes InitFern gives them, and the maps
// are few enough for the cells' run to hold them.
bool ModelHasFernShapes(int count) {
    if (count > MAX_MAPS) {
        return false;
    }
    for (int k = 0; k < count; ++k) {
        if (!HasFernShapes(MapAt(k, count))) {
            return false;
        }
    }
    return true;
}

// The step as the matrix operations compute it, one step at a time through the model's
// matrices: the way for any shapes.
void GenerateThroughMatrices(double s, int count, FernRandom& random) {
    const int maps = FernMapCount();
    for (int i = 0; i < count; ++i) {
        const double u = random.Next() / static_cast<double>(FernRandom::MAX);
        const Map map = SelectMap(u, maps);
        if (HasFernShapes(map)) {
            Apply(map);
        } else {
            ApplyOutOfLine(map);
        }
        PointTable[i].x = ScreenX(s * point.m[0][0]);
        PointTable[i].y = ScreenY(s * point.m[1][0]);
    }
}

// The cells of one map, copied out of its matrices for a run.
struct MapCells {
    double a00, a01, a10, a11, b0, b1;
};

// The largest draw r (0 to MAX) for which r / MAX as a double is not greater than `bound`, or
// -1 if there is none. r / MAX never decreases as r grows, so the draws that pass form a
// prefix, and comparing r with this edge decides exactly as comparing the double would.
int LastDrawWithin(double bound) {
    const auto passes = [bound](int r) {
        return r / static_cast<double>(FernRandom::MAX) <= bound;
    };
    if (!passes(0)) {
        return -1;
    }
    if (passes(FernRandom::MAX)) {
        return FernRandom::MAX;
    }
    int low = 0;                 // passes
    int high = FernRandom::MAX;  // fails
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        (passes(middle) ? low : high) = middle;
    }
    return low;
}

// Below this size a scaled coordinate truncates, and meets the origin, inside the 32-bit range,
// so its pixel needs none of the saturation; NaN is never below it.
constexpr double NO_SATURATION = 2147483648.0 - 1024.0;

// A run of the chaos game on the cells of the figure's maps. The map of a draw is the first
// whose edge the draw does not pass; with the edges made non-decreasing that is the number of
// edges below the draw, found without a branch to mispredict. A figure of fewer maps than
// `edgeCount` + 1 has its spare edges at FernRandom::MAX, which no draw passes. The point stays
// in registers for the whole run and goes back into the model at the end.
//
// The matrix product starts each cell from 0.0. Adding that zero changes a sum only when both
// products are -0.0, and the translation added next gives the same result either way unless
// it is -0.0 itself; only then does `startAtZero` keep it.
template <bool startAtZero, int edgeCount>
void GenerateFromCells(const MapCells* maps, const int* edges, double s, int count,
                       FernRandom& random) {
    FernRandom draws = random;
    double x = point.m[0][0];
    double y = point.m[1][0];
    PixelPoint* table = PointTable;
    // A copy of its own, which no store into the table can touch: the edges stay in registers.
    int edge[edgeCount];
    std::copy(edges, edges + edgeCount, edge);
    for (int i = 0; i < count; ++i) {
        const int r = draws.Next();
        int k = 0;
        for (int e = 0; e < edgeCount; ++e) {
            k += r > edge[e];
        }
        const MapCells& map = maps[k];
        double nx;
        double ny;
        if constexpr (startAtZero) {
            nx = (map.a01 * y + (map.a00 * x + 0.0)) + map.b0;
            ny = (map.a11 * y + (map.a10 * x + 0.0)) + map.b1;
        } else {
            nx = (map.a01 * y + map.a00 * x) + map.b0;
            ny = (map.a11 * y + map.a10 * x) + map.b1;
        }
        x = nx;
        y = ny;
        const double sx = s * x;
        const double sy = s * y;
        if (std::fabs(sx) < NO_SATURATION && std::fabs(sy) < NO_SATURATION) [[likely]] {
            table[i] = {static_cast<std::int32_t>(sx) + FERN_ORIGIN_X,
                        FERN_ORIGIN_Y - static_cast<std::int32_t>(sy)};
        } else {
            table[i] = {ScreenX(sx), ScreenY(sy)};
        }
    }
    if (count > 0) {
        product.m[0][0] = x;
        product.m[1][0] = y;
        point.m[0][0] = x;
        point.m[1][0] = y;
    }
    random = draws;
}

bool IsNegativeZero(double v) {
    return v == 0.0 && std::signbit(v);
}

template <bool startAtZero>
void GenerateFromCellsOf(int mapCount, const MapCells* maps, const int* edges, double s, int count,
                         FernRandom& random) {
    // The fern's four maps have a run of their own; larger figures round their edges up.
    if (mapCount == 4) {
        GenerateFromCells<startAtZero, 3>(maps, edges, s, count, random);
    } else if (mapCount <= 8) {
        GenerateFromCells<startAtZero, 7>(maps, edges, s, count, random);
    } else if (mapCount <= 16) {
        GenerateFromCells<startAtZero, 15>(maps, edges, s, count, random);
    } else {
        GenerateFromCells<startAtZero, MAX_MAPS - 1>(maps, edges, s, count, random);
    }
}

void GenerateFernShapes(int mapCount, double s, int count, FernRandom& random) {
    MapCells maps[MAX_MAPS];
    bool negativeZeroTranslation = false;
    for (int k = 0; k < mapCount; ++k) {
        const Map map = MapAt(k, mapCount);
        maps[k] = {map.a->m[0][0], map.a->m[0][1], map.a->m[1][0],
                   map.a->m[1][1], map.b->m[0][0], map.b->m[1][0]};
        negativeZeroTranslation =
            negativeZeroTranslation || IsNegativeZero(maps[k].b0) || IsNegativeZero(maps[k].b1);
    }
    int edges[MAX_MAPS - 1];
    int highest = -1;
    for (int k = 0; k < mapCount - 1; ++k) {
        highest = std::max(highest, LastDrawWithin(Bound(k)));
        edges[k] = highest;
    }
    std::fill(edges + (mapCount - 1), std::end(edges), FernRandom::MAX);
    if (negativeZeroTranslation) {
        GenerateFromCellsOf<true>(mapCount, maps, edges, s, count, random);
    } else {
        GenerateFromCellsOf<false>(mapCount, maps, edges, s, count, random);
    }
}

}  // namespace

void FernStep(double u) {
    Apply(SelectMap(u, FernMapCount()));
}

void GenerateFern() {
    // Nothing in a run changes the scale, the count, the maps or the generator but the run
    // itself; local copies spare the loop reloading them after every store into the table.
    const double s = scale;
    const int count = pointCount;
    FernRandom random = fernRandom;
    const int maps = FernMapCount();
    if (ModelHasFernShapes(maps)) {
        GenerateFernShapes(maps, s, count, random);
    } else {
        GenerateThroughMatrices(s, count, random);
    }
    fernRandom = random;
}

std::vector<PixelPoint> GenerateDetached(double scale, int count, std::int32_t originX,
                                         std::int32_t originY) {
    struct Plain {
        double a00, a01, a10, a11, b0, b1;
    };
    const int mapCount = FernMapCount();
    std::vector<PixelPoint> table;
    for (int k = 0; k < mapCount; ++k) {
        const Map map = MapAt(k, mapCount);
        if (map.a->rows != 2 || map.a->cols != 2 || map.b->rows != 2 || map.b->cols != 1) {
            return table;
        }
    }
    if (thresholds.rows < 1 || thresholds.cols < mapCount - 1 || point.rows != 2) {
        return table;
    }
    std::vector<Plain> maps;
    std::vector<double> bounds;
    for (int k = 0; k < mapCount; ++k) {
        const Map map = MapAt(k, mapCount);
        maps.push_back({map.a->m[0][0], map.a->m[0][1], map.a->m[1][0], map.a->m[1][1],
                        map.b->m[0][0], map.b->m[1][0]});
        if (k < mapCount - 1) {
            bounds.push_back(thresholds.m[0][k]);
        }
    }
    double x = point.m[0][0];
    double y = point.m[1][0];
    FernRandom random = fernRandom;
    table.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (PixelPoint& entry : table) {
        const double u = random.Next() / static_cast<double>(FernRandom::MAX);
        std::size_t chosen = 0;
        while (chosen < bounds.size() && !(u <= bounds[chosen])) {
            ++chosen;
        }
        const Plain& k = maps[chosen];
        // The same operations in the same order as a step through the matrices.
        const double nx = ((0.0 + k.a00 * x) + k.a01 * y) + k.b0;
        const double ny = ((0.0 + k.a10 * x) + k.a11 * y) + k.b1;
        x = nx;
        y = ny;
        entry.x = ClampToInt32(std::int64_t{TruncSaturated(scale * x)} + originX);
        entry.y = ClampToInt32(std::int64_t{originY} - TruncSaturated(scale * y));
    }
    return table;
}
