#include "engine/base/memory_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/settings.h"

namespace {

#define TAG __FILE__, __LINE__

const uint32_t* HeaderWords(const void* p) {
    return reinterpret_cast<const uint32_t*>(static_cast<const char*>(p) - kHeapHeaderSize);
}

bool AllBytes(const void* p, size_t n, uint8_t value) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != value) return false;
    return true;
}

// Restores the failure handler a test installs.
class MemoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override { savedHandler = MemoryManager_GetFailureHandler(); }
    void TearDown() override { MemoryManager_SetFailureHandler(savedHandler); }
    MemoryFailureHandler savedHandler = nullptr;
};

TEST_F(MemoryManagerTest, InstalledBeforeMainWithPoolsUnlessHeapOnly) {
#if DOREVU_MEMORY_HEAP_ONLY
    EXPECT_FALSE(MemoryManager_PoolsEnabled());
#else
    EXPECT_TRUE(MemoryManager_PoolsEnabled());
#endif
}

TEST_F(MemoryManagerTest, ZeroBytesGiveNull) {
    EXPECT_EQ(MemoryManager_Alloc(0, TAG, false), nullptr);
    EXPECT_EQ(MemoryManager_Alloc(0, TAG, true), nullptr);
}

// Each request size lands in the cell size of its class; sizes without a class go to the heap.
TEST_F(MemoryManagerTest, SizeClasses) {
    struct Case {
        size_t request;
        size_t cell; // 0: heap block
    };
    const Case cases[] = {
        {1, 8},     {8, 8},      {9, 16},    {16, 16},    {17, 32},  {32, 32},   {33, 64},
        {64, 64},   {65, 128},   {128, 128}, {129, 256},  {256, 256}, {257, 512}, {512, 512},
        {16384, 16384}, {513, 0}, {1000, 0}, {16383, 0},  {16385, 0}, {100000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        void* p = MemoryManager_Alloc(c.request, TAG, false);
        ASSERT_NE(p, nullptr);
        CBucketBase* pool = MemoryManager_FindPool(p);
        if (c.cell != 0 && MemoryManager_PoolsEnabled()) {
            ASSERT_NE(pool, nullptr);
            EXPECT_EQ(pool->CellSize(), c.cell);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.cell, 0u) << "cells sit on multiples of their size";
            EXPECT_FALSE(MemoryManager_IsValid(p));
        } else {
            EXPECT_EQ(pool, nullptr);
            EXPECT_TRUE(MemoryManager_IsValid(p));
            EXPECT_EQ(HeaderWords(p)[1], c.request);
        }
        MemoryManager_Free(p);
    }
}

TEST_F(MemoryManagerTest, HeapBlockHeaderWords) {
    void* p = MemoryManager_Alloc(513, TAG, false);
    ASSERT_NE(p, nullptr);
    const uint32_t* w = HeaderWords(p);
    EXPECT_EQ(w[0], 0u);
    EXPECT_EQ(w[1], 513u);
    EXPECT_EQ(w[2], 0xDEADC0DEu);
    EXPECT_EQ(w[3], 0xBAADB00Bu);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    MemoryManager_Free(p);
}

TEST_F(MemoryManagerTest, ClearZeroesAndPoolPagesCarryFillPattern) {
    // A fresh cell of a fresh page shows the page fill beyond its free-list link.
    if (MemoryManager_PoolsEnabled()) {
        std::vector<void*> cells;
        // Enough cells to use up what earlier tests in this process freed into the pool: the last ones
        // come from pages never handed out before, which still carry the fill pattern.
        for (int i = 0; i < 2000; ++i) cells.push_back(MemoryManager_Alloc(400, TAG, false));
        bool sawPattern = false;
        for (void* c : cells) sawPattern |= AllBytes(static_cast<char*>(c) + 8, 504, kPoolFillByte);
        EXPECT_TRUE(sawPattern);
        for (void* c : cells) MemoryManager_Free(c);
    }
    for (size_t size : {5u, 300u, 16384u, 5000u, 300000u}) {
        void* dirty = MemoryManager_Alloc(size, TAG, false);
        std::memset(dirty, 0xAB, size);
        MemoryManager_Free(dirty);
        void* p = MemoryManager_Alloc(size, TAG, true);
        EXPECT_TRUE(AllBytes(p, size, 0)) << size;
        MemoryManager_Free(p);
    }
}

