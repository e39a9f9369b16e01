#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "DensityRender.h"
#include "DensityTone.h"
#include "FernDensity.h"
#include "FernLook.h"
#include "FernModel.h"
#include "ModelFigure.h"

namespace {

// A buffer of width x height cells, all empty, holding `points` counted points.
DensityBuffer Cells(int width, int height, std::int64_t points = 0) {
    DensityBuffer buffer;
    buffer.width = width;
    buffer.height = height;
    buffer.cells.resize(static_cast<std::size_t>(width * height));
    buffer.points = points;
    return buffer;
}

// `hits` hits, each of the colour (r, g, b) given in units of COLOUR_ONE.
DensityCell Hits(std::uint64_t hits, std::uint64_t r, std::uint64_t g, std::uint64_t b) {
    return {hits, hits * r, hits * g, hits * b};
}

// Settings whose picture is the plain density: gamma 1, no highlight shoulder, no filter.
ToneSettings Plain(std::uint32_t background) {
    ToneSettings tone;
    tone.background = background;
    tone.gamma = 1.0;
    tone.highlightPower = 0.0;
    tone.filterRadius = 0.0;
    return tone;
}

// The density at which a cell is at full brightness: 20 times the points a cell.
constexpr double FULL_SHARE = 20.0;

TEST(ToneMapTest, AFullCellIsItsColourAndAnEmptyOneTheBackground) {
    // Three cells, 1000 points a cell: the third holds 20 times that, full brightness.
    DensityBuffer buffer = Cells(3, 1, 3000);
    buffer.cells[2] = Hits(20000, 65535, 13107, 0);  // (1, 0.2, 0)
    EXPECT_EQ(ToneMap(buffer, 1, Plain(0x000000)),
              (std::vector<std::uint32_t>{0xFF000000, 0xFF000000, 0xFFFF3300}));
    EXPECT_EQ(ToneMap(buffer, 1, Plain(0xFFFFFF)),
              (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF3300}));
    EXPECT_EQ(ToneMap(Cells(2, 2), 1, Plain(0x336699)), std::vector<std::uint32_t>(4, 0xFF336699));
}

TEST(ToneMapTest, BrightnessFollowsTheShareOfThePointsNotTheirNumber) {
    // The same shares of the points at 1, 10 and 1000 times the points: the same picture. Before,
    // the busiest cell set the scale, and a picture darkened as it refined.
    const auto picture = [](std::uint64_t times, const ToneSettings& tone) {
        DensityBuffer buffer = Cells(4, 1, static_cast<std::int64_t>(400 * times));
        const std::uint64_t hits[] = {1, 30, 200, 2000};
        for (std::size_t i = 0; i < 4; ++i) {
            buffer.cells[i] = Hits(hits[i] * times, 30000, 50000, 65535);
        }
        return ToneMap(buffer, 1, tone);
    };
    for (const ToneSettings& tone : {ToneSettings{}, Plain(0x000000)}) {
        const std::vector<std::uint32_t> once = picture(1, tone);
        EXPECT_EQ(picture(10, tone), once);
        EXPECT_EQ(picture(1000, tone), once);
        // Denser cells are darker on white, lighter on black.
        for (std::size_t i = 1; i < once.size(); ++i) {
            if (tone.background == 0xFFFFFF) {
                EXPECT_LT(once[i] >> 16 & 0xFF, once[i - 1] >> 16 & 0xFF) << i;
            } else {
                EXPECT_GT(once[i] >> 16 & 0xFF, once[i - 1] >> 16 & 0xFF) << i;
            }
        }
    }

    // Buffers that do not say their points are scaled by their hits.
    DensityBuffer unsaid = Cells(2, 1);
    unsaid.cells[0] = Hits(80, 65535, 0, 0);
    DensityBuffer said = unsaid;
    said.points = 80;
    EXPECT_EQ(ToneMap(unsaid, 1, ToneSettings{}), ToneMap(said, 1, ToneSettings{}));
}

