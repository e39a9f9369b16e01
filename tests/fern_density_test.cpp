#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DensityBuffers.h"
#include "DensityRender.h"
#include "DensityTone.h"
#include "FernDensity.h"
#include "FernFile.h"
#include "FernModel.h"
#include "ModelFigure.h"
#include "PlainDensity.h"

namespace {

FernFigure StartFern() {
    InitFern();
    return CaptureFern();
}

// The start fern, 10 pixels a unit, wholly inside a 60 x 120 picture: every counted point lands.
DensityJob SmallFernJob(int supersample) {
    DensityJob job = DensityJobFor(StartFern(), FernView{10.0, 0, 0}, 60, 120);
    job.originX = 30;
    job.originY = 110;
    job.supersample = supersample;
    job.pointsPerChain = 2000;
    job.colours = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0.5f}};
    return job;
}

// Sierpinski's carpet: eight maps of a third, probabilities 1/8 each.
FernFigure Carpet() {
    FernFigure carpet;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i != 1 || j != 1) {
                carpet.maps.push_back({1.0 / 3, 0, 0, 1.0 / 3, i / 3.0, j / 3.0});
                carpet.bounds.push_back(static_cast<double>(carpet.maps.size()) / 8.0);
            }
        }
    }
    return carpet;
}

std::vector<DensityCell> CellsOf(const PlainDensity& plain) {
    std::vector<DensityCell> cells;
    for (const PlainDensity::Cell& c : plain.cells) {
        cells.push_back({c.hits, c.r, c.g, c.b});
    }
    return cells;
}

std::uint64_t TotalHits(const DensityBuffer& buffer) {
    std::uint64_t total = 0;
    for (const DensityCell& cell : buffer.cells) {
        total += cell.hits;
    }
    return total;
}

// Where the buffer's cells first differ from the plain loop's, or "" when they are the same.
std::string FirstDifference(const DensityBuffer& buffer, const PlainDensity& plain) {
    if (buffer.width != plain.width || buffer.height != plain.height) {
        return "sizes differ";
    }
    const std::vector<DensityCell> expected = CellsOf(plain);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!(buffer.cells[i] == expected[i])) {
            return "cell " + std::to_string(i) + ": hits " + std::to_string(buffer.cells[i].hits) +
                   " instead of " + std::to_string(expected[i].hits);
        }
    }
    return "";
}

TEST(DensityRandomTest, DrawsXoshiro128PlusPlusSeededThroughSplitMix64) {
    for (const std::uint64_t chain : {0ull, 1ull, 12345ull, 0xFFFFFFFFFFFFFFFFull}) {
        DensityRandom engine = DensityRandom::ForChain(chain);
        PlainDensity::Xoshiro plain(chain);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(engine.Next(), plain.Next()) << "chain " << chain << ", draw " << i;
        }
    }
    // Neighbouring chains start far apart.
    EXPECT_NE(DensityRandom::ForChain(0).Next(), DensityRandom::ForChain(1).Next());
}

struct ChainCase {
    const char* name;
    DensityJob job;
    std::int64_t firstChain;
    std::int64_t chainCount;
    bool allLand;  // every counted point is inside the picture
};

