// The engine's allocator.
//
// Every engine allocation goes through MemoryManager_Alloc / MemoryManager_Free /
// MemoryManager_Realloc with a source-file and line tag. Sizes up to 512 bytes (and blocks of exactly
// 16 KiB) come from fixed-size cell pools; everything else comes from the C heap behind a 32-byte
// header that marks the block as the allocator's own. One lock ("MemoryManagerMutex") serialises the
// allocator's pools and heap tables across threads.
//
// Each thread keeps a small cache of free cells per size class up to 512 bytes: it allocates from it
// and frees into it without the lock, and moves cells between its cache and the pools in batches
// under the lock. Any thread may free a cell that another thread allocated (it goes to the freeing
// thread's cache). A thread's cache goes back to the pools when the thread ends. Cached cells count
// as free cells of their pool: Used, Free and MemoryManager_PoolFreeBytes are exact whenever no other
// thread is allocating at the same moment.
//
// Heap block header, as 32-bit words before the address handed out:
//   word 0 = 0, word 1 = requested size, word 2 = 0xDEADC0DE, word 3 = 0xBAADB00B, words 4-7 unused.
// A block from MemoryManager_AllocAligned that had to move inside its heap block carries two words
// just before the returned address: 0x1234ABCD, then the distance back to the heap block's address
// with bit 31 set.
//
// Builds with DOREVU_MEMORY_HEAP_ONLY serve every request from the C heap (pools never enabled, and
// the private pools allocate each cell separately), so that sanitizers see every block on its own.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kHeapMarkerA = 0xDEADC0DE;
inline constexpr uint32_t kHeapMarkerB = 0xBAADB00B;
inline constexpr uint32_t kAlignedMarker = 0x1234ABCD;
inline constexpr size_t kHeapHeaderSize = 32;
inline constexpr uint8_t kPoolFillByte = 0x78;

// Allocates size bytes; null for size 0. With clear set the whole requested size is zeroed. When the
// heap is exhausted and a failure handler is installed, prints the totals and calls the handler with
// "Memory allocation failed: Attempting to allocate %llu bytes\n"; without a handler returns null.
// On a thread other than the main thread the failure is reported and the program ends with exit
// code 1: an error must not unwind a worker thread.
void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear);

// Frees a block of this allocator; null does nothing; a block the allocator did not make goes to the
// C free unchanged.
void MemoryManager_Free(void* p);

// Grows a block: null allocates size zeroed bytes; a block at least as large as size is returned
// unchanged (blocks never shrink); otherwise the block handed back (which may lie elsewhere; the old
// address is then no longer valid) holds the old contents followed by zeros. Reallocating a block the allocator did not make stops the program. When the new
// block cannot be had, returns null and leaves the old block alone.
void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line);

// MemoryManager_Realloc for a caller that writes the new bytes itself: the bytes past the old contents
// are left as they come (null allocates size uncleared bytes). Both grow a heap block that stays a heap
// block through the C library's realloc, which can move a large block's pages instead of copying them.
void* MemoryManager_ReallocUncleared(void* p, size_t size, const char* file, int line);
// MemoryManager_ReallocUncleared that also gives, in *room, the bytes the returned block holds (a pool
// cell's whole size, which may be more than asked for), so that a caller growing a block by small
// steps can skip the calls that would find room already there.
void* MemoryManager_ReallocUnclearedRoom(void* p, size_t size, size_t* room, const char* file, int line);
// MemoryManager_Alloc without clearing, that also gives, in *room, the bytes the block holds.
void* MemoryManager_AllocRoom(size_t size, size_t* room, const char* file, int line);

// An object's block for a class-level operator new: MemoryManager_Alloc, uncleared; throws
// std::bad_alloc when the block is refused. Classes made and destroyed in numbers declare
// MEMORY_MANAGER_OBJECTS so that their objects come from this allocator (small ones from the pools'
// thread caches) rather than the C heap.
void* MemoryManager_NewObject(size_t size);
#define MEMORY_MANAGER_OBJECTS                                                                             \
    static void* operator new(size_t size) { return MemoryManager_NewObject(size); }                      \
    static void operator delete(void* p) noexcept { MemoryManager_Free(p); }