TEST(ToneMapTest, GammaVibrancyAndBrightness) {
    // A full cell at brightness 1/4 has alpha 1/4.
    DensityBuffer buffer = Cells(2, 1, 2000);
    buffer.cells[0] = Hits(80000, 0, 0, 65535);
    buffer.cells[1] = Hits(20000, 52428, 16384, 0);  // (0.8, 0.25, 0)
    struct Case {
        double brightness, vibrancy;
        std::uint32_t pixel;
    };
    // Gamma 2: per-channel gamma (c alpha)^(1/2) at vibrancy 0, c alpha^(1/2) at 1.
    for (const Case c :
         {Case{0.25, 0, 0xFF724000}, Case{0.25, 1, 0xFF662000}, Case{0.25, 0.5, 0xFF6C3000},
          Case{1, 1, 0xFFCC4000}, Case{0.25, -3, 0xFF724000}, Case{0.25, 7, 0xFF662000},
          Case{0, 1, 0xFF000000}}) {
        SCOPED_TRACE(testing::Message() << c.brightness << " " << c.vibrancy);
        ToneSettings settings = Plain(0x000000);
        settings.brightness = c.brightness;
        settings.gamma = 2.0;
        settings.vibrancy = c.vibrancy;
        EXPECT_EQ(ToneMap(buffer, 1, settings)[1], c.pixel);
    }
}

TEST(ToneMapTest, HighlightPowerKeepsDenseRegionsApart) {
    // Cells at 2, 3 and 4 times full brightness: clipped they are one flat colour; with a
    // highlight power they stay in the order of their densities, the densest the brightest.
    DensityBuffer buffer = Cells(3, 1, 3000);
    buffer.cells[0] = Hits(20000, 65535, 65535, 65535);
    buffer.cells[1] = Hits(20000 * 20, 65535, 65535, 65535);
    buffer.cells[2] = Hits(20000 * 20 * 20, 65535, 65535, 65535);
    ToneSettings tone = Plain(0x000000);
    tone.brightness = 2.0;  // the densities are about 2, 3 and 4
    const std::vector<std::uint32_t> clipped = ToneMap(buffer, 1, tone);
    EXPECT_EQ(clipped, std::vector<std::uint32_t>(3, 0xFFFFFFFF));
    for (const double power : {0.25, 1.0, 4.0}) {
        SCOPED_TRACE(power);
        tone.highlightPower = power;
        const std::vector<std::uint32_t> soft = ToneMap(buffer, 1, tone);
        EXPECT_LT(soft[0] & 0xFF, soft[1] & 0xFF);
        EXPECT_LT(soft[1] & 0xFF, soft[2] & 0xFF);
    }
}

TEST(ToneMapTest, SupersampledCellsAreAveragedIntoPixels) {
    // Two pixels of 2 x 2 cells; one cell of the first is full, in pure red. With gamma 1 the
    // early clip and the late one agree.
    DensityBuffer buffer = Cells(4, 2, 8);
    buffer.cells[4] = Hits(20, 65535, 0, 0);
    for (const bool early : {false, true}) {
        SCOPED_TRACE(early);
        ToneSettings settings = Plain(0xFFFFFF);
        settings.earlyClip = early;
        EXPECT_EQ(ToneMap(buffer, 2, settings),
                  (std::vector<std::uint32_t>{0xFFFFBFBF, 0xFFFFFFFF}));
        settings.background = 0x000000;
        EXPECT_EQ(ToneMap(buffer, 2, settings),
                  (std::vector<std::uint32_t>{0xFF400000, 0xFF000000}));
        EXPECT_TRUE(ToneMap(buffer, 3, settings).empty());
    }
    // With a gamma the early clip finishes each cell first: the mean of a full red cell and
    // three of background, against the gamma of a quarter of red.
    ToneSettings gamma = Plain(0x000000);
    gamma.gamma = 2.0;
    gamma.earlyClip = true;
    EXPECT_EQ(ToneMap(buffer, 2, gamma)[0], 0xFF400000u);
    gamma.earlyClip = false;
    EXPECT_EQ(ToneMap(buffer, 2, gamma)[0], 0xFF800000u);
}

