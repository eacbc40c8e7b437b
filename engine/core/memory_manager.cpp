#include "engine/core/memory_manager.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "engine/app/debug_console.h"
#include "engine/app/settings.h"
#include "engine/core/mutex.h"
#include "engine/core/thread.h"
#include "engine/platform/message_box.h"

// Every pool in the page table is registered: returning a cell needs no check of its pages (the cell
// sizes only matter to unregistered pools).
bool MemoryManager_FreeRegisteredCell(CBucketBase* pool, void* cell) {
    return pool->FreeCellImpl(cell, 0, 0, true);
}

namespace {

// ---------------------------------------------------------------------------------------------------
// Locks. Both are constant-initialised and never destroyed, so that allocations from static
// constructors before main and frees from static destructors at exit find them ready.

constinit Mutex g_allocatorLock("MemoryManagerMutex");
constinit Mutex g_referenceLock("MemoryManagerMutex");

[[noreturn]] void Fatal(const char* message) {
    DebugConsole->Output("%s", message);
    std::fputs(message, stderr);
    std::fflush(nullptr);
    std::abort();
}

// ---------------------------------------------------------------------------------------------------
// Page table of the registered pools: {start, end, owning pool} sorted by start in one C-heap array,
// first 16 entries, grown by half when full. A pointer lies in a page when it falls between a start
// and its end.

struct PageSpan {
    uintptr_t start;
    uintptr_t end;
    CBucketBase* owner; // the pool, as the page header says, kept here to spare a look at the header
};

PageSpan* g_pageTable = nullptr;
size_t g_pageCount = 0;
size_t g_pageCapacity = 0;

void PageTable_Create() {
    g_pageCapacity = 16;
    g_pageTable = static_cast<PageSpan*>(std::malloc(g_pageCapacity * sizeof(PageSpan)));
    if (!g_pageTable) MemoryManager_OutOfMemory(g_pageCapacity * sizeof(PageSpan));
    g_pageCount = 0;
}

[[maybe_unused]] void PageTable_Insert(uintptr_t start, uintptr_t end, CBucketBase* owner) {
    if (!g_pageTable) PageTable_Create();
    if (g_pageCount == g_pageCapacity) {
        size_t capacity = g_pageCapacity + g_pageCapacity / 2;
        auto* grown = static_cast<PageSpan*>(std::realloc(g_pageTable, capacity * sizeof(PageSpan)));
        if (!grown) MemoryManager_OutOfMemory(capacity * sizeof(PageSpan));
        g_pageTable = grown;
        g_pageCapacity = capacity;
    }
    PageSpan* pos = std::lower_bound(g_pageTable, g_pageTable + g_pageCount, start,
                                     [](const PageSpan& s, uintptr_t v) { return s.start < v; });
    std::memmove(pos + 1, pos, (g_pageTable + g_pageCount - pos) * sizeof(PageSpan));
    *pos = {start, end, owner};
    ++g_pageCount;
}

// The entry of the registered page containing p, or null. Looks for the last page starting at
// or below p with a search whose steps do not branch on the data (freed pointers come in no order a
// branch predictor could follow), then checks p against that page's end (exclusive).
const PageSpan* PageTable_Find(const void* p) {
    size_t count = g_pageCount;
    if (count == 0) return nullptr;
    auto v = reinterpret_cast<uintptr_t>(p);
    const PageSpan* span = g_pageTable;
    while (count > 1) {
        size_t half = count / 2;
        span = span[half].start <= v ? span + half : span;
        count -= half;
    }
    if (v < span->start || v >= span->end) return nullptr;
    return span;
}

// ---------------------------------------------------------------------------------------------------
// The allocator's pools, by size class.

using Pool8 = CBucket<8, 128 * 1024, true>;
using Pool16 = CBucket<16, 256 * 1024, true>;
using Pool32 = CBucket<32, 256 * 1024, true>;
using Pool64 = CBucket<64, 512 * 1024, true>;
using Pool128 = CBucket<128, 512 * 1024, true>;
using Pool256 = CBucket<256, 1024 * 1024, true>;
using Pool512 = CBucket<512, 2 * 1024 * 1024, true>;
using Pool16K = CBucket<16384, 256 * 1024, true>;

struct AllocatorPools {
    Pool8 p8;
    Pool16 p16;
    Pool32 p32;
    Pool64 p64;
    Pool128 p128;
    Pool256 p256;
    Pool512 p512;
    Pool16K p16k;
};

// Constructed in place and never destroyed.
alignas(AllocatorPools) unsigned char g_poolStorage[sizeof(AllocatorPools)];
AllocatorPools* g_pools = nullptr;

bool g_poolsEnabled = false;
bool g_poolsStarted = false;

// Heap blocks handed out, and the aligned blocks that moved inside their block (aligned address to
// the block's address). The allocator decides whether a pointer is its own from these, and only then
// reads the header: the bytes before a foreign block may not be readable at all.
std::unordered_set<const void*>* g_heapBlocks = nullptr;
std::unordered_map<const void*, void*>* g_alignedBlocks = nullptr;

int64_t g_heapBytes = 0;
int64_t g_heapBlockCount = 0;

MemoryFailureHandler g_failureHandler = nullptr;
bool g_outOfMemoryHandlerInstalled = false;

void EnsureTables() {
    if (!g_heapBlocks) {
        g_heapBlocks = new std::unordered_set<const void*>();
        g_alignedBlocks = new std::unordered_map<const void*, void*>();
    }
}

void StartPools() {
    g_poolsStarted = true;
    PageTable_Create();
    g_pools = new (g_poolStorage) AllocatorPools();
    CBucketBase* all[] = {&g_pools->p8,   &g_pools->p16,  &g_pools->p32, &g_pools->p64,
                          &g_pools->p128, &g_pools->p256, &g_pools->p512, &g_pools->p16k};
    for (CBucketBase* pool : all) pool->Reset();
}

// Pops a cell of the size class of size and stores its cell size, or returns null when the size has
// no pool (or pools are off). The cell is not cleared: callers clear it once the lock is released.
void* PoolAlloc(size_t size, size_t* cellSize) {
    if (!g_poolsEnabled) return nullptr;
    if (!g_poolsStarted) StartPools();
    if (size == 16384) {
        *cellSize = 16384;
        return g_pools->p16k.AllocCell(false);
    }
    if (size > 512) return nullptr;
    switch (std::max(0, static_cast<int>(std::bit_width(size - 1)) - 3)) {
    case 0: *cellSize = 8; return g_pools->p8.AllocCell(false);
    case 1: *cellSize = 16; return g_pools->p16.AllocCell(false);
    case 2: *cellSize = 32; return g_pools->p32.AllocCell(false);
    case 3: *cellSize = 64; return g_pools->p64.AllocCell(false);
    case 4: *cellSize = 128; return g_pools->p128.AllocCell(false);
    case 5: *cellSize = 256; return g_pools->p256.AllocCell(false);
    case 6: *cellSize = 512; return g_pools->p512.AllocCell(false);
    default: break;
    }
    char text[128];
    std::snprintf(text, sizeof text, "shouldn't get here - size %d - %08x\n", static_cast<int>(size),
                  static_cast<unsigned>(size));
    Fatal(text);
}

CBucketBase* PoolOf(const void* p) {
    const PageSpan* span = PageTable_Find(p);
    return span ? span->owner : nullptr;
}

uint32_t* HeaderOf(const void* p) {
    return reinterpret_cast<uint32_t*>(const_cast<char*>(static_cast<const char*>(p)) - kHeapHeaderSize);
}

void* HeapAlloc(size_t size) {
    if (size > UINT32_MAX - kHeapHeaderSize) return nullptr;
    auto* raw = static_cast<char*>(std::malloc(size + kHeapHeaderSize));
    if (!raw) return nullptr;
    auto* words = reinterpret_cast<uint32_t*>(raw);
    words[0] = 0;
    words[1] = static_cast<uint32_t>(size);
    words[2] = kHeapMarkerA;
    words[3] = kHeapMarkerB;
    void* user = raw + kHeapHeaderSize;
    EnsureTables();
    g_heapBlocks->insert(user);
    g_heapBytes += static_cast<int64_t>(size);
    ++g_heapBlockCount;
    return user;
}

bool IsHeapBlock(const void* p) {
    if (!g_heapBlocks || g_heapBlocks->find(p) == g_heapBlocks->end()) return false;
    const uint32_t* words = HeaderOf(p);
    return words[2] == kHeapMarkerA && words[3] == kHeapMarkerB;
}

void HeapFree(void* p) {
    uint32_t* words = HeaderOf(p);
    g_heapBytes -= words[1];
    --g_heapBlockCount;
    g_heapBlocks->erase(p);
    std::free(words);
}

// Frees p under the allocator lock. Returns false when the pointer is not the allocator's.
bool FreeLocked(void* p) {
    if (g_alignedBlocks && !g_alignedBlocks->empty()) {
        auto it = g_alignedBlocks->find(p);
        if (it != g_alignedBlocks->end()) {
            void* block = it->second;
            g_alignedBlocks->erase(it);
            return FreeLocked(block);
        }
    }
    if (CBucketBase* pool = PoolOf(p)) {
        MemoryManager_FreeRegisteredCell(pool, p);
        return true;
    }
    if (IsHeapBlock(p)) {
        HeapFree(p);
        return true;
    }
    return false;
}

// Reports an allocation failure that happened on a worker thread and ends the program: a script
// error raised there would unwind a thread that runs no script.
[[noreturn]] void WorkerAllocationFailed(const char* text) {
    ErrorConsole->Output("ERROR!!! :: %s", text);
    if (!g_Settings.headless && !g_Settings.noMessageBoxes) Platform_ShowMessageBox("Fatal Memory Error", text);
    std::fflush(nullptr);
    std::_Exit(1);
}

void ReportAllocationFailure(size_t size) {
    if (!g_failureHandler) return;
    MemoryManager_DumpTotals();
    char text[1024];
    std::snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
    if (!Thread_IsMainThread()) WorkerAllocationFailed(text);
    g_failureHandler(text, 1);
}

struct InstallAtStart {
    InstallAtStart() { MemoryManager_InstallHandlers(); }
} g_installAtStart;

} // namespace

