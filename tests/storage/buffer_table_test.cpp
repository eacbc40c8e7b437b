// The buffer table: lowest-first index reuse, growth by doubling, reserved and freed slots, buffers
// over memory, and the raw buffer files of IBuffer::Save and IBuffer::Load in a temporary save area.
#include "engine/storage/buffer_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/storage/byte_buffer.h"
#include "tests/core/value_text_support.h"
#include "tests/storage/save_area_fixture.h"

namespace {

// Checks a table that hands out integer indexes for buffers, then how a buffer's bytes go to and
// from files. The table is shared by the whole program, so the first fixture empties it around
// each test and exact indexes and capacities can be asserted. Bad kinds and bad indexes raise a
// script error, or give -1 while an ErrorSuppressionScope is alive. The file tests build
// Buffer_Standard objects directly, without the table, and compare what lands in the fixture's
// save and program folders.
class BufferTableTest : public ::testing::Test {
protected:
    void SetUp() override { Buffer_FreeAll(); }
    void TearDown() override { Buffer_FreeAll(); }
};

TEST_F(BufferTableTest, IndexesAreReusedLowestFirstAndTheTableDoubles) {
    // Freeing the whole table drops its slots too, so the capacity is back at 0 and the first
    // create allocates 32.
    EXPECT_EQ(Buffer_TableCapacity(), 0);
    EXPECT_EQ(Buffer_Create(4, eBuffer_Fixed, 1), 0);
    EXPECT_EQ(Buffer_TableCapacity(), 32);
    Buffer_Free(0);
    EXPECT_EQ(Buffer_Get(0), nullptr);
    EXPECT_EQ(Buffer_Create(4, eBuffer_Grow, 1), 0);
    // Index 0 is still taken, so indexes 1 to 31 fill the table exactly and it must not grow yet.
    for (int32_t i = 1; i < 32; ++i) ASSERT_EQ(Buffer_Create(1, eBuffer_Fixed, 1), i);
    EXPECT_EQ(Buffer_TableCapacity(), 32);
    EXPECT_EQ(Buffer_Create(1, eBuffer_Fixed, 1), 32); // the 33rd
    EXPECT_EQ(Buffer_TableCapacity(), 64);
    // Freed as 7 then 3, so reuse in the order of freeing would give 7 first. 33 live buffers less
    // 2 leaves 31, and once both holes are filled the next index is 33.
    Buffer_Free(7);
    Buffer_Free(3);
    EXPECT_EQ(Buffer_CountLive(), 31);
    EXPECT_EQ(Buffer_Create(1, eBuffer_Fixed, 1), 3);
    EXPECT_EQ(Buffer_Create(1, eBuffer_Fixed, 1), 7);
    EXPECT_EQ(Buffer_Create(1, eBuffer_Fixed, 1), 33);
}

TEST_F(BufferTableTest, KindsAndUnknownTypes) {
    const int32_t fast = Buffer_Create(4, eBuffer_Fast, 1);
    EXPECT_NE(dynamic_cast<Buffer_Fast*>(Buffer_Get(fast)), nullptr);
    // These four kinds share one class and differ by the type field. A failed create would give
    // null here, and the ASSERT on the cast stops the test before b is dereferenced.
    for (int32_t kind : {eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap, eBuffer_Vertex}) {
        IBuffer* b = Buffer_Get(Buffer_Create(4, kind, 8));
        ASSERT_NE(dynamic_cast<Buffer_Standard*>(b), nullptr) << kind;
        EXPECT_EQ(b->type, kind);
        EXPECT_EQ(b->alignment, 8);
    }
    // Five buffers were made and none freed, so this is 5 and also the next free index. Both
    // refused creates below must give back the slot they took, or the last check would see a
    // higher index.
    const int32_t live = Buffer_CountLive();
    std::string message;
    try {
        // If nothing is raised, message stays empty and the comparison below fails.
        Buffer_Create(10, 7, 1);
    } catch (const ScriptRuntimeError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                       "buffer_vbuffer");
    EXPECT_EQ(Buffer_CountLive(), live);
    {
        ErrorSuppressionScope quiet;
        EXPECT_EQ(Buffer_Create(10, -1, 1), -1);
    }
    EXPECT_EQ(Buffer_Create(1, eBuffer_Fixed, 1), live); // the next free slot, not one left reserved
}

TEST_F(BufferTableTest, FreeAndGetCheckTheirIndex) {
    const int32_t index = Buffer_Create(4, eBuffer_Fixed, 1);
    // 32 is the first index past the capacity, and the extremes catch a check that tests one side
    // only.
    for (int32_t bad : {-1, 32, 1000, INT32_MAX, INT32_MIN}) {
        Buffer_Free(bad);
        EXPECT_EQ(Buffer_Get(bad), nullptr) << bad;
    }
    EXPECT_NE(Buffer_Get(index), nullptr);
    Buffer_Free(index);
    // A second free of the same index has to do nothing, so the live count ends at 0.
    Buffer_Free(index);
    EXPECT_EQ(Buffer_CountLive(), 0);
}

TEST_F(BufferTableTest, CreateFromMemory) {
    // Fast: a copy of the block, position at its end; the block released when owned.
    uint8_t* block = static_cast<uint8_t*>(MemoryManager_Alloc(3, __FILE__, __LINE__, false));
    std::memcpy(block, "xyz", 3);
    IBuffer* fast = Buffer_Get(Buffer_CreateFromMemory(block, 3, true, eBuffer_Fast, 1));
    ASSERT_NE(fast, nullptr);
    // The block was handed over with the call, so the address is compared but its bytes are not
    // read and the test does not free it.
    EXPECT_NE(fast->data, block);
    EXPECT_EQ(fast->position, 3);
    EXPECT_EQ(fast->usedSize, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fast->data), 3), "xyz");

    // Others: a view of the block, position 0.
    uint8_t outside[4] = {1, 2, 3, 4};
    // This array is on the stack, so ownership is passed as false: the buffer must not free it.
    IBuffer* view = Buffer_Get(Buffer_CreateFromMemory(outside, 4, false, eBuffer_Wrap, 4));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->data, outside);
    EXPECT_EQ(view->position, 0);
    EXPECT_EQ(view->usedSize, 4);
    EXPECT_EQ(view->alignment, 4);
    ASSERT_TRUE(view->Resize(8)); // the view gets a block of its own; the outside bytes stay
    EXPECT_NE(view->data, outside);
    EXPECT_EQ(view->data[3], 4);
    // The flag turns on with the new block, which the buffer must release itself from now on.
    EXPECT_TRUE(view->ownsMemory);
}

