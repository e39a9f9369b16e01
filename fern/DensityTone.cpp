// The tone mapping of density counts.
#include "DensityTone.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "DensityThreads.h"

namespace {

// Pixel rows a band of the tone map holds at once: its memory is that of a few of these rows
// of cells, and bands are the threads' shares of work.
constexpr int BAND_ROWS = 16;

// Counts of hits below this are looked up in tables built once a tone map.
constexpr std::uint64_t TABLED_HITS = 4096;

// The log scale: a cell of n hits, in a picture of p counted points a cell, has the density
//     a = brightness * log(1 + n / (p * DENSITY_KNEE)) / log(1 + DENSITY_FULL / DENSITY_KNEE)
// which is 1 at DENSITY_FULL times the mean; a cell that holds a given share of the points keeps
// its density as the picture refines.
constexpr double DENSITY_KNEE = 0.05;
constexpr double DENSITY_FULL = 20.0;

// A Gaussian is cut where it falls below e^-2 of its peak, at two deviations.
constexpr double GAUSSIAN_REACH = 2.0;
// Deviations of density estimation are rounded to steps of 1/ESTIMATOR_STEPS of a cell, and a
// kernel narrower than MIN_ESTIMATOR_DEVIATION cells leaves the cell as it is.
constexpr double ESTIMATOR_STEPS = 8.0;
constexpr double MIN_ESTIMATOR_DEVIATION = 0.25;

// A cell's linear values: its density a and its colour times a, per channel; after an early
// clip, its finished colour (the fourth value unused).
struct Linear {
    float v[4];
};

// The weights of a symmetric Gaussian of `deviation` taps, cut at GAUSSIAN_REACH deviations,
// summing to 1, centred on the middle tap.
std::vector<float> GaussianTaps(double deviation) {
    const int reach = static_cast<int>(std::ceil(GAUSSIAN_REACH * deviation));
    std::vector<double> weights(static_cast<std::size_t>(2 * reach + 1));
    double sum = 0.0;
    for (int i = -reach; i <= reach; ++i) {
        const double w = std::exp(-0.5 * i * i / (deviation * deviation));
        weights[static_cast<std::size_t>(i + reach)] = w;
        sum += w;
    }
    std::vector<float> taps(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        taps[i] = static_cast<float>(weights[i] / sum);
    }
    return taps;
}

// Everything the settings and the counts decide once for a tone map.
class ToneChain {
public:
    ToneChain(const ToneSettings& settings, int supersample, double pointsPerCell)
        : supersample_(supersample),
          background_{static_cast<float>(((settings.background >> 16) & 0xFF) / 255.0),
                      static_cast<float>(((settings.background >> 8) & 0xFF) / 255.0),
                      static_cast<float>((settings.background & 0xFF) / 255.0)},
          brightness_(settings.brightness > 0.0 ? settings.brightness : 0.0),
          inverseGamma_(static_cast<float>(settings.gamma > 0.0 ? 1.0 / settings.gamma : 1.0)),
          vibrancy_(static_cast<float>(settings.vibrancy >= 0.0 ? std::min(settings.vibrancy, 1.0)
                                                                : 0.0)),  // NaN: 0
          highlight_(settings.highlightPower > 0.0 ? std::min(settings.highlightPower, 100.0)
                                                   : 0.0),
          earlyClip_(settings.earlyClip),
          perHit_(pointsPerCell > 0.0 ? 1.0 / (pointsPerCell * DENSITY_KNEE) : 0.0),
          scale_(brightness_ / std::log1p(DENSITY_FULL / DENSITY_KNEE)) {
        densities_.resize(TABLED_HITS);
        for (std::size_t n = 0; n < TABLED_HITS; ++n) {
            densities_[n] = static_cast<float>(DensityOf(static_cast<double>(n)));
        }
        if (highlight_ > 0.0) {
            shoulder_.resize(static_cast<std::size_t>(SHOULDER_END * SHOULDER_STEPS) + 1);
            for (std::size_t i = 0; i < shoulder_.size(); ++i) {
                shoulder_[i] = static_cast<float>(ExactShoulder(i / double{SHOULDER_STEPS}));
            }
        }
        SetUpFilter(settings.filterRadius);
        SetUpEstimator(settings);
    }