// -------------------------------------------------------------------------------------------------
// Pools

void* CBucketBase::AllocCellImpl(size_t cellSize, size_t pageSize, bool registered, bool clear) {
#if DOREVU_MEMORY_HEAP_ONLY
    (void)pageSize;
    (void)registered;
    // Cells keep the alignment they have in a page: a multiple of their size.
    void* cell = std::aligned_alloc(cellSize, cellSize);
    if (!cell) MemoryManager_OutOfMemory(cellSize);
    if (clear) std::memset(cell, 0, cellSize);
    if (!liveCells) liveCells = new std::unordered_set<void*>();
    static_cast<std::unordered_set<void*>*>(liveCells)->insert(cell);
    ++used;
    return cell;
#else
    if (!freeList) [[unlikely]] AddPage(cellSize, pageSize, registered);
    void* cell = freeList;
    freeList = *static_cast<void**>(cell);
    --free;
    ++used;
    if (clear) std::memset(cell, 0, cellSize);
    return cell;
#endif
}

void CBucketBase::AddPage(size_t cellSize, size_t pageSize, bool registered) {
#if DOREVU_MEMORY_HEAP_ONLY
    (void)cellSize;
    (void)pageSize;
    (void)registered;
#else
    size_t allocation = pageSize + cellSize + sizeof(PageHeader);
    auto* raw = static_cast<char*>(std::malloc(allocation));
    if (!raw) MemoryManager_OutOfMemory(allocation);
    auto* header = reinterpret_cast<PageHeader*>(raw);
    header->next = pages;
    header->owner = this;
    pages = header;
    std::memset(raw + sizeof(PageHeader), kPoolFillByte, allocation - sizeof(PageHeader));
    uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(PageHeader);
    first = (first + cellSize - 1) / cellSize * cellSize;
    size_t count = pageSize / cellSize - 1;
    // Push in reverse so that cells are handed out in address order.
    for (size_t i = count; i-- > 0;) {
        void* cell = reinterpret_cast<void*>(first + i * cellSize);
        *static_cast<void**>(cell) = freeList;
        freeList = cell;
    }
    free += static_cast<int32_t>(count);
    if (registered) {
        PageTable_Insert(reinterpret_cast<uintptr_t>(raw), reinterpret_cast<uintptr_t>(raw) + allocation, this);
    }
#endif
}

