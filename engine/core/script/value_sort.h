// The quicksort behind the array prototype's sort: an in-place, unstable sort of a range of values
// under a comparison callback that may stop it.
//
// For a range lo..hi the middle element ((lo + hi) / 2) is swapped to lo as the pivot; every element
// j from lo + 1 to hi is compared with the pivot (compare(context, element j, pivot)), and one that
// compares below 0 is swapped to the end of the lower part; then the pivot is swapped to the end of
// the lower part and the parts before and after it are sorted the same way, the lower part first. The
// pending parts are kept on the heap, so a badly split range does not deepen the machine stack.
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;

// Results of a comparison that stop the whole sort at once (at any depth) and are returned by it: an
// exception is in flight, or a value could not be converted for the comparison.
inline constexpr int kSortStopException = -4;
inline constexpr int kSortStopConversion = -5;

// Below 0: a sorts before b. kSortStopException and kSortStopConversion stop the sort.
using SortCompare = int (*)(void* context, RValue* a, RValue* b);

// Sorts values[first..last] (both bounds inclusive). Returns 0, or the stopping comparison's result.
int Sort_Values(RValue* values, int32_t first, int32_t last, void* context, SortCompare compare);
