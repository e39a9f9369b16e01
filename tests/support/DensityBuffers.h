#pragma once

// Density buffers added and compared in the tests: the sum of runs split into parts, and a
// compact buffer widened to 64-bit cells to be set beside a parallel run's.

#include <cstddef>

#include "FernDensity.h"

// Adds `from` into `into` cell by cell, chains and points too. False, changing nothing, when their
// sizes differ.
inline bool Merge(DensityBuffer& into, const DensityBuffer& from) {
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
    into.points += from.points;
    return true;
}

// The counts of a compact buffer in a 64-bit buffer.
inline DensityBuffer Widened(const CompactDensity& compact) {
    DensityBuffer buffer;
    buffer.width = compact.width;
    buffer.height = compact.height;
    buffer.chains = compact.chains;
    buffer.points = compact.points;
    buffer.cells.resize(compact.cells.size());
    for (std::size_t i = 0; i < compact.cells.size(); ++i) {
        buffer.cells[i] = compact.At(i);
    }
    return buffer;
}
