#include "engine/base/heap_tuning.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

// Blocks below the threshold come from the heap and stay in it once freed; larger ones still get a
// mapping of their own, which goes back to the system when freed.
TEST(HeapTuning, BlocksBelowTheThresholdComeFromTheHeapAndStayThereWhenFreed) {
    if (!Heap_KeepFreedBlocks()) GTEST_SKIP() << "the sanitizer's allocator serves every block";
    const struct {
        size_t bytes;
        bool mapped;
    } cases[] = {
        {size_t{256} << 10, false},
        {size_t{8} << 20, false},
        {kHeapMappedBlockBytes - (size_t{1} << 20), false},
        {kHeapMappedBlockBytes + (size_t{1} << 20), true},
    };
    for (const auto& c : cases) {
        const size_t mappings = mallinfo2().hblks;
        void* block = std::malloc(c.bytes);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, c.bytes);
        EXPECT_EQ(mallinfo2().hblks, mappings + (c.mapped ? 1 : 0)) << c.bytes << " bytes";
        std::free(block);
        EXPECT_EQ(mallinfo2().hblks, mappings) << c.bytes << " bytes";
        if (!c.mapped) {
            EXPECT_GE(mallinfo2().fordblks, c.bytes) << c.bytes << " bytes went back to the system";
        }
    }
}

} // namespace