TEST_F(MemoryManagerTest, TotalsCountHeapBlocksOnly) {
    MemoryTotals before = MemoryManager_GetTotals();
    void* a = MemoryManager_Alloc(1000, TAG, false);
    void* b = MemoryManager_Alloc(2000, TAG, false);
    void* small = MemoryManager_Alloc(24, TAG, false);
    MemoryTotals during = MemoryManager_GetTotals();
    int64_t smallBytes = MemoryManager_PoolsEnabled() ? 0 : 24;
    EXPECT_EQ(during.heapBytesInUse - before.heapBytesInUse, 3000 + smallBytes);
    EXPECT_EQ(during.heapBlocks - before.heapBlocks, MemoryManager_PoolsEnabled() ? 2 : 3);
    MemoryManager_Free(a);
    MemoryManager_Free(b);
    MemoryManager_Free(small);
    MemoryTotals after = MemoryManager_GetTotals();
    EXPECT_EQ(after.heapBytesInUse, before.heapBytesInUse);
    EXPECT_EQ(after.heapBlocks, before.heapBlocks);
}

TEST_F(MemoryManagerTest, PoolFreeBytesFollowCells) {
    if (!MemoryManager_PoolsEnabled()) {
        EXPECT_EQ(MemoryManager_PoolFreeBytes(), 0u);
        return;
    }
    void* warm = MemoryManager_Alloc(100, TAG, false); // make sure the 128 pool has a page
    size_t before = MemoryManager_PoolFreeBytes();
    void* p = MemoryManager_Alloc(100, TAG, false);
    size_t during = MemoryManager_PoolFreeBytes();
    MemoryManager_Free(p);
    EXPECT_EQ(MemoryManager_PoolFreeBytes(), before);
    // Either a free cell was taken, or the pool had to add a page of 4095 cells and took one.
    EXPECT_TRUE(during == before - 128 || during == before + 4094 * 128) << before << " " << during;
    MemoryManager_Free(warm);
}

// Cells in use count by their whole cell size; a heap block does not count among them.
TEST_F(MemoryManagerTest, PoolBytesInUseFollowCells) {
    if (!MemoryManager_PoolsEnabled()) {
        EXPECT_EQ(MemoryManager_PoolBytesInUse(), 0u);
        return;
    }
    const size_t before = MemoryManager_PoolBytesInUse();
    void* a = MemoryManager_Alloc(100, TAG, false);
    void* b = MemoryManager_Alloc(20, TAG, false);
    EXPECT_EQ(MemoryManager_PoolBytesInUse(), before + 128 + 32);
    void* big = MemoryManager_Alloc(4000, TAG, false);
    EXPECT_EQ(MemoryManager_PoolBytesInUse(), before + 128 + 32);
    MemoryManager_Free(a);
    MemoryManager_Free(b);
    MemoryManager_Free(big);
    EXPECT_EQ(MemoryManager_PoolBytesInUse(), before);
}