std::vector<ChainCase> ChainCases() {
    std::vector<ChainCase> cases;
    cases.push_back({"one chain of the fern", SmallFernJob(1), 3, 1, true});
    // Four chains interleaved and three alone, at twice the resolution.
    cases.push_back({"seven chains, supersampled", SmallFernJob(2), 0, 7, true});

    DensityJob cropped = SmallFernJob(2);
    cropped.panX = -12;
    cropped.panY = -40;
    cases.push_back({"panned half out of the picture", cropped, 10, 5, false});

    DensityJob carpet = DensityJobFor(Carpet(), FernView{90.0, 0, 0}, 100, 100);
    carpet.originX = 5;
    carpet.originY = 95;
    carpet.pointsPerChain = 3000;
    for (int k = 0; k < 8; ++k) {
        carpet.colours.push_back({k / 7.0f, 1 - k / 7.0f, 0.5f});
    }
    cases.push_back({"eight maps", carpet, 5, 6, true});

    // 32 maps around a ring: the map of most draws comes from their slice of the draws' range,
    // the edges of equal probabilities fall on slices' first draws.
    FernFigure ring;
    for (int k = 0; k < 32; ++k) {
        const double angle = 2.0 * 3.141592653589793 * k / 32.0;
        ring.maps.push_back({0.3 * std::cos(3.0 * angle), -0.3 * std::sin(3.0 * angle),
                             0.3 * std::sin(3.0 * angle), 0.3 * std::cos(3.0 * angle),
                             std::cos(angle), std::sin(angle)});
        ring.bounds.push_back((k + 1) / 32.0);
    }
    DensityJob ringJob = DensityJobFor(ring, FernView{30.0, 0, 0}, 100, 100);
    ringJob.originX = 50;
    ringJob.originY = 50;
    ringJob.pointsPerChain = 3000;
    for (int k = 0; k < 32; ++k) {
        ringJob.colours.push_back({k / 31.0f, 1 - k / 31.0f, 0.25f});
    }
    cases.push_back({"a ring of 32 maps", ringJob, 2, 6, true});
    // Uneven bounds that cut slices, with a spare bound.
    DensityJob uneven = ringJob;
    for (int k = 0; k < 32; ++k) {
        uneven.bounds[static_cast<std::size_t>(k)] = std::pow((k + 1) / 32.0, 1.7) - 1e-9;
    }
    uneven.bounds.push_back(1.0);
    cases.push_back({"a ring of 32 maps, uneven", uneven, 0, 5, true});

    // Bounds that are negative, not a number, above 1 or decreasing: the first map whose bound
    // the draw does not exceed still decides.
    DensityJob odd = SmallFernJob(1);
    odd.bounds = {-0.25, std::numeric_limits<double>::quiet_NaN(), 0.3, 0.1};
    cases.push_back({"odd bounds", odd, 0, 5, true});
    DensityJob over = SmallFernJob(1);
    over.bounds = {0.2, 1.5, 0.9, 1.0};
    cases.push_back({"bounds past 1", over, 0, 5, true});

    // One map that runs away: its points pass through the saturated range, where the origin
    // brings them back into the picture, then become infinite and land nowhere.
    DensityJob away;
    away.maps = {{3, 0, 0, 3, 1, 1}};
    away.bounds = {1.0};
    away.colours = {{0.25f, 0.5f, 1.0f}};
    away.scale = 1.0;
    away.width = 20;
    away.height = 20;
    away.originX = std::numeric_limits<std::int32_t>::min() + 9;
    away.originY = std::numeric_limits<std::int32_t>::max();
    away.pointsPerChain = 1000;
    cases.push_back({"runaway map", away, 0, 5, false});
    // The same, its sign flipping at each step, with the origin in the picture: the points
    // pass out of the 32-bit range on either side, then become infinite and not a number.
    DensityJob flipping = away;
    flipping.maps = {{-1.05, 0, 0, -1.05, 1, -1}};
    flipping.originX = 10;
    flipping.originY = 10;
    flipping.pointsPerChain = 20000;
    cases.push_back({"runaway map with the origin in the picture", flipping, 0, 5, false});

    // A picture of many thousand cells a row, whose last rows end inside a band of cells.
    DensityJob wide = SmallFernJob(2);
    wide.width = 2500;
    wide.height = 31;
    wide.scale = 3.0;
    wide.originX = 1250;
    wide.originY = 30;
    wide.pointsPerChain = 20000;
    cases.push_back({"a wide picture", wide, 2, 9, true});

    // Every point on one cell: its count passes what a thread's 32-bit cell holds many times.
    DensityJob still;
    still.maps = {{0, 0, 0, 0, 0, 0}};
    still.bounds = {1.0};
    still.colours = {{1.0f, 0.5f, 0.0f}};
    still.width = 3;
    still.height = 3;
    still.originX = 1;
    still.originY = 1;
    still.pointsPerChain = 70000;
    cases.push_back({"one cell", still, 0, 5, true});
    return cases;
}