// A reference for the filter and density estimation, written directly from their definition:
// each hit cell's density a and a * c spread over a 2D Gaussian of its own deviation (what falls
// off the picture is lost), then every pixel the Gaussian-weighted sum of the cells around its
// centre. In doubles, one cell and one pixel at a time.
struct Reference {
    int cellWidth, cellHeight, s;
    std::vector<std::array<double, 4>> cells;

    // Weights at first + offset .. last + offset, equal ones without a deviation.
    static std::vector<double> Taps(double deviation, double offset, int first, int last) {
        if (deviation == 0.0) {
            return std::vector<double>(static_cast<std::size_t>(last - first + 1),
                                       1.0 / (last - first + 1));
        }
        std::vector<double> w;
        double sum = 0.0;
        for (int j = first; j <= last; ++j) {
            const double d = j + offset;
            w.push_back(std::exp(-0.5 * d * d / (deviation * deviation)));
            sum += w.back();
        }
        for (double& v : w) {
            v /= sum;
        }
        return w;
    }

    void Estimate(const std::vector<std::uint64_t>& hits, double radius, double curve) {
        std::vector<std::array<double, 4>> out(cells.size(), {0, 0, 0, 0});
        for (int y = 0; y < cellHeight; ++y) {
            for (int x = 0; x < cellWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * cellWidth + x);
                if (hits[i] == 0) {
                    continue;
                }
                const double deviation =
                    radius * s / std::pow(static_cast<double>(hits[i]) + 1.0, curve);
                const int reach = static_cast<int>(std::ceil(2.0 * deviation));
                const std::vector<double> w = Taps(deviation, 0.0, -reach, reach);
                for (int dy = -reach; dy <= reach; ++dy) {
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const int tx = x + dx;
                        const int ty = y + dy;
                        if (tx < 0 || ty < 0 || tx >= cellWidth || ty >= cellHeight) {
                            continue;
                        }
                        const double weight = w[static_cast<std::size_t>(dy + reach)] *
                                              w[static_cast<std::size_t>(dx + reach)];
                        for (int ch = 0; ch < 4; ++ch) {
                            out[static_cast<std::size_t>(ty * cellWidth + tx)][ch] +=
                                weight * cells[i][ch];
                        }
                    }
                }
            }
        }
        cells = out;
    }

    // The pixel's a * c per channel.
    std::array<double, 3> Pixel(int px, int py, double radius) const {
        const double deviation = radius * s;
        const int reach = static_cast<int>(std::ceil(2.0 * deviation));
        const std::vector<double> w = Taps(deviation, 0.5 - 0.5 * s, -reach, s - 1 + reach);
        std::array<double, 3> sum{0, 0, 0};
        for (int j = -reach; j < s + reach; ++j) {
            for (int i = -reach; i < s + reach; ++i) {
                const int x = px * s + i;
                const int y = py * s + j;
                if (x < 0 || y < 0 || x >= cellWidth || y >= cellHeight) {
                    continue;
                }
                const double weight =
                    w[static_cast<std::size_t>(j + reach)] * w[static_cast<std::size_t>(i + reach)];
                for (int ch = 0; ch < 3; ++ch) {
                    sum[ch] += weight * cells[static_cast<std::size_t>(y * cellWidth + x)][ch + 1];
                }
            }
        }
        return sum;
    }
};