TEST_F(MemoryManagerTest, ReallocWithinAndAcrossClasses) {
    // Where the grown block lies: at the old address, elsewhere, or either (a heap block that stays on
    // the heap grows through the C library's realloc, which may extend it in place).
    enum Place { kSame, kMoved, kEither };
    struct Case {
        size_t from, to;
        Place place;
    };
    const bool pools = MemoryManager_PoolsEnabled();
    const Case cases[] = {
        {100, 50, kSame},                  // heap or pool: never shrinks
        {100, 100, kSame},                 //
        {20, 30, pools ? kSame : kEither}, // same 32-byte cell when pooled
        {20, 33, pools ? kMoved : kEither}, // next class
        {600, 200, kSame},                 // heap block keeps its size
        {600, 1200, kEither},              // heap grows
        {600, 1 << 20, kEither},           // heap grows large
        {300, 16384, pools ? kMoved : kEither},
        {100, 0, kSame},                   // size 0 frees nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        auto* p = static_cast<uint8_t*>(MemoryManager_Alloc(c.from, TAG, false));
        for (size_t i = 0; i < c.from; ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
        // A pool cell moves whole: what follows the old contents is zero only past its cell.
        CBucketBase* pool = MemoryManager_FindPool(p);
        const size_t oldExtent = pool ? pool->CellSize() : c.from;
        auto* q = static_cast<uint8_t*>(MemoryManager_Realloc(p, c.to, TAG));
        ASSERT_NE(q, nullptr);
        if (c.place != kEither) {
            EXPECT_EQ(q == p, c.place == kSame);
        }
        size_t kept = std::min(c.from, c.to == 0 ? c.from : c.to);
        for (size_t i = 0; i < kept; ++i) ASSERT_EQ(q[i], static_cast<uint8_t>(i * 7 + 1)) << i;
        if (c.to > oldExtent) {
            EXPECT_TRUE(AllBytes(q + oldExtent, c.to - oldExtent, 0)) << "grown part is zero";
        }
        MemoryManager_Free(q);
    }
}

// A heap block that grows stays the allocator's own heap block: its header, the heap table and the
// totals follow it wherever the C library's realloc puts it, the old contents stay, and only the
// clearing form zeroes what follows them. A growth that cannot be had leaves the block as it was.
TEST_F(MemoryManagerTest, HeapBlocksGrowAsTheirOwnBlocks) {
    using Grow = void* (*)(void*, size_t, const char*, int);
    struct Case {
        const char* name;
        Grow grow;
        bool clears;
    } cases[] = {
        {"Realloc", MemoryManager_Realloc, true},
        {"ReallocUncleared", MemoryManager_ReallocUncleared, false},
    };
    for (const Case& c : cases) {
        for (const size_t to : {size_t(2000), size_t(1) << 16, size_t(1) << 22}) {
            SCOPED_TRACE(std::string(c.name) + " 1000 -> " + std::to_string(to));
            const MemoryTotals before = MemoryManager_GetTotals();
            auto* p = static_cast<uint8_t*>(MemoryManager_Alloc(1000, TAG, false));
            for (size_t i = 0; i < 1000; ++i) p[i] = static_cast<uint8_t>(i * 13 + 5);
            auto* q = static_cast<uint8_t*>(c.grow(p, to, TAG));
            ASSERT_NE(q, nullptr);
            for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(q[i], static_cast<uint8_t>(i * 13 + 5)) << i;
            if (c.clears) {
                EXPECT_TRUE(AllBytes(q + 1000, to - 1000, 0));
            }
            std::memset(q + 1000, 0x5A, to - 1000); // every new byte is writable
            EXPECT_TRUE(MemoryManager_IsValid(q));
            EXPECT_EQ(HeaderWords(q)[1], static_cast<uint32_t>(to));
            EXPECT_EQ(HeaderWords(q)[2], kHeapMarkerA);
            EXPECT_EQ(HeaderWords(q)[3], kHeapMarkerB);
            const MemoryTotals during = MemoryManager_GetTotals();
            EXPECT_EQ(during.heapBytesInUse - before.heapBytesInUse, static_cast<int64_t>(to));
            EXPECT_EQ(during.heapBlocks - before.heapBlocks, 1);
            MemoryManager_Free(q);
            const MemoryTotals after = MemoryManager_GetTotals();
            EXPECT_EQ(after.heapBytesInUse, before.heapBytesInUse);
            EXPECT_EQ(after.heapBlocks, before.heapBlocks);
        }

        SCOPED_TRACE(std::string(c.name) + " beyond what a block can hold");
        MemoryManager_SetFailureHandler(nullptr);
        char* block = static_cast<char*>(MemoryManager_Alloc(1000, TAG, false));
        std::strcpy(block, "still here");
        EXPECT_EQ(c.grow(block, 0xFFFFFFF0u, TAG), nullptr);
        EXPECT_TRUE(MemoryManager_IsValid(block));
        EXPECT_STREQ(block, "still here");
        EXPECT_EQ(HeaderWords(block)[1], 1000u);
        MemoryManager_Free(block);
        EXPECT_FALSE(MemoryManager_IsValid(block));
    }
}

TEST_F(MemoryManagerTest, ReallocOfNullIsZeroedAllocation) {
    void* p = MemoryManager_Realloc(nullptr, 700, TAG);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytes(p, 700, 0));
    MemoryManager_Free(p);

    char* var = nullptr;
    MemoryManager_ReallocInto(var, 40, TAG);
    ASSERT_NE(var, nullptr);
    std::strcpy(var, "kept");
    MemoryManager_ReallocInto(var, 4000, TAG);
    EXPECT_STREQ(var, "kept");
    MemoryManager_Free(var);
}

TEST_F(MemoryManagerTest, AlignedBlocks) {
    MemoryTotals before = MemoryManager_GetTotals();
    for (size_t alignment : {1u, 16u, 32u, 64u, 256u, 4096u}) {
        for (size_t size : {8u, 200u, 3000u}) {
            SCOPED_TRACE(std::to_string(alignment) + "/" + std::to_string(size));
            auto* p = static_cast<uint8_t*>(MemoryManager_AllocAligned(size, alignment, TAG, true));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            EXPECT_TRUE(AllBytes(p, size, 0)) << "the whole aligned block is cleared";
            std::memset(p, 0x5A, size);
            const size_t request = size + alignment - 1;
            const bool heapBased = !MemoryManager_PoolsEnabled() || (request > 512 && request != 16384);
            EXPECT_EQ(MemoryManager_IsValid(p), heapBased);
            if (heapBased) {
                const uint32_t* w = reinterpret_cast<const uint32_t*>(p) - 2;
                if (w[0] == kAlignedMarker) {
                    uint32_t distance = w[1] & 0x7FFFFFFFu;
                    EXPECT_NE(w[1] & 0x80000000u, 0u);
                    EXPECT_EQ(HeaderWords(p - distance)[2], kHeapMarkerA);
                    EXPECT_EQ(HeaderWords(p - distance)[1], size + alignment - 1);
                } else {
                    EXPECT_EQ(HeaderWords(p)[2], kHeapMarkerA) << "unmoved: the block itself";
                }
            }
            MemoryManager_Free(p);
        }
    }
    MemoryTotals after = MemoryManager_GetTotals();
    EXPECT_EQ(after.heapBytesInUse, before.heapBytesInUse);
    EXPECT_EQ(after.heapBlocks, before.heapBlocks);
    EXPECT_EQ(MemoryManager_AllocAligned(64, 24, TAG, false), nullptr) << "alignment must be a power of two";
    EXPECT_EQ(MemoryManager_AllocAligned(0, 64, TAG, false), nullptr);
}

