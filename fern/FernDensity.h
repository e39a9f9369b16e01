#pragma once

// Density pictures of a figure: the chaos game run as many independent chains whose points are
// counted per pixel, with the colour each point carries, then tone-mapped to 8-bit RGBA.
//
// The work is a fixed sequence of chains, numbered from 0. Chain c draws from its own
// generator, seeded from c alone, starts at (0, 0) with colour black, takes WARM_UP_STEPS steps
// that are not counted, then job.pointsPerChain counted steps. Every count is an integer and
// every sum is exact, so a set of chains gives the same buffer, bit for bit, whatever the
// threads that ran them and in whatever order: 1, 2 or 8 threads draw the same picture.
//
// A job is a snapshot: it holds copies of the maps, bounds and colours, so that the workers
// never read the model.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "FernFile.h"
#include "FernModel.h"

// The generator of one chain: xoshiro128++ (Blackman and Vigna), 128 bits of state, seeded from
// the chain's number through SplitMix64. Its period of 2^128 - 1 and its speed suit many short
// chains, where FernRandom's 15-bit draws and 2^32 period do not.
struct DensityRandom {
    std::uint32_t s[4];

    // The generator of chain `chain`: the state words are the low and high halves of the first
    // two outputs of SplitMix64 started from the state `chain`.
    static DensityRandom ForChain(std::uint64_t chain) {
        std::uint64_t state = chain;
        const auto next = [&state] {
            state += 0x9E3779B97F4A7C15u;
            std::uint64_t z = state;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
            return z ^ (z >> 31);
        };
        const std::uint64_t first = next();
        const std::uint64_t second = next();
        DensityRandom r{{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(first >> 32),
                         static_cast<std::uint32_t>(second),
                         static_cast<std::uint32_t>(second >> 32)}};
        if ((r.s[0] | r.s[1] | r.s[2] | r.s[3]) == 0) {
            r.s[0] = 1;  // the one state the generator cannot leave
        }
        return r;
    }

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

private:
    static std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
};

// A map's colour, each channel 0 to 1.
struct DensityColour {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;

    static DensityColour FromRgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {r / 255.0f, g / 255.0f, b / 255.0f};
    }
};

// Steps at the start of every chain that move the point and its colour but count nothing.
constexpr int WARM_UP_STEPS = 20;
// The scale of the colour a chain carries: a channel of 1 is COLOUR_ONE, and each hit adds the
// channel truncated to an integer to its pixel's sum.
constexpr float COLOUR_ONE = 65535.0f;
// The most threads RunParallel starts, and the most VANDREL_THREADS asks for.
constexpr int MAX_DENSITY_THREADS = 256;
// The largest picture, supersampling included, and the largest supersampling factor.
constexpr int MAX_DENSITY_SIDE = 16384;
constexpr int MAX_SUPERSAMPLE = 4;
constexpr std::int64_t MAX_DENSITY_CELLS = std::int64_t{1} << 26;

// What to draw. A step applies map k, chosen from a 32-bit draw r as the first map whose bound
// r / 2^32 does not exceed (else the last), and sends (x, y) to (a x + b y + e, c x + d y + f),
// computed in that order; the chain's colour then moves halfway toward map k's colour, each
// channel (carried + map's) * 0.5 in floats scaled by COLOUR_ONE. The point lands on the
// supersampled cell
//     X = floor(s * scale * x) + s * (originX + panX)
//     Y = s * (originY + panY) - floor(s * scale * y)
// with s = supersample (scale * s is computed first): every cell covers a unit square of the
// scaled plane, the axes' cells too. Where both coordinates are positive this is the pixel the
// window draws, which truncates.
// Products beyond the 32-bit range saturate as the window's do; a point whose coordinates are not
// finite counts nowhere.
struct DensityJob {
    std::vector<AffineMap> maps;         // the game's order, the main map last
    std::vector<double> bounds;          // cumulative; bounds[k] closes map k
    std::vector<DensityColour> colours;  // one per map; a map without one is white
    double scale = 50.0;
    std::int32_t panX = 0;
    std::int32_t panY = 0;
    std::int32_t originX = FERN_ORIGIN_X;
    std::int32_t originY = FERN_ORIGIN_Y;
    int width = 0;   // of the output picture, in pixels
    int height = 0;  // of the output picture, in pixels
    int supersample = 1;
    std::int64_t pointsPerChain = std::int64_t{1} << 16;  // counted points of each chain

    int CellWidth() const { return width * supersample; }
    int CellHeight() const { return height * supersample; }
};