TEST(ToneMapTest, FilterAndEstimationMatchTheirDefinition) {
    // A 12 x 10 picture of cells with a few hit ones, 3 points a cell: 60 hits are full. On
    // black at gamma 1, with every density below 1, a pixel's channel is its a * c.
    constexpr int W = 12;
    constexpr int H = 10;
    struct Hit {
        int x, y;
        std::uint64_t hits;
        std::uint64_t r, g, b;
    };
    const Hit hitCells[] = {{5, 4, 120, 65535, 0, 0},    {6, 4, 3, 0, 65535, 0},
                            {0, 0, 1, 0, 0, 65535},      {11, 9, 7, 65535, 65535, 0},
                            {8, 2, 15, 32768, 0, 65535}, {2, 7, 1, 65535, 32768, 16384}};
    DensityBuffer buffer = Cells(W, H, 3 * W * H);
    std::vector<std::uint64_t> hits(W * H);
    for (const Hit& h : hitCells) {
        buffer.cells[static_cast<std::size_t>(h.y * W + h.x)] = Hits(h.hits, h.r, h.g, h.b);
        hits[static_cast<std::size_t>(h.y * W + h.x)] = h.hits;
    }
    constexpr double BRIGHTNESS = 0.3;
    struct Case {
        const char* name;
        int s;
        double filter, estimator, curve;
    };
    // Deviations of density estimation that are whole eighths of a cell: 2 / (n + 1) for n of 1,
    // 3, 7, 15 and 120 hits at a curve of 1.
    const Case cases[] = {
        {"filter", 1, 0.7, 0.0, 0.0},
        {"filter, 2 x 2 cells", 2, 0.6, 0.0, 0.0},
        {"estimation", 1, 0.0, 2.0, 1.0},
        {"estimation and filter, 2 x 2 cells", 2, 0.5, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reference reference{W, H, c.s, {}};
        const double perCell = 3.0;
        for (std::size_t i = 0; i < buffer.cells.size(); ++i) {
            const DensityCell& cell = buffer.cells[i];
            if (cell.hits == 0) {
                reference.cells.push_back({0, 0, 0, 0});
                continue;
            }
            // The log scale, 1 at 20 times the points a cell.
            const double n = static_cast<double>(cell.hits);
            const double a =
                BRIGHTNESS * std::log1p(n / (perCell * 0.05)) / std::log1p(FULL_SHARE / 0.05);
            const double toColour = a / (n * COLOUR_ONE);
            reference.cells.push_back({a, static_cast<double>(cell.r) * toColour,
                                       static_cast<double>(cell.g) * toColour,
                                       static_cast<double>(cell.b) * toColour});
        }
        if (c.estimator > 0.0) {
            reference.Estimate(hits, c.estimator, c.curve);
        }
        ToneSettings tone = Plain(0x000000);
        tone.brightness = BRIGHTNESS;
        tone.filterRadius = c.filter;
        tone.estimatorRadius = c.estimator;
        tone.estimatorCurve = c.curve;
        const CellCounts counts{
            W, H, buffer.points, [&buffer](std::size_t first, std::size_t count, DensityCell* out) {
                std::copy_n(buffer.cells.begin() + static_cast<long>(first), count, out);
            }};
        const LinearPicture picture = ToneMapCellsLinear(counts, c.s, tone);
        ASSERT_EQ(picture.width, W / c.s);
        ASSERT_EQ(picture.height, H / c.s);
        for (int py = 0; py < picture.height; ++py) {
            for (int px = 0; px < picture.width; ++px) {
                const std::array<double, 3> expected = reference.Pixel(px, py, c.filter);
                for (int ch = 0; ch < 3; ++ch) {
                    EXPECT_NEAR(
                        picture.rgb[static_cast<std::size_t>(3 * (py * picture.width + px) + ch)],
                        expected[ch], 2e-6)
                        << px << ", " << py << " channel " << ch;
                }
            }
        }
    }
}

// The start fern in its default colours, `unit` pixels a unit, filling a picture of 6 x 12 units.
DensityJob ColouredFernJob(int unit, int supersample) {
    InitFern();
    DensityJob job = DensityJobFor(CaptureFern(), FernView{static_cast<double>(unit), 0, 0},
                                   6 * unit, 12 * unit);
    job.originX = 3 * unit;
    job.originY = 11 * unit;
    job.supersample = supersample;
    job.pointsPerChain = 4096;
    for (std::size_t k = 0; k < job.colours.size(); ++k) {
        const std::uint32_t rgb = DefaultMapRgb(static_cast<int>(k));
        job.colours[k] = DensityColour::FromRgb8(static_cast<std::uint8_t>(rgb >> 16),
                                                 static_cast<std::uint8_t>(rgb >> 8),
                                                 static_cast<std::uint8_t>(rgb));
    }
    return job;
}

TEST(ToneMapTest, EveryOptionGivesTheSameBytesOnAnyNumberOfThreads) {
    // 8 bands of rows at one cell a pixel, 4 at 2 x 2.
    struct Case {
        const char* name;
        int supersample;
        void (*set)(ToneSettings&);
    };
    const Case cases[] = {
        {"defaults", 1, [](ToneSettings&) {}},
        {"no filter", 1, [](ToneSettings& t) { t.filterRadius = 0.0; }},
        {"wide filter", 2, [](ToneSettings& t) { t.filterRadius = 2.5; }},
        {"estimation", 1,
         [](ToneSettings& t) {
             t.estimatorRadius = 6.0;
             t.estimatorMinimum = 0.3;
         }},
        {"estimation and filter, 2 x 2 cells", 2,
         [](ToneSettings& t) {
             t.estimatorRadius = 4.0;
             t.filterRadius = 1.0;
         }},
        {"early clip", 2, [](ToneSettings& t) { t.earlyClip = true; }},
        {"clipped highlights, black", 1,
         [](ToneSettings& t) {
             t.highlightPower = 0.0;
             t.background = 0x000000;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DensityJob job = ColouredFernJob(10, c.supersample);
        const DensityBuffer buffer = RunParallel(job, 0, 8, 2);
        ToneSettings tone;
        c.set(tone);
        const CellCounts counts{buffer.width, buffer.height, buffer.points,
                                [&buffer](std::size_t first, std::size_t count, DensityCell* out) {
                                    std::copy_n(buffer.cells.begin() + static_cast<long>(first),
                                                count, out);
                                }};
        const std::vector<std::uint32_t> one = ToneMapCells(counts, c.supersample, tone, 1);
        ASSERT_EQ(one.size(), 60u * 120u);
        EXPECT_EQ(ToneMapCells(counts, c.supersample, tone, 2), one);
        EXPECT_EQ(ToneMapCells(counts, c.supersample, tone, 3), one);
        EXPECT_EQ(ToneMap(buffer, c.supersample, tone), one);
        EXPECT_EQ(RenderDensity(job, 8, 3, tone), one);
    }
}

// The mean of every channel of every pixel, from 0 to 1.
double MeanGrey(const std::vector<std::uint32_t>& picture) {
    double sum = 0.0;
    for (const std::uint32_t pixel : picture) {
        sum += ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    }
    return sum / (3.0 * 255.0 * static_cast<double>(picture.size()));
}

TEST(ToneMapTest, BrightnessHoldsWhileThePictureRefines) {
    // The fern's box from 50 to 4000 points a pixel, on white and on black, at one cell a pixel
    // and at 2 x 2.
    for (const int supersample : {1, 2}) {
        SCOPED_TRACE(supersample);
        const DensityJob job = ColouredFernJob(10, supersample);
        std::vector<double> white;
        std::vector<double> black;
        for (const double quality : {50.0, 1000.0, 4000.0}) {
            const std::int64_t chains =
                ChainsForPoints(job, PointsForQuality(quality, job.width, job.height));
            const DensityBuffer buffer = RunParallel(job, 0, chains, 2);
            ToneSettings tone;
            white.push_back(MeanGrey(ToneMap(buffer, supersample, tone)));
            tone.background = 0x000000;
            black.push_back(MeanGrey(ToneMap(buffer, supersample, tone)));
        }
        for (std::size_t i = 0; i + 1 < white.size(); ++i) {
            EXPECT_NEAR(white[i], white.back(), 0.002 * white.back()) << i;
            EXPECT_NEAR(black[i], black.back(), 0.001) << i;
        }
    }
}

}  // namespace