TEST_F(MemoryManagerTest, ForeignBlocksGoToTheCHeap) {
    void* foreign = std::calloc(1, 48);
    EXPECT_FALSE(MemoryManager_IsValid(foreign));
    EXPECT_FALSE(MemoryManager_IsValid(nullptr));
    MemoryManager_Free(foreign); // a leak or a double free here shows under the sanitizers
    void* big = std::calloc(1, 1 << 20);   // large C-heap blocks are mapped on their own
    EXPECT_FALSE(MemoryManager_IsValid(big));
    MemoryManager_Free(big);
    MemoryManager_Free(nullptr);
}

std::string g_failureText;
int g_failureFlag = 0;
void RecordFailure(const char* text, int fatal) {
    g_failureText = text;
    g_failureFlag = fatal;
}

TEST_F(MemoryManagerTest, HeapFailureCallsTheHandlerOrReturnsNull) {
    const size_t tooBig = 0xFFFFFFF0u; // its header would overflow the 32-bit size
    g_failureText.clear();
    MemoryManager_SetFailureHandler(nullptr);
    EXPECT_EQ(MemoryManager_Alloc(tooBig, TAG, false), nullptr);
    EXPECT_TRUE(g_failureText.empty());

    MemoryManager_SetFailureHandler(RecordFailure);
    EXPECT_EQ(MemoryManager_Alloc(tooBig, TAG, true), nullptr);
    EXPECT_EQ(g_failureText, "Memory allocation failed: Attempting to allocate 4294967280 bytes\n");
    EXPECT_EQ(g_failureFlag, 1);

    // A failed growth keeps the old block and its contents.
    char* block = static_cast<char*>(MemoryManager_Alloc(64, TAG, false));
    std::strcpy(block, "still here");
    char* var = block;
    MemoryManager_ReallocInto(var, tooBig, TAG);
    EXPECT_EQ(var, block);
    EXPECT_STREQ(var, "still here");
    MemoryManager_Free(block);
}

void ThrowingHandler(const char* text, int) { throw std::runtime_error(text); }

TEST_F(MemoryManagerTest, FailureOnWorkerThreadEndsTheProgramCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_Settings.headless = false;
            g_Settings.noMessageBoxes = false;
            MemoryManager_SetFailureHandler(ThrowingHandler);
            std::thread worker([] { MemoryManager_Alloc(0xFFFFFFF0u, TAG, false); });
            worker.join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Memory allocation failed: Attempting to allocate 4294967280 bytes");
}

TEST_F(MemoryManagerTest, FailureOnMainThreadReachesTheHandler) {
    MemoryManager_SetFailureHandler(ThrowingHandler);
    EXPECT_THROW(MemoryManager_Alloc(0xFFFFFFF0u, TAG, false), std::runtime_error);
}

TEST_F(MemoryManagerTest, ReallocOfForeignBlockStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            void* foreign = std::malloc(32);
            MemoryManager_Realloc(foreign, 64, TAG);
        },
        "Why are we reallocing a block that we didn't alloc\\?!");
}

#if !DOREVU_SANITIZE
TEST_F(MemoryManagerTest, FailedObjectAllocationEndsWithOutOfMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_Settings.headless = false;
            g_Settings.noMessageBoxes = false;
            char* volatile p = new char[size_t(1) << 46];
            p[0] = 1;
        },
        ::testing::ExitedWithCode(255), "Fatal Memory Error");
}
#endif