TEST(DensityAccumulateTest, CountsEachChainAsThePlainLoopDoes) {
    for (const ChainCase& c : ChainCases()) {
        SCOPED_TRACE(c.name);
        DensityBuffer buffer;
        EXPECT_EQ(Accumulate(c.job, c.firstChain, c.chainCount, buffer), c.chainCount);
        EXPECT_EQ(buffer.chains, c.chainCount);

        PlainDensity plain(c.job);
        for (std::int64_t chain = c.firstChain; chain < c.firstChain + c.chainCount; ++chain) {
            plain.AddChain(c.job, static_cast<std::uint64_t>(chain));
        }
        EXPECT_EQ(FirstDifference(buffer, plain), "");
        EXPECT_TRUE(RunParallel(c.job, c.firstChain, c.chainCount, 3) == buffer);
        // The shared 32-bit cells, their carries counted, hold the same counts.
        const CompactDensity shared = RunShared(c.job, c.firstChain, c.chainCount, 2);
        EXPECT_TRUE(Widened(shared) == buffer);
        EXPECT_EQ(ToneMap(shared, c.job.supersample, ToneSettings{}),
                  ToneMap(buffer, c.job.supersample, ToneSettings{}));
        const std::uint64_t total = TotalHits(buffer);
        EXPECT_GT(total, 0u);
        const auto counted = static_cast<std::uint64_t>(c.chainCount * c.job.pointsPerChain);
        if (c.allLand) {
            EXPECT_EQ(total, counted);
        } else {
            EXPECT_LT(total, counted);
        }
    }
}

TEST(DensityAccumulateTest, IsTheSameByteForByteWhateverTheThreads) {
    const DensityJob job = SmallFernJob(2);
    constexpr std::int64_t CHAINS = 37;
    const DensityBuffer one = RunParallel(job, 0, CHAINS, 1);
    EXPECT_EQ(one.chains, CHAINS);
    EXPECT_EQ(TotalHits(one), static_cast<std::uint64_t>(CHAINS * job.pointsPerChain));

    PlainDensity plain(job);
    for (std::uint64_t chain = 0; chain < CHAINS; ++chain) {
        plain.AddChain(job, chain);
    }
    EXPECT_EQ(FirstDifference(one, plain), "");

    const std::vector<std::uint32_t> picture = ToneMap(one, job.supersample, ToneSettings{});
    for (const int threads : {1, 2, 5, 8}) {
        SCOPED_TRACE(threads);
        const DensityBuffer again = RunParallel(job, 0, CHAINS, threads);
        EXPECT_TRUE(again == one);
        EXPECT_EQ(ToneMap(again, job.supersample, ToneSettings{}), picture);
        const CompactDensity shared = RunShared(job, 0, CHAINS, threads);
        EXPECT_TRUE(Widened(shared) == one);
        EXPECT_EQ(ToneMap(shared, job.supersample, ToneSettings{}), picture);
    }

    // A workspace kept from run to run, with runs of other sizes between, adds the same counts.
    DensityWorkspace workspace;
    DensityBuffer refined;
    EXPECT_EQ(RunParallel(job, 0, 13, 2, refined, workspace), 13);
    DensityBuffer other;
    RunParallel(SmallFernJob(1), 0, 9, 3, other, workspace);
    EXPECT_EQ(RunParallel(job, 13, CHAINS - 13, 3, refined, workspace), CHAINS - 13);
    EXPECT_TRUE(refined == one);

    // Chains run in two parts and merged are the chains run at once.
    DensityBuffer parts = RunParallel(job, 0, 13, 2);
    ASSERT_TRUE(Merge(parts, RunParallel(job, 13, CHAINS - 13, 3)));
    EXPECT_TRUE(parts == one);
}

TEST(DensityAccumulateTest, RefusesWhatItCannotRun) {
    DensityJob noMaps = SmallFernJob(1);
    noMaps.maps.clear();
    DensityJob fewBounds = SmallFernJob(1);
    fewBounds.bounds.resize(2);
    DensityJob tooFine = SmallFernJob(1);
    tooFine.supersample = MAX_SUPERSAMPLE + 1;
    DensityJob tooWide = SmallFernJob(1);
    tooWide.width = MAX_DENSITY_SIDE + 1;
    DensityJob empty = SmallFernJob(1);
    empty.height = 0;
    DensityJob noPoints = SmallFernJob(1);
    noPoints.pointsPerChain = 0;
    DensityJob noScale = SmallFernJob(1);
    noScale.scale = std::numeric_limits<double>::infinity();
    for (const DensityJob& job : {noMaps, fewBounds, tooFine, tooWide, empty, noPoints, noScale}) {
        EXPECT_FALSE(IsRunnable(job));
        DensityBuffer buffer;
        EXPECT_EQ(Accumulate(job, 0, 4, buffer), 0);
        EXPECT_TRUE(buffer.cells.empty());
        EXPECT_TRUE(RunParallel(job, 0, 4, 2).cells.empty());
    }
    EXPECT_TRUE(IsRunnable(SmallFernJob(MAX_SUPERSAMPLE)));

    DensityBuffer small = DensityBuffer::For(SmallFernJob(1));
    DensityBuffer large = DensityBuffer::For(SmallFernJob(2));
    large.chains = 3;
    EXPECT_FALSE(Merge(small, large));
    EXPECT_EQ(small.chains, 0);
}

