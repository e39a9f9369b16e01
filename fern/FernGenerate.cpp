// The chaos game: each step applies one of the four maps, chosen by a uniform draw, to the
// current point, and records where the point lands on the screen.
#include "FernModel.h"

namespace {

// The body of FernStep, inlined into the generation loop.
inline void Step(double u) {
    using namespace FernModel;
    const double* bounds = thresholds.m[0];
    const CMatrix* a = &A4;
    const CMatrix* b = &B4;
    if (u <= bounds[0]) {
        a = &A1;
        b = &B1;
    } else if (u <= bounds[1]) {
        a = &A2;
        b = &B2;
    } else if (u <= bounds[2]) {
        a = &A3;
        b = &B3;
    }
    // Both branches make the same three calls. In the first, the compiler knows the shapes
    // that the calls test, drops their checks and keeps the step's values in registers.
    if (a->rows == 2 && a->cols == 2 && b->rows == 2 && b->cols == 1 && point.rows == 2 &&
        point.cols == 1 && product.rows == 2 && product.cols == 1) {
        product.SetProduct(*a, point);
        point.Assign(product.AddInPlace(*b));
    } else {
        product.SetProduct(*a, point);
        point.Assign(product.AddInPlace(*b));
    }
}

}  // namespace

void FernStep(double u) {
    Step(u);
}

void GenerateFern() {
    using namespace FernModel;
    // Nothing in a run changes the scale, the count or the generator but the run itself; local
    // copies spare the loop reloading them after every store into the matrices and the table.
    const double s = scale;
    const int count = pointCount;
    FernRandom random = fernRandom;
    for (int i = 0; i < count; ++i) {
        const double u = random.Next() / static_cast<double>(FernRandom::MAX);
        Step(u);
        PointTable[i].x = ScreenX(s * point.m[0][0]);
        PointTable[i].y = ScreenY(s * point.m[1][0]);
    }
    fernRandom = random;
}
