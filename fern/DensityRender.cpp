// A density picture from end to end: the chains counted on the threads, then tone-mapped.
#include "DensityRender.h"

#include <algorithm>
#include <atomic>

namespace {

// The picture of chains 0 .. chainCount - 1 of the job, through RunParallel or RunShared as
// RenderDensity chooses, handed to tone(cell width, cell height, points, cellAt) once counted; an
// empty one when the job cannot run or is cancelled.
template <typename Result, typename Tone>
Result RenderWith(const DensityJob& job, std::int64_t chainCount, int threads,
                  DensityControl control, const Tone& tone) {
    if (!IsRunnable(job)) {
        return {};
    }
    const auto cancelled = [&control] {
        return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
    };
    // With fewer points than cells, most cells stay zero: their 32-bit shared cells, half the
    // size, cost less memory and time to tone-map.
    const std::int64_t cells = std::int64_t{job.CellWidth()} * job.CellHeight();
    const bool sparse = static_cast<double>(chainCount) * static_cast<double>(job.pointsPerChain) <
                        static_cast<double>(cells);
    if (!sparse &&
        ParallelRunBytes(job, DensityRunThreads(chainCount, threads)) <= PARALLEL_RUN_BUDGET) {
        const DensityBuffer buffer = RunParallel(job, 0, chainCount, threads, control);
        if (cancelled()) {
            return {};
        }
        return tone(buffer.width, buffer.height, buffer.points,
                    [&buffer](std::size_t i) { return buffer.cells[i]; });
    }
    const CompactDensity buffer = RunShared(job, 0, chainCount, threads, control);
    if (cancelled()) {
        return {};
    }
    return tone(buffer.width, buffer.height, buffer.points,
                [&buffer](std::size_t i) { return buffer.At(i); });
}

}  // namespace

std::vector<std::uint32_t> RenderDensity(const DensityJob& job, std::int64_t chainCount,
                                         int threads, const ToneSettings& settings,
                                         DensityControl control) {
    const int toneThreads = std::clamp(threads, 1, MAX_DENSITY_THREADS);
    return RenderWith<std::vector<std::uint32_t>>(
        job, chainCount, threads, control,
        [&](int width, int height, std::int64_t points, const auto& cellAt) {
            return ToneMapCells(width, height, points, job.supersample, settings, cellAt,
                                toneThreads, control.cancel);
        });
}

LinearPicture RenderDensityLinear(const DensityJob& job, std::int64_t chainCount, int threads,
                                  const ToneSettings& settings, DensityControl control) {
    const int toneThreads = std::clamp(threads, 1, MAX_DENSITY_THREADS);
    return RenderWith<LinearPicture>(
        job, chainCount, threads, control,
        [&](int width, int height, std::int64_t points, const auto& cellAt) {
            return ToneMapCellsLinear(width, height, points, job.supersample, settings, cellAt,
                                      toneThreads, control.cancel);
        });
}
