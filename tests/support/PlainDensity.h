#pragma once

// One chain of the density picture written as a plain loop, with nothing taken from the engine
// but the job's fields: its own generator (xoshiro128++ seeded through SplitMix64), the map
// chosen by comparing the draw as a double with each bound in turn, and each hit added to cells
// of its own. The reference the engine's buffers are checked against.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FernDensity.h"

struct PlainDensity {
    struct Cell {
        std::uint64_t hits = 0, r = 0, g = 0, b = 0;
    };

    // xoshiro128++ as its authors publish it, the state from SplitMix64 started at `seed`.
    struct Xoshiro {
        std::uint32_t s[4];

        explicit Xoshiro(std::uint64_t seed) {
            std::uint64_t words[2];
            for (std::uint64_t& word : words) {
                seed += 0x9E3779B97F4A7C15u;
                std::uint64_t z = seed;
                z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
                z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
                word = z ^ (z >> 31);
            }
            s[0] = static_cast<std::uint32_t>(words[0] & 0xFFFFFFFFu);
            s[1] = static_cast<std::uint32_t>(words[0] >> 32);
            s[2] = static_cast<std::uint32_t>(words[1] & 0xFFFFFFFFu);
            s[3] = static_cast<std::uint32_t>(words[1] >> 32);
        }

        static std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

        std::uint32_t Next() {
            const std::uint32_t result = Rotl(s[0] + s[3], 7) + s[0];
            const std::uint32_t t = s[1] << 9;
            s[2] ^= s[0];
            s[3] ^= s[1];
            s[1] ^= s[2];
            s[0] ^= s[3];
            s[2] ^= t;
            s[3] = Rotl(s[3], 11);
            return result;
        }
    };

    int width = 0;  // cells
    int height = 0;
    std::vector<Cell> cells;

    explicit PlainDensity(const DensityJob& job)
        : width(job.width * job.supersample),
          height(job.height * job.supersample),
          cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

    static float Channel(float v) { return v >= 0.0f ? (v > 1.0f ? 1.0f : v) * 65535.0f : 0.0f; }

    // Adds chain `chain` of the job, warm-up and all, to the cells.
    void AddChain(const DensityJob& job, std::uint64_t chain) {
        Xoshiro random(chain);
        double x = 0.0;
        double y = 0.0;
        float colour[3] = {0.0f, 0.0f, 0.0f};
        const std::int64_t s = job.supersample;
        const double cellScale = job.scale * static_cast<double>(s);
        const std::int64_t offsetX = s * (std::int64_t{job.originX} + job.panX);
        const std::int64_t offsetY = s * (std::int64_t{job.originY} + job.panY);
        std::vector<std::array<float, 3>> targets;
        for (std::size_t k = 0; k < job.maps.size(); ++k) {
            const DensityColour c = k < job.colours.size() ? job.colours[k] : DensityColour{};
            targets.push_back({Channel(c.r), Channel(c.g), Channel(c.b)});
        }
        const std::int64_t steps = 20 + job.pointsPerChain;
        for (std::int64_t i = 0; i < steps; ++i) {
            const double u = random.Next() / 4294967296.0;
            std::size_t k = job.maps.size() - 1;
            for (std::size_t m = 0; m + 1 < job.maps.size(); ++m) {
                if (u <= job.bounds[m]) {
                    k = m;
                    break;
                }
            }
            const AffineMap& map = job.maps[k];
            const double nx = (map.a * x + map.b * y) + map.e;
            const double ny = (map.c * x + map.d * y) + map.f;
            x = nx;
            y = ny;
            for (int c = 0; c < 3; ++c) {
                colour[c] = (colour[c] + targets[k][static_cast<std::size_t>(c)]) * 0.5f;
            }
            if (i < 20 || !std::isfinite(x) || !std::isfinite(y)) {
                continue;
            }
            const std::int64_t cx =
                std::int64_t{TruncSaturated(std::floor(cellScale * x))} + offsetX;
            const std::int64_t cy = offsetY - TruncSaturated(std::floor(cellScale * y));
            if (cx < 0 || cy < 0 || cx >= width || cy >= height) {
                continue;
            }
            Cell& cell = cells[static_cast<std::size_t>(cy * width + cx)];
            ++cell.hits;
            cell.r += static_cast<std::uint64_t>(colour[0]);
            cell.g += static_cast<std::uint64_t>(colour[1]);
            cell.b += static_cast<std::uint64_t>(colour[2]);
        }
    }
};
