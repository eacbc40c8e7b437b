#include "engine/core/script/value_sort.h"

#include <utility>
#include <vector>

#include "engine/core/rvalue.h"

namespace {

bool Stops(int result) {
    return result == kSortStopException || result == kSortStopConversion;
}

// Partitions lo..hi (lo < hi) round its middle element; *pivotAt receives the pivot's final index.
int Partition(RValue* values, int32_t lo, int32_t hi, void* context, SortCompare compare, int32_t* pivotAt) {
    const int32_t middle = lo + (hi - lo) / 2;
    std::swap(values[lo], values[middle]);
    int32_t boundary = lo;
    for (int32_t j = lo + 1; j <= hi; ++j) {
        const int result = compare(context, &values[j], &values[lo]);
        if (Stops(result)) return result;
        if (result < 0) std::swap(values[++boundary], values[j]);
    }
    std::swap(values[lo], values[boundary]);
    *pivotAt = boundary;
    return 0;
}

} // namespace

int Sort_Values(RValue* values, int32_t first, int32_t last, void* context, SortCompare compare) {
    // Ranges still to sort, the next one on top: the order of the comparisons is the recursive one.
    std::vector<std::pair<int32_t, int32_t>> pending;
    pending.emplace_back(first, last);
    while (!pending.empty()) {
        const auto [lo, hi] = pending.back();
        pending.pop_back();
        if (lo >= hi) continue;
        int32_t pivotAt = lo;
        const int result = Partition(values, lo, hi, context, compare, &pivotAt);
        if (result != 0) return result;
        pending.emplace_back(pivotAt + 1, hi);
        pending.emplace_back(lo, pivotAt - 1);
    }
    return 0;
}
