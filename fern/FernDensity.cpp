// The chaos game as a density picture: many chains counted into integer cells, merged exactly,
// and tone-mapped.
#include "FernDensity.h"

#include <emmintrin.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "DensityThreads.h"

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

// The draws' slices for figures of many maps, and the fewest maps that take their map from them.
constexpr int SLICE_SHIFT = 20;
constexpr int MAP_SLICES = 1 << (32 - SLICE_SHIFT);
constexpr int TABLED_FROM = 9;
static_assert(MAX_MAPS <= 127);

// Everything a run needs, set up once from the job.
struct Prepared {
    MapData maps[MAX_MAPS];
    std::int64_t edges[MAX_MAPS - 1];
    int mapCount;
    Frame frame;
    // The edges as 32-bit words for the chains run side by side: an edge that every draw passes
    // (-1) is counted in `passedByAll` and made one that no draw passes.
    std::uint32_t edgeWords[MAX_MAPS - 1];
    int passedByAll;
    // Whether the cells of the origin are near enough to the picture for the side-by-side chains
    // to find their cells in 32-bit arithmetic.
    bool narrowFrame;
    // For figures of more than TABLED_FROM maps, the map of every draw in each slice of 2^20
    // draws, found once, or -1 where an edge cuts the slice and the edges decide draw by draw.
    std::int8_t mapOfSlice[MAP_SLICES];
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
    p.passedByAll = 0;
    for (int k = 0; k < MAX_MAPS - 1; ++k) {
        if (p.edges[k] < 0) {
            ++p.passedByAll;
            p.edgeWords[k] = 0xFFFFFFFFu;
        } else {
            p.edgeWords[k] = static_cast<std::uint32_t>(p.edges[k]);
        }
    }
    const std::int64_t s = job.supersample;
    p.frame.cellScale = job.scale * static_cast<double>(s);
    p.frame.offsetX = s * (std::int64_t{job.originX} + job.panX);
    p.frame.offsetY = s * (std::int64_t{job.originY} + job.panY);
    p.frame.width = static_cast<std::uint64_t>(job.CellWidth());
    p.frame.height = static_cast<std::uint64_t>(job.CellHeight());
    if (p.mapCount >= TABLED_FROM) {
        for (int slice = 0; slice < MAP_SLICES; ++slice) {
            const std::int64_t low = std::int64_t{slice} << SLICE_SHIFT;
            const std::int64_t high = low + (std::int64_t{1} << SLICE_SHIFT) - 1;
            int k = 0;
            bool cut = false;
            for (const std::int64_t edge : p.edges) {
                k += low > edge;
                cut = cut || (edge >= low && edge < high);
            }
            p.mapOfSlice[slice] = static_cast<std::int8_t>(cut ? -1 : k);
        }
    }
    constexpr std::int64_t NEAR = std::int64_t{1} << 30;
    p.narrowFrame = std::abs(p.frame.offsetX) <= NEAR && std::abs(p.frame.offsetY) <= NEAR;
    return p;
}

// Below this size a scaled coordinate truncates inside the 32-bit range; NaN is never below it.
constexpr double NO_SATURATION = 2147483648.0 - 1024.0;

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

// Chains run side by side, a lane each, in GCC's vector types: the generators, the choice of
// map, the affine step, the colour and the cell are computed for all lanes at once, and only the
// maps' coefficients are fetched and the points counted lane by lane.
constexpr int LANES = 4;
using LaneDoubles = double __attribute__((vector_size(8 * LANES)));
using LaneLongs = std::int64_t __attribute__((vector_size(8 * LANES)));
using LaneFloats = float __attribute__((vector_size(4 * LANES)));
using LaneWords = std::uint32_t __attribute__((vector_size(4 * LANES)));
using LaneInts = std::int32_t __attribute__((vector_size(4 * LANES)));

static_assert(LANES == 4, "Floors works on two halves of two doubles");

// What the processor's truncation gives for a value out of the 32-bit range, or not finite, and
// for -2^31 itself, which then takes the slow way too.
constexpr std::uint32_t SATURATED = 0x80000000u;