TEST_F(BufferTableTest, WritesByIndexRaiseForInvalidIndexes) {
    const int32_t index = Buffer_Create(2, eBuffer_Fixed, 1);
    // These two bytes fill the buffer, which is why the valid write below is refused with -2 for
    // lack of room.
    EXPECT_EQ(Buffer_WriteRaw(index, reinterpret_cast<const uint8_t*>("ab"), 2), 0);
    valuetext::Owned v = valuetext::Real(1);
    EXPECT_EQ(Buffer_WriteValue(index, eBuffer_U8, v.get()), -2);
    std::string message;
    try {
        // Index 5 lies inside the capacity of 32 but its slot is empty, and that counts as illegal
        // too.
        Buffer_WriteRaw(5, reinterpret_cast<const uint8_t*>("ab"), 2);
    } catch (const ScriptRuntimeError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Illegal Buffer Index 5");
    ErrorSuppressionScope quiet;
    EXPECT_EQ(Buffer_WriteValue(-1, eBuffer_U8, v.get()), -1);
}

class BufferFileTest : public SaveAreaFixture {};

TEST_F(BufferFileTest, SaveWritesTheUsedBytesRawAndLoadReadsThemBack) {
    Buffer_Standard b(16, eBuffer_Fixed, 4);
    // The zero at index 3 shows that lengths are counted and not taken from the end of a C string.
    b.WriteBytes("raw\0bytes", 1, 9);
    // A length of -1 stops at the used size, so 9 bytes are saved and not the buffer's 16.
    ASSERT_TRUE(b.Save("data/raw.bin", 0, -1));
    EXPECT_EQ(Get(save + "data/raw.bin"), std::string("raw\0bytes", 9));
    ASSERT_TRUE(b.Save("part.bin", 4, 3));
    EXPECT_EQ(Get(save + "part.bin"), "byt");

    Buffer_Standard loaded;
    ASSERT_TRUE(loaded.Load("data/raw.bin", 0, -1, 0));
    EXPECT_EQ(loaded.size, 9);
    EXPECT_EQ(loaded.usedSize, 9);
    EXPECT_EQ(loaded.position, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded.data), 9), std::string("raw\0bytes", 9));

    // Partial: source offset and length into a destination offset of a fixed buffer.
    Buffer_Standard into(6, eBuffer_Fixed, 1);
    // Five bytes from file offset 4 land at buffer offset 1, and byte 0 keeps its zero.
    ASSERT_TRUE(into.Load("data/raw.bin", 4, 5, 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(into.data), 6), std::string("\0bytes", 6));
}

TEST_F(BufferFileTest, EmptyBuffersMissingFilesAndRefusedNames) {
    Buffer_Standard empty(8, eBuffer_Fixed, 1);
    // Nothing was written, so the used size is 0, and the save still makes a file, of no bytes.
    ASSERT_TRUE(empty.Save("empty.bin", 0, -1));
    EXPECT_TRUE(Exists(save + "empty.bin"));
    EXPECT_EQ(Get(save + "empty.bin"), "");
    Buffer_Standard loaded;
    EXPECT_TRUE(loaded.Load("empty.bin", 0, -1, 0));
    EXPECT_EQ(loaded.size, 0);

    EXPECT_FALSE(loaded.Load("missing.bin", 0, -1, 0));
    // Stored with one slash because a POSIX path treats a double slash as one: opening the address
    // as a path would find this file, so the refusal must come from the name.
    Put(save + "http:/example.com/a", "x"); // present, but such names are never files
    Put(save + "https:/example.com/a", "x");
    EXPECT_FALSE(loaded.Load("http://example.com/a", 0, -1, 0));
    EXPECT_FALSE(loaded.Load("https://example.com/a", 0, -1, 0));
    EXPECT_FALSE(loaded.Load(nullptr, 0, -1, 0));
    EXPECT_FALSE(empty.Save("../../outside.bin", 0, -1));
    EXPECT_FALSE(Exists(root + "/outside.bin"));
}

TEST_F(BufferFileTest, LoadFallsBackToTheProgramFolder) {
    Put(program + "bundled.bin", "from the program folder");
    Buffer_Standard b;
    ASSERT_TRUE(b.Load("bundled.bin", 0, -1, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), static_cast<size_t>(b.size)), "from the program folder");
    // With the same name in both folders the save folder wins, and a fresh buffer keeps earlier
    // bytes out of the result.
    Put(save + "bundled.bin", "saved");
    Buffer_Standard s;
    ASSERT_TRUE(s.Load("bundled.bin", 0, -1, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.data), static_cast<size_t>(s.size)), "saved");
}

} // namespace