TEST(DensityCancelTest, StopsBeforeAnyChainWhenAlreadyCancelled) {
    const DensityJob job = SmallFernJob(1);
    const std::atomic<bool> cancel{true};
    DensityBuffer buffer;
    EXPECT_EQ(Accumulate(job, 0, 8, buffer, &cancel), 0);
    EXPECT_TRUE(buffer == DensityBuffer::For(job));

    const DensityBuffer parallel = RunParallel(job, 0, 8, 2, {&cancel, nullptr});
    EXPECT_TRUE(parallel == DensityBuffer::For(job));
    EXPECT_TRUE(Widened(RunShared(job, 0, 8, 2, {&cancel, nullptr})) == DensityBuffer::For(job));
}

TEST(DensityRenderTest, GivesTheToneMappedPictureOrNothingWhenCancelled) {
    const DensityJob job = SmallFernJob(2);
    ToneSettings tone;
    tone.background = 0x000000;
    tone.gamma = 3.0;
    const std::vector<std::uint32_t> picture = RenderDensity(job, 21, 2, tone);
    EXPECT_EQ(picture, ToneMap(RunParallel(job, 0, 21, 1), job.supersample, tone));
    EXPECT_EQ(picture.size(), 60u * 120u);
    // Fewer points than cells go through the shared cells: the same picture.
    EXPECT_EQ(RenderDensity(job, 3, 2, tone),
              ToneMap(RunParallel(job, 0, 3, 1), job.supersample, tone));

    const std::atomic<bool> cancel{true};
    EXPECT_TRUE(RenderDensity(job, 21, 2, tone, {&cancel, nullptr}).empty());
    DensityJob noMaps = job;
    noMaps.maps.clear();
    EXPECT_TRUE(RenderDensity(noMaps, 21, 2, tone).empty());

    // A picture of 7680 x 4320 pixels is drawn in the shared cells, within a few hundred
    // megabytes; one of 1920 x 1080 in the threads' own cells.
    DensityJob large = job;
    large.width = 7680;
    large.height = 4320;
    large.supersample = 1;
    EXPECT_GT(ParallelRunBytes(large, 2), PARALLEL_RUN_BUDGET);
    EXPECT_LT(SharedRunBytes(large, 2), std::int64_t{600} << 20);
    large.width = 1920;
    large.height = 1080;
    EXPECT_LE(ParallelRunBytes(large, 2), PARALLEL_RUN_BUDGET);
}