// The floor of each lane as a 32-bit word, or SATURATED: the truncation, less one where it went
// up.
inline void Floors(const LaneDoubles& v, LaneWords& out) {
    __m128d halves[2];
    std::memcpy(halves, &v, sizeof halves);
    __m128i words[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i t = _mm_cvttpd_epi32(halves[h]);  // two words, then two zeros
        const __m128d up = _mm_cmplt_pd(halves[h], _mm_cvtepi32_pd(t));
        // The comparison's all-ones lanes, narrowed to words, are -1.
        const __m128i down = _mm_shuffle_epi32(_mm_castpd_si128(up), 0x08);
        const __m128i saturated = _mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN));
        words[h] = _mm_add_epi32(t, _mm_andnot_si128(saturated, down));
    }
    const __m128i both = _mm_unpacklo_epi64(words[0], words[1]);
    std::memcpy(&out, &both, sizeof out);
}

// Chains firstChain .. firstChain + active - 1 (active from 1 to LANES; the spare lanes run
// copies of the first that count nothing), step by step side by side. The map of a draw is the
// number of edges below it, found without a branch. Every lane computes what one chain alone
// computes, in the same order: the counts are those of the chains run one by one.
template <int edgeCount, typename Target>
void RunLanes(const Prepared& p, std::int64_t firstChain, int active, std::int64_t points,
              const Target& target) {
    LaneWords s0;
    LaneWords s1;
    LaneWords s2;
    LaneWords s3;
    for (int l = 0; l < LANES; ++l) {
        const DensityRandom random =
            DensityRandom::ForChain(static_cast<std::uint64_t>(firstChain + (l < active ? l : 0)));
        s0[l] = random.s[0];
        s1[l] = random.s[1];
        s2[l] = random.s[2];
        s3[l] = random.s[3];
    }
    std::uint32_t edge[edgeCount];
    std::copy(p.edgeWords, p.edgeWords + edgeCount, edge);
    const LaneInts passedByAll = LaneInts{} + p.passedByAll;
    LaneDoubles x = {};
    LaneDoubles y = {};
    LaneFloats r = {};
    LaneFloats g = {};
    LaneFloats b = {};
    const auto step = [&] {
        const LaneWords sum = s0 + s3;
        const LaneWords draw = ((sum << 7) | (sum >> 25)) + s0;
        const LaneWords t = s1 << 9;
        s2 ^= s0;
        s3 ^= s1;
        s1 ^= s2;
        s0 ^= s3;
        s2 ^= t;
        s3 = (s3 << 11) | (s3 >> 21);
        LaneInts k;
        if constexpr (edgeCount + 1 >= TABLED_FROM) {
            // The map of the draw's slice, or the edges' count where one cuts it.
            for (int l = 0; l < LANES; ++l) {
                int map = p.mapOfSlice[draw[l] >> SLICE_SHIFT];
                if (map < 0) [[unlikely]] {
                    map = p.passedByAll;
                    for (int e = 0; e < edgeCount; ++e) {
                        map += draw[l] > edge[e];
                    }
                }
                k[l] = map;
            }
        } else {
            k = passedByAll;
            for (int e = 0; e < edgeCount; ++e) {
                k -= (draw > edge[e]);  // a true comparison is -1
            }
        }
        LaneDoubles ma;
        LaneDoubles mb;
        LaneDoubles mc;
        LaneDoubles md;
        LaneDoubles me;
        LaneDoubles mf;
        LaneFloats cr;
        LaneFloats cg;
        LaneFloats cb;
        for (int l = 0; l < LANES; ++l) {
            const MapData& m = p.maps[k[l]];
            ma[l] = m.a;
            mb[l] = m.b;
            mc[l] = m.c;
            md[l] = m.d;
            me[l] = m.e;
            mf[l] = m.f;
            cr[l] = m.r;
            cg[l] = m.g;
            cb[l] = m.bl;
        }
        const LaneDoubles nx = (ma * x + mb * y) + me;
        const LaneDoubles ny = (mc * x + md * y) + mf;
        x = nx;
        y = ny;
        r = (r + cr) * 0.5f;
        g = (g + cg) * 0.5f;
        b = (b + cb) * 0.5f;
    };
    for (int i = 0; i < WARM_UP_STEPS; ++i) {
        step();
    }
    const Frame frame = p.frame;
    const double cellScale = frame.cellScale;
    const auto offsetX = static_cast<std::uint32_t>(frame.offsetX);
    const auto offsetY = static_cast<std::uint32_t>(frame.offsetY);
    const auto width = static_cast<std::uint32_t>(frame.width);
    const auto height = static_cast<std::uint32_t>(frame.height);
    const bool narrow = p.narrowFrame;
    for (std::int64_t i = 0; i < points; ++i) {
        step();
        // The cell as CellOf finds it: the floor of the scaled coordinate, as the truncation less
        // one where it went up. The processor's truncation gives INT32_MIN for a coordinate out
        // of the 32-bit range or not finite: such lanes go through CellOf itself. In 32-bit
        // words, with the origin within 2^30 cells, a cell wraps into the picture only when it
        // is there.
        const LaneDoubles sx = cellScale * x;
        const LaneDoubles sy = cellScale * y;
        LaneWords fx;
        LaneWords fy;
        Floors(sx, fx);
        Floors(sy, fy);
        const LaneWords cx = fx + offsetX;
        const LaneWords cy = offsetY - fy;
        // Lanes found here, and lanes for CellOf: every lane when the origin is far.
        const LaneWords slow =
            narrow ? LaneWords((fx == SATURATED) | (fy == SATURATED)) : LaneWords{} - 1u;
        const LaneWords counted = (cx < width) & (cy < height) & ~slow;
        const LaneWords index = cy * width + cx;
        // The carried colour stays within 0 .. COLOUR_ONE: its truncation is defined.
        const LaneInts ri = __builtin_convertvector(r, LaneInts);
        const LaneInts gi = __builtin_convertvector(g, LaneInts);
        const LaneInts bi = __builtin_convertvector(b, LaneInts);
        for (int l = 0; l < active; ++l) {
            if (counted[l] != 0) [[likely]] {
                target.Add(index[l], static_cast<std::uint32_t>(ri[l]),
                           static_cast<std::uint32_t>(gi[l]), static_cast<std::uint32_t>(bi[l]));
            } else if (slow[l] != 0) [[unlikely]] {
                Plot(frame, target, x[l], y[l], r[l], g[l], b[l]);
            }
        }
    }
}

