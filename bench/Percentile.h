#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The value below which `fraction` of the values lie (0.5: the median, 0.99: the 99th
// percentile), taken at the rank fraction * (n - 1) rounded down; 0 for no values.
inline double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank),
                     values.end());
    return values[rank];
}
