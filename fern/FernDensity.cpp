// The chaos game as a density picture: many chains counted into integer cells, merged exactly,
// and tone-mapped.
#include "FernDensity.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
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

// Adds the part's counts in rows rowBegin .. rowEnd - 1 into the buffer.
void AddRows(DensityBuffer& buffer, const Part& part, std::size_t rowBegin, std::size_t rowEnd) {
    const auto width = static_cast<std::size_t>(buffer.width);
    const std::size_t begin = rowBegin * width;
    const std::size_t end = std::min(rowEnd * width, part.cells.size());
    for (std::size_t i = begin; i < end; ++i) {
        const ScratchCell& cell = part.cells[i];
        if (cell.hits != 0) {
            DensityCell& to = buffer.cells[i];
            to.hits += cell.hits;
            to.r += cell.r;
            to.g += cell.g;
            to.b += cell.b;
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

// Counts the point (x, y) of colour (r, g, b) in its cell, if the picture has it.
inline void Plot(const Frame& frame, ScratchCell* cells, Sink& sink, double x, double y, float r,
                 float g, float b) {
    const double sx = frame.cellScale * x;
    const double sy = frame.cellScale * y;
    std::int64_t cx;
    std::int64_t cy;
    if (std::fabs(sx) < NO_SATURATION && std::fabs(sy) < NO_SATURATION) [[likely]] {
        cx = static_cast<std::int32_t>(sx) + frame.offsetX;
        cy = frame.offsetY - static_cast<std::int32_t>(sy);
    } else {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return;
        }
        cx = TruncSaturated(sx) + frame.offsetX;
        cy = frame.offsetY - TruncSaturated(sy);
    }
    if (static_cast<std::uint64_t>(cx) >= frame.width ||
        static_cast<std::uint64_t>(cy) >= frame.height) {
        return;
    }
    const std::size_t index =
        static_cast<std::uint64_t>(cy) * frame.width + static_cast<std::uint64_t>(cx);
    ScratchCell& cell = cells[index];
    // The carried colour stays within 0 .. COLOUR_ONE: its truncation to 32 bits is defined.
    cell.r += static_cast<std::uint32_t>(static_cast<std::int32_t>(r));
    cell.g += static_cast<std::uint32_t>(static_cast<std::int32_t>(g));
    cell.b += static_cast<std::uint32_t>(static_cast<std::int32_t>(b));
    if (++cell.hits == SPILL_AT) [[unlikely]] {
        sink.Spill(cell, index);
    }
}

// `lanes` chains from `firstChain` on, step by step side by side: each chain's point depends on
// its last through a multiplication and two additions, and the chains' independent steps fill
// each other's waits. The map of a draw is the number of edges below it, found without a branch.
template <int lanes, int edgeCount>
void RunChains(const Prepared& p, std::int64_t firstChain, std::int64_t points, ScratchCell* cells,
               Sink& sink) {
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
            Plot(frame, cells, sink, x[l], y[l], r[l], g[l], b[l]);
        }
    }
}

template <int lanes>
void RunChainsOf(const Prepared& p, std::int64_t firstChain, std::int64_t points,
                 ScratchCell* cells, Sink& sink) {
    // The fern's four maps have a run of their own; larger figures round their edges up.
    if (p.mapCount <= 4) {
        RunChains<lanes, 3>(p, firstChain, points, cells, sink);
    } else if (p.mapCount <= 8) {
        RunChains<lanes, 7>(p, firstChain, points, cells, sink);
    } else if (p.mapCount <= 16) {
        RunChains<lanes, 15>(p, firstChain, points, cells, sink);
    } else {
        RunChains<lanes, MAX_MAPS - 1>(p, firstChain, points, cells, sink);
    }
}

constexpr int LANES = 4;