TEST_F(MemoryManagerTest, PrivatePoolPageLayout) {
    using SmallPool = CBucket<64, 4096, false>;
    static_assert(SmallPool::kCellsPerPage == 63);
    SmallPool pool;
    std::vector<uintptr_t> cells;
    for (size_t i = 0; i < SmallPool::kCellsPerPage; ++i) {
        cells.push_back(reinterpret_cast<uintptr_t>(pool.AllocCell(false)));
    }
    EXPECT_EQ(pool.Used(), 63);
    for (uintptr_t c : cells) EXPECT_EQ(c % 64, 0u);
    if (MemoryManager_PoolsEnabled()) {
        EXPECT_EQ(pool.Free(), 0);
        // One page: the cells follow each other, and a fresh cell shows the fill beyond its link.
        for (size_t i = 1; i < cells.size(); ++i) EXPECT_EQ(cells[i] - cells[i - 1], 64u);
        EXPECT_TRUE(AllBytes(reinterpret_cast<void*>(cells.back() + 8), 56, kPoolFillByte));
        void* next = pool.AllocCell(true); // a second page
        EXPECT_EQ(pool.Free(), 62);
        EXPECT_TRUE(AllBytes(next, 64, 0));
        EXPECT_TRUE(pool.Owns(next));
        EXPECT_TRUE(pool.FreeCell(next));
        pool.Validate();
    }
    int local = 0;
    EXPECT_FALSE(pool.FreeCell(&local)) << "a private pool refuses cells it does not own";
    for (uintptr_t c : cells) EXPECT_TRUE(pool.FreeCell(reinterpret_cast<void*>(c)));
    EXPECT_EQ(pool.Used(), 0);
    pool.Validate();
}

// A page whose cells are laid out over several refills of the free list: every cell of the page is
// handed out once, in address order, with the fill beyond its link; freed cells come back first; the
// counts stay exact; a reset forgets the cells still to be laid out.
template <typename Pool>
void CheckPageHandedOutWhole() {
    Pool pool;
    const size_t cellSize = pool.CellSize();
    const auto count = static_cast<int32_t>(Pool::kCellsPerPage);
    std::vector<uintptr_t> cells;
    for (int32_t i = 0; i < count; ++i) {
        auto* cell = static_cast<char*>(pool.AllocCell(false));
        cells.push_back(reinterpret_cast<uintptr_t>(cell));
        ASSERT_TRUE(AllBytes(cell + 8, cellSize - 8, kPoolFillByte)) << cellSize << " cell " << i;
        ASSERT_EQ(pool.Free(), count - i - 1) << cellSize << " cell " << i;
        if (i > 0) {
            ASSERT_EQ(cells[i] - cells[i - 1], cellSize) << cellSize << " cell " << i;
        }
        // Halfway, a freed cell is the next one handed out; the page then goes on where it was.
        if (i == count / 2) {
            ASSERT_TRUE(pool.FreeCell(cell));
            EXPECT_EQ(pool.Free(), count - i);
            EXPECT_EQ(pool.AllocCell(false), cell);
        }
    }
    EXPECT_EQ(pool.Used(), count);
    pool.Validate();
    // The page is used up: the next cell is the first of a new page, whose other cells are all free.
    void* next = pool.AllocCell(true);
    EXPECT_EQ(pool.Free(), count - 1);
    EXPECT_TRUE(AllBytes(next, cellSize, 0));
    EXPECT_TRUE(std::find(cells.begin(), cells.end(), reinterpret_cast<uintptr_t>(next)) == cells.end());
    // A reset in the middle of a page: the next cell comes from a page of its own.
    pool.Reset();
    EXPECT_EQ(pool.Used(), 0);
    EXPECT_EQ(pool.Free(), 0);
    void* afterReset = pool.AllocCell(false);
    EXPECT_EQ(pool.Free(), count - 1);
    EXPECT_TRUE(pool.Owns(afterReset));
    EXPECT_FALSE(pool.Owns(next)) << "a reset pool no longer knows its earlier pages";
    pool.Validate();
}

TEST_F(MemoryManagerTest, PagesLargerThanOneRefillAreHandedOutWhole) {
    if (!MemoryManager_PoolsEnabled()) GTEST_SKIP() << "heap-only build";
    CheckPageHandedOutWhole<CBucket<64, 64 * 1024, false>>();   // several refills of a page
    CheckPageHandedOutWhole<CBucket<512, 40 * 1024, false>>();  // the last refill a partial one
    CheckPageHandedOutWhole<CBucket<16384, 96 * 1024, false>>(); // one cell a refill
    CheckPageHandedOutWhole<CBucket<8, 4096, false>>();          // the whole page at once
}

TEST_F(MemoryManagerTest, RegisteredPagesAreFoundFromAnyCellPointer) {
    if (!MemoryManager_PoolsEnabled()) GTEST_SKIP() << "heap-only build";
    size_t pagesBefore = MemoryManager_PageTableCount();
    std::vector<void*> cells;
    // 8-byte pool pages hold 16383 cells: two pages' worth forces new pages.
    for (int i = 0; i < 40000; ++i) cells.push_back(MemoryManager_Alloc(8, TAG, false));
    EXPECT_GE(MemoryManager_PageTableCount(), pagesBefore + 2);
    for (void* c : cells) {
        CBucketBase* pool = MemoryManager_FindPool(c);
        ASSERT_NE(pool, nullptr);
        ASSERT_EQ(pool->CellSize(), 8u);
    }
    for (void* c : cells) MemoryManager_Free(c);
    MemoryManager_FindPool(cells[0])->Validate();
}