bool CBucketBase::FreeCellImpl(void* cell, size_t cellSize, size_t pageSize, bool registered) {
#if DOREVU_MEMORY_HEAP_ONLY
    (void)cellSize;
    (void)pageSize;
    (void)registered;
    auto* live = static_cast<std::unordered_set<void*>*>(liveCells);
    if (!live || live->erase(cell) == 0) return false;
    std::free(cell);
    --used;
    return true;
#else
    if (!registered && !OwnsImpl(cell, cellSize, pageSize)) return false;
    *static_cast<void**>(cell) = freeList;
    freeList = cell;
    ++free;
    --used;
    return true;
#endif
}

bool CBucketBase::OwnsImpl(const void* cell, size_t cellSize, size_t pageSize) const {
#if DOREVU_MEMORY_HEAP_ONLY
    (void)cellSize;
    (void)pageSize;
    auto* live = static_cast<std::unordered_set<void*>*>(liveCells);
    return live && live->count(const_cast<void*>(cell)) != 0;
#else
    auto v = reinterpret_cast<uintptr_t>(cell);
    size_t allocation = pageSize + cellSize + sizeof(PageHeader);
    for (const PageHeader* page = pages; page; page = page->next) {
        auto start = reinterpret_cast<uintptr_t>(page);
        if (v >= start + sizeof(PageHeader) && v < start + allocation) return true;
    }
    return false;
#endif
}