    int Supersample() const { return supersample_; }
    bool EarlyClip() const { return earlyClip_; }
    bool Estimates() const { return !kernels_.empty(); }
    // Cells a pixel's filter reaches beyond the pixel's own on each side, and its weights over
    // the cells from -FilterReach() to supersample - 1 + FilterReach() of the pixel.
    int FilterReach() const { return filterReach_; }
    const std::vector<float>& FilterTaps() const { return filterTaps_; }
    // Cells a cell's estimation kernel reaches at most on each side.
    int EstimatorReach() const { return estimatorReach_; }

    Linear CellLinear(const DensityCell& cell) const {
        if (cell.hits == 0 || perHit_ == 0.0) {
            return {{0.0f, 0.0f, 0.0f, 0.0f}};
        }
        const float a = cell.hits < TABLED_HITS
                            ? densities_[cell.hits]
                            : static_cast<float>(DensityOf(static_cast<double>(cell.hits)));
        const double perColour = a / (static_cast<double>(cell.hits) * COLOUR_ONE);
        return {{a, static_cast<float>(static_cast<double>(cell.r) * perColour),
                 static_cast<float>(static_cast<double>(cell.g) * perColour),
                 static_cast<float>(static_cast<double>(cell.b) * perColour)}};
    }

    // The finished colour of linear values: the density through the highlight shoulder and
    // the gamma, laid on the background, each channel clamped to 0 .. 1.
    void Finish(const float (&v)[4], float* rgb) const {
        const float a = v[0];
        if (!(a > 0.0f)) {
            rgb[0] = background_[0];
            rgb[1] = background_[1];
            rgb[2] = background_[2];
            return;
        }
        const float alpha = Shoulder(a);
        const float alphaGamma = std::pow(alpha, inverseGamma_);
        for (int ch = 0; ch < 3; ++ch) {
            const float c = std::min(v[ch + 1] / a, 1.0f);
            float value = vibrancy_ * c * alphaGamma;
            if (vibrancy_ < 1.0f) {
                value += (1.0f - vibrancy_) * std::pow(c * alpha, inverseGamma_);
            }
            rgb[ch] = std::clamp(value + (1.0f - alphaGamma) * background_[ch], 0.0f, 1.0f);
        }
    }

    const float* Background() const { return background_; }

    // The estimation kernel of a cell of n > 0 hits: its weights along one axis (the kernel is
    // their product), or nullptr when the cell keeps its values.
    const std::vector<float>* KernelOf(std::uint64_t hits) const {
        const int index = hits < TABLED_HITS ? kernelOfHits_[hits] : KernelIndex(hits);
        return index < 0 ? nullptr : &kernels_[static_cast<std::size_t>(index)];
    }

private:
    double DensityOf(double n) const { return scale_ * std::log1p(n * perHit_); }

    // Densities up to about 1 pass; above, they approach 1 as a / (1 + a^(1/h))^h does, h the
    // highlight power, so that denser cells stay brighter than less dense ones. 0 clips.
    // Below SHOULDER_END the shoulder is interpolated in a table of SHOULDER_STEPS entries a
    // unit of density: it is smooth, and two powers a pixel would cost more than the rest.
    float Shoulder(float a) const {
        if (highlight_ == 0.0) {
            return std::min(a, 1.0f);
        }
        if (a < SHOULDER_END) {
            const float at = a * SHOULDER_STEPS;
            const auto i = static_cast<std::size_t>(at);
            const float share = at - static_cast<float>(i);
            return shoulder_[i] + share * (shoulder_[i + 1] - shoulder_[i]);
        }
        return static_cast<float>(ExactShoulder(static_cast<double>(a)));
    }

    double ExactShoulder(double a) const {
        return a / std::pow(1.0 + std::pow(a, 1.0 / highlight_), highlight_);
    }

    static constexpr float SHOULDER_END = 16.0f;
    static constexpr float SHOULDER_STEPS = 256.0f;

    void SetUpFilter(double radius) {
        const int s = supersample_;
        if (!(radius > 0.0)) {
            filterReach_ = 0;
            filterTaps_.assign(static_cast<std::size_t>(s), 1.0f / static_cast<float>(s));
            return;
        }
        // Cell j of the pixel (0 .. s - 1 inside it) has its centre j + 1/2 - s/2 cells from
        // the pixel's centre.
        const double deviation = std::min(radius, MAX_FILTER_RADIUS) * s;
        filterReach_ = static_cast<int>(std::ceil(GAUSSIAN_REACH * deviation));
        std::vector<double> weights;
        double sum = 0.0;
        for (int j = -filterReach_; j < s + filterReach_; ++j) {
            const double d = j + 0.5 - 0.5 * s;
            const double w = std::exp(-0.5 * d * d / (deviation * deviation));
            weights.push_back(w);
            sum += w;
        }
        for (const double w : weights) {
            filterTaps_.push_back(static_cast<float>(w / sum));
        }
    }

