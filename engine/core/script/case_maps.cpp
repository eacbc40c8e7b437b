/*
 * Maps a code point by binary search in a generated table, whose entries must ascend by from for
 * the search to work.
 */
#include "engine/core/script/case_maps.h"

#include <algorithm>
#include <iterator>

namespace {

struct CaseMapping {
    uint32_t from;
    uint32_t to;
};

} // namespace

#include "unicode_case_maps.inc"

namespace {

template <size_t N>
uint32_t Lookup(const CaseMapping (&table)[N], uint32_t c) {
    const CaseMapping* end = table + N;
    const CaseMapping* found =
        std::lower_bound(table, end, c, [](const CaseMapping& m, uint32_t value) { return m.from < value; });
    // The search stops at the first entry not below c, which may belong to a later code point.
    return found != end && found->from == c ? found->to : c;
}

} // namespace

uint32_t Char_ToLower(uint32_t c) { return Lookup(kLowerCaseMap, c); }
uint32_t Char_ToUpper(uint32_t c) { return Lookup(kUpperCaseMap, c); }