void CBucketBase::ValidateImpl(size_t cellSize, size_t pageSize) {
#if !DOREVU_MEMORY_HEAP_ONLY
    for (void* cell = freeList; cell; cell = *static_cast<void**>(cell)) {
        if (!OwnsImpl(cell, cellSize, pageSize)) {
            char text[128];
            std::snprintf(text, sizeof text, "Memory pool corrupt: free cell %p outside the pool's pages\n", cell);
            Fatal(text);
        }
    }
#else
    (void)cellSize;
    (void)pageSize;
#endif
}

void CBucketBase::ResetImpl() {
#if DOREVU_MEMORY_HEAP_ONLY
    if (auto* live = static_cast<std::unordered_set<void*>*>(liveCells)) {
        for (void* cell : *live) std::free(cell);
        delete live;
        liveCells = nullptr;
    }
#endif
    pages = nullptr;
    freeList = nullptr;
    used = 0;
    free = 0;
}

// -------------------------------------------------------------------------------------------------
// Allocator entry points

// Takes a pool cell or a heap block for size under the allocator lock, without clearing it; stores
// how many bytes a clear covers: the whole cell for a pool cell, the requested size for a heap block.
// Null when the heap fails.
void* AllocLocked(size_t size, size_t* clearSize) {
    *clearSize = size;
    if (void* cell = PoolAlloc(size, clearSize)) return cell;
    return HeapAlloc(size);
}

void* MemoryManager_Alloc(size_t size, const char* /*file*/, int /*line*/, bool clear) {
    if (size == 0) return nullptr;
    void* p;
    size_t clearSize;
    {
        MutexLock lock(g_allocatorLock);
        p = AllocLocked(size, &clearSize);
    }
    if (!p) [[unlikely]] {
        ReportAllocationFailure(size);
        return nullptr;
    }
    if (clear) std::memset(p, 0, clearSize);
    return p;
}

void MemoryManager_Free(void* p) {
    if (!p) return;
    bool ours;
    {
        MutexLock lock(g_allocatorLock);
        ours = FreeLocked(p);
    }
    if (!ours) std::free(p);
}

void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line) {
    if (!p) return MemoryManager_Alloc(size, file, line, true);
    // One look-up finds what p is, the new block is taken in the same hold of the lock, and the old
    // block is freed by what the look-up found once its contents have been copied.
    CBucketBase* oldPool = nullptr; // p is a pool cell (and not an aligned block inside one)
    bool oldHeap = false;           // p is a heap block (and not an aligned block)
    size_t oldSize = 0;
    void* grown = nullptr;
    size_t clearSize = 0;
    {
        MutexLock lock(g_allocatorLock);
        const bool aligned = g_alignedBlocks && !g_alignedBlocks->empty() && g_alignedBlocks->count(p) != 0;
        if (CBucketBase* pool = PoolOf(p)) {
            oldSize = pool->CellSize();
            if (!aligned) oldPool = pool;
        } else if (IsHeapBlock(p)) {
            oldSize = HeaderOf(p)[1];
            oldHeap = !aligned;
        }
        if (oldSize != 0 && oldSize < size) grown = AllocLocked(size, &clearSize);
    }
    if (oldSize == 0) Fatal("Why are we reallocing a block that we didn't alloc?!\n");
    if (oldSize >= size) return p;
    if (!grown) [[unlikely]] {
        ReportAllocationFailure(size);
        return nullptr;
    }
    // The new block reads as the old contents followed by zeros (to the end of its cell).
    std::memcpy(grown, p, oldSize);
    std::memset(static_cast<char*>(grown) + oldSize, 0, clearSize - oldSize);
    MutexLock lock(g_allocatorLock);
    if (oldPool) {
        MemoryManager_FreeRegisteredCell(oldPool, p);
    } else if (oldHeap) {
        HeapFree(p);
    } else {
        FreeLocked(p);
    }
    return grown;
}

