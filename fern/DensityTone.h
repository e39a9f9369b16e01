#pragma once

// The tone mapping of density counts: from every cell's hits and colour sums to the picture's
// channels from 0 to 1, then to 8-bit RGBA.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "FernDensity.h"
#include "FernLook.h"

// A tone-mapped picture before its rounding to bytes: three values a pixel (red, green, blue),
// row by row, each from 0 to 1. The 8-bit picture's channel is floor(value * 255 + 0.5).
struct LinearPicture {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;
};

// Reads the whole counts of cells first .. first + count - 1 (row by row indices) into out[0 ..
// count - 1]. The tone map calls it for runs of cells inside one row, from several threads at
// once: it must only read.
using CellRowReader = std::function<void(std::size_t first, std::size_t count, DensityCell* out)>;

// What the tone map reads: a picture of cellWidth x cellHeight cells through `read`, and the
// points counted for it (those that fell off the picture too), which set its brightness: 0 when
// unknown, for the cells' hits instead.
struct CellCounts {
    int cellWidth = 0;
    int cellHeight = 0;
    std::int64_t points = 0;
    CellRowReader read;
};

// The tone-mapped channels of counts with `supersample` x `supersample` cells a pixel, as
// ToneMap computes them, handed a row at a time: store(row, rgb), rgb holding three floats a
// pixel. The rows are cut into bands for `threads` threads, so store is called from several
// threads, each row once; every pixel is computed from its own cells alone, so the bands give
// the same values as one thread. False when `cancel` is set before the end.
bool ToneMapRows(const CellCounts& counts, int supersample, const ToneSettings& settings,
                 int threads, const std::atomic<bool>* cancel,
                 const std::function<void(int row, const float* rgb)>& store);

// The 8-bit picture, and the linear one, of counts read through `read`.
std::vector<std::uint32_t> ToneMapCells(const CellCounts& counts, int supersample,
                                        const ToneSettings& settings, int threads = 1,
                                        const std::atomic<bool>* cancel = nullptr);
LinearPicture ToneMapCellsLinear(const CellCounts& counts, int supersample,
                                 const ToneSettings& settings, int threads = 1,
                                 const std::atomic<bool>* cancel = nullptr);

// The same, for counts given as cellAt(index) -> DensityCell.
template <typename CellAt>
std::vector<std::uint32_t> ToneMapCells(int cellWidth, int cellHeight, std::int64_t points,
                                        int supersample, const ToneSettings& settings,
                                        const CellAt& cellAt, int threads = 1,
                                        const std::atomic<bool>* cancel = nullptr) {
    const CellCounts counts{cellWidth, cellHeight, points,
                            [&cellAt](std::size_t first, std::size_t count, DensityCell* out) {
                                for (std::size_t i = 0; i < count; ++i) {
                                    out[i] = cellAt(first + i);
                                }
                            }};
    return ToneMapCells(counts, supersample, settings, threads, cancel);
}

template <typename CellAt>
LinearPicture ToneMapCellsLinear(int cellWidth, int cellHeight, std::int64_t points,
                                 int supersample, const ToneSettings& settings,
                                 const CellAt& cellAt, int threads,
                                 const std::atomic<bool>* cancel) {
    const CellCounts counts{cellWidth, cellHeight, points,
                            [&cellAt](std::size_t first, std::size_t count, DensityCell* out) {
                                for (std::size_t i = 0; i < count; ++i) {
                                    out[i] = cellAt(first + i);
                                }
                            }};
    return ToneMapCellsLinear(counts, supersample, settings, threads, cancel);
}

// The 8-bit picture of a linear one, 0xAARRGGBB and opaque, as RenderDensity gives it.
std::vector<std::uint32_t> PictureBytes(const LinearPicture& picture);

// The picture of a buffer: (buffer.width / s) x (buffer.height / s) pixels 0xAARRGGBB, opaque,
// row by row, through these steps:
//  - the log scale: with p the buffer's points a cell (buffer.points / its cells), a cell of
//    n > 0 hits has the density a = brightness * k1 * log(1 + n * k2 / p), the same share of
//    the points giving the same density at any quality, and its colour c = its colour sums /
//    (n * COLOUR_ONE), carried as a * c;
//  - density estimation, when estimatorRadius > 0: each cell's a and a * c spread over a
//    Gaussian of deviation max(estimatorMinimum, estimatorRadius / (n + 1)^estimatorCurve)
//    pixels, cut at two deviations;
//  - the finish of a density and colour: alpha = a through the highlight shoulder (at most 1),
//    ag = alpha^(1 / gamma), value = vibrancy * c * ag + (1 - vibrancy) * (c * alpha)^(1 /
//    gamma), out = value + (1 - ag) * background, each channel clamped to 0 .. 1; no density is
//    the background;
//  - the filter: a pixel is the weighted sum of the cells around its centre, a Gaussian of
//    deviation filterRadius pixels cut at two deviations (the mean of its s x s cells for 0),
//    applied across then down, cells off the picture empty; an early clip finishes each cell
//    before the filter, else the filter blends a and a * c and the pixel is finished after;
//  - a channel's byte is floor(value * 255 + 0.5).
// A gamma that is not positive counts as 1, the vibrancy is clamped to 0 .. 1 and a brightness
// that is not positive as 0. Each pixel's sums run in an order fixed by the picture alone, so
// the same buffer gives the same bytes on any number of threads.
std::vector<std::uint32_t> ToneMap(const DensityBuffer& buffer, int supersample,
                                   const ToneSettings& settings);
// The same picture of a compact buffer.
std::vector<std::uint32_t> ToneMap(const CompactDensity& buffer, int supersample,
                                   const ToneSettings& settings);
// The picture of the sum, cell by cell, of buffers of one size with a cell a pixel: what
// ToneMap gives of their merged buffer, without merging them. Nothing when their sizes differ or
// `cancel` is set before the end. A refining picture keeps its counts in several buffers. The
// rows are shared among `threads` threads, the calling one among them.
std::vector<std::uint32_t> ToneMapSum(std::span<const DensityBuffer> buffers,
                                      const ToneSettings& settings,
                                      const std::atomic<bool>* cancel = nullptr, int threads = 1);
