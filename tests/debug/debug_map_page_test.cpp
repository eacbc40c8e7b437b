// A map's page for the debugger when the walk over its keys ends before the count it announced: each
// missing entry is logged on the debug console and stands in as an undefined key and value, so the
// answer holds as many entries as it says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/debug/debug_views.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/net/debugger_link.h"
#include "tests/support/recording_console.h"

namespace {

// Reads the answer's words and values in order.
struct Words {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    uint32_t U32() {
        uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        at += 4;
        return v;
    }
    double F64() {
        double v = 0;
        if (at + 8 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 8);
        at += 8;
        return v;
    }
};

TEST(DebugMapPage, AWalkThatEndsEarlyStillGivesTheAnnouncedEntries) {
    auto* map = new CDS_Map();
    // A NaN key never compares equal to itself, so the walk cannot step past it: every key after it in
    // the map's order is missing from the walk.
    const RValue nan = RValue_MakeReal(std::nan(""));
    const RValue one = RValue_MakeReal(1);
    ASSERT_TRUE(map->Add(&nan, &one));
    constexpr int32_t kKeys = 32;
    for (int32_t k = 0; k < kKeys; ++k) {
        const RValue key = RValue_MakeReal(k);
        ASSERT_TRUE(map->Add(&key, &one));
    }
    int32_t after = -1;
    for (IntKeyHash::Node* node = map->hash->First(); node; node = map->hash->Next(node)) {
        if (after >= 0) ++after;
        if (std::isnan(node->entry.key.real)) after = 0;
    }
    ASSERT_GT(after, 0) << "the NaN key must not come last for the walk to end early";
    const int32_t index = g_DsMapTable.NewIndex();
    g_DsMapTable.Store(index, map);

    CapturingConsole debug;
    DebugAnswer out;
    Debug_WriteDsPage(out, 1, index, -1);
    Words w{out.Bytes()};
    EXPECT_EQ(w.U32(), static_cast<uint32_t>(kKeys + 1)); // the size
    ASSERT_EQ(w.U32(), static_cast<uint32_t>(kKeys + 1)); // the entries that follow (all: at most 50)
    int32_t undefinedPairs = 0;
    for (int32_t k = 0; k <= kKeys; ++k) {
        const uint32_t keyKind = w.U32();
        if (keyKind == VALUE_REAL) w.F64();
        const uint32_t valueKind = w.U32();
        if (valueKind == VALUE_REAL) w.F64();
        if (keyKind == VALUE_UNDEFINED && valueKind == VALUE_UNDEFINED) ++undefinedPairs;
    }
    EXPECT_EQ(w.at, out.Bytes().size());
    EXPECT_EQ(undefinedPairs, after);
    const std::vector<std::string> expected(static_cast<size_t>(after), "GetDSMap ERROR: mapSize=33 startIndex=0 count=33\n");
    EXPECT_EQ(debug.pieces, expected);

    delete g_DsMapTable.Take(index);
}

} // namespace