// Reallocates the block held in a variable and stores the result back (the variable keeps the old
// block when the allocation fails).
template <typename T>
inline void MemoryManager_ReallocInto(T*& var, size_t size, const char* file, int line) {
    void* p = MemoryManager_Realloc(static_cast<void*>(var), size, file, line);
    if (p || size == 0) var = static_cast<T*>(p);
}

// Allocates size bytes aligned to alignment (a power of two; anything else gives null). Free the
// result with MemoryManager_Free. With clear set the whole aligned block is zeroed.
void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);

// True for a heap block of this allocator, directly or through the aligned-block marker; false for
// null, pool cells and foreign blocks.
bool MemoryManager_IsValid(const void* p);

// Prints "Total memory used = %ld(0x%08lx) bytes\n" with the heap bytes in use to the debug console.
void MemoryManager_DumpTotals();

// Free bytes of the allocator pools (free cells x cell size, summed).
size_t MemoryManager_PoolFreeBytes();
// Bytes of the allocator pools' cells in use (cells handed out x cell size, summed; the cells waiting
// in threads' caches count as free).
size_t MemoryManager_PoolBytesInUse();

struct MemoryTotals {
    int64_t heapBytesInUse; // requested bytes of live heap blocks (pool cells not counted)
    int64_t heapBlocks;     // live heap blocks
};
MemoryTotals MemoryManager_GetTotals();

// The second "MemoryManagerMutex": guards string reference counts and the collector's deferred
// releases. Distinct from the allocator's own lock.
void MemoryManager_Lock();
void MemoryManager_Unlock();

// Enables the pools (unless built heap-only). The allocator lock needs no creating: it is ready from
// the start.
void MemoryManager_Init();
bool MemoryManager_PoolsEnabled();

// Start-up step run before the program entry (done automatically by a static initialiser): installs
// MemoryManager_OutOfMemory as the handler for failed object allocations, then MemoryManager_Init.
void MemoryManager_InstallHandlers();

// Out of memory in an object allocation: a message box (unless headless), the line
// "Out of Memory allocating %zu bytes\n" on standard output, and exit code -1.
[[noreturn]] void MemoryManager_OutOfMemory(size_t size);

// The handler that MemoryManager_Alloc calls when the heap fails (early start-up installs one that
// raises a script runtime error). fatal is 1 for this use.
using MemoryFailureHandler = void (*)(const char* message, int fatal);
void MemoryManager_SetFailureHandler(MemoryFailureHandler handler);
MemoryFailureHandler MemoryManager_GetFailureHandler();

// Cell pools. A pool hands out cells of one size from pages taken from the C heap; pages are never
// returned. A page is page size + cell size + the page header: the header {next page, owning pool},
// the rest filled with 0x78, the first cell at the first multiple of the cell size after the header,
// page size / cell size - 1 cells. Pools registered in the allocator's page map (the allocator's own
// pools) are found from any pointer into their pages; unregistered (private) pools check their own
// pages on FreeCell.
class CBucketBase {
public:
    virtual ~CBucketBase() = default;
    // Forgets pages, free list and counts. For the allocator's pools the calling thread's cached cells
    // of the pool are forgotten too; other threads drop theirs the next time they refill or flush
    // (until then they still count as free cells).
    virtual void Reset() = 0;
    // Checks that every free cell lies in one of the pool's pages; stops the program when not. For the
    // allocator's pools the cells cached by the calling thread are checked too (other threads' caches
    // are theirs alone).
    virtual void Validate() = 0;
    virtual size_t CellSize() const = 0;
    // Returns a cell to the pool. Unregistered pools return false for a cell not in their pages.
    virtual bool FreeCell(void* cell) = 0;

    // Cells handed out, and free cells (for the allocator's pools including the cells in threads'
    // caches).
    int32_t Used() const { return poolIndex < 0 ? used : UsedCounting(); }
    int32_t Free() const { return poolIndex < 0 ? free : FreeCounting(); }

protected:
    // The allocator returns cells of its registered pools through this, sparing the virtual call.
    friend bool MemoryManager_FreeRegisteredCell(CBucketBase* pool, void* cell);
    friend struct AllocatorAccess;

    // Used and Free of an allocator pool, counting the cells that threads hold in their caches.
    int32_t UsedCounting() const;
    int32_t FreeCounting() const;

    struct PageHeader {
        PageHeader* next;
        CBucketBase* owner;
    };