TEST_F(MemoryManagerTest, ReferenceLockIsRecursive) {
    MemoryManager_Lock();
    MemoryManager_Lock();
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        MemoryManager_Lock();
        acquired = true;
        MemoryManager_Unlock();
    });
    EXPECT_FALSE(acquired.load());
    MemoryManager_Unlock();
    MemoryManager_Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

// Several threads allocate, write, check and free blocks of every class at random; every block keeps
// its own bytes, and the totals come back to where they started.
TEST_F(MemoryManagerTest, MultiThreadedStress) {
    MemoryTotals before = MemoryManager_GetTotals();
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &corrupt] {
            std::mt19937 rng(1234 + t);
            std::vector<std::pair<uint8_t*, size_t>> live;
            const size_t sizes[] = {1, 7, 8, 13, 16, 31, 64, 100, 256, 512, 513, 2000, 16384, 40000};
            for (int i = 0; i < kRounds; ++i) {
                if (live.empty() || rng() % 3 != 0) {
                    size_t size = sizes[rng() % std::size(sizes)];
                    auto* p = static_cast<uint8_t*>(MemoryManager_Alloc(size, TAG, rng() % 2 == 0));
                    std::memset(p, static_cast<int>((t * 31 + size) & 0xFF), size);
                    if (rng() % 8 == 0) {
                        size_t grown = size * 2 + 1;
                        p = static_cast<uint8_t*>(MemoryManager_Realloc(p, grown, TAG));
                        std::memset(p, static_cast<int>((t * 31 + size) & 0xFF), grown);
                        size = grown;
                    }
                    live.emplace_back(p, size);
                } else {
                    size_t k = rng() % live.size();
                    auto [p, size] = live[k];
                    uint8_t expected = static_cast<uint8_t>(p[0]);
                    if (!AllBytes(p, size, expected)) ++corrupt;
                    MemoryManager_Free(p);
                    live[k] = live.back();
                    live.pop_back();
                }
            }
            for (auto [p, size] : live) MemoryManager_Free(p);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(corrupt.load(), 0);
    MemoryTotals after = MemoryManager_GetTotals();
    EXPECT_EQ(after.heapBytesInUse, before.heapBytesInUse);
    EXPECT_EQ(after.heapBlocks, before.heapBlocks);
}

// ---------------------------------------------------------------------------------------------------
// Thread caches of pool cells

// The pool serving cells of a request size.
CBucketBase* PoolFor(size_t size) {
    void* probe = MemoryManager_Alloc(size, TAG, false);
    CBucketBase* pool = MemoryManager_FindPool(probe);
    MemoryManager_Free(probe);
    return pool;
}

struct Counts {
    int32_t used, free;
};
Counts CountsOf(const CBucketBase* pool) { return {pool->Used(), pool->Free()}; }

// A fresh thread starts with an empty cache, so every count of cells crosses the refills and flushes
// differently; the pool's counts follow each cell exactly, and taking whole batches from the pool
// never shows as cells in use.
TEST_F(MemoryManagerTest, CacheRefillAndFlushKeepCountsExact) {
    if (!MemoryManager_PoolsEnabled()) GTEST_SKIP() << "heap-only build";
    constexpr size_t kRequest = 50; // 64-byte cells: 8191 to a page
    constexpr int32_t kCellsPerPage = 512 * 1024 / 64 - 1;
    CBucketBase* pool = PoolFor(kRequest);
    ASSERT_NE(pool, nullptr);
    for (int n : {1, 31, 32, 33, 63, 64, 65, 97, 300, 9000}) {
        SCOPED_TRACE(n);
        const Counts before = CountsOf(pool);
        const size_t pagesBefore = MemoryManager_PageTableCount();
        const size_t freeBytesBefore = MemoryManager_PoolFreeBytes();
        std::thread worker([&] {
            std::vector<void*> cells;
            for (int i = 0; i < n; ++i) cells.push_back(MemoryManager_Alloc(kRequest, TAG, i % 2 == 0));
            const int32_t added = static_cast<int32_t>(MemoryManager_PageTableCount() - pagesBefore) * kCellsPerPage;
            const Counts during = CountsOf(pool);
            EXPECT_EQ(during.used, before.used + n);
            EXPECT_EQ(during.free, before.free - n + added);
            EXPECT_EQ(static_cast<int64_t>(MemoryManager_PoolFreeBytes()),
                      static_cast<int64_t>(freeBytesBefore) + int64_t{added - n} * 64);
            for (void* c : cells) MemoryManager_Free(c);
            const Counts after = CountsOf(pool);
            EXPECT_EQ(after.used, before.used);
            EXPECT_EQ(after.free, before.free + added);
        });
        worker.join();
        const int32_t added = static_cast<int32_t>(MemoryManager_PageTableCount() - pagesBefore) * kCellsPerPage;
        const Counts after = CountsOf(pool);
        EXPECT_EQ(after.used, before.used) << "the ended thread's cache went back to the pool";
        EXPECT_EQ(after.free, before.free + added);
        pool->Validate();
    }
}