template <typename Target>
void RunLanesOf(const Prepared& p, std::int64_t firstChain, int active, std::int64_t points,
                const Target& target) {
    // The fern's four maps have a run of their own; larger figures round their edges up.
    if (p.mapCount <= 4) {
        RunLanes<3>(p, firstChain, active, points, target);
    } else if (p.mapCount <= 8) {
        RunLanes<7>(p, firstChain, active, points, target);
    } else if (p.mapCount <= 16) {
        RunLanes<15>(p, firstChain, active, points, target);
    } else {
        RunLanes<MAX_MAPS - 1>(p, firstChain, active, points, target);
    }
}

// Runs chains firstChain .. firstChain + chainCount - 1 into `cells`, LANES at a time; stops
// between groups when `cancel` is set. Returns the chains run.
template <typename Target>
std::int64_t RunGroups(const Prepared& p, std::int64_t pointsPerChain, std::int64_t firstChain,
                       std::int64_t chainCount, const Target& target,
                       const std::atomic<bool>* cancel) {
    std::int64_t done = 0;
    while (done < chainCount) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            break;
        }
        const int active = static_cast<int>(std::min<std::int64_t>(LANES, chainCount - done));
        RunLanesOf(p, firstChain + done, active, pointsPerChain, target);
        done += active;
    }
    return done;
}

bool SameSize(const DensityBuffer& buffer, const DensityJob& job) {
    return buffer.width == job.CellWidth() && buffer.height == job.CellHeight() &&
           buffer.cells.size() ==
               static_cast<std::size_t>(buffer.width) * static_cast<std::size_t>(buffer.height);
}

// The cells are counted a band at a time. A thread keeps its points pending, by band of
// consecutive cells, and adds a band's points in together, under that band's lock when threads
// share the cells: the band's cells stay in the caches while its many points go in, where points
// added as they come would each miss them. Additions of integers, in any order, give the same
// sums.
//
// Bands of 2^12 cells at least, fewer than MOST_BANDS where 2^16-cell bands allow it.
constexpr int FEWEST_BAND_SHIFT = 12;
constexpr int MOST_BAND_SHIFT = 16;
constexpr std::size_t MOST_BANDS = 512;
// Points a thread keeps pending for one band; it tries to add them in from half of that, and
// waits for the band's lock only when they fill it.
constexpr int PENDING_PER_BAND = 2048;
constexpr int TRY_ADD_AT = PENDING_PER_BAND / 2;

// A pending point in 64 bits: its cell within the band and its colour, each channel at most
// COLOUR_ONE, so 16 bits.
static_assert(COLOUR_ONE <= 65535.0f);
static_assert(MOST_BAND_SHIFT + 48 <= 64);
static_assert(MAX_DENSITY_CELLS <= (std::int64_t{1} << 32));
static_assert(FEWEST_BAND_SHIFT >= CompactDensity::PAGE_SHIFT);

