// The chaos game as a density picture: many chains counted into integer cells, merged exactly,
// and tone-mapped.
#include "FernDensity.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// One map's coefficients and its colour scaled to COLOUR_ONE, side by side for the inner loop.
struct MapData {
    double a, b, c, d, e, f;
    float r, g, bl;
};

// The largest draw r for which r / 2^32 is not greater than `bound`, or -1 when no draw is.
// r / 2^32 and bound * 2^32 are exact in doubles, so comparing r with this edge decides as the
// comparison of the doubles would.
std::int64_t DrawEdge(double bound) {
    constexpr double TWO_32 = 4294967296.0;
    if (!(bound >= 0.0)) {
        return -1;
    }
    const double scaled = bound * TWO_32;
    if (scaled >= TWO_32 - 1.0) {
        return std::int64_t{0xFFFFFFFF};
    }
    return static_cast<std::int64_t>(std::floor(scaled));
}

float Channel(float v) {
    return v >= 0.0f ? std::min(v, 1.0f) * COLOUR_ONE : 0.0f;  // NaN and negatives are 0
}

// Where a point lands: the supersampled scale, the cells of the origin, the picture's size.
struct Frame {
    double cellScale;
    std::int64_t offsetX;
    std::int64_t offsetY;
    std::uint64_t width;
    std::uint64_t height;
};

// Everything a run needs, set up once from the job.
struct Prepared {
    MapData maps[MAX_MAPS];
    std::int64_t edges[MAX_MAPS - 1];
    int mapCount;
    Frame frame;
};

Prepared Prepare(const DensityJob& job) {
    Prepared p{};
    p.mapCount = static_cast<int>(job.maps.size());
    for (int k = 0; k < p.mapCount; ++k) {
        const AffineMap& m = job.maps[static_cast<std::size_t>(k)];
        const DensityColour colour = static_cast<std::size_t>(k) < job.colours.size()
                                         ? job.colours[static_cast<std::size_t>(k)]
                                         : DensityColour{};
        p.maps[k] = {
            m.a, m.b, m.c, m.d, m.e, m.f, Channel(colour.r), Channel(colour.g), Channel(colour.b)};
    }
    // Made non-decreasing, the edges choose the first map whose own edge the draw does not
    // pass by counting the edges below the draw. Spare edges take every draw.
    std::int64_t highest = -1;
    for (int k = 0; k < p.mapCount - 1; ++k) {
        highest = std::max(highest, DrawEdge(job.bounds[static_cast<std::size_t>(k)]));
        p.edges[k] = highest;
    }
    std::fill(p.edges + (p.mapCount - 1), std::end(p.edges), std::int64_t{0xFFFFFFFF});
    const std::int64_t s = job.supersample;
    p.frame.cellScale = job.scale * static_cast<double>(s);
    p.frame.offsetX = s * (std::int64_t{job.originX} + job.panX);
    p.frame.offsetY = s * (std::int64_t{job.originY} + job.panY);
    p.frame.width = static_cast<std::uint64_t>(job.CellWidth());
    p.frame.height = static_cast<std::uint64_t>(job.CellHeight());
    return p;
}

// Below this size a scaled coordinate truncates inside the 32-bit range; NaN is never below it.
constexpr double NO_SATURATION = 2147483648.0 - 1024.0;

// A thread counts into cells of half the size of the buffer's, which keeps more of the picture
// in the caches: 32-bit hits and sums. A cell is set aside when its hits reach SPILL_AT, before
// any of its sums can pass 2^32 (SPILL_AT * COLOUR_ONE < 2^32), and starts again from zero; all
// are added into the buffer at the end. Integer additions in any order give the same buffer.
struct ScratchCell {
    std::uint32_t hits;
    std::uint32_t r;
    std::uint32_t g;
    std::uint32_t b;
};
constexpr std::uint32_t SPILL_AT = 65535;
static_assert(static_cast<double>(SPILL_AT) * COLOUR_ONE < 4294967296.0);

// The cells a thread moved out of its 32-bit cells as they filled: each cell's index and counts.
class Sink {
public:
    struct Spilled {
        std::size_t index;
        DensityCell counts;
    };

    [[gnu::noinline]] void Spill(ScratchCell& cell, std::size_t index) {
        spilled_.push_back({index, {cell.hits, cell.r, cell.g, cell.b}});
        cell = {};
    }

    void Clear() { spilled_.clear(); }

    const std::vector<Spilled>& SpilledCells() const { return spilled_; }

private:
    std::vector<Spilled> spilled_;
};

// What one thread counted: its 32-bit cells, the cells that filled, its whole chains.
struct Part {
    std::vector<ScratchCell> cells;
    Sink sink;
    std::int64_t chains = 0;
};

// Adds the part's counts in rows rowBegin .. rowEnd - 1 into the buffer, and leaves the part's
// cells there zero for the next run.
void AddRows(DensityBuffer& buffer, Part& part, std::size_t rowBegin, std::size_t rowEnd) {
    const auto width = static_cast<std::size_t>(buffer.width);
    const std::size_t begin = rowBegin * width;
    const std::size_t end = std::min(rowEnd * width, part.cells.size());
    for (std::size_t i = begin; i < end; ++i) {
        ScratchCell& cell = part.cells[i];
        if (cell.hits != 0) {
            DensityCell& to = buffer.cells[i];
            to.hits += cell.hits;
            to.r += cell.r;
            to.g += cell.g;
            to.b += cell.b;
            cell = {};
        }
    }
    for (const Sink::Spilled& spilled : part.sink.SpilledCells()) {
        if (spilled.index >= begin && spilled.index < end) {
            DensityCell& to = buffer.cells[spilled.index];
            to.hits += spilled.counts.hits;
            to.r += spilled.counts.r;
            to.g += spilled.counts.g;
            to.b += spilled.counts.b;
        }
    }
}

