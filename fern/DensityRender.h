#pragma once

// A finished density picture of a job: its chains counted, then tone-mapped, on threads.

#include <cstdint>
#include <vector>

#include "DensityTone.h"
#include "FernDensity.h"
#include "FernLook.h"

// The finished picture of chains 0 .. chainCount - 1 of the job, tone-mapped as ToneMap does, on
// `threads` threads: through RunParallel while ParallelRunBytes is within PARALLEL_RUN_BUDGET
// and the points are at least as many as the cells, else through RunShared, which hold the same
// counts and so give the same bytes. The tone
// mapping too runs on the threads, a band of rows each: a pixel depends on its own cells alone.
// Empty when the job cannot run or the control cancels it before the end.
std::vector<std::uint32_t> RenderDensity(const DensityJob& job, std::int64_t chainCount,
                                         int threads, const ToneSettings& settings,
                                         DensityControl control = {});

// RenderDensity's picture before the rounding, for deeper files than 8 bits a channel.
LinearPicture RenderDensityLinear(const DensityJob& job, std::int64_t chainCount, int threads,
                                  const ToneSettings& settings, DensityControl control = {});