// How a picture's cells are cut into bands.
struct Bands {
    int shift;
    std::size_t count;

    static Bands Of(std::size_t cells) {
        int shift = FEWEST_BAND_SHIFT;
        while (shift < MOST_BAND_SHIFT && (cells >> shift) >= MOST_BANDS) {
            ++shift;
        }
        return {shift, (cells + (std::size_t{1} << shift) - 1) >> shift};
    }

    std::uint64_t Pack(std::size_t index, std::uint32_t r, std::uint32_t g, std::uint32_t b) const {
        const std::uint64_t local = index & ((std::size_t{1} << shift) - 1);
        return local | (std::uint64_t{r} | std::uint64_t{g} << 16 | std::uint64_t{b} << 32)
                           << shift;
    }
};

// A pending point unpacked: its cell within the band and its colour.
struct Unpacked {
    std::size_t local;
    std::uint32_t r;
    std::uint32_t g;
    std::uint32_t b;

    Unpacked(std::uint64_t point, int shift)
        : local(point & ((std::uint64_t{1} << shift) - 1)),
          r(static_cast<std::uint32_t>(point >> shift) & 0xFFFFu),
          g(static_cast<std::uint32_t>(point >> (shift + 16)) & 0xFFFFu),
          b(static_cast<std::uint32_t>(point >> (shift + 32)) & 0xFFFFu) {}
};

// A band's lock for each band when threads share the cells; nothing to lock for one thread.
class BandLocks {
public:
    BandLocks(std::size_t bands, bool shared) {
        if (shared) {
            locks_ = std::make_unique<std::mutex[]>(bands);
        }
    }

    // Takes the band's lock, waiting for it when `wait`; false when it is not taken.
    bool Acquire(std::size_t band, bool wait) {
        if (!locks_) {
            return true;
        }
        if (wait) {
            locks_[band].lock();
            return true;
        }
        return locks_[band].try_lock();
    }

    void Release(std::size_t band) {
        if (locks_) {
            locks_[band].unlock();
        }
    }

private:
    std::unique_ptr<std::mutex[]> locks_;
};

// A band's points ask for their cells this many points ahead, so that the loads overlap.
constexpr int PREFETCH_AHEAD = 8;

// 64-bit cells: no sum can pass their range.
struct WideCells {
    DensityCell* cells;

    void AddBand(std::size_t band, int shift, const std::uint64_t* points, int count) const {
        DensityCell* base = cells + (band << shift);
        for (int i = 0; i < count; ++i) {
            if (i + PREFETCH_AHEAD < count) {
                __builtin_prefetch(&base[Unpacked(points[i + PREFETCH_AHEAD], shift).local], 1);
            }
            const Unpacked point(points[i], shift);
            DensityCell& cell = base[point.local];
            cell.hits += 1;
            cell.r += point.r;
            cell.g += point.g;
            cell.b += point.b;
        }
    }
};

// A carry out of one 32-bit word: the cell and its word (0 hits, 1 to 3 r, g, b).
struct CarryEvent {
    std::size_t index;
    int word;
};

// 32-bit words, each carry past 2^32 noted in its band's list: however the additions are
// ordered, the carries of a word add up to its sum's high part.
// A band's pages are its own (a band is 2^12 cells at least, a page 2^8), so that its lock
// guards their bytes in `reached` too.
struct CompactCells {
    CompactDensity::Cell* cells;
    std::uint8_t* reached;             // a byte a page of cells
    std::vector<CarryEvent>* carries;  // one list a band

    void AddBand(std::size_t band, int shift, const std::uint64_t* points, int count) const {
        const std::size_t first = band << shift;
        CompactDensity::Cell* base = cells + first;
        std::vector<CarryEvent>& noted = carries[band];
        for (int i = 0; i < count; ++i) {
            if (i + PREFETCH_AHEAD < count) {
                __builtin_prefetch(&base[Unpacked(points[i + PREFETCH_AHEAD], shift).local], 1);
            }
            const Unpacked point(points[i], shift);
            const std::size_t local = point.local;
            reached[(first + local) >> CompactDensity::PAGE_SHIFT] = 1;
            CompactDensity::Cell& cell = base[local];
            const CompactDensity::Cell before = cell;
            cell.hits += 1;
            cell.r += point.r;
            cell.g += point.g;
            cell.b += point.b;
            if ((cell.hits < before.hits) | (cell.r < before.r) | (cell.g < before.g) |
                (cell.b < before.b)) [[unlikely]] {
                const std::uint32_t now[4] = {cell.hits, cell.r, cell.g, cell.b};
                const std::uint32_t was[4] = {before.hits, before.r, before.g, before.b};
                for (int word = 0; word < 4; ++word) {
                    if (now[word] < was[word]) {
                        noted.push_back({first + local, word});
                    }
                }
            }
        }
    }
};