    double EstimatorDeviation(std::uint64_t hits) const {
        const double widest =
            estimatorRadius_ / std::pow(static_cast<double>(hits) + 1.0, estimatorCurve_);
        return std::max(widest, estimatorMinimum_);
    }

    // The kernel of a cell of `hits` hits in kernels_, or -1 for none.
    int KernelIndex(std::uint64_t hits) const {
        const double steps = std::round(EstimatorDeviation(hits) * ESTIMATOR_STEPS);
        if (steps < MIN_ESTIMATOR_DEVIATION * ESTIMATOR_STEPS) {
            return -1;
        }
        return static_cast<int>(steps) - firstKernelSteps_;
    }

    void SetUpEstimator(const ToneSettings& settings) {
        const int s = supersample_;
        const auto inRange = [](double v, double high) {
            return v > 0.0 ? std::min(v, high) : 0.0;  // NaN: 0
        };
        estimatorRadius_ = inRange(settings.estimatorRadius, MAX_ESTIMATOR_RADIUS) * s;
        estimatorMinimum_ = std::min(inRange(settings.estimatorMinimum, MAX_ESTIMATOR_RADIUS) * s,
                                     estimatorRadius_);
        estimatorCurve_ = inRange(settings.estimatorCurve, MAX_ESTIMATOR_CURVE);
        estimatorReach_ = 0;
        if (estimatorRadius_ < MIN_ESTIMATOR_DEVIATION) {
            return;
        }
        // The deviations run down from a cell of one hit's to the minimum (or to none).
        const double widest = std::round(EstimatorDeviation(1) * ESTIMATOR_STEPS);
        const double narrowest = std::max(std::round(estimatorMinimum_ * ESTIMATOR_STEPS),
                                          MIN_ESTIMATOR_DEVIATION * ESTIMATOR_STEPS);
        if (widest < narrowest) {
            return;
        }
        firstKernelSteps_ = static_cast<int>(narrowest);
        for (int steps = firstKernelSteps_; steps <= static_cast<int>(widest); ++steps) {
            kernels_.push_back(GaussianTaps(steps / ESTIMATOR_STEPS));
        }
        estimatorReach_ = static_cast<int>(kernels_.back().size() / 2);
        kernelOfHits_.resize(TABLED_HITS, -1);
        for (std::size_t n = 1; n < TABLED_HITS; ++n) {
            kernelOfHits_[n] = KernelIndex(n);
        }
    }

