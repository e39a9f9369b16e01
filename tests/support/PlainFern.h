#pragma once

// The fern's chaos game written as a plain loop over doubles, with no matrix objects: the
// yardstick for GenerateFern's speed, and the reference its tables are checked against.
// It does the same operations in the same order, so from the same start it computes the same
// points bit for bit.

#include "FernModel.h"
#include "FernRandom.h"

struct PlainMap {
    double a00, a01, a10, a11, b0, b1;
};

struct PlainFern {
    PlainMap maps[4];
    double bounds[3];
    double x = 0.0;
    double y = 0.0;

    // The current maps and point of FernModel.
    static PlainFern FromModel() {
        using namespace FernModel;
        PlainFern f{};
        const CMatrix* a[4] = {&A1, &A2, &A3, &A4};
        const CMatrix* b[4] = {&B1, &B2, &B3, &B4};
        for (int k = 0; k < 4; ++k) {
            f.maps[k] = {a[k]->m[0][0], a[k]->m[0][1], a[k]->m[1][0],
                         a[k]->m[1][1], b[k]->m[0][0], b[k]->m[1][0]};
        }
        for (int k = 0; k < 3; ++k) {
            f.bounds[k] = thresholds.m[0][k];
        }
        f.x = point.m[0][0];
        f.y = point.m[1][0];
        return f;
    }

    void Generate(FernRandom& random, double scale, PixelPoint* table, int count) {
        for (int i = 0; i < count; ++i) {
            const double u = random.Next() / static_cast<double>(FernRandom::MAX);
            const PlainMap& k = u <= bounds[0]   ? maps[0]
                                : u <= bounds[1] ? maps[1]
                                : u <= bounds[2] ? maps[2]
                                                 : maps[3];
            const double nx = (k.a00 * x + 0.0 + k.a01 * y) + k.b0;
            const double ny = (k.a10 * x + 0.0 + k.a11 * y) + k.b1;
            x = nx;
            y = ny;
            table[i] = {ScreenX(scale * x), ScreenY(scale * y)};
        }
    }
};