// The cell the point (x, y) lands on, or -1 when the picture does not have it.
inline std::int64_t CellOf(const Frame& frame, double x, double y) {
    const double sx = frame.cellScale * x;
    const double sy = frame.cellScale * y;
    std::int64_t cx;
    std::int64_t cy;
    // Cells are indexed by the floor of the scaled coordinate, so that every cell is one unit
    // wide: a truncation would send (-1, 1) to the origin's cell, a column and a row of twice
    // the width and twice the hits along the axes. The truncation, one less when it went up,
    // is the floor without a call.
    if (std::fabs(sx) < NO_SATURATION && std::fabs(sy) < NO_SATURATION) [[likely]] {
        const std::int32_t tx = static_cast<std::int32_t>(sx);
        const std::int32_t ty = static_cast<std::int32_t>(sy);
        cx = std::int64_t{tx - (sx < tx)} + frame.offsetX;
        cy = frame.offsetY - (ty - (sy < ty));
    } else {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return -1;
        }
        cx = TruncSaturated(std::floor(sx)) + frame.offsetX;
        cy = frame.offsetY - TruncSaturated(std::floor(sy));
    }
    if (static_cast<std::uint64_t>(cx) >= frame.width ||
        static_cast<std::uint64_t>(cy) >= frame.height) {
        return -1;
    }
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(cy) * frame.width +
                                     static_cast<std::uint64_t>(cx));
}

// Counts into a thread's own 32-bit cells, setting a cell aside in the sink when it fills.
struct ScratchTarget {
    ScratchCell* cells;
    Sink* sink;

    void Add(std::size_t index, std::uint32_t r, std::uint32_t g, std::uint32_t b) const {
        ScratchCell& cell = cells[index];
        cell.r += r;
        cell.g += g;
        cell.b += b;
        if (++cell.hits == SPILL_AT) [[unlikely]] {
            sink->Spill(cell, index);
        }
    }
};

// Counts the point (x, y) of colour (r, g, b) in its cell, if the picture has it.
template <typename Target>
inline void Plot(const Frame& frame, const Target& target, double x, double y, float r, float g,
                 float b) {
    const std::int64_t index = CellOf(frame, x, y);
    if (index < 0) {
        return;
    }
    // The carried colour stays within 0 .. COLOUR_ONE: its truncation to 32 bits is defined.
    target.Add(static_cast<std::size_t>(index),
               static_cast<std::uint32_t>(static_cast<std::int32_t>(r)),
               static_cast<std::uint32_t>(static_cast<std::int32_t>(g)),
               static_cast<std::uint32_t>(static_cast<std::int32_t>(b)));
}

// `lanes` chains from `firstChain` on, step by step side by side: each chain's point depends on
// its last through a multiplication and two additions, and the chains' independent steps fill
// each other's waits. The map of a draw is the number of edges below it, found without a branch.
template <int lanes, int edgeCount, typename Target>
void RunChains(const Prepared& p, std::int64_t firstChain, std::int64_t points,
               const Target& target) {
    // Copies of their own, which no store into the cells can touch: they stay in registers.
    std::int64_t edge[edgeCount];
    std::copy(p.edges, p.edges + edgeCount, edge);
    const Frame frame = p.frame;
    DensityRandom random[lanes];
    double x[lanes];
    double y[lanes];
    float r[lanes];
    float g[lanes];
    float b[lanes];
    for (int l = 0; l < lanes; ++l) {
        random[l] = DensityRandom::ForChain(static_cast<std::uint64_t>(firstChain + l));
        x[l] = 0.0;
        y[l] = 0.0;
        r[l] = 0.0f;
        g[l] = 0.0f;
        b[l] = 0.0f;
    }
    const auto step = [&](int l) {
        const std::int64_t draw = random[l].Next();
        int k = 0;
        for (int e = 0; e < edgeCount; ++e) {
            k += draw > edge[e];
        }
        const MapData& m = p.maps[k];
        const double nx = (m.a * x[l] + m.b * y[l]) + m.e;
        const double ny = (m.c * x[l] + m.d * y[l]) + m.f;
        x[l] = nx;
        y[l] = ny;
        r[l] = (r[l] + m.r) * 0.5f;
        g[l] = (g[l] + m.g) * 0.5f;
        b[l] = (b[l] + m.bl) * 0.5f;
    };
    for (int i = 0; i < WARM_UP_STEPS; ++i) {
        for (int l = 0; l < lanes; ++l) {
            step(l);
        }
    }
    for (std::int64_t i = 0; i < points; ++i) {
        for (int l = 0; l < lanes; ++l) {
            step(l);
            Plot(frame, target, x[l], y[l], r[l], g[l], b[l]);
        }
    }
}

template <int lanes, typename Target>
void RunChainsOf(const Prepared& p, std::int64_t firstChain, std::int64_t points,
                 const Target& target) {
    // The fern's four maps have a run of their own; larger figures round their edges up.
    if (p.mapCount <= 4) {
        RunChains<lanes, 3>(p, firstChain, points, target);
    } else if (p.mapCount <= 8) {
        RunChains<lanes, 7>(p, firstChain, points, target);
    } else if (p.mapCount <= 16) {
        RunChains<lanes, 15>(p, firstChain, points, target);
    } else {
        RunChains<lanes, MAX_MAPS - 1>(p, firstChain, points, target);
    }
}