    int supersample_;
    float background_[3];
    double brightness_;
    float inverseGamma_;
    float vibrancy_;
    double highlight_;
    bool earlyClip_;
    double perHit_;
    double scale_;
    std::vector<float> densities_;
    std::vector<float> shoulder_;
    int filterReach_ = 0;
    std::vector<float> filterTaps_;
    double estimatorRadius_ = 0.0;
    double estimatorMinimum_ = 0.0;
    double estimatorCurve_ = 0.0;
    int estimatorReach_ = 0;
    int firstKernelSteps_ = 0;
    std::vector<std::vector<float>> kernels_;
    std::vector<int> kernelOfHits_;
};

// The counted points a cell of the counts, or, when they do not say, their hits a cell.
double PointsPerCell(const CellCounts& counts) {
    const double cells = static_cast<double>(counts.cellWidth) * counts.cellHeight;
    if (counts.points > 0) {
        return static_cast<double>(counts.points) / cells;
    }
    std::vector<DensityCell> row(static_cast<std::size_t>(counts.cellWidth));
    double hits = 0.0;
    for (int y = 0; y < counts.cellHeight; ++y) {
        counts.read(static_cast<std::size_t>(y) * row.size(), row.size(), row.data());
        for (const DensityCell& cell : row) {
            hits += static_cast<double>(cell.hits);
        }
    }
    return hits / cells;
}

// One thread's rows for a band: the cells read, their linear values, the estimated values and
// the filtered rows, each kept between bands so that a thread allocates once.
struct BandScratch {
    std::vector<DensityCell> read;
    std::vector<std::uint64_t> hits;
    std::vector<Linear> source;
    std::vector<Linear> estimated;
    std::vector<Linear> across;
    std::vector<float> rgb;
};

// Pixel rows py0 .. py1 - 1: the cells they and their filters and kernels reach are read,
// log-scaled, spread by density estimation, finished early when asked, filtered across then
// down, and finished. Rows and columns outside the picture are empty cells.
void ToneBand(const ToneChain& chain, const CellCounts& counts, int py0, int py1,
              BandScratch& scratch, const std::function<void(int row, const float* rgb)>& store) {
    const int s = chain.Supersample();
    const int cellWidth = counts.cellWidth;
    const int cellHeight = counts.cellHeight;
    const int width = cellWidth / s;
    const int filterReach = chain.FilterReach();
    const int estimatorReach = chain.EstimatorReach();
    // The filter reads cell rows fy0 .. fy1 - 1, which estimation fills from rows sy0 .. sy1 - 1.
    const int fy0 = py0 * s - filterReach;
    const int fy1 = py1 * s + filterReach;
    const int sy0 = fy0 - estimatorReach;
    const int sy1 = fy1 + estimatorReach;
    // Rows are padded with filterReach empty cells on each side.
    const std::size_t stride = static_cast<std::size_t>(cellWidth + 2 * filterReach);
    const auto w = static_cast<std::size_t>(cellWidth);
    const Linear empty{{0.0f, 0.0f, 0.0f, 0.0f}};

    scratch.read.resize(w);
    const std::size_t sourceRows = static_cast<std::size_t>(sy1 - sy0);
    scratch.source.assign(sourceRows * stride, empty);
    const bool estimates = chain.Estimates();
    if (estimates) {
        scratch.hits.assign(sourceRows * w, 0);
    }
    for (int y = std::max(sy0, 0); y < std::min(sy1, cellHeight); ++y) {
        counts.read(static_cast<std::size_t>(y) * w, w, scratch.read.data());
        Linear* row = scratch.source.data() + static_cast<std::size_t>(y - sy0) * stride +
                      static_cast<std::size_t>(filterReach);
        for (std::size_t x = 0; x < w; ++x) {
            row[x] = chain.CellLinear(scratch.read[x]);
        }
        if (estimates) {
            std::uint64_t* hits = scratch.hits.data() + static_cast<std::size_t>(y - sy0) * w;
            for (std::size_t x = 0; x < w; ++x) {
                hits[x] = scratch.read[x].hits;
            }
        }
    }

    // Density estimation: every source cell adds its values, weighted by its kernel, into the
    // rows the filter reads, in the order of the source cells, so that a cell's sum does not
    // depend on the band it is computed in.
    std::vector<Linear>* filtered = &scratch.source;
    int filteredFirstRow = sy0;
    if (estimates) {
        const std::size_t rows = static_cast<std::size_t>(fy1 - fy0);
        scratch.estimated.assign(rows * stride, empty);
        for (int y = sy0; y < sy1; ++y) {
            const Linear* row = scratch.source.data() + static_cast<std::size_t>(y - sy0) * stride +
                                static_cast<std::size_t>(filterReach);
            const std::uint64_t* hits = scratch.hits.data() + static_cast<std::size_t>(y - sy0) * w;
            for (int x = 0; x < cellWidth; ++x) {
                if (hits[x] == 0) {
                    continue;
                }
                const Linear& v = row[x];
                const std::vector<float>* kernel = chain.KernelOf(hits[x]);
                if (kernel == nullptr) {
                    if (y >= fy0 && y < fy1) {
                        Linear& out = scratch.estimated[static_cast<std::size_t>(y - fy0) * stride +
                                                        static_cast<std::size_t>(filterReach + x)];
                        for (int ch = 0; ch < 4; ++ch) {
                            out.v[ch] += v.v[ch];
                        }
                    }
                    continue;
                }
                const int reach = static_cast<int>(kernel->size() / 2);
                // What falls off the picture is lost, as beyond its sides.
                const int ky0 = std::max({-reach, fy0 - y, -y});
                const int ky1 = std::min({reach, fy1 - 1 - y, cellHeight - 1 - y});
                const int kx0 = std::max(-reach, -x);
                const int kx1 = std::min(reach, cellWidth - 1 - x);
                for (int ky = ky0; ky <= ky1; ++ky) {
                    const float wy = (*kernel)[static_cast<std::size_t>(ky + reach)];
                    Linear* out = scratch.estimated.data() +
                                  static_cast<std::size_t>(y + ky - fy0) * stride +
                                  static_cast<std::size_t>(filterReach + x);
                    for (int kx = kx0; kx <= kx1; ++kx) {
                        const float weight = wy * (*kernel)[static_cast<std::size_t>(kx + reach)];
                        for (int ch = 0; ch < 4; ++ch) {
                            out[kx].v[ch] += weight * v.v[ch];
                        }
                    }
                }
            }
        }
        filtered = &scratch.estimated;
        filteredFirstRow = fy0;
    }

    // An early clip finishes every cell the filter reads, the padding too.
    if (chain.EarlyClip()) {
        for (int y = fy0; y < fy1; ++y) {
            Linear* row =
                filtered->data() + static_cast<std::size_t>(y - filteredFirstRow) * stride;
            for (std::size_t x = 0; x < stride; ++x) {
                float rgb[3];
                chain.Finish(row[x].v, rgb);
                row[x] = {{rgb[0], rgb[1], rgb[2], 0.0f}};
            }
        }
    }

    // The filter across: each row of cells to a row of pixels.
    const std::vector<float>& taps = chain.FilterTaps();
    const std::size_t tapCount = taps.size();
    const std::size_t acrossRows = static_cast<std::size_t>(fy1 - fy0);
    scratch.across.assign(acrossRows * static_cast<std::size_t>(width), empty);
    for (std::size_t r = 0; r < acrossRows; ++r) {
        const Linear* row =
            filtered->data() + (static_cast<std::size_t>(fy0 - filteredFirstRow) + r) * stride;
        Linear* out = scratch.across.data() + r * static_cast<std::size_t>(width);
        for (int px = 0; px < width; ++px) {
            // The pixel's first tap, cell px * s - filterReach, is at px * s in the padded row.
            const Linear* cells = row + static_cast<std::size_t>(px) * static_cast<std::size_t>(s);
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (std::size_t k = 0; k < tapCount; ++k) {
                for (int ch = 0; ch < 4; ++ch) {
                    sum[ch] += taps[k] * cells[k].v[ch];
                }
            }
            out[px] = {{sum[0], sum[1], sum[2], sum[3]}};
        }
    }

    // The filter down, and each pixel finished.
    scratch.rgb.resize(std::size_t{3} * static_cast<std::size_t>(width));
    for (int py = py0; py < py1; ++py) {
        const Linear* first =
            scratch.across.data() +
            static_cast<std::size_t>(py * s - filterReach - fy0) * static_cast<std::size_t>(width);
        for (int px = 0; px < width; ++px) {
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (std::size_t k = 0; k < tapCount; ++k) {
                const Linear& v =
                    first[k * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)];
                for (int ch = 0; ch < 4; ++ch) {
                    sum[ch] += taps[k] * v.v[ch];
                }
            }
            float* rgb = scratch.rgb.data() + 3 * static_cast<std::size_t>(px);
            if (chain.EarlyClip()) {
                for (int ch = 0; ch < 3; ++ch) {
                    rgb[ch] = std::clamp(sum[ch], 0.0f, 1.0f);
                }
            } else {
                chain.Finish(sum, rgb);
            }
        }
        store(py, scratch.rgb.data());
    }
}

