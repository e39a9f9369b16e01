#pragma once

// The chaos game of a figure of any number of maps, written as a plain loop over doubles with no
// matrix objects and nothing taken from the model: the reference that the tables of figures
// other than the fern are checked against. A draw u takes the first map whose bound it does not
// exceed, else the last map; a step does the same operations in the same order as the matrix
// product, so from the same start it computes the same points bit for bit.

#include <cstddef>
#include <vector>

#include "FernModel.h"
#include "FernRandom.h"

struct PlainMapsFern {
    struct Map {
        double a, b, c, d, e, f;  // (x, y) -> (a x + b y + e, c x + d y + f)
    };

    std::vector<Map> maps;       // in the order the draws run through them
    std::vector<double> bounds;  // bounds[k] closes map k; the last map needs none
    double x = 0.0;
    double y = 0.0;

    void Generate(FernRandom& random, double scale, PixelPoint* table, int count) {
        for (int i = 0; i < count; ++i) {
            const double u = random.Next() / static_cast<double>(FernRandom::MAX);
            std::size_t chosen = maps.size() - 1;
            for (std::size_t k = 0; k + 1 < maps.size(); ++k) {
                if (u <= bounds[k]) {
                    chosen = k;
                    break;
                }
            }
            const Map& m = maps[chosen];
            const double nx = (m.a * x + 0.0 + m.b * y) + m.e;
            const double ny = (m.c * x + 0.0 + m.d * y) + m.f;
            x = nx;
            y = ny;
            table[i] = {ScreenX(scale * x), ScreenY(scale * y)};
        }
    }
};