// Cells allocated on one thread and freed on another, one after the other and at the same time: every
// cell keeps its bytes while live, no cell is handed out twice, and the pools' counts come back.
TEST_F(MemoryManagerTest, CellsFreedByAnotherThread) {
    if (!MemoryManager_PoolsEnabled()) GTEST_SKIP() << "heap-only build";
    const size_t sizes[] = {8, 16, 24, 64, 100, 200, 512};
    std::vector<CBucketBase*> pools;
    std::vector<Counts> before;
    for (size_t size : sizes) {
        pools.push_back(PoolFor(size));
        before.push_back(CountsOf(pools.back()));
    }
    // One after the other: the allocating thread has ended before the other frees.
    std::vector<std::pair<uint8_t*, size_t>> cells;
    std::thread([&] {
        for (int i = 0; i < 700; ++i) {
            size_t size = sizes[i % std::size(sizes)];
            auto* p = static_cast<uint8_t*>(MemoryManager_Alloc(size, TAG, false));
            std::memset(p, i & 0xFF, size);
            cells.emplace_back(p, size);
        }
    }).join();
    std::thread([&] {
        int corrupt = 0;
        for (size_t i = 0; i < cells.size(); ++i) corrupt += !AllBytes(cells[i].first, cells[i].second, i & 0xFF);
        EXPECT_EQ(corrupt, 0);
        for (auto [p, size] : cells) MemoryManager_Free(p);
        // What this thread freed it hands out again, each cell once.
        std::vector<void*> again;
        for (int i = 0; i < 700; ++i) again.push_back(MemoryManager_Alloc(sizes[i % std::size(sizes)], TAG, false));
        std::vector<void*> sorted = again;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a cell handed out twice";
        for (void* p : again) MemoryManager_Free(p);
    }).join();

    // At the same time: a producer allocates and writes, a consumer checks and frees.
    std::mutex lock;
    std::vector<std::pair<uint8_t*, size_t>> queue;
    std::atomic<bool> done{false};
    std::atomic<int> corrupt{0};
    std::thread producer([&] {
        for (int i = 0; i < 50000; ++i) {
            size_t size = sizes[i % std::size(sizes)];
            auto* p = static_cast<uint8_t*>(MemoryManager_Alloc(size, TAG, false));
            std::memset(p, static_cast<int>(size), size);
            std::lock_guard<std::mutex> hold(lock);
            queue.emplace_back(p, size);
        }
        done = true;
    });
    std::thread consumer([&] {
        for (;;) {
            std::vector<std::pair<uint8_t*, size_t>> taken;
            const bool last = done.load();
            {
                std::lock_guard<std::mutex> hold(lock);
                taken.swap(queue);
            }
            for (auto [p, size] : taken) {
                if (!AllBytes(p, size, static_cast<uint8_t>(size))) ++corrupt;
                MemoryManager_Free(p);
            }
            if (last && taken.empty()) break;
        }
    });
    producer.join();
    consumer.join();
    EXPECT_EQ(corrupt.load(), 0);
    for (size_t i = 0; i < pools.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(pools[i]->Used(), before[i].used);
        pools[i]->Validate();
    }
}

// Frees a cell when the thread's locals are destroyed. Made before the thread's first allocation, it
// is destroyed after the thread's cache went back to the pools.
struct FreeAtThreadEnd {
    void* cell = nullptr;
    ~FreeAtThreadEnd() { MemoryManager_Free(cell); }
};
thread_local FreeAtThreadEnd t_freeAtEnd;

