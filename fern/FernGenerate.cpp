// The chaos game: each step applies one of the four maps, chosen by a uniform draw, to the
// current point, and records where the point lands on the screen.
#include "FernModel.h"

using namespace FernModel;

namespace {

struct Map {
    const CMatrix* a;
    const CMatrix* b;
};

inline Map SelectMap(double u) {
    const double* bounds = thresholds.m[0];
    if (u <= bounds[0]) {
        return {&A1, &B1};
    }
    if (u <= bounds[1]) {
        return {&A2, &B2};
    }
    if (u <= bounds[2]) {
        return {&A3, &B3};
    }
    return {&A4, &B4};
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

}  // namespace

void FernStep(double u) {
    Apply(SelectMap(u));
}

void GenerateFern() {
    // Nothing in a run changes the scale, the count or the generator but the run itself; local
    // copies spare the loop reloading them after every store into the matrices and the table.
    const double s = scale;
    const int count = pointCount;
    FernRandom random = fernRandom;
    for (int i = 0; i < count; ++i) {
        const double u = random.Next() / static_cast<double>(FernRandom::MAX);
        const Map map = SelectMap(u);
        // Where the shapes are known the inlined calls drop their own checks, and the compiler
        // keeps the step's values in registers between them.
        if (HasFernShapes(map)) {
            Apply(map);
        } else {
            ApplyOutOfLine(map);
        }
        PointTable[i].x = ScreenX(s * point.m[0][0]);
        PointTable[i].y = ScreenY(s * point.m[1][0]);
    }
    fernRandom = random;
}