// floor(value * 255 + 0.5), from 0 to 255: truncation floors the positive values, and is far
// cheaper than std::floor at three a pixel.
std::uint32_t ChannelByte(double value) {
    const double scaled = value * 255.0 + 0.5;
    if (!(scaled >= 1.0)) {
        return 0;  // NaN too
    }
    return scaled >= 255.0 ? 255u : static_cast<std::uint32_t>(scaled);
}

// An opaque 0xAARRGGBB pixel of channels from 0 to 1, each rounded from its value as a float,
// as a LinearPicture holds it, so that the 8-bit and the deeper pictures agree.
std::uint32_t PixelOf(const double (&mean)[3]) {
    return 0xFF000000u | ChannelByte(static_cast<float>(mean[0])) << 16 |
           ChannelByte(static_cast<float>(mean[1])) << 8 | ChannelByte(static_cast<float>(mean[2]));
}

bool ToneMappable(int width, int height, std::size_t cells, int supersample) {
    return supersample >= 1 && width >= supersample && height >= supersample &&
           cells == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

bool ToneMapRows(const CellCounts& counts, int supersample, const ToneSettings& settings,
                 int threads, const std::atomic<bool>* cancel,
                 const std::function<void(int row, const float* rgb)>& store) {
    const int height = counts.cellHeight / supersample;
    const ToneChain chain(settings, supersample, PointsPerCell(counts));
    const int bandCount = (height + BAND_ROWS - 1) / BAND_ROWS;
    const int threadCount = std::clamp(threads, 1, std::max(bandCount, 1));
    std::atomic<int> nextBand{0};
    std::atomic<bool> stopped{false};
    OnThreads(threadCount, [&](int) {
        BandScratch scratch;
        for (int band = nextBand.fetch_add(1); band < bandCount; band = nextBand.fetch_add(1)) {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            ToneBand(chain, counts, band * BAND_ROWS, std::min(height, (band + 1) * BAND_ROWS),
                     scratch, store);
        }
    });
    return !stopped.load();
}

std::vector<std::uint32_t> ToneMapCells(const CellCounts& counts, int supersample,
                                        const ToneSettings& settings, int threads,
                                        const std::atomic<bool>* cancel) {
    const int width = counts.cellWidth / supersample;
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(width) *
                                       static_cast<std::size_t>(counts.cellHeight / supersample));
    const auto store = [&picture, width](int row, const float* rgb) {
        std::uint32_t* out = picture.data() + static_cast<std::size_t>(row) * width;
        for (int x = 0; x < width; ++x) {
            const double mean[3] = {rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]};
            out[x] = PixelOf(mean);
        }
    };
    if (!ToneMapRows(counts, supersample, settings, threads, cancel, store)) {
        return {};
    }
    return picture;
}

