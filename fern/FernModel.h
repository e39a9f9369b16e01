#pragma once

#include <cstdint>
#include <vector>

#include "CMatrix.h"
#include "FernRandom.h"

constexpr int POINT_COUNT = 100000;
// The most maps a figure has.
constexpr int MAX_MAPS = 32;

struct PixelPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// The process-wide fern: affine maps p -> Ak p + Bk chosen at random by the cumulative bounds in
// `thresholds`, the current point of the iteration, the table of screen points and the view
// transform. The maps stay empty until InitFern gives them their start values.
//
// A figure has at least four maps, A1 to A4; A4 is the main map, the one the sliders and the
// controller change, and always comes last in the chaos game. A figure of N > 4 maps keeps the
// N - 4 others between A3 and A4 in `moreA` and `moreB`, so that the game's order is A1, A2, A3,
// moreA[0] .. moreA[N - 5], A4, and `thresholds` is 1 x N: cell k is the upper bound of map
// k + 1 in that order, and the last cell is not read.
namespace FernModel {

extern CMatrix A1;
extern CMatrix A2;
extern CMatrix A3;
extern CMatrix A4;
extern CMatrix B1;
extern CMatrix B2;
extern CMatrix B3;
extern CMatrix B4;
extern std::vector<CMatrix> moreA;  // 2 x 2 each, empty for a figure of four maps
extern std::vector<CMatrix> moreB;  // 2 x 1 each, as many as moreA
extern CMatrix thresholds;          // 1 x max(N, 4): upper bounds of maps 1 .. N - 1
extern CMatrix point;               // 2 x 1: current point in fern units (x, y)
extern CMatrix product;             // 2 x 1: working cell of one step
extern int pointCount;
extern PixelPoint PointTable[POINT_COUNT];  // client pixels before the pan offset
extern double scale;                        // pixels per fern unit
extern PixelPoint panOffset;
extern int dragging;
extern PixelPoint lastMouse;

// The one generator of the chaos game, never reseeded.
extern FernRandom fernRandom;

}  // namespace FernModel

// The number of maps in the chaos game: 4 plus the extra maps between A3 and A4.
int FernMapCount();

// Gives every map its start value, drops any extra map, restarts the iteration at (0, 0) and
// generates the first table. `scale` is left as it is.
void InitFern();
// The same start values and shapes, without generating a table.
void SetStartFern();
// Regenerates entries 0 .. pointCount - 1 of PointTable, continuing the iteration from the
// current point and the generator from where they stopped.
void GenerateFern();
// Moves `point` by the map that the draw u (0 to 1) selects: the first whose bound u does not
// exceed, else the last.
void FernStep(double u);
// Puts the iteration back at (0, 0) and the generator at its first draw, so that the next
// table is the one a fresh start of the program would draw with the current maps.
void RestartIteration();

// Screen pixel of a fern coordinate: trunc(scale * v) + 500 for x, 700 - trunc(scale * v)
// for y. trunc drops the fraction toward zero. Products beyond the 32-bit range, and sums that
// leave it, saturate to the range instead of overflowing; a NaN product counts as 0.
constexpr std::int32_t FERN_ORIGIN_X = 500;
constexpr std::int32_t FERN_ORIGIN_Y = 700;

inline std::int32_t TruncSaturated(double v) {
    if (v > -2147483649.0 && v < 2147483648.0) {
        return static_cast<std::int32_t>(v);
    }
    if (v != v) {
        return 0;
    }
    return v > 0 ? INT32_MAX : INT32_MIN;
}

inline std::int32_t ClampToInt32(std::int64_t v) {
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(v));
}

inline std::int32_t ScreenX(double scaledX) {
    return ClampToInt32(std::int64_t{TruncSaturated(scaledX)} + FERN_ORIGIN_X);
}

inline std::int32_t ScreenY(double scaledY) {
    return ClampToInt32(std::int64_t{FERN_ORIGIN_Y} - TruncSaturated(scaledY));
}

// The chaos game on copies of the maps, the current point and the generator: `count` screen
// points at `scale`, with the fern's origin at pixel (originX, originY). The model, its table
// and its generator stay as they are.
std::vector<PixelPoint> GenerateDetached(double scale, int count, std::int32_t originX,
                                         std::int32_t originY);
