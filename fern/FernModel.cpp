#include "FernModel.h"

#include <algorithm>

namespace FernModel {

// Defined in this order so that they are constructed in it, and destroyed in reverse.
CMatrix A1;
CMatrix A2;
CMatrix A3;
CMatrix A4;
CMatrix B1;
CMatrix B2;
CMatrix B3;
CMatrix B4;
std::vector<CMatrix> moreA;
std::vector<CMatrix> moreB;
CMatrix thresholds;
CMatrix point;
CMatrix product;
int pointCount = 0;
PixelPoint PointTable[POINT_COUNT];
double scale = 50.0;
PixelPoint panOffset;
int dragging = 0;
PixelPoint lastMouse;
FernRandom fernRandom;

}  // namespace FernModel

namespace {

void SetMap(CMatrix& a, double a00, double a01, double a10, double a11) {
    a.Resize(2, 2);
    a.m[0][0] = a00;
    a.m[0][1] = a01;
    a.m[1][0] = a10;
    a.m[1][1] = a11;
}

void SetTranslation(CMatrix& b, double y) {
    b.Resize(2, 1);
    b.m[0][0] = 0;
    b.m[1][0] = y;
}

}  // namespace

int FernMapCount() {
    using namespace FernModel;
    // A map needs both its matrices; the two lists only differ while one is being filled.
    return 4 + static_cast<int>(std::min(moreA.size(), moreB.size()));
}

void InitFern() {
    SetStartFern();
    GenerateFern();
}

void SetStartFern() {
    using namespace FernModel;
    moreA.clear();
    moreB.clear();
    SetMap(A1, 0, 0, 0, 0.16);
    SetMap(A2, 0.2, -0.26, 0.23, 0.22);
    SetMap(A3, -0.15, 0.28, 0.26, 0.24);
    SetMap(A4, 0.85, 0.04, -0.04, 0.85);
    SetTranslation(B1, 0);
    SetTranslation(B2, 1.6);
    SetTranslation(B3, 0.44);
    SetTranslation(B4, 1.6);
    thresholds.Resize(1, 4);
    thresholds.m[0][0] = 0.01;
    thresholds.m[0][1] = 0.08;
    thresholds.m[0][2] = 0.15;
    product.Resize(2, 1);
    point.Resize(2, 1);
    pointCount = POINT_COUNT;
}

void RestartIteration() {
    using namespace FernModel;
    if (point.rows == 2 && point.cols == 1) {
        point.m[0][0] = 0;
        point.m[1][0] = 0;
    }
    fernRandom = FernRandom{};
}