// A square of four maps of one colour, each taking a quarter of it, fills the square evenly:
// every cell inside it, those along the figure's axes too, has its share of the points, and its
// picture is flat. The square is centred on the origin, then moved off it so that the axes cross
// it elsewhere; its sides fall on cell edges.
TEST(DensityCellsTest, AFlatFigureGivesFlatCountsAndAFlatPicture) {
    struct Case {
        const char* name;
        double centreX, centreY;
        int supersample;
    };
    const Case cases[] = {
        {"centred on the origin", 0.0, 0.0, 1},
        {"moved off the origin", 0.25, -0.5, 1},
        {"moved off the origin, supersampled", 0.25, -0.5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DensityJob job;
        for (const double qx : {-0.5, 0.5}) {
            for (const double qy : {-0.5, 0.5}) {
                job.maps.push_back({0.5, 0, 0, 0.5, 0.5 * c.centreX + qx, 0.5 * c.centreY + qy});
            }
        }
        job.bounds = {0.25, 0.5, 0.75, 1.0};
        job.colours.assign(4, {0.2f, 0.4f, 0.8f});
        // 32 cells a unit: the square's side is 64 cells.
        job.supersample = c.supersample;
        job.scale = 32.0 / c.supersample;
        job.width = 100 / c.supersample;
        job.height = 100 / c.supersample;
        job.originX = 50 / c.supersample;
        job.originY = 50 / c.supersample;
        job.pointsPerChain = 1 << 16;
        constexpr int CHAINS = 64;

        // The square's cells: from the left side's column and the top side's row on (the top
        // side itself, y = centreY + 1, is not in the square).
        const int left = 50 + static_cast<int>(32 * (c.centreX - 1));
        const int top = 51 - static_cast<int>(32 * (c.centreY + 1));
        const DensityBuffer buffer = RunParallel(job, 0, CHAINS, 2);
        std::vector<std::uint64_t> columns(64);
        std::vector<std::uint64_t> rows(64);
        std::uint64_t inside = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const std::uint64_t hits =
                    buffer.cells[static_cast<std::size_t>((top + y) * buffer.width + left + x)]
                        .hits;
                columns[static_cast<std::size_t>(x)] += hits;
                rows[static_cast<std::size_t>(y)] += hits;
                inside += hits;
            }
        }
        // Every counted point is inside the square; a column or a row holds 1/64 of them, within
        // a few standard deviations.
        EXPECT_EQ(inside, std::uint64_t{CHAINS} * job.pointsPerChain);
        const double share = static_cast<double>(inside) / 64.0;
        for (int i = 0; i < 64; ++i) {
            EXPECT_NEAR(static_cast<double>(columns[static_cast<std::size_t>(i)]), share,
                        share * 0.02)
                << "column " << i;
            EXPECT_NEAR(static_cast<double>(rows[static_cast<std::size_t>(i)]), share, share * 0.02)
                << "row " << i;
        }

        // The picture inside the square: one shade, give or take the noise of the counts. No
        // filter, so that the pixels at the square's sides keep their own shade.
        ToneSettings tone;
        tone.filterRadius = 0.0;
        const std::vector<std::uint32_t> picture = RenderDensity(job, CHAINS, 2, tone);
        ASSERT_EQ(picture.size(), static_cast<std::size_t>(job.width) * job.height);
        const int s = c.supersample;
        int lightest = 0;
        int darkest = 255;
        // The pixels wholly inside the square.
        for (int y = (top + s - 1) / s; y < (top + 64) / s; ++y) {
            for (int x = (left + s - 1) / s; x < (left + 64) / s; ++x) {
                const int red = static_cast<int>(
                    (picture[static_cast<std::size_t>(y * job.width + x)] >> 16) & 0xFF);
                lightest = std::max(lightest, red);
                darkest = std::min(darkest, red);
            }
        }
        // The square holds a quarter of the points at 2.4 times the mean a cell, where the tone
        // curve is steeper than at the busiest cells: about 3% of noise in a cell's hits moves
        // it by up to 2 levels either way.
        EXPECT_LE(lightest - darkest, 5);
    }
}

TEST(DensityCancelTest, StopsEarlyWithWholeChains) {
    DensityJob job = SmallFernJob(1);
    job.pointsPerChain = 1000;
    constexpr std::int64_t CHAINS = 20000;
    using Run = DensityBuffer (*)(const DensityJob&, DensityControl);
    const Run threadsOwnCells = [](const DensityJob& j, DensityControl control) {
        return RunParallel(j, 0, CHAINS, 2, control);
    };
    const Run sharedCells = [](const DensityJob& j, DensityControl control) {
        return Widened(RunShared(j, 0, CHAINS, 2, control));
    };
    for (const Run run : {threadsOwnCells, sharedCells}) {
        std::atomic<bool> cancel{false};
        std::atomic<std::int64_t> done{0};
        DensityBuffer result;
        std::thread running([&] { result = run(job, {&cancel, &done}); });
        while (done.load() < 8) {
            std::this_thread::yield();
        }
        cancel.store(true);
        running.join();

        EXPECT_GE(result.chains, 8);
        EXPECT_LT(result.chains, CHAINS);
        EXPECT_EQ(result.chains, done.load());
        // Every point of the fern lands, so whole chains leave a whole number of chains' hits.
        EXPECT_EQ(TotalHits(result),
                  static_cast<std::uint64_t>(result.chains * job.pointsPerChain));
        EXPECT_EQ(ToneMap(result, 1, ToneSettings{}).size(), 60u * 120u);
    }
}