// One thread's pending points, PENDING_PER_BAND at most for each band, in storage the caller
// keeps.
template <typename Cells>
class Pending {
public:
    Pending(const Cells& cells, BandLocks& locks, Bands bands, std::vector<std::uint64_t>& points,
            std::vector<int>& counts)
        : cells_(cells), locks_(&locks), bands_(bands) {
        if (points.size() < bands.count * PENDING_PER_BAND) {
            points.resize(bands.count * PENDING_PER_BAND);
        }
        counts.assign(bands.count, 0);
        points_ = points.data();
        counts_ = counts.data();
    }

    void Add(std::size_t index, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        const std::size_t band = index >> bands_.shift;
        int& count = counts_[band];
        points_[band * PENDING_PER_BAND + static_cast<std::size_t>(count)] =
            bands_.Pack(index, r, g, b);
        if (++count >= TRY_ADD_AT) [[unlikely]] {
            AddIn(band, count == PENDING_PER_BAND);
        }
    }

    // Adds every pending point in.
    void AddAll() {
        for (std::size_t band = 0; band < bands_.count; ++band) {
            if (counts_[band] > 0) {
                AddIn(band, true);
            }
        }
    }

private:
    [[gnu::noinline]] void AddIn(std::size_t band, bool wait) {
        if (!locks_->Acquire(band, wait)) {
            return;  // another thread adds into the band: this one keeps its points a while
        }
        cells_.AddBand(band, bands_.shift, points_ + band * PENDING_PER_BAND, counts_[band]);
        locks_->Release(band);
        counts_[band] = 0;
    }

    Cells cells_;
    BandLocks* locks_;
    Bands bands_;
    std::uint64_t* points_ = nullptr;
    int* counts_ = nullptr;
};

template <typename Cells>
struct PendingTarget {
    Pending<Cells>* pending;

    void Add(std::size_t index, std::uint32_t r, std::uint32_t g, std::uint32_t b) const {
        pending->Add(index, r, g, b);
    }
};