    // Page allocation and the free list, shared by every instantiation.
    void* AllocCellImpl(size_t cellSize, size_t pageSize, bool registered, bool clear);
    // Refills the empty free list: from the newest page's cells not laid out yet, else from a new page.
    void Refill(size_t cellSize, size_t pageSize, bool registered);
    void AddPage(size_t cellSize, size_t pageSize, bool registered);
    // Fills the next few unlaid cells of the newest page with 0x78 and puts them on the free list.
    void LayOutCells(size_t cellSize);
    bool FreeCellImpl(void* cell, size_t cellSize, size_t pageSize, bool registered);
    void ValidateImpl(size_t cellSize, size_t pageSize);
    void ResetImpl();
    bool OwnsImpl(const void* cell, size_t cellSize, size_t pageSize) const;

    PageHeader* pages = nullptr;
    void* freeList = nullptr;
    // The newest page's cells that are not on the free list yet, [unlaid, unlaidEnd): a page's cells
    // are filled and linked a few at a time as the free list runs dry, so that memory is touched only
    // when it is handed out.
    char* unlaid = nullptr;
    char* unlaidEnd = nullptr;
    int32_t used = 0; // for the allocator's pools: cells off the pool's free list, cached ones included
    int32_t free = 0; // cells on the pool's free list, and those of the newest page still to be laid out
    int32_t poolIndex = -1; // the allocator's pools: their size class (0 for 8 bytes ... 7 for 16 KiB)
#if DOREVU_MEMORY_HEAP_ONLY
    void* liveCells = nullptr; // set of cells handed out, in heap-only builds
#endif
};

template <size_t kCellSize, size_t kPageSize, bool kRegistered>
class CBucket final : public CBucketBase {
    static_assert(kCellSize >= sizeof(void*) && (kCellSize & (kCellSize - 1)) == 0,
                  "cells hold a free-list link and are a power of two");
    static_assert(kPageSize >= 2 * kCellSize, "a page holds at least one cell");

public:
    static constexpr size_t kCellsPerPage = kPageSize / kCellSize - 1;
    static constexpr size_t kPageAllocation = kPageSize + kCellSize + sizeof(PageHeader);
    static constexpr size_t kPrefetchAhead = kCellSize < 64 ? 256 : 4 * kCellSize;

    ~CBucket() override { ResetImpl(); }

    void Reset() override { ResetImpl(); }
    void Validate() override { ValidateImpl(kCellSize, kPageSize); }
    size_t CellSize() const override { return kCellSize; }
    bool FreeCell(void* cell) override { return FreeCellImpl(cell, kCellSize, kPageSize, kRegistered); }

    // Pops a cell, adding a page when the free list is empty; clear zeroes the whole cell.
    void* AllocCell(bool clear) {
#if !DOREVU_MEMORY_HEAP_ONLY
        if (void* cell = freeList) [[likely]] {
            freeList = *static_cast<void**>(cell);
            --free;
            ++used;
            // Cells freed by address (as a collection frees them) are handed out one after another
            // along the pages: fetching a few cache lines ahead overlaps the misses of the cells to
            // come. Only a hint: a list in another order costs nothing more.
            __builtin_prefetch(static_cast<char*>(cell) + kPrefetchAhead);
            if (clear) __builtin_memset(cell, 0, kCellSize);
            return cell;
        }
#endif
        return AllocCellImpl(kCellSize, kPageSize, kRegistered, clear);
    }
    bool Owns(const void* cell) const { return OwnsImpl(cell, kCellSize, kPageSize); }
};

// The bytes of the free cells of the private pool of 16-byte value cells (its free cells x 16; 0 while
// no such pool is known): with MemoryManager_PoolBytesInUse, the pools' figure of the debugger's status.
uint64_t MemoryManager_CellBytes();
// The private pool of value cells that MemoryManager_CellBytes reads (the value cells of objects'
// properties install theirs at start-up; main thread only, as that pool is).
void MemoryManager_SetCellPool(const CBucketBase* pool);

// Internal hooks for tests: the pool that a pointer's page belongs to (null when none), the number of
// registered pages, and the cells of a cell size that all threads' caches hold.
CBucketBase* MemoryManager_FindPool(const void* p);
size_t MemoryManager_PageTableCount();
int32_t MemoryManager_CachedCells(size_t cellSize);