// A job for the figure's maps and bounds, its view (scale and pan), white maps and a picture of
// width x height pixels.
DensityJob DensityJobFor(const FernFigure& figure, const FernView& view, int width, int height);

// True when the job can run: 1 to MAX_MAPS maps, a bound for every map but the last, a picture
// of 1 to MAX_DENSITY_SIDE pixels a side, supersampling 1 to MAX_SUPERSAMPLE, at most
// MAX_DENSITY_CELLS supersampled cells, a finite scale and 1 to 2^40 points a chain.
bool IsRunnable(const DensityJob& job);

// The largest supersampling factor from 1 to `wanted` (at most MAX_SUPERSAMPLE) at which a
// width x height picture keeps within MAX_DENSITY_SIDE cells a side and MAX_DENSITY_CELLS cells:
// a thin picture whose doubled side would pass the limit is drawn with fewer cells a pixel
// instead of being refused. 1 when none fits, where IsRunnable decides.
int FittingSupersample(int width, int height, int wanted);

// Zeroed memory for large arrays of counts, taken from the system page by page: a page that is
// never read nor written takes no memory. Returns nullptr when there is none.
void* AllocateZeroed(std::size_t bytes);
void FreeZeroed(void* memory, std::size_t bytes);

// A fixed number of zero elements in zeroed memory, for cells of which a figure may reach only
// a part: the pages no point reaches are never taken as long as nothing reads them.
template <typename T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroedArray() = default;
    explicit ZeroedArray(std::size_t count) {
        if (count == 0) {
            return;
        }
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_alloc();
        }
        data_ = static_cast<T*>(AllocateZeroed(count * sizeof(T)));
        if (data_ == nullptr) {
            throw std::bad_alloc();
        }
        size_ = count;
    }
    ~ZeroedArray() { FreeZeroed(data_, size_ * sizeof(T)); }
    ZeroedArray(const ZeroedArray& other) : ZeroedArray(other.size_) {
        if (size_ > 0) {
            std::memcpy(data_, other.data_, size_ * sizeof(T));
        }
    }
    ZeroedArray(ZeroedArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ZeroedArray& operator=(ZeroedArray other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

// One supersampled cell: its hits and, per channel, the sum of the colours of its hits.
struct DensityCell {
    std::uint64_t hits = 0;
    std::uint64_t r = 0;
    std::uint64_t g = 0;
    std::uint64_t b = 0;

    friend bool operator==(const DensityCell&, const DensityCell&) = default;
};

// The cells of a supersampled picture, row by row, and how many whole chains they hold.
struct DensityBuffer {
    int width = 0;   // cells
    int height = 0;  // cells
    std::vector<DensityCell> cells;
    std::int64_t chains = 0;
    std::int64_t points = 0;  // counted points of those chains, the ones off the picture too

    // A zero buffer of the job's supersampled size.
    static DensityBuffer For(const DensityJob& job);

    friend bool operator==(const DensityBuffer&, const DensityBuffer&) = default;
};

// Runs chains firstChain .. firstChain + chainCount - 1 of the job into `buffer` (a buffer of
// another size is replaced by a zero one of the job's), on the calling thread. Chains run four
// side by side; their points are kept pending by band of cells and added into the buffer a band
// at a time, with no scratch the size of the picture. Between groups of chains, `cancel` (when
// given) is read and a true stops the run. Returns the chains run, all whole, and adds them to
// buffer.chains. An unrunnable job runs nothing.
std::int64_t Accumulate(const DensityJob& job, std::int64_t firstChain, std::int64_t chainCount,
                        DensityBuffer& buffer, const std::atomic<bool>* cancel = nullptr);

// What a parallel run is told and tells: a flag that stops it between chains, and a counter it
// adds each chain run to (both optional, both may be read and written from other threads).
struct DensityControl {
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<std::int64_t>* chainsDone = nullptr;
};

// The chains firstChain .. firstChain + chainCount - 1 on `threads` threads (clamped to 1 ..
// MAX_DENSITY_THREADS, and to the groups of four chains there are), the calling thread among
// them. Each thread takes the next group of chains from a shared counter and keeps its points
// pending by band of cells, then adds a band's points into the result under that band's lock.
// Integer additions in any order give the same sums: not cancelled, the result is the same
// whatever the thread count; cancelled, it holds the whole chains that were run. An unrunnable
// job gives an empty buffer.
DensityBuffer RunParallel(const DensityJob& job, std::int64_t firstChain, std::int64_t chainCount,
                          int threads, DensityControl control = {});

// Scratch a caller keeps between parallel runs: each thread's pending points, allocated once
// for a picture's size, so that a run of the same size does not allocate them. One run at a time
// uses a workspace.
class DensityWorkspace {
public:
    DensityWorkspace();
    ~DensityWorkspace();
    DensityWorkspace(const DensityWorkspace&) = delete;
    DensityWorkspace& operator=(const DensityWorkspace&) = delete;

    // Frees the scratch.
    void Release();

    struct Parts;
    std::unique_ptr<Parts> parts;
};

// RunParallel adding into `into` (a buffer of another size is replaced by a zero one of the
// job's) with the workspace's scratch. Returns the chains run and adds them to into.chains; the
// counts added are those RunParallel would return.
std::int64_t RunParallel(const DensityJob& job, std::int64_t firstChain, std::int64_t chainCount,
                         int threads, DensityBuffer& into, DensityWorkspace& workspace,
                         DensityControl control = {});

// The counts of a picture in 16 bytes a cell, for pictures whose 64-bit buffer and per-thread
// cells would not fit in memory: the low 32 bits of each cell's hits and colour sums and, for
// the few cells where a sum passed 2^32, how many times each did.
struct CompactDensity {
    struct Cell {
        std::uint32_t hits = 0;
        std::uint32_t r = 0;
        std::uint32_t g = 0;
        std::uint32_t b = 0;
    };
    // The high words of a cell's hits, r, g and b.
    struct Carry {
        std::size_t index = 0;
        std::uint32_t high[4] = {0, 0, 0, 0};
    };

    int width = 0;   // cells
    int height = 0;  // cells
    // A page of cells is PAGE_CELLS of them, from the first on; `reached` has a byte a page, not
    // zero when a point reached the page. The cells of a page no point reached are zero and
    // never read, so that they take no memory.
    static constexpr int PAGE_SHIFT = 8;
    static constexpr std::size_t PAGE_CELLS = std::size_t{1} << PAGE_SHIFT;

    ZeroedArray<Cell> cells;
    std::vector<std::uint8_t> reached;
    std::vector<Carry> carries;          // by increasing index
    std::vector<std::uint64_t> carried;  // a bit a cell: whether it has a carry
    std::int64_t chains = 0;
    std::int64_t points = 0;  // counted points of those chains, the ones off the picture too

    // The whole counts of cell `index`.
    DensityCell At(std::size_t index) const;
};

// The chains firstChain .. firstChain + chainCount - 1 on `threads` threads into one buffer of
// 32-bit cells that the threads share. Each thread keeps its points pending by band of cells and
// adds a band's points in under that band's lock, noting every sum that passes 2^32. Integer
// additions in any order, with their carries counted, give the counts RunParallel gives, whatever
// the thread count; cancelled, it holds the whole chains that were run. An unrunnable job gives
// an empty buffer.
CompactDensity RunShared(const DensityJob& job, std::int64_t firstChain, std::int64_t chainCount,
                         int threads, DensityControl control = {});

// The memory RunParallel takes for the job on `threads` threads (its result and every thread's
// pending points), and RunShared's (its shared cells and every thread's pending points), in
// bytes, at most: pages of cells that no point reaches are never taken.
std::int64_t ParallelRunBytes(const DensityJob& job, int threads);
std::int64_t SharedRunBytes(const DensityJob& job, int threads);
// RenderDensity runs RunParallel while it takes at most this, else RunShared.
constexpr std::int64_t PARALLEL_RUN_BUDGET = std::int64_t{256} << 20;

// The threads a run of chainCount chains starts when `threads` are asked for: at most one a
// group of chains, 1 to MAX_DENSITY_THREADS.
int DensityRunThreads(std::int64_t chainCount, int threads);

// Points for `pointsPerPixel` points per pixel of a width x height picture, rounded up; 0 for
// anything not positive, at most 2^50.
std::int64_t PointsForQuality(double pointsPerPixel, int width, int height);
// Chains of the job that give at least `points` counted points.
std::int64_t ChainsForPoints(const DensityJob& job, std::int64_t points);

// The thread count in a VANDREL_THREADS value: decimal digits only, no sign or blank, at least
// 1; larger than MAX_DENSITY_THREADS gives MAX_DENSITY_THREADS. Nothing for a missing, empty,
// zero or malformed value.
std::optional<int> ParseThreadCount(const char* text);
// VANDREL_THREADS when it holds a thread count, else the hardware's threads (1 when unknown),
// at most MAX_DENSITY_THREADS.
int DensityThreadCount();
