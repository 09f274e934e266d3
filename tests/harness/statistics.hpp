// Figures drawn from repeated measurements, for the benchmarks.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace harness {

// The middle value, or the mean of the two middle ones; throws on an empty list.
inline double median(std::vector<double> values) {
    if (values.empty()) {
        throw std::logic_error("median of nothing");
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace harness