// A thread's storage for its pending points, kept from run to run.
struct PendingStorage {
    std::vector<std::uint64_t> points;
    std::vector<int> counts;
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

namespace {

// Below this, zeroed memory comes from the heap; above, from pages of its own.
constexpr std::size_t PAGED_BYTES = std::size_t{1} << 20;

}  // namespace

void* AllocateZeroed(std::size_t bytes) {
    if (bytes < PAGED_BYTES) {
        return std::calloc(std::max<std::size_t>(bytes, 1), 1);
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

void FreeZeroed(void* memory, std::size_t bytes) {
    if (memory == nullptr) {
        return;
    }
    if (bytes < PAGED_BYTES) {
        std::free(memory);
    } else {
        munmap(memory, bytes);
    }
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
    const Bands bands = Bands::Of(buffer.cells.size());
    BandLocks locks(bands.count, false);
    PendingStorage storage;
    Pending<WideCells> pending(WideCells{buffer.cells.data()}, locks, bands, storage.points,
                               storage.counts);
    const std::int64_t done = RunGroups(p, job.pointsPerChain, firstChain, chainCount,
                                        PendingTarget<WideCells>{&pending}, cancel);
    pending.AddAll();
    buffer.chains += done;
    buffer.points += done * job.pointsPerChain;
    return done;
}

struct DensityWorkspace::Parts {
    std::vector<PendingStorage> storage;  // one a thread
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
    std::vector<PendingStorage>& storage = workspace.parts->storage;
    if (storage.size() < static_cast<std::size_t>(count)) {
        storage.resize(static_cast<std::size_t>(count));
    }
    if (!SameSize(into, job)) {
        into = DensityBuffer::For(job);
    }
    // Every thread adds its points into the result, a band at a time under the band's lock.
    const Prepared p = Prepare(job);
    const Bands bands = Bands::Of(into.cells.size());
    BandLocks locks(bands.count, count > 1);
    std::vector<std::optional<Pending<WideCells>>> pending(static_cast<std::size_t>(count));
    std::atomic<std::int64_t> ran{0};
    RunGroupsOnThreads(
        count, firstChain, chainCount, control,
        [&](int t) {
            PendingStorage& own = storage[static_cast<std::size_t>(t)];
            pending[static_cast<std::size_t>(t)].emplace(WideCells{into.cells.data()}, locks, bands,
                                                         own.points, own.counts);
        },
        [&](int t, std::int64_t first, std::int64_t n) {
            const std::int64_t done = RunGroups(
                p, job.pointsPerChain, first, n,
                PendingTarget<WideCells>{&*pending[static_cast<std::size_t>(t)]}, nullptr);
            ran.fetch_add(done, std::memory_order_relaxed);
            return done;
        });
    // The points still pending belong to whole chains.
    for (std::optional<Pending<WideCells>>& own : pending) {
        if (own) {
            own->AddAll();
        }
    }
    into.chains += ran.load();
    into.points += ran.load() * job.pointsPerChain;
    return ran.load();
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
    if ((index >> PAGE_SHIFT) < reached.size() && reached[index >> PAGE_SHIFT] == 0) {
        return {};
    }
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
    result.cells = ZeroedArray<CompactDensity::Cell>(static_cast<std::size_t>(result.width) *
                                                     static_cast<std::size_t>(result.height));
    result.reached.resize((result.cells.size() + CompactDensity::PAGE_CELLS - 1) >>
                          CompactDensity::PAGE_SHIFT);
    result.carried.resize((result.cells.size() + 63) / 64);

    const Prepared p = Prepare(job);
    const Bands bands = Bands::Of(result.cells.size());
    BandLocks locks(bands.count, count > 1);
    std::vector<std::vector<CarryEvent>> carries(bands.count);
    const CompactCells cells{result.cells.data(), result.reached.data(), carries.data()};
    std::vector<PendingStorage> storage(static_cast<std::size_t>(count));
    std::vector<std::optional<Pending<CompactCells>>> pending(static_cast<std::size_t>(count));
    std::atomic<std::int64_t> ran{0};
    RunGroupsOnThreads(
        count, firstChain, chainCount, control,
        [&](int t) {
            PendingStorage& own = storage[static_cast<std::size_t>(t)];
            pending[static_cast<std::size_t>(t)].emplace(cells, locks, bands, own.points,
                                                         own.counts);
        },
        [&](int t, std::int64_t first, std::int64_t n) {
            const std::int64_t done = RunGroups(
                p, job.pointsPerChain, first, n,
                PendingTarget<CompactCells>{&*pending[static_cast<std::size_t>(t)]}, nullptr);
            ran.fetch_add(done, std::memory_order_relaxed);
            return done;
        });
    // The points still pending belong to whole chains.
    for (std::optional<Pending<CompactCells>>& own : pending) {
        if (own) {
            own->AddAll();
        }
    }
    result.chains = ran.load();
    result.points = result.chains * job.pointsPerChain;

    std::vector<CarryEvent> events;
    for (const std::vector<CarryEvent>& band : carries) {
        events.insert(events.end(), band.begin(), band.end());
    }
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

namespace {

// What each thread keeps pending: PENDING_PER_BAND points of 8 bytes and a count for every band.
std::int64_t PendingBytes(const DensityJob& job, int threads) {
    const auto cells =
        static_cast<std::size_t>(job.CellWidth()) * static_cast<std::size_t>(job.CellHeight());
    const auto bands = static_cast<std::int64_t>(Bands::Of(cells).count);
    return bands *
           (PENDING_PER_BAND * static_cast<std::int64_t>(sizeof(std::uint64_t)) +
            static_cast<std::int64_t>(sizeof(int))) *
           std::clamp(threads, 1, MAX_DENSITY_THREADS);
}

}  // namespace

std::int64_t ParallelRunBytes(const DensityJob& job, int threads) {
    const std::int64_t cells = std::int64_t{job.CellWidth()} * job.CellHeight();
    return cells * static_cast<std::int64_t>(sizeof(DensityCell)) + PendingBytes(job, threads);
}

std::int64_t SharedRunBytes(const DensityJob& job, int threads) {
    const std::int64_t cells = std::int64_t{job.CellWidth()} * job.CellHeight();
    return cells * static_cast<std::int64_t>(sizeof(CompactDensity::Cell)) + cells / 8 +
           PendingBytes(job, threads);
}

int DensityRunThreads(std::int64_t chainCount, int threads) {
    return ThreadsFor(chainCount, threads);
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