constexpr int LANES = 4;

// Runs chains firstChain .. firstChain + chainCount - 1 into `cells`, four at a time while there
// are four; stops between groups when `cancel` is set. Returns the chains run.
template <typename Target>
std::int64_t RunGroups(const Prepared& p, std::int64_t pointsPerChain, std::int64_t firstChain,
                       std::int64_t chainCount, const Target& target,
                       const std::atomic<bool>* cancel) {
    std::int64_t done = 0;
    while (done < chainCount) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            break;
        }
        const std::int64_t chain = firstChain + done;
        if (chainCount - done >= LANES) {
            RunChainsOf<LANES>(p, chain, pointsPerChain, target);
            done += LANES;
        } else {
            RunChainsOf<1>(p, chain, pointsPerChain, target);
            done += 1;
        }
    }
    return done;
}

std::vector<ScratchCell> ScratchFor(const DensityJob& job) {
    return std::vector<ScratchCell>(static_cast<std::size_t>(job.CellWidth()) *
                                    static_cast<std::size_t>(job.CellHeight()));
}

bool SameSize(const DensityBuffer& buffer, const DensityJob& job) {
    return buffer.width == job.CellWidth() && buffer.height == job.CellHeight() &&
           buffer.cells.size() ==
               static_cast<std::size_t>(buffer.width) * static_cast<std::size_t>(buffer.height);
}