LinearPicture ToneMapCellsLinear(const CellCounts& counts, int supersample,
                                 const ToneSettings& settings, int threads,
                                 const std::atomic<bool>* cancel) {
    LinearPicture picture;
    picture.width = counts.cellWidth / supersample;
    picture.height = counts.cellHeight / supersample;
    picture.rgb.resize(std::size_t{3} * static_cast<std::size_t>(picture.width) *
                       static_cast<std::size_t>(picture.height));
    const std::size_t rowFloats = std::size_t{3} * static_cast<std::size_t>(picture.width);
    const auto store = [&picture, rowFloats](int row, const float* rgb) {
        std::copy(rgb, rgb + rowFloats,
                  picture.rgb.begin() + static_cast<std::ptrdiff_t>(row * rowFloats));
    };
    if (!ToneMapRows(counts, supersample, settings, threads, cancel, store)) {
        return {};
    }
    return picture;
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

std::vector<std::uint32_t> ToneMap(const DensityBuffer& buffer, int supersample,
                                   const ToneSettings& settings) {
    if (!ToneMappable(buffer.width, buffer.height, buffer.cells.size(), supersample)) {
        return {};
    }
    return ToneMapCells(buffer.width, buffer.height, buffer.points, supersample, settings,
                        [&buffer](std::size_t i) { return buffer.cells[i]; });
}

std::vector<std::uint32_t> ToneMap(const CompactDensity& buffer, int supersample,
                                   const ToneSettings& settings) {
    if (!ToneMappable(buffer.width, buffer.height, buffer.cells.size(), supersample) ||
        buffer.carried.size() != (buffer.cells.size() + 63) / 64) {
        return {};
    }
    return ToneMapCells(buffer.width, buffer.height, buffer.points, supersample, settings,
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
    std::int64_t points = 0;
    for (const DensityBuffer& buffer : buffers) {
        points += buffer.points;
    }
    CellCounts counts{first.width, first.height, points,
                      [&buffers](std::size_t begin, std::size_t count, DensityCell* out) {
                          const DensityCell* cells = buffers.front().cells.data() + begin;
                          std::copy(cells, cells + count, out);
                          for (const DensityBuffer& more : buffers.subspan(1)) {
                              const DensityCell* add = more.cells.data() + begin;
                              for (std::size_t i = 0; i < count; ++i) {
                                  out[i].hits += add[i].hits;
                                  out[i].r += add[i].r;
                                  out[i].g += add[i].g;
                                  out[i].b += add[i].b;
                              }
                          }
                      }};
    return ToneMapCells(counts, 1, settings, threads, cancel);
}