TEST(DensityThreadsTest, ParsesOnlyPositiveDecimalCounts) {
    struct Case {
        const char* text;
        std::optional<int> count;
    };
    for (const Case c :
         {Case{"1", 1}, Case{"8", 8}, Case{"007", 7}, Case{"256", 256},
          Case{"257", MAX_DENSITY_THREADS}, Case{"99999999999999999999999999", MAX_DENSITY_THREADS},
          Case{nullptr, std::nullopt}, Case{"", std::nullopt}, Case{"0", std::nullopt},
          Case{"000", std::nullopt}, Case{"-2", std::nullopt}, Case{"+2", std::nullopt},
          Case{" 2", std::nullopt}, Case{"2 ", std::nullopt}, Case{"2x", std::nullopt},
          Case{"two", std::nullopt}, Case{"0x10", std::nullopt}, Case{"1.5", std::nullopt}}) {
        EXPECT_EQ(ParseThreadCount(c.text), c.count) << (c.text ? c.text : "(null)");
    }
}

TEST(DensityThreadsTest, TheEnvironmentOverridesTheHardware) {
    const char* kept = std::getenv("VANDREL_THREADS");
    const std::string before = kept ? kept : "";
    ::unsetenv("VANDREL_THREADS");
    const int hardware = DensityThreadCount();
    EXPECT_GE(hardware, 1);
    ::setenv("VANDREL_THREADS", "3", 1);
    EXPECT_EQ(DensityThreadCount(), 3);
    ::setenv("VANDREL_THREADS", "-3", 1);
    EXPECT_EQ(DensityThreadCount(), hardware);
    if (kept) {
        ::setenv("VANDREL_THREADS", before.c_str(), 1);
    } else {
        ::unsetenv("VANDREL_THREADS");
    }
}

// Thin pictures whose doubled side would pass the side limit, and large ones whose doubled
// cells would pass the cell limit, are drawn with fewer cells a pixel; the job then runs.
TEST(DensityQualityTest, SupersamplingFitsTheLimits) {
    struct Case {
        int width, height, wanted, expected;
    };
    const Case cases[] = {
        {1, 8192, 2, 2},    {1, 8193, 2, 1},    {256, 9000, 2, 1},  {511, 8193, 2, 1},
        {16384, 256, 2, 1}, {4096, 4096, 2, 2}, {4097, 4096, 2, 1}, {2048, 2048, 2, 2},
        {4096, 4096, 4, 2}, {100, 100, 4, 4},   {100, 100, 9, 4},   {100, 100, 1, 1},
        {100, 100, 0, 1},   {16385, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " asking " +
                     std::to_string(c.wanted));
        EXPECT_EQ(FittingSupersample(c.width, c.height, c.wanted), c.expected);
        DensityJob job = SmallFernJob(FittingSupersample(c.width, c.height, c.wanted));
        job.width = c.width;
        job.height = c.height;
        EXPECT_EQ(IsRunnable(job), c.width <= MAX_DENSITY_SIDE);
    }
}

TEST(DensityQualityTest, PointsPerPixelAndChains) {
    EXPECT_EQ(PointsForQuality(2.5, 4, 3), 30);
    EXPECT_EQ(PointsForQuality(0.1, 5, 3), 2);  // 1.5 rounded up
    EXPECT_EQ(PointsForQuality(0, 100, 100), 0);
    EXPECT_EQ(PointsForQuality(-1, 100, 100), 0);
    EXPECT_EQ(PointsForQuality(std::nan(""), 100, 100), 0);
    EXPECT_EQ(PointsForQuality(1e300, 100, 100), std::int64_t{1} << 50);

    DensityJob job = SmallFernJob(1);
    job.pointsPerChain = 1000;
    EXPECT_EQ(ChainsForPoints(job, 0), 0);
    EXPECT_EQ(ChainsForPoints(job, 1), 1);
    EXPECT_EQ(ChainsForPoints(job, 1000), 1);
    EXPECT_EQ(ChainsForPoints(job, 1001), 2);
}

}  // namespace