// Runs chains firstChain .. firstChain + chainCount - 1 into `cells`, four at a time while there
// are four; stops between groups when `cancel` is set. Returns the chains run.
std::int64_t RunGroups(const Prepared& p, std::int64_t pointsPerChain, std::int64_t firstChain,
                       std::int64_t chainCount, std::vector<ScratchCell>& cells, Sink& sink,
                       const std::atomic<bool>* cancel) {
    std::int64_t done = 0;
    while (done < chainCount) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            break;
        }
        const std::int64_t chain = firstChain + done;
        if (chainCount - done >= LANES) {
            RunChainsOf<LANES>(p, chain, pointsPerChain, cells.data(), sink);
            done += LANES;
        } else {
            RunChainsOf<1>(p, chain, pointsPerChain, cells.data(), sink);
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

bool Merge(DensityBuffer& into, const DensityBuffer& from) {
    if (into.width != from.width || into.height != from.height ||
        into.cells.size() != from.cells.size()) {
        return false;
    }
    for (std::size_t i = 0; i < into.cells.size(); ++i) {
        DensityCell& to = into.cells[i];
        const DensityCell& add = from.cells[i];
        to.hits += add.hits;
        to.r += add.r;
        to.g += add.g;
        to.b += add.b;
    }
    into.chains += from.chains;
    return true;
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
    const std::int64_t done =
        RunGroups(p, job.pointsPerChain, firstChain, chainCount, part.cells, part.sink, cancel);
    AddRows(buffer, part, 0, static_cast<std::size_t>(buffer.height));
    buffer.chains += done;
    return done;
}

DensityBuffer RunParallel(const DensityJob& job, std::int64_t firstChain, std::int64_t chainCount,
                          int threads, DensityControl control) {
    if (!IsRunnable(job) || firstChain < 0) {
        return {};
    }
    chainCount = std::max<std::int64_t>(chainCount, 0);
    const std::int64_t groups = (chainCount + LANES - 1) / LANES;
    const int count = static_cast<int>(
        std::clamp<std::int64_t>(std::min<std::int64_t>(threads, groups), 1, MAX_DENSITY_THREADS));

    // First every thread runs chains into a part of its own; the calling thread sets up the
    // result meanwhile, and then runs chains too.
    const Prepared p = Prepare(job);
    std::vector<Part> parts(static_cast<std::size_t>(count));
    std::atomic<std::int64_t> nextGroup{0};
    const auto run = [&](Part& part) {
        part.cells = ScratchFor(job);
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
            const std::int64_t ran = RunGroups(p, job.pointsPerChain, firstChain + first, n,
                                               part.cells, part.sink, control.cancel);
            part.chains += ran;
            if (control.chainsDone != nullptr) {
                control.chainsDone->fetch_add(ran, std::memory_order_relaxed);
            }
        }
    };
    DensityBuffer result;
    OnThreads(count, [&](int t) {
        if (t == 0) {
            result = DensityBuffer::For(job);
        }
        run(parts[static_cast<std::size_t>(t)]);
    });

    // Then each thread adds every part's counts into a band of rows of its own.
    const auto height = static_cast<std::size_t>(result.height);
    const auto bands = static_cast<std::size_t>(count);
    OnThreads(count, [&](int t) {
        const std::size_t band = static_cast<std::size_t>(t);
        for (const Part& part : parts) {
            AddRows(result, part, height * band / bands, height * (band + 1) / bands);
        }
    });
    for (const Part& part : parts) {
        result.chains += part.chains;
    }
    return result;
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
    if (supersample < 1 || buffer.width < supersample || buffer.height < supersample ||
        buffer.cells.size() !=
            static_cast<std::size_t>(buffer.width) * static_cast<std::size_t>(buffer.height)) {
        return {};
    }
    const int width = buffer.width / supersample;
    const int height = buffer.height / supersample;
    std::uint64_t most = 0;
    for (const DensityCell& cell : buffer.cells) {
        most = std::max(most, cell.hits);
    }
    const double background[3] = {((settings.background >> 16) & 0xFF) / 255.0,
                                  ((settings.background >> 8) & 0xFF) / 255.0,
                                  (settings.background & 0xFF) / 255.0};
    const double brightness = settings.brightness > 0.0 ? settings.brightness : 0.0;
    const double inverseGamma = settings.gamma > 0.0 ? 1.0 / settings.gamma : 1.0;
    const double vibrancy =
        settings.vibrancy >= 0.0 ? std::min(settings.vibrancy, 1.0) : 0.0;  // NaN is 0
    const double logMost = std::log1p(static_cast<double>(most));

    std::vector<std::uint32_t> picture(static_cast<std::size_t>(width) *
                                       static_cast<std::size_t>(height));
    const double block = static_cast<double>(supersample) * supersample;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            double sum[3] = {0.0, 0.0, 0.0};
            for (int sy = 0; sy < supersample; ++sy) {
                const std::size_t row = static_cast<std::size_t>(py * supersample + sy) *
                                        static_cast<std::size_t>(buffer.width);
                for (int sx = 0; sx < supersample; ++sx) {
                    const DensityCell& cell =
                        buffer.cells[row + static_cast<std::size_t>(px * supersample + sx)];
                    if (cell.hits == 0) {
                        for (int ch = 0; ch < 3; ++ch) {
                            sum[ch] += background[ch];
                        }
                        continue;
                    }
                    const double n = static_cast<double>(cell.hits);
                    const double alpha = std::min(1.0, brightness * std::log1p(n) / logMost);
                    const double alphaGamma = std::pow(alpha, inverseGamma);
                    const std::uint64_t sums[3] = {cell.r, cell.g, cell.b};
                    for (int ch = 0; ch < 3; ++ch) {
                        const double c = static_cast<double>(sums[ch]) / (n * COLOUR_ONE);
                        const double value = vibrancy * c * alphaGamma +
                                             (1.0 - vibrancy) * std::pow(c * alpha, inverseGamma);
                        const double out = value + (1.0 - alphaGamma) * background[ch];
                        sum[ch] += std::clamp(out, 0.0, 1.0);
                    }
                }
            }
            std::uint32_t pixel = 0xFF000000u;
            for (int ch = 0; ch < 3; ++ch) {
                const double mean = sum[ch] / block;
                const auto byte = static_cast<std::uint32_t>(std::floor(mean * 255.0 + 0.5));
                pixel |= std::min<std::uint32_t>(byte, 255) << (16 - 8 * ch);
            }
            picture[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(px)] = pixel;
        }
    }
    return picture;
}