void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear) {
    if (alignment == 0) alignment = 1;
    if ((alignment & (alignment - 1)) != 0) return nullptr;
    if (size == 0 || size > SIZE_MAX - alignment) return nullptr;
    // The whole block is cleared, so the aligned part is zero wherever it lands.
    void* block = MemoryManager_Alloc(size + alignment - 1, file, line, clear);
    if (!block) return nullptr;
    uintptr_t address = reinterpret_cast<uintptr_t>(block);
    uintptr_t aligned = (address + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
    if (aligned == address) return block;
    // Heap addresses are 16-byte aligned, so a moved block has at least 16 bytes before it.
    auto* marker = reinterpret_cast<uint32_t*>(aligned) - 2;
    marker[0] = kAlignedMarker;
    marker[1] = static_cast<uint32_t>(aligned - address) | 0x80000000u;
    MutexLock lock(g_allocatorLock);
    EnsureTables();
    (*g_alignedBlocks)[reinterpret_cast<void*>(aligned)] = block;
    return reinterpret_cast<void*>(aligned);
}

bool MemoryManager_IsValid(const void* p) {
    if (!p) return false;
    MutexLock lock(g_allocatorLock);
    if (g_alignedBlocks) {
        auto it = g_alignedBlocks->find(p);
        if (it != g_alignedBlocks->end()) {
            const auto* marker = static_cast<const uint32_t*>(p) - 2;
            if (marker[0] != kAlignedMarker) return false;
            const void* block = static_cast<const char*>(p) - (marker[1] & 0x7FFFFFFFu);
            return block == it->second && IsHeapBlock(block);
        }
    }
    return IsHeapBlock(p);
}

void MemoryManager_DumpTotals() {
    MutexLock lock(g_allocatorLock);
    DebugConsole->Output("Total memory used = %ld(0x%08lx) bytes\n", static_cast<long>(g_heapBytes),
                         static_cast<unsigned long>(g_heapBytes));
}

size_t MemoryManager_PoolFreeBytes() {
    MutexLock lock(g_allocatorLock);
    if (!g_pools) return 0;
    const CBucketBase* all[] = {&g_pools->p8,   &g_pools->p16,  &g_pools->p32, &g_pools->p64,
                                &g_pools->p128, &g_pools->p256, &g_pools->p512, &g_pools->p16k};
    size_t total = 0;
    for (const CBucketBase* pool : all) total += static_cast<size_t>(pool->Free()) * pool->CellSize();
    return total;
}

MemoryTotals MemoryManager_GetTotals() {
    MutexLock lock(g_allocatorLock);
    return {g_heapBytes, g_heapBlockCount};
}

void MemoryManager_Lock() { g_referenceLock.Lock(); }

void MemoryManager_Unlock() { g_referenceLock.Unlock(); }

void MemoryManager_Init() {
    MutexLock lock(g_allocatorLock);
#if !DOREVU_MEMORY_HEAP_ONLY
    g_poolsEnabled = true;
#endif
}

bool MemoryManager_PoolsEnabled() { return g_poolsEnabled; }

void MemoryManager_SetFailureHandler(MemoryFailureHandler handler) { g_failureHandler = handler; }

MemoryFailureHandler MemoryManager_GetFailureHandler() { return g_failureHandler; }

CBucketBase* MemoryManager_FindPool(const void* p) {
    MutexLock lock(g_allocatorLock);
    return PoolOf(p);
}

size_t MemoryManager_PageTableCount() {
    MutexLock lock(g_allocatorLock);
    return g_pageCount;
}

// -------------------------------------------------------------------------------------------------
// Out of memory in object allocations

void MemoryManager_InstallHandlers() {
    g_outOfMemoryHandlerInstalled = true;
    MemoryManager_Init();
}

void MemoryManager_OutOfMemory(size_t size) {
    if (!g_Settings.headless && !g_Settings.noMessageBoxes) {
        Platform_ShowMessageBox("Fatal Memory Error", "Out of Memory!");
    }
    std::printf("Out of Memory allocating %zu bytes\n", size);
    std::fflush(nullptr);
    std::_Exit(-1);
}

#if !DOREVU_SANITIZE
// Object allocations that the C heap cannot serve end in MemoryManager_OutOfMemory with the requested
// size (sanitizer builds keep the sanitizer's own allocator and its reports).
void* operator new(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = std::malloc(size)) return p;
        if (std::new_handler handler = std::get_new_handler()) {
            handler();
            continue;
        }
        if (g_outOfMemoryHandlerInstalled) MemoryManager_OutOfMemory(size);
        throw std::bad_alloc();
    }
}

void* operator new[](std::size_t size) { return ::operator new(size); }
#endif