// Calls work(0) .. work(count - 1), each on a thread of its own, work(0) on the calling thread,
// and returns when all have returned. A thread that cannot be started leaves its call to the
// calling thread.
template <typename Work>
void OnThreads(int count, const Work& work) {
    std::vector<std::thread> threads;
    std::vector<int> left;
    for (int t = 1; t < count; ++t) {
        try {
            threads.emplace_back(work, t);
        } catch (const std::exception&) {
            left.push_back(t);
        }
    }
    work(0);
    for (const int t : left) {
        work(t);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// A point gathered for the shared cells: its cell and its colour (each channel at most
// COLOUR_ONE, so 16 bits).
struct Gathered {
    std::uint32_t index;
    std::uint16_t r;
    std::uint16_t g;
    std::uint16_t b;
};
static_assert(COLOUR_ONE <= 65535.0f);
static_assert(MAX_DENSITY_CELLS <= (std::int64_t{1} << 32));

// Points a thread gathers for one block of cells before it adds them in.
constexpr int GATHERED_PER_BLOCK = 512;
// The most blocks of cells the shared buffer is cut into.
constexpr int MOST_BLOCKS = 64;

// A carry out of one 32-bit word: the cell and its word (0 hits, 1 to 3 r, g, b).
struct CarryEvent {
    std::size_t index;
    int word;
};

// The cells every thread adds into, cut into blocks of 2^blockShift cells, each with its lock
// and the carries its additions made.
class SharedCells {
public:
    explicit SharedCells(CompactDensity& buffer) : cells_(buffer.cells.data()) {
        const auto count = static_cast<std::uint64_t>(buffer.cells.size());
        while ((count >> blockShift_) >= static_cast<std::uint64_t>(MOST_BLOCKS)) {
            ++blockShift_;
        }
        blocks_ = static_cast<int>((count >> blockShift_) + 1);
        locks_ = std::make_unique<std::mutex[]>(static_cast<std::size_t>(blocks_));
        carries_.resize(static_cast<std::size_t>(blocks_));
    }

    int Blocks() const { return blocks_; }
    int BlockShift() const { return blockShift_; }

    // Adds the gathered points of one block.
    void Add(int block, const Gathered* points, int count) {
        const std::lock_guard<std::mutex> lock(locks_[static_cast<std::size_t>(block)]);
        std::vector<CarryEvent>& carries = carries_[static_cast<std::size_t>(block)];
        constexpr int AHEAD = 8;
        for (int i = 0; i < count; ++i) {
            if (i + AHEAD < count) {
                __builtin_prefetch(&cells_[points[i + AHEAD].index], 1);
            }
            const Gathered& point = points[i];
            CompactDensity::Cell& cell = cells_[point.index];
            AddWord(cell.hits, 1, point.index, 0, carries);
            AddWord(cell.r, point.r, point.index, 1, carries);
            AddWord(cell.g, point.g, point.index, 2, carries);
            AddWord(cell.b, point.b, point.index, 3, carries);
        }
    }

    // Every block's carries, read once all threads are done.
    std::vector<CarryEvent> AllCarries() const {
        std::vector<CarryEvent> all;
        for (const std::vector<CarryEvent>& carries : carries_) {
            all.insert(all.end(), carries.begin(), carries.end());
        }
        return all;
    }

private:
    // A word that wraps past 2^32 notes one carry: however the additions are ordered, the
    // carries of a word add up to its sum's high part.
    static void AddWord(std::uint32_t& word, std::uint32_t value, std::size_t index, int which,
                        std::vector<CarryEvent>& carries) {
        const std::uint32_t before = word;
        word = before + value;
        if (word < before) [[unlikely]] {
            carries.push_back({index, which});
        }
    }

    CompactDensity::Cell* cells_;
    int blockShift_ = 0;
    int blocks_ = 1;
    std::unique_ptr<std::mutex[]> locks_;
    std::vector<std::vector<CarryEvent>> carries_;
};

// One thread's gathered points, GATHERED_PER_BLOCK at most for each block of the shared cells.
class Gatherer {
public:
    explicit Gatherer(SharedCells& shared)
        : shared_(&shared),
          shift_(shared.BlockShift()),
          points_(static_cast<std::size_t>(shared.Blocks()) * GATHERED_PER_BLOCK),
          counts_(static_cast<std::size_t>(shared.Blocks()), 0) {}

    void Add(std::size_t index, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        const std::size_t block = index >> shift_;
        int& count = counts_[block];
        points_[block * GATHERED_PER_BLOCK + static_cast<std::size_t>(count)] = {
            static_cast<std::uint32_t>(index), static_cast<std::uint16_t>(r),
            static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(b)};
        if (++count == GATHERED_PER_BLOCK) [[unlikely]] {
            Flush(block);
        }
    }

    void FlushAll() {
        for (std::size_t block = 0; block < counts_.size(); ++block) {
            Flush(block);
        }
    }

private:
    [[gnu::noinline]] void Flush(std::size_t block) {
        if (counts_[block] > 0) {
            shared_->Add(static_cast<int>(block), &points_[block * GATHERED_PER_BLOCK],
                         counts_[block]);
            counts_[block] = 0;
        }
    }

    SharedCells* shared_;
    int shift_;
    std::vector<Gathered> points_;
    std::vector<int> counts_;
};

struct GatherTarget {
    Gatherer* gatherer;

    void Add(std::size_t index, std::uint32_t r, std::uint32_t g, std::uint32_t b) const {
        gatherer->Add(index, r, g, b);
    }
};

// Runs the chains' groups of four on `count` threads, each taking the next group from a shared
// counter: setUp(t) first, then runOn(t, first, n) for each group, which runs n chains from
// `first` on thread t and returns those it ran.
template <typename SetUp, typename RunOn>
void RunGroupsOnThreads(int count, std::int64_t firstChain, std::int64_t chainCount,
                        DensityControl control, const SetUp& setUp, const RunOn& runOn) {
    const std::int64_t groups = (chainCount + LANES - 1) / LANES;
    std::atomic<std::int64_t> nextGroup{0};
    OnThreads(count, [&](int t) {
        setUp(t);
        for (;;) {
            if (control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed)) {
                return;
            }
            const std::int64_t group = nextGroup.fetch_add(1, std::memory_order_relaxed);
            if (group >= groups) {
                return;
            }
            const std::int64_t first = group * LANES;
            const std::int64_t n = std::min<std::int64_t>(LANES, chainCount - first);
            const std::int64_t ran = runOn(t, firstChain + first, n);
            if (control.chainsDone != nullptr) {
                control.chainsDone->fetch_add(ran, std::memory_order_relaxed);
            }
        }
    });
}

// The threads a run of chainCount chains starts: `threads`, at most one a group of four chains,
// 1 to MAX_DENSITY_THREADS.
int ThreadsFor(std::int64_t chainCount, int threads) {
    const std::int64_t groups = (std::max<std::int64_t>(chainCount, 0) + LANES - 1) / LANES;
    return static_cast<int>(
        std::clamp<std::int64_t>(std::min<std::int64_t>(threads, groups), 1, MAX_DENSITY_THREADS));
}

// The tone curve of ToneMap for cells whose busiest has `most` hits: a cell's alpha and
// alpha^(1 / gamma), and the background it is laid on.
class ToneCurve {
public:
    ToneCurve(const ToneSettings& settings, std::uint64_t most)
        : background_{((settings.background >> 16) & 0xFF) / 255.0,
                      ((settings.background >> 8) & 0xFF) / 255.0,
                      (settings.background & 0xFF) / 255.0},
          brightness_(settings.brightness > 0.0 ? settings.brightness : 0.0),
          inverseGamma_(settings.gamma > 0.0 ? 1.0 / settings.gamma : 1.0),
          vibrancy_(settings.vibrancy >= 0.0 ? std::min(settings.vibrancy, 1.0) : 0.0),  // NaN: 0
          logMost_(std::log1p(static_cast<double>(most))),
          tabled_(static_cast<std::size_t>(std::min(most + 1, TABLED_HITS))),
          alphas_(tabled_),
          alphaGammas_(tabled_) {
        for (std::size_t n = 1; n < tabled_; ++n) {
            alphas_[n] = Alpha(static_cast<double>(n));
            alphaGammas_[n] = std::pow(alphas_[n], inverseGamma_);
        }
    }

    // Adds the cell's colour on the background to `sum`, each channel from 0 to 1.
    void AddCell(const DensityCell& cell, double (&sum)[3]) const {
        if (cell.hits == 0) {
            for (int ch = 0; ch < 3; ++ch) {
                sum[ch] += background_[ch];
            }
            return;
        }
        const double n = static_cast<double>(cell.hits);
        const bool inTable = cell.hits < tabled_;
        const double alpha = inTable ? alphas_[static_cast<std::size_t>(cell.hits)] : Alpha(n);
        const double alphaGamma = inTable ? alphaGammas_[static_cast<std::size_t>(cell.hits)]
                                          : std::pow(alpha, inverseGamma_);
        const std::uint64_t sums[3] = {cell.r, cell.g, cell.b};
        for (int ch = 0; ch < 3; ++ch) {
            const double c = static_cast<double>(sums[ch]) / (n * COLOUR_ONE);
            // At full vibrancy the second term is 0 times a number from 0 to 1 (c and alpha
            // are): it adds nothing, and is not computed.
            const double value = vibrancy_ == 1.0
                                     ? vibrancy_ * c * alphaGamma
                                     : vibrancy_ * c * alphaGamma +
                                           (1.0 - vibrancy_) * std::pow(c * alpha, inverseGamma_);
            const double out = value + (1.0 - alphaGamma) * background_[ch];
            sum[ch] += std::clamp(out, 0.0, 1.0);
        }
    }

private:
    // Most cells have few hits: their alpha and alpha^(1 / gamma), computed once a count by the
    // same expressions, are taken from a table.
    static constexpr std::uint64_t TABLED_HITS = 4096;

    double Alpha(double n) const { return std::min(1.0, brightness_ * std::log1p(n) / logMost_); }

    double background_[3];
    double brightness_;
    double inverseGamma_;
    double vibrancy_;
    double logMost_;
    std::size_t tabled_;
    std::vector<double> alphas_;
    std::vector<double> alphaGammas_;
};

template <typename CellAt>
std::uint64_t MostHits(std::size_t cellCount, const CellAt& cellAt) {
    std::uint64_t most = 0;
    for (std::size_t i = 0; i < cellCount; ++i) {
        most = std::max(most, cellAt(i).hits);
    }
    return most;
}

// Pixel (px, py): the mean of its supersample x supersample cells in a row of cellWidth, each
// channel from 0 to 1.
template <typename CellAt>
void TonePixel(const ToneCurve& curve, const CellAt& cellAt, int cellWidth, int supersample, int px,
               int py, double (&mean)[3]) {
    const double block = static_cast<double>(supersample) * supersample;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int sy = 0; sy < supersample; ++sy) {
        const std::size_t row =
            static_cast<std::size_t>(py * supersample + sy) * static_cast<std::size_t>(cellWidth);
        for (int sx = 0; sx < supersample; ++sx) {
            curve.AddCell(cellAt(row + static_cast<std::size_t>(px * supersample + sx)), sum);
        }
    }
    for (int ch = 0; ch < 3; ++ch) {
        mean[ch] = sum[ch] / block;
    }
}

