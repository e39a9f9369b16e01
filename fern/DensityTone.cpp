// The tone mapping of density counts.
#include "DensityTone.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

namespace {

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

std::uint64_t MostHits(const CellCounts& counts) {
    std::vector<DensityCell> row(static_cast<std::size_t>(counts.cellWidth));
    std::uint64_t most = 0;
    for (int y = 0; y < counts.cellHeight; ++y) {
        counts.read(static_cast<std::size_t>(y) * row.size(), row.size(), row.data());
        for (const DensityCell& cell : row) {
            most = std::max(most, cell.hits);
        }
    }
    return most;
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

bool ToneMappable(int width, int height, std::size_t cells, int supersample) {
    return supersample >= 1 && width >= supersample && height >= supersample &&
           cells == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

bool ToneMapRows(const CellCounts& counts, int supersample, const ToneSettings& settings,
                 int threads, const std::atomic<bool>* cancel,
                 const std::function<void(int row, const float* rgb)>& store) {
    const int cellWidth = counts.cellWidth;
    const int width = cellWidth / supersample;
    const int height = counts.cellHeight / supersample;
    const ToneCurve curve(settings, MostHits(counts));
    const int bands = std::clamp(threads, 1, std::max(height, 1));
    std::atomic<bool> stopped{false};
    OnThreads(bands, [&](int t) {
        // The supersample rows of cells of one row of pixels, and that row's channels.
        std::vector<DensityCell> cells(static_cast<std::size_t>(supersample) *
                                       static_cast<std::size_t>(cellWidth));
        std::vector<float> rgb(std::size_t{3} * static_cast<std::size_t>(width));
        const double block = static_cast<double>(supersample) * supersample;
        for (int py = height * t / bands; py < height * (t + 1) / bands; ++py) {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            for (int sy = 0; sy < supersample; ++sy) {
                counts.read(static_cast<std::size_t>(py * supersample + sy) *
                                static_cast<std::size_t>(cellWidth),
                            static_cast<std::size_t>(cellWidth),
                            cells.data() + static_cast<std::size_t>(sy) * cellWidth);
            }
            for (int px = 0; px < width; ++px) {
                double sum[3] = {0.0, 0.0, 0.0};
                for (int sy = 0; sy < supersample; ++sy) {
                    const std::size_t row =
                        static_cast<std::size_t>(sy) * static_cast<std::size_t>(cellWidth);
                    for (int sx = 0; sx < supersample; ++sx) {
                        curve.AddCell(cells[row + static_cast<std::size_t>(px * supersample + sx)],
                                      sum);
                    }
                }
                for (int ch = 0; ch < 3; ++ch) {
                    rgb[3 * static_cast<std::size_t>(px) + static_cast<std::size_t>(ch)] =
                        static_cast<float>(sum[ch] / block);
                }
            }
            store(py, rgb.data());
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
                                      const ToneSettings& settings,
                                      const std::atomic<bool>* cancel) {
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
    return ToneMapCells(first.width, first.height, 1, settings, sum, 1, cancel);
}