// A thread's cached cells count as free while it runs and go back to the pools when it ends, also a
// cell freed after that, as the thread's locals are destroyed.
TEST_F(MemoryManagerTest, ThreadEndReturnsItsCache) {
    if (!MemoryManager_PoolsEnabled()) GTEST_SKIP() << "heap-only build";
    CBucketBase* pool = PoolFor(100); // 128-byte cells
    const Counts before = CountsOf(pool);
    const int32_t cachedBefore = MemoryManager_CachedCells(128);
    std::mutex lock;
    std::condition_variable wake;
    int stage = 0;
    int32_t freeWhileRunning = 0;
    std::thread worker([&] {
        t_freeAtEnd.cell = nullptr; // constructed before this thread's cache
        std::vector<void*> cells;
        for (int i = 0; i < 40; ++i) cells.push_back(MemoryManager_Alloc(100, TAG, false));
        for (void* c : cells) MemoryManager_Free(c);
        t_freeAtEnd.cell = MemoryManager_Alloc(100, TAG, false);
        std::unique_lock<std::mutex> hold(lock);
        stage = 1;
        wake.notify_all();
        wake.wait(hold, [&] { return stage == 2; });
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        wake.wait(hold, [&] { return stage == 1; });
        EXPECT_GE(MemoryManager_CachedCells(128), cachedBefore + 39) << "the worker's freed cells stay in its cache";
        EXPECT_EQ(pool->Used(), before.used + 1);
        freeWhileRunning = pool->Free();
        stage = 2;
        wake.notify_all();
    }
    worker.join();
    EXPECT_EQ(MemoryManager_CachedCells(128), cachedBefore);
    EXPECT_EQ(pool->Used(), before.used);
    EXPECT_EQ(pool->Free(), freeWhileRunning + 1);
    pool->Validate();
}

// Validate walks the calling thread's cached cells as well as the pool's list; Reset forgets the
// caller's cached cells with the pages, and another thread's cells of the forgotten pages are dropped
// rather than returned when it ends. Run in a child process: a reset pool forgets every live cell.
TEST_F(MemoryManagerTest, ValidateAndResetWithCachesPopulated) {
    if (!MemoryManager_PoolsEnabled()) GTEST_SKIP() << "heap-only build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = true;
            auto expect = [&ok](bool condition, const char* what) {
                if (!condition) std::fprintf(stderr, "failed: %s\n", what);
                ok = ok && condition;
            };
            std::vector<void*> cells;
            for (int i = 0; i < 20; ++i) cells.push_back(MemoryManager_Alloc(30, TAG, false));
            CBucketBase* pool = MemoryManager_FindPool(cells[0]);
            for (void* c : cells) MemoryManager_Free(c);
            pool->Validate();

            std::mutex lock;
            std::condition_variable wake;
            int stage = 0;
            std::thread worker([&] {
                std::vector<void*> own;
                for (int i = 0; i < 10; ++i) own.push_back(MemoryManager_Alloc(30, TAG, false));
                for (void* c : own) MemoryManager_Free(c);
                std::unique_lock<std::mutex> hold(lock);
                stage = 1;
                wake.notify_all();
                wake.wait(hold, [&] { return stage == 2; });
            });
            {
                std::unique_lock<std::mutex> hold(lock);
                wake.wait(hold, [&] { return stage == 1; });
            }
            const int32_t cachedBefore = MemoryManager_CachedCells(32);
            pool->Reset();
            const int32_t workerCached = MemoryManager_CachedCells(32);
            expect(pool->Used() == 0, "nothing in use after a reset");
            expect(workerCached > 0 && workerCached <= cachedBefore - 20, "the caller's cache went with the reset");
            expect(pool->Free() == workerCached, "the other thread's cells count until dropped");
            {
                std::lock_guard<std::mutex> hold(lock);
                stage = 2;
                wake.notify_all();
            }
            worker.join();
            expect(pool->Used() == 0 && pool->Free() == 0, "the ended thread dropped its stale cells");
            pool->Validate(); // stops the program if a stale cell reached the pool's list

            void* fresh = MemoryManager_Alloc(30, TAG, true);
            expect(MemoryManager_FindPool(fresh) == pool, "the reset pool serves again");
            expect(pool->Used() == 1, "one cell in use");
            expect(pool->Used() + pool->Free() == static_cast<int32_t>(256 * 1024 / 32 - 1), "one new page");
            pool->Validate();
            MemoryManager_Free(fresh);
            pool->Validate();
            expect(pool->Used() == 0, "freed again");
            std::fflush(nullptr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

// The room a block is said to hold is room it has: growing the block to that size keeps it where it is
// (a block is only moved for more than it holds), and the bytes up to it can be written. Past a pool
// cell's room the block moves, with its contents.
TEST_F(MemoryManagerTest, TheRoomGivenWithABlockIsRoomItHas) {
    for (const size_t size : {size_t{1}, size_t{8}, size_t{9}, size_t{100}, size_t{300}, size_t{512}, size_t{513},
                              size_t{3000}, size_t{16384}}) {
        SCOPED_TRACE(size);
        size_t room = 0;
        void* p = MemoryManager_AllocRoom(size, &room, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_GE(room, size);
        std::memset(p, 0x5A, room);
        size_t again = 0;
        EXPECT_EQ(MemoryManager_ReallocUnclearedRoom(p, room, &again, __FILE__, __LINE__), p);
        EXPECT_EQ(again, room);
        void* grown = MemoryManager_ReallocUnclearedRoom(p, room + 1, &again, __FILE__, __LINE__);
        ASSERT_NE(grown, nullptr);
        EXPECT_GE(again, room + 1);
        EXPECT_EQ(static_cast<unsigned char*>(grown)[room - 1], 0x5A);
        std::memset(grown, 0x5A, again);
        MemoryManager_Free(grown);
    }
}