std::uint32_t ChannelByte(double value) {
    const auto byte = static_cast<std::uint32_t>(std::floor(value * 255.0 + 0.5));
    return std::min<std::uint32_t>(byte, 255);
}

// An opaque 0xAARRGGBB pixel of channels from 0 to 1, each rounded from its value as a float,
// as a LinearPicture holds it, so that the 8-bit and the deeper pictures agree.
std::uint32_t PixelOf(const double (&mean)[3]) {
    return 0xFF000000u | ChannelByte(static_cast<float>(mean[0])) << 16 |
           ChannelByte(static_cast<float>(mean[1])) << 8 | ChannelByte(static_cast<float>(mean[2]));
}

// The tone mapping of ToneMap over cellAt(index), a function giving a cell's whole counts, its
// rows of pixels cut into bands for `threads` threads: store(pixel index, channels) for every
// pixel. Every pixel is computed from its own cells alone, so the bands give the same values as
// one thread. False when `cancel` is set before the end.
template <typename CellAt, typename Store>
bool ToneMapCellsInto(int cellWidth, int cellHeight, int supersample, const ToneSettings& settings,
                      const CellAt& cellAt, const Store& store, int threads,
                      const std::atomic<bool>* cancel) {
    const int width = cellWidth / supersample;
    const int height = cellHeight / supersample;
    const std::size_t cellCount =
        static_cast<std::size_t>(cellWidth) * static_cast<std::size_t>(cellHeight);
    const ToneCurve curve(settings, MostHits(cellCount, cellAt));
    const int bands = std::clamp(threads, 1, std::max(height, 1));
    std::atomic<bool> stopped{false};
    OnThreads(bands, [&](int t) {
        for (int py = height * t / bands; py < height * (t + 1) / bands; ++py) {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            for (int px = 0; px < width; ++px) {
                double mean[3];
                TonePixel(curve, cellAt, cellWidth, supersample, px, py, mean);
                store(static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(px),
                      mean);
            }
        }
    });
    return !stopped.load();
}

template <typename CellAt>
std::vector<std::uint32_t> ToneMapCells(int cellWidth, int cellHeight, int supersample,
                                        const ToneSettings& settings, const CellAt& cellAt,
                                        int threads = 1,
                                        const std::atomic<bool>* cancel = nullptr) {
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(cellWidth / supersample) *
                                       static_cast<std::size_t>(cellHeight / supersample));
    const auto store = [&picture](std::size_t i, const double(&mean)[3]) {
        picture[i] = PixelOf(mean);
    };
    if (!ToneMapCellsInto(cellWidth, cellHeight, supersample, settings, cellAt, store, threads,
                          cancel)) {
        return {};
    }
    return picture;
}

template <typename CellAt>
LinearPicture ToneMapCellsLinear(int cellWidth, int cellHeight, int supersample,
                                 const ToneSettings& settings, const CellAt& cellAt, int threads,
                                 const std::atomic<bool>* cancel) {
    LinearPicture picture;
    picture.width = cellWidth / supersample;
    picture.height = cellHeight / supersample;
    picture.rgb.resize(std::size_t{3} * static_cast<std::size_t>(picture.width) *
                       static_cast<std::size_t>(picture.height));
    const auto store = [&picture](std::size_t i, const double(&mean)[3]) {
        for (int ch = 0; ch < 3; ++ch) {
            picture.rgb[3 * i + static_cast<std::size_t>(ch)] = static_cast<float>(mean[ch]);
        }
    };
    if (!ToneMapCellsInto(cellWidth, cellHeight, supersample, settings, cellAt, store, threads,
                          cancel)) {
        return {};
    }
    return picture;
}

bool ToneMappable(int width, int height, std::size_t cells, int supersample) {
    return supersample >= 1 && width >= supersample && height >= supersample &&
           cells == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

DensityJob DensityJobFor(const FernFigure& figure, const FernView& view, int width, int height) {
    DensityJob job;
    job.maps = figure.maps;
    job.bounds = figure.bounds;
    job.colours.assign(figure.maps.size(), DensityColour{});
    job.scale = view.scale;
    job.panX = view.panX;
    job.panY = view.panY;
    job.width = width;
    job.height = height;
    return job;
}

int FittingSupersample(int width, int height, int wanted) {
    for (int s = std::min(wanted, MAX_SUPERSAMPLE); s > 1; --s) {
        const std::int64_t cellWidth = std::int64_t{width} * s;
        const std::int64_t cellHeight = std::int64_t{height} * s;
        if (cellWidth <= MAX_DENSITY_SIDE && cellHeight <= MAX_DENSITY_SIDE &&
            cellWidth * cellHeight <= MAX_DENSITY_CELLS) {
            return s;
        }
    }
    return 1;
}

bool IsRunnable(const DensityJob& job) {
    const auto maps = job.maps.size();
    if (maps < 1 || maps > static_cast<std::size_t>(MAX_MAPS) || job.bounds.size() + 1 < maps) {
        return false;
    }
    if (job.supersample < 1 || job.supersample > MAX_SUPERSAMPLE) {
        return false;
    }
    if (job.width < 1 || job.height < 1 || job.CellWidth() > MAX_DENSITY_SIDE ||
        job.CellHeight() > MAX_DENSITY_SIDE) {
        return false;
    }
    if (std::int64_t{job.CellWidth()} * job.CellHeight() > MAX_DENSITY_CELLS) {
        return false;
    }
    return std::isfinite(job.scale) && job.pointsPerChain >= 1 &&
           job.pointsPerChain <= (std::int64_t{1} << 40);
}

DensityBuffer DensityBuffer::For(const DensityJob& job) {
    DensityBuffer buffer;
    buffer.width = job.CellWidth();
    buffer.height = job.CellHeight();
    buffer.cells.resize(static_cast<std::size_t>(buffer.width) *
                        static_cast<std::size_t>(buffer.height));
    return buffer;
}

std::int64_t Accumulate(const DensityJob& job, std::int64_t firstChain, std::int64_t chainCount,
                        DensityBuffer& buffer, const std::atomic<bool>* cancel) {
    if (!IsRunnable(job) || chainCount <= 0 || firstChain < 0) {
        return 0;
    }
    if (!SameSize(buffer, job)) {
        buffer = DensityBuffer::For(job);
    }
    const Prepared p = Prepare(job);
    Part part;
    part.cells = ScratchFor(job);
    const std::int64_t done = RunGroups(p, job.pointsPerChain, firstChain, chainCount,
                                        ScratchTarget{part.cells.data(), &part.sink}, cancel);
    AddRows(buffer, part, 0, static_cast<std::size_t>(buffer.height));
    buffer.chains += done;
    buffer.points += done * job.pointsPerChain;
    return done;
}

struct DensityWorkspace::Parts {
    std::vector<Part> parts;
};

DensityWorkspace::DensityWorkspace() : parts(std::make_unique<Parts>()) {}
DensityWorkspace::~DensityWorkspace() = default;

void DensityWorkspace::Release() {
    parts = std::make_unique<Parts>();
}

std::int64_t RunParallel(const DensityJob& job, std::int64_t firstChain, std::int64_t chainCount,
                         int threads, DensityBuffer& into, DensityWorkspace& workspace,
                         DensityControl control) {
    if (!IsRunnable(job) || firstChain < 0) {
        return 0;
    }
    chainCount = std::max<std::int64_t>(chainCount, 0);
    const int count = ThreadsFor(chainCount, threads);
    if (!workspace.parts) {
        workspace.parts = std::make_unique<DensityWorkspace::Parts>();
    }
    std::vector<Part>& parts = workspace.parts->parts;
    const std::size_t cells =
        static_cast<std::size_t>(job.CellWidth()) * static_cast<std::size_t>(job.CellHeight());
    if (parts.size() < static_cast<std::size_t>(count)) {
        parts.resize(static_cast<std::size_t>(count));
    }
    for (Part& part : parts) {
        part.chains = 0;
    }

    // First every thread runs chains into a part of its own, which it sets up when the size
    // changed; the calling thread also sets up the result meanwhile, and then runs chains.
    const Prepared p = Prepare(job);
    const auto setUp = [&](int t) {
        if (t == 0 && !SameSize(into, job)) {
            into = DensityBuffer::For(job);
        }
        Part& part = parts[static_cast<std::size_t>(t)];
        if (part.cells.size() != cells) {
            part.cells = ScratchFor(job);
        }
    };
    RunGroupsOnThreads(count, firstChain, chainCount, control, setUp,
                       [&](int t, std::int64_t first, std::int64_t n) {
                           Part& part = parts[static_cast<std::size_t>(t)];
                           const std::int64_t ran =
                               RunGroups(p, job.pointsPerChain, first, n,
                                         ScratchTarget{part.cells.data(), &part.sink}, nullptr);
                           part.chains += ran;
                           return ran;
                       });

    // Then each thread adds every part's counts into a band of rows of its own, clearing them.
    const auto height = static_cast<std::size_t>(into.height);
    const auto bands = static_cast<std::size_t>(count);
    OnThreads(count, [&](int t) {
        const std::size_t band = static_cast<std::size_t>(t);
        for (std::size_t i = 0; i < bands; ++i) {
            AddRows(into, parts[i], height * band / bands, height * (band + 1) / bands);
        }
    });
    std::int64_t ran = 0;
    for (std::size_t i = 0; i < bands; ++i) {
        ran += parts[i].chains;
        parts[i].sink.Clear();
    }
    into.chains += ran;
    into.points += ran * job.pointsPerChain;
    return ran;
}

DensityBuffer RunParallel(const DensityJob& job, std::int64_t firstChain, std::int64_t chainCount,
                          int threads, DensityControl control) {
    if (!IsRunnable(job) || firstChain < 0) {
        return {};
    }
    DensityWorkspace workspace;
    DensityBuffer result;
    RunParallel(job, firstChain, chainCount, threads, result, workspace, control);
    return result;
}

DensityCell CompactDensity::At(std::size_t index) const {
    const Cell& low = cells[index];
    DensityCell cell{low.hits, low.r, low.g, low.b};
    if (((carried[index >> 6] >> (index & 63)) & 1) != 0) {
        const auto found =
            std::lower_bound(carries.begin(), carries.end(), index,
                             [](const Carry& carry, std::size_t i) { return carry.index < i; });
        cell.hits += std::uint64_t{found->high[0]} << 32;
        cell.r += std::uint64_t{found->high[1]} << 32;
        cell.g += std::uint64_t{found->high[2]} << 32;
        cell.b += std::uint64_t{found->high[3]} << 32;
    }
    return cell;
}

CompactDensity RunShared(const DensityJob& job, std::int64_t firstChain, std::int64_t chainCount,
                         int threads, DensityControl control) {
    if (!IsRunnable(job) || firstChain < 0) {
        return {};
    }
    chainCount = std::max<std::int64_t>(chainCount, 0);
    const int count = ThreadsFor(chainCount, threads);
    CompactDensity result;
    result.width = job.CellWidth();
    result.height = job.CellHeight();
    result.cells.resize(static_cast<std::size_t>(result.width) *
                        static_cast<std::size_t>(result.height));
    result.carried.resize((result.cells.size() + 63) / 64);

    const Prepared p = Prepare(job);
    SharedCells shared(result);
    std::vector<std::unique_ptr<Gatherer>> gatherers(static_cast<std::size_t>(count));
    std::atomic<std::int64_t> ran{0};
    RunGroupsOnThreads(
        count, firstChain, chainCount, control,
        [&](int t) { gatherers[static_cast<std::size_t>(t)] = std::make_unique<Gatherer>(shared); },
        [&](int t, std::int64_t first, std::int64_t n) {
            Gatherer* gatherer = gatherers[static_cast<std::size_t>(t)].get();
            const std::int64_t done =
                RunGroups(p, job.pointsPerChain, first, n, GatherTarget{gatherer}, nullptr);
            ran.fetch_add(done, std::memory_order_relaxed);
            return done;
        });
    // The points still gathered belong to whole chains.
    for (const std::unique_ptr<Gatherer>& gatherer : gatherers) {
        gatherer->FlushAll();
    }
    gatherers.clear();
    result.chains = ran.load();
    result.points = result.chains * job.pointsPerChain;

    std::vector<CarryEvent> events = shared.AllCarries();
    std::sort(events.begin(), events.end(),
              [](const CarryEvent& a, const CarryEvent& b) { return a.index < b.index; });
    for (const CarryEvent& event : events) {
        if (result.carries.empty() || result.carries.back().index != event.index) {
            result.carries.push_back({event.index, {0, 0, 0, 0}});
            result.carried[event.index >> 6] |= std::uint64_t{1} << (event.index & 63);
        }
        ++result.carries.back().high[event.word];
    }
    return result;
}

std::int64_t ParallelRunBytes(const DensityJob& job, int threads) {
    const std::int64_t cells = std::int64_t{job.CellWidth()} * job.CellHeight();
    return cells * static_cast<std::int64_t>(sizeof(DensityCell)) +
           cells * static_cast<std::int64_t>(sizeof(ScratchCell)) *
               std::clamp(threads, 1, MAX_DENSITY_THREADS);
}

std::int64_t SharedRunBytes(const DensityJob& job, int threads) {
    const std::int64_t cells = std::int64_t{job.CellWidth()} * job.CellHeight();
    const std::int64_t gathered =
        static_cast<std::int64_t>(sizeof(Gathered)) * GATHERED_PER_BLOCK * (MOST_BLOCKS + 1);
    return cells * static_cast<std::int64_t>(sizeof(CompactDensity::Cell)) + cells / 8 +
           gathered * std::clamp(threads, 1, MAX_DENSITY_THREADS);
}

namespace {

// The picture of chains 0 .. chainCount - 1 of the job, through RunParallel or RunShared as
// RenderDensity chooses, handed to tone(cell width, cell height, cellAt) once counted; an empty
// one when the job cannot run or is cancelled.
template <typename Result, typename Tone>
Result RenderWith(const DensityJob& job, std::int64_t chainCount, int threads,
                  DensityControl control, const Tone& tone) {
    if (!IsRunnable(job)) {
        return {};
    }
    const auto cancelled = [&control] {
        return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
    };
    // With fewer points than cells, each thread's own cells would be mostly zero, yet every one
    // is written, read and added: the shared cells cost less memory and time.
    const std::int64_t cells = std::int64_t{job.CellWidth()} * job.CellHeight();
    const bool sparse = static_cast<double>(chainCount) * static_cast<double>(job.pointsPerChain) <
                        static_cast<double>(cells);
    if (!sparse && ParallelRunBytes(job, ThreadsFor(chainCount, threads)) <= PARALLEL_RUN_BUDGET) {
        const DensityBuffer buffer = RunParallel(job, 0, chainCount, threads, control);
        if (cancelled()) {
            return {};
        }
        return tone(buffer.width, buffer.height,
                    [&buffer](std::size_t i) { return buffer.cells[i]; });
    }
    const CompactDensity buffer = RunShared(job, 0, chainCount, threads, control);
    if (cancelled()) {
        return {};
    }
    return tone(buffer.width, buffer.height, [&buffer](std::size_t i) { return buffer.At(i); });
}

}  // namespace

std::vector<std::uint32_t> RenderDensity(const DensityJob& job, std::int64_t chainCount,
                                         int threads, const ToneSettings& settings,
                                         DensityControl control) {
    const int toneThreads = std::clamp(threads, 1, MAX_DENSITY_THREADS);
    return RenderWith<std::vector<std::uint32_t>>(
        job, chainCount, threads, control, [&](int width, int height, const auto& cellAt) {
            return ToneMapCells(width, height, job.supersample, settings, cellAt, toneThreads,
                                control.cancel);
        });
}

LinearPicture RenderDensityLinear(const DensityJob& job, std::int64_t chainCount, int threads,
                                  const ToneSettings& settings, DensityControl control) {
    const int toneThreads = std::clamp(threads, 1, MAX_DENSITY_THREADS);
    return RenderWith<LinearPicture>(
        job, chainCount, threads, control, [&](int width, int height, const auto& cellAt) {
            return ToneMapCellsLinear(width, height, job.supersample, settings, cellAt, toneThreads,
                                      control.cancel);
        });
}

std::vector<std::uint32_t> PictureBytes(const LinearPicture& picture) {
    const std::size_t pixels = static_cast<std::size_t>(std::max(picture.width, 0)) *
                               static_cast<std::size_t>(std::max(picture.height, 0));
    if (picture.rgb.size() != 3 * pixels) {
        return {};
    }
    std::vector<std::uint32_t> bytes(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const double mean[3] = {picture.rgb[3 * i], picture.rgb[3 * i + 1], picture.rgb[3 * i + 2]};
        bytes[i] = PixelOf(mean);
    }
    return bytes;
}

std::int64_t PointsForQuality(double pointsPerPixel, int width, int height) {
    constexpr double MOST = 1125899906842624.0;  // 2^50
    if (!(pointsPerPixel > 0.0) || width <= 0 || height <= 0) {
        return 0;
    }
    const double points = std::ceil(pointsPerPixel * width * static_cast<double>(height));
    return static_cast<std::int64_t>(std::min(points, MOST));
}

std::int64_t ChainsForPoints(const DensityJob& job, std::int64_t points) {
    if (points <= 0 || job.pointsPerChain <= 0) {
        return 0;
    }
    return (points + job.pointsPerChain - 1) / job.pointsPerChain;
}

std::optional<int> ParseThreadCount(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return std::nullopt;
        }
        value = std::min<std::int64_t>(value * 10 + (*c - '0'), MAX_DENSITY_THREADS + 1);
    }
    if (value == 0) {
        return std::nullopt;
    }
    return static_cast<int>(std::min<std::int64_t>(value, MAX_DENSITY_THREADS));
}

int DensityThreadCount() {
    if (const std::optional<int> asked = ParseThreadCount(std::getenv("VANDREL_THREADS"))) {
        return *asked;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp<unsigned>(hardware, 1, MAX_DENSITY_THREADS));
}

std::vector<std::uint32_t> ToneMap(const DensityBuffer& buffer, int supersample,
                                   const ToneSettings& settings) {
    if (!ToneMappable(buffer.width, buffer.height, buffer.cells.size(), supersample)) {
        return {};
    }
    return ToneMapCells(buffer.width, buffer.height, supersample, settings,
                        [&buffer](std::size_t i) { return buffer.cells[i]; });
}

std::vector<std::uint32_t> ToneMap(const CompactDensity& buffer, int supersample,
                                   const ToneSettings& settings) {
    if (!ToneMappable(buffer.width, buffer.height, buffer.cells.size(), supersample) ||
        buffer.carried.size() != (buffer.cells.size() + 63) / 64) {
        return {};
    }
    return ToneMapCells(buffer.width, buffer.height, supersample, settings,
                        [&buffer](std::size_t i) { return buffer.At(i); });
}

std::vector<std::uint32_t> ToneMapSum(std::span<const DensityBuffer> buffers,
                                      const ToneSettings& settings, const std::atomic<bool>* cancel,
                                      int threads) {
    if (buffers.empty()) {
        return {};
    }
    const DensityBuffer& first = buffers.front();
    for (const DensityBuffer& buffer : buffers) {
        if (buffer.width != first.width || buffer.height != first.height ||
            !ToneMappable(buffer.width, buffer.height, buffer.cells.size(), 1)) {
            return {};
        }
    }
    const auto sum = [&buffers](std::size_t i) {
        DensityCell cell = buffers.front().cells[i];
        for (const DensityBuffer& more : buffers.subspan(1)) {
            cell.hits += more.cells[i].hits;
            cell.r += more.cells[i].r;
            cell.g += more.cells[i].g;
            cell.b += more.cells[i].b;
        }
        return cell;
    };
    return ToneMapCells(first.width, first.height, 1, settings, sum,
                        std::clamp(threads, 1, MAX_DENSITY_THREADS), cancel);
}
