#include "engine/base/memory_manager.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "engine/base/address_set.h"
#include "engine/base/debug_console.h"
#include "engine/base/mutex.h"
#include "engine/base/settings.h"
#include "engine/base/thread.h"
#include "engine/platform/message_box.h"

// Every pool in the page table is registered: returning a cell needs no check of its pages (the cell
// sizes only matter to unregistered pools).
bool MemoryManager_FreeRegisteredCell(CBucketBase* pool, void* cell) {
    return pool->FreeCellImpl(cell, 0, 0, true);
}

// The allocator's own reach into its pools (their free lists and counts) from its thread caches.
struct AllocatorAccess {
    static void SetIndex(CBucketBase* pool, int index) { pool->poolIndex = index; }
    static void*& FreeList(CBucketBase* pool) { return pool->freeList; }
    static int32_t& UsedCells(CBucketBase* pool) { return pool->used; }
    static int32_t& FreeCells(CBucketBase* pool) { return pool->free; }
    static void Refill(CBucketBase* pool, size_t cellSize, size_t pageSize) { pool->Refill(cellSize, pageSize, true); }
};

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
// Page map of the registered pools: the size class of the pool that owns each 4 KiB chunk of the
// address space. Registered pages start on a chunk boundary and are allocated in whole chunks, so a
// chunk belongs to one page at most. Two levels: 2^18 entries at the top, each a lazily allocated leaf
// of 2^18 one-byte entries (class + 1; 0 for no pool), covering 48-bit addresses. Entries are only
// ever added (pages are never returned): they are written under the allocator lock and read without
// it, which lets a thread find the pool of a cell it frees into its cache without taking the lock.

constexpr unsigned kChunkBits = 12;
[[maybe_unused]] constexpr size_t kChunkSize = size_t(1) << kChunkBits;
constexpr unsigned kLeafBits = 18;
constexpr unsigned kTopBits = 48 - kChunkBits - kLeafBits;

using PageMapEntry = std::atomic<uint8_t>;
constinit std::atomic<PageMapEntry*> g_pageMap[size_t(1) << kTopBits] = {};
size_t g_pageCount = 0;

// The size class of the registered pool whose page holds p, or -1.
inline int PageMap_Class(const void* p) {
    auto v = reinterpret_cast<uintptr_t>(p);
    if (v >> 48) [[unlikely]] return -1;
    const PageMapEntry* leaf = g_pageMap[v >> (kChunkBits + kLeafBits)].load(std::memory_order_acquire);
    if (!leaf) return -1;
    return static_cast<int>(leaf[(v >> kChunkBits) & ((size_t(1) << kLeafBits) - 1)].load(std::memory_order_relaxed)) - 1;
}

// Marks the chunks [start, end) as the pages of class poolIndex. Under the allocator lock.
[[maybe_unused]] void PageMap_Insert(uintptr_t start, uintptr_t end, int poolIndex) {
    if ((end - 1) >> 48) Fatal("Memory pool page beyond the page map\n");
    for (uintptr_t chunk = start >> kChunkBits; chunk <= (end - 1) >> kChunkBits; ++chunk) {
        std::atomic<PageMapEntry*>& top = g_pageMap[chunk >> kLeafBits];
        PageMapEntry* leaf = top.load(std::memory_order_relaxed);
        if (!leaf) {
            // Zeroed memory is a leaf of empty atomic entries.
            leaf = static_cast<PageMapEntry*>(std::calloc(size_t(1) << kLeafBits, sizeof(PageMapEntry)));
            if (!leaf) MemoryManager_OutOfMemory((size_t(1) << kLeafBits) * sizeof(PageMapEntry));
            top.store(leaf, std::memory_order_release);
        }
        leaf[chunk & ((size_t(1) << kLeafBits) - 1)].store(static_cast<uint8_t>(poolIndex + 1),
                                                            std::memory_order_relaxed);
    }
    ++g_pageCount;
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
AddressSet* g_heapBlocks = nullptr;
std::unordered_map<const void*, void*>* g_alignedBlocks = nullptr;

int64_t g_heapBytes = 0;
int64_t g_heapBlockCount = 0;

MemoryFailureHandler g_failureHandler = nullptr;
bool g_outOfMemoryHandlerInstalled = false;

void EnsureTables() {
    if (!g_heapBlocks) {
        g_heapBlocks = new AddressSet();
        g_alignedBlocks = new std::unordered_map<const void*, void*>();
    }
}

constexpr int kPoolCount = 8;
CBucketBase* g_poolByIndex[kPoolCount] = {};

void StartPools() {
    g_poolsStarted = true;
    g_pools = new (g_poolStorage) AllocatorPools();
    CBucketBase* all[] = {&g_pools->p8,   &g_pools->p16,  &g_pools->p32, &g_pools->p64,
                          &g_pools->p128, &g_pools->p256, &g_pools->p512, &g_pools->p16k};
    for (int i = 0; i < kPoolCount; ++i) {
        g_poolByIndex[i] = all[i];
        all[i]->Reset();
    }
    // Indexed only now: the resets above have no thread caches to visit.
    for (int i = 0; i < kPoolCount; ++i) AllocatorAccess::SetIndex(all[i], i);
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
    const int index = PageMap_Class(p);
    return index < 0 ? nullptr : g_poolByIndex[index];
}

uint32_t* HeaderOf(const void* p) {
    return reinterpret_cast<uint32_t*>(const_cast<char*>(static_cast<const char*>(p)) - kHeapHeaderSize);
}

// A heap block of size bytes; with clear set it comes zeroed from calloc, which leaves pages fresh from
// the system untouched instead of writing zeros over them.
void* HeapAlloc(size_t size, bool clear = false) {
    if (size > UINT32_MAX - kHeapHeaderSize) return nullptr;
    auto* raw = static_cast<char*>(clear ? std::calloc(1, size + kHeapHeaderSize) : std::malloc(size + kHeapHeaderSize));
    if (!raw) return nullptr;
    auto* words = reinterpret_cast<uint32_t*>(raw);
    words[0] = 0;
    words[1] = static_cast<uint32_t>(size);
    words[2] = kHeapMarkerA;
    words[3] = kHeapMarkerB;
    void* user = raw + kHeapHeaderSize;
    EnsureTables();
    if (!g_heapBlocks->Insert(user)) {
        std::free(raw);
        return nullptr;
    }
    g_heapBytes += static_cast<int64_t>(size);
    ++g_heapBlockCount;
    return user;
}

bool IsHeapBlock(const void* p) {
    if (!g_heapBlocks || !g_heapBlocks->Contains(p)) return false;
    const uint32_t* words = HeaderOf(p);
    return words[2] == kHeapMarkerA && words[3] == kHeapMarkerB;
}

void HeapFree(void* p) {
    uint32_t* words = HeaderOf(p);
    g_heapBytes -= words[1];
    --g_heapBlockCount;
    g_heapBlocks->Erase(p);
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

// ---------------------------------------------------------------------------------------------------
// Thread caches. Each thread holds up to kCacheCapacity free cells per size class (8 to 512 bytes) in
// a list of its own, linked through the cells' first words as in the pools. Allocating pops its list
// and freeing pushes onto it without the lock; an empty list takes kCacheBatch cells from the pool,
// and a full one returns all but its kCacheCapacity - kCacheBatch most recent cells, under the lock.
// A pool counts its cells in caches as used (they are off its free list); Used and Free move them
// over by summing the caches of every thread, which the registry below lists.

constexpr int kCachedClasses = 7;
constexpr int32_t kCacheCapacity = 64;
constexpr int32_t kCacheBatch = 32;
constexpr size_t kCellSizes[kPoolCount] = {8, 16, 32, 64, 128, 256, 512, 16384};
constexpr size_t kPageSizes[kPoolCount] = {128 * 1024, 256 * 1024, 256 * 1024,  512 * 1024,
                                           512 * 1024, 1024 * 1024, 2048 * 1024, 256 * 1024};

struct ThreadCache {
    void* head[kCachedClasses];                 // the owner's alone
    std::atomic<int32_t> count[kCachedClasses]; // written by the owner, summed by any thread under the lock
    uint32_t epoch[kCachedClasses];             // the pool resets this list has seen (owner, under the lock)
    int32_t capacity;                           // 0 until registered, and again once returned
    bool registered;
    bool returned; // the thread is ending: its cache went back to the pools, it uses them directly now
    ThreadCache* prev;
    ThreadCache* next;
};

constinit thread_local ThreadCache t_cache = {};
ThreadCache* g_caches = nullptr;                 // every registered cache, under the lock
uint32_t g_classEpoch[kCachedClasses] = {};      // pool resets per class, under the lock

int32_t CachedCount(const ThreadCache& cache, int cls) { return cache.count[cls].load(std::memory_order_relaxed); }
void SetCachedCount(ThreadCache& cache, int cls, int32_t n) { cache.count[cls].store(n, std::memory_order_relaxed); }

void*& NextCell(void* cell) { return *static_cast<void**>(cell); }

// Cells cached by all threads for class cls. Under the lock.
int32_t CachedCells(int cls) {
    if (cls < 0 || cls >= kCachedClasses) return 0;
    int32_t total = 0;
    for (const ThreadCache* cache = g_caches; cache; cache = cache->next) total += CachedCount(*cache, cls);
    return total;
}

// A pool reset since the cache last looked forgets the cache's cells of that class (they belong to
// pages the pool no longer knows). Under the lock.
void Cache_CheckEpoch(ThreadCache& cache, int cls) {
    if (cache.epoch[cls] == g_classEpoch[cls]) return;
    cache.epoch[cls] = g_classEpoch[cls];
    AllocatorAccess::UsedCells(g_poolByIndex[cls]) -= CachedCount(cache, cls);
    cache.head[cls] = nullptr;
    SetCachedCount(cache, cls, 0);
}

// Moves the cells from first to last (linked, n of them) onto the pool of class cls. Under the lock.
void Pool_TakeBack(int cls, void* first, void* last, int32_t n) {
    CBucketBase* pool = g_poolByIndex[cls];
    NextCell(last) = AllocatorAccess::FreeList(pool);
    AllocatorAccess::FreeList(pool) = first;
    AllocatorAccess::FreeCells(pool) += n;
    AllocatorAccess::UsedCells(pool) -= n;
}

// Returns every cached cell to the pools and leaves the registry. Under the lock.
void Cache_Return(ThreadCache& cache) {
    for (int cls = 0; cls < kCachedClasses; ++cls) {
        Cache_CheckEpoch(cache, cls);
        const int32_t n = CachedCount(cache, cls);
        if (n == 0) continue;
        void* last = cache.head[cls];
        while (NextCell(last)) last = NextCell(last);
        Pool_TakeBack(cls, cache.head[cls], last, n);
        cache.head[cls] = nullptr;
        SetCachedCount(cache, cls, 0);
    }
    if (cache.prev) cache.prev->next = cache.next;
    else g_caches = cache.next;
    if (cache.next) cache.next->prev = cache.prev;
    cache.prev = cache.next = nullptr;
    cache.registered = false;
    cache.returned = true;
    cache.capacity = 0;
}

// Registers the thread's cache on its first use; its destructor returns the cache when the thread
// ends. Constructed under the lock.
struct CacheReturner {
    CacheReturner() {
        ThreadCache& cache = t_cache;
        for (int cls = 0; cls < kCachedClasses; ++cls) cache.epoch[cls] = g_classEpoch[cls];
        cache.next = g_caches;
        if (g_caches) g_caches->prev = &cache;
        g_caches = &cache;
        cache.registered = true;
        cache.capacity = kCacheCapacity;
    }
    ~CacheReturner() {
        MutexLock lock(g_allocatorLock);
        Cache_Return(t_cache);
    }
    CacheReturner(const CacheReturner&) = delete;
    CacheReturner& operator=(const CacheReturner&) = delete;
};

// True when the thread's cache may be used (registering it when needed); false once it has been
// returned. Under the lock.
bool Cache_Ready(ThreadCache& cache) {
    if (!cache.registered && !cache.returned) {
        thread_local CacheReturner returner;
    }
    return cache.registered;
}

// Takes a batch of cells from the pool of class cls into the empty cache and hands out the first.
// Under the lock, with the cache registered.
void* Cache_Refill(ThreadCache& cache, int cls) {
    CBucketBase* pool = g_poolByIndex[cls];
    void*& list = AllocatorAccess::FreeList(pool);
    if (!list) AllocatorAccess::Refill(pool, kCellSizes[cls], kPageSizes[cls]);
    void* first = list;
    void* last = first;
    int32_t n = 1;
    // Cells freed in address order (the collector's releases are) lie one after another along the
    // list, so fetching a few cells ahead overlaps the cache misses this walk would otherwise take
    // one at a time. Only a hint: a list in another order costs nothing more.
    const size_t ahead = 4 * kCellSizes[cls];
    while (n < kCacheBatch && NextCell(last)) {
        last = NextCell(last);
        __builtin_prefetch(static_cast<char*>(last) + ahead);
        ++n;
    }
    list = NextCell(last);
    NextCell(last) = nullptr;
    AllocatorAccess::FreeCells(pool) -= n;
    AllocatorAccess::UsedCells(pool) += n;
    cache.head[cls] = NextCell(first);
    SetCachedCount(cache, cls, n - 1);
    return first;
}

// Makes room in a full cache: keeps its most recently freed cells and returns the older ones to the
// pool. Under the lock.
void Cache_Flush(ThreadCache& cache, int cls) {
    constexpr int32_t kKeep = kCacheCapacity - kCacheBatch;
    const int32_t n = CachedCount(cache, cls);
    if (n <= kKeep) return;
    void* keepLast = cache.head[cls];
    for (int32_t i = 1; i < kKeep; ++i) keepLast = NextCell(keepLast);
    void* first = NextCell(keepLast);
    NextCell(keepLast) = nullptr;
    void* last = first;
    while (NextCell(last)) last = NextCell(last);
    Pool_TakeBack(cls, first, last, n - kKeep);
    SetCachedCount(cache, cls, kKeep);
}

// A pool of class cls was just reset: the calling thread's cached cells of the class go with it, and
// other threads' caches drop theirs when they next refill or flush. Until then the pool counts them
// as off its free list. Under the lock.
void Caches_PoolReset(int cls) {
    if (cls < 0 || cls >= kCachedClasses) return;
    ++g_classEpoch[cls];
    ThreadCache& own = t_cache;
    if (own.registered) {
        own.epoch[cls] = g_classEpoch[cls];
        own.head[cls] = nullptr;
        SetCachedCount(own, cls, 0);
    }
    AllocatorAccess::UsedCells(g_poolByIndex[cls]) = CachedCells(cls);
}

// The calling thread's cached cells of class cls, when its cache is current, for Validate. Under the
// lock.
[[maybe_unused]] void* OwnCachedCells(int cls) {
    const ThreadCache& own = t_cache;
    if (!own.registered || own.epoch[cls] != g_classEpoch[cls]) return nullptr;
    return own.head[cls];
}

// Size class of a request of 1 to 512 bytes: 0 for 8 bytes ... 6 for 512.
inline int SizeClassOf(size_t size) { return static_cast<int>(std::bit_width((size - 1) | 7)) - 3; }

// The allocation slow path for 1 to 512 bytes: refills the thread's cache (or, without one, takes a
// cell from the pool directly). Under the lock.
void* AllocSmallLocked(size_t size, size_t* clearSize) {
    if (g_poolsEnabled) {
        if (!g_poolsStarted) StartPools();
        ThreadCache& cache = t_cache;
        if (Cache_Ready(cache)) {
            const int cls = SizeClassOf(size);
            Cache_CheckEpoch(cache, cls);
            *clearSize = kCellSizes[cls];
            if (void* cell = cache.head[cls]) {
                cache.head[cls] = NextCell(cell);
                SetCachedCount(cache, cls, CachedCount(cache, cls) - 1);
                return cell;
            }
            return Cache_Refill(cache, cls);
        }
    }
    *clearSize = size;
    if (void* cell = PoolAlloc(size, clearSize)) return cell;
    // A pool that could not give a cell has set its cell size: the heap block holds `size` bytes.
    *clearSize = size;
    return HeapAlloc(size);
}

// The free slow path for a cell of class cls: flushes a full cache (or, without one, returns the cell
// to its pool directly).
void FreeCellSlow(int cls, void* p) {
    MutexLock lock(g_allocatorLock);
    ThreadCache& cache = t_cache;
    if (!Cache_Ready(cache)) {
        MemoryManager_FreeRegisteredCell(g_poolByIndex[cls], p);
        return;
    }
    Cache_CheckEpoch(cache, cls);
    if (CachedCount(cache, cls) >= cache.capacity) Cache_Flush(cache, cls);
    NextCell(p) = cache.head[cls];
    cache.head[cls] = p;
    SetCachedCount(cache, cls, CachedCount(cache, cls) + 1);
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
    if (!liveCells) liveCells = new AddressSet();
    if (!static_cast<AddressSet*>(liveCells)->Insert(cell)) {
        std::free(cell);
        MemoryManager_OutOfMemory(cellSize);
    }
    ++used;
    return cell;
#else
    if (!freeList) [[unlikely]] Refill(cellSize, pageSize, registered);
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
    // Registered pages take whole chunks of the page map, so that no other page shares a chunk.
    if (registered && poolIndex < 0) Fatal("Memory pool registered without a size class\n");
    auto* raw = static_cast<char*>(registered ? std::aligned_alloc(kChunkSize, (allocation + kChunkSize - 1) & ~(kChunkSize - 1))
                                              : std::malloc(allocation));
    if (!raw) MemoryManager_OutOfMemory(allocation);
    auto* header = reinterpret_cast<PageHeader*>(raw);
    header->next = pages;
    header->owner = this;
    pages = header;
    uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(PageHeader);
    first = (first + cellSize - 1) / cellSize * cellSize;
    const size_t count = pageSize / cellSize - 1;
    // The bytes before the first cell and after the last are never handed out; they get the fill now.
    std::memset(raw + sizeof(PageHeader), kPoolFillByte, first - reinterpret_cast<uintptr_t>(raw) - sizeof(PageHeader));
    unlaid = reinterpret_cast<char*>(first);
    unlaidEnd = unlaid + count * cellSize;
    std::memset(unlaidEnd, kPoolFillByte, static_cast<size_t>(raw + allocation - unlaidEnd));
    free += static_cast<int32_t>(count);
    if (registered) {
        PageMap_Insert(reinterpret_cast<uintptr_t>(raw), reinterpret_cast<uintptr_t>(raw) + allocation, poolIndex);
    }
#endif
}

void CBucketBase::Refill(size_t cellSize, size_t pageSize, bool registered) {
    if (unlaid == unlaidEnd) AddPage(cellSize, pageSize, registered);
    LayOutCells(cellSize);
}

void CBucketBase::LayOutCells(size_t cellSize) {
    // A page (4 KiB) at a time (at least one cell): the cells of a page are handed out in address order,
    // the free list's cells first, exactly as if the whole page had been laid out at once.
    constexpr size_t kLayOutBytes = 4 * 1024;
    const size_t left = static_cast<size_t>(unlaidEnd - unlaid) / cellSize;
    const size_t n = std::min(left, std::max<size_t>(1, kLayOutBytes / cellSize));
    std::memset(unlaid, kPoolFillByte, n * cellSize);
    // Push in reverse so that cells are handed out in address order.
    for (size_t i = n; i-- > 0;) {
        void* cell = unlaid + i * cellSize;
        *static_cast<void**>(cell) = freeList;
        freeList = cell;
    }
    unlaid += n * cellSize;
}

bool CBucketBase::FreeCellImpl(void* cell, size_t cellSize, size_t pageSize, bool registered) {
#if DOREVU_MEMORY_HEAP_ONLY
    (void)cellSize;
    (void)pageSize;
    (void)registered;
    auto* live = static_cast<AddressSet*>(liveCells);
    if (!live || !live->Erase(cell)) return false;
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
    auto* live = static_cast<AddressSet*>(liveCells);
    return live && live->Contains(cell);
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
    auto check = [&](void* list) {
        for (void* cell = list; cell; cell = *static_cast<void**>(cell)) {
            if (!OwnsImpl(cell, cellSize, pageSize)) {
                char text[128];
                std::snprintf(text, sizeof text, "Memory pool corrupt: free cell %p outside the pool's pages\n", cell);
                Fatal(text);
            }
        }
    };
    if (poolIndex < 0) {
        check(freeList);
        return;
    }
    MutexLock lock(g_allocatorLock);
    check(freeList);
    if (poolIndex < kCachedClasses) check(OwnCachedCells(poolIndex));
#else
    (void)cellSize;
    (void)pageSize;
#endif
}

void CBucketBase::ResetImpl() {
#if DOREVU_MEMORY_HEAP_ONLY
    if (auto* live = static_cast<AddressSet*>(liveCells)) {
        live->ForEach([](const void* cell) { std::free(const_cast<void*>(cell)); });
        delete live;
        liveCells = nullptr;
    }
#endif
    if (poolIndex >= 0) {
        MutexLock lock(g_allocatorLock);
        pages = nullptr;
        freeList = nullptr;
        unlaid = unlaidEnd = nullptr;
        used = 0;
        free = 0;
        Caches_PoolReset(poolIndex);
        return;
    }
    pages = nullptr;
    freeList = nullptr;
    unlaid = unlaidEnd = nullptr;
    used = 0;
    free = 0;
}

int32_t CBucketBase::UsedCounting() const {
    MutexLock lock(g_allocatorLock);
    return used - CachedCells(poolIndex);
}

int32_t CBucketBase::FreeCounting() const {
    MutexLock lock(g_allocatorLock);
    return free + CachedCells(poolIndex);
}

// -------------------------------------------------------------------------------------------------
// Allocator entry points

// Takes a pool cell or a heap block for size under the allocator lock, without clearing it; stores
// how many bytes a clear covers: the whole cell for a pool cell, the requested size for a heap block.
// Null when the heap fails. With clear set the block comes back cleared.
void* AllocLocked(size_t size, size_t* clearSize, bool clear = false) {
    *clearSize = size;
    if (void* cell = PoolAlloc(size, clearSize)) {
        if (clear) std::memset(cell, 0, *clearSize);
        return cell;
    }
    // A pool that could not give a cell has set its cell size: the heap block holds `size` bytes.
    *clearSize = size;
    return HeapAlloc(size, clear);
}

namespace {

// MemoryManager_Alloc; *room receives the bytes the block holds (a pool cell's whole size).
__attribute__((always_inline)) inline void* AllocWithRoom(size_t size, bool clear, size_t* room) {
    void* p;
    size_t clearSize;
    if (size - 1 < 512) { // 1 to 512 bytes (0 wraps round)
        const int cls = SizeClassOf(size);
        ThreadCache& cache = t_cache;
        if (void* cell = cache.head[cls]) [[likely]] {
            cache.head[cls] = NextCell(cell);
            SetCachedCount(cache, cls, CachedCount(cache, cls) - 1);
            if (clear) std::memset(cell, 0, kCellSizes[cls]);
            *room = kCellSizes[cls];
            return cell;
        }
        MutexLock lock(g_allocatorLock);
        p = AllocSmallLocked(size, &clearSize);
        if (p && clear) std::memset(p, 0, clearSize);
    } else {
        if (size == 0) return nullptr;
        MutexLock lock(g_allocatorLock);
        p = AllocLocked(size, &clearSize, clear);
    }
    if (!p) [[unlikely]] {
        ReportAllocationFailure(size);
        return nullptr;
    }
    *room = clearSize;
    return p;
}

} // namespace

void* MemoryManager_Alloc(size_t size, const char* /*file*/, int /*line*/, bool clear) {
    size_t room;
    return AllocWithRoom(size, clear, &room);
}

void* MemoryManager_AllocRoom(size_t size, size_t* room, const char* /*file*/, int /*line*/) {
    return AllocWithRoom(size, false, room);
}

void* MemoryManager_NewObject(size_t size) {
    size_t room;
    void* p = AllocWithRoom(size == 0 ? 1 : size, false, &room);
    if (!p) throw std::bad_alloc();
    return p;
}

void MemoryManager_Free(void* p) {
    if (!p) return;
    // A cell of a cached class goes to the thread's cache. Only the start of a cell can be one: an
    // aligned block that moved inside a cell lies past the cell's start, short of its end.
    const int cls = PageMap_Class(p);
    if (static_cast<unsigned>(cls) < kCachedClasses &&
        (reinterpret_cast<uintptr_t>(p) & (kCellSizes[cls] - 1)) == 0) [[likely]] {
        ThreadCache& cache = t_cache;
        const int32_t n = CachedCount(cache, cls);
        if (n < cache.capacity) [[likely]] {
            NextCell(p) = cache.head[cls];
            cache.head[cls] = p;
            SetCachedCount(cache, cls, n + 1);
            return;
        }
        FreeCellSlow(cls, p);
        return;
    }
    bool ours;
    {
        MutexLock lock(g_allocatorLock);
        ours = FreeLocked(p);
    }
    if (!ours) std::free(p);
}

namespace {

// True when a request of that size is served from a pool cell rather than the heap.
bool PoolServes(size_t size) { return g_poolsEnabled && (size <= 512 || size == 16384); }

// Moves a heap block of the allocator (already out of the heap table) to `size` bytes through the C
// library's realloc, which can move a large block's pages instead of copying them, and enters it in
// the table again. The old contents stay; with `clear` the bytes past them are zeroed. Null, with the
// old block entered again unchanged, when the heap fails.
void* HeapGrow(void* p, size_t oldSize, size_t size, bool clear) {
    char* raw = size <= UINT32_MAX - kHeapHeaderSize
                    ? static_cast<char*>(std::realloc(HeaderOf(p), size + kHeapHeaderSize))
                    : nullptr;
    MutexLock lock(g_allocatorLock);
    // The entries below take the place of the one Regrow removed: the table need not grow for them.
    if (!raw) {
        g_heapBlocks->Insert(p);
        return nullptr;
    }
    reinterpret_cast<uint32_t*>(raw)[1] = static_cast<uint32_t>(size);
    void* user = raw + kHeapHeaderSize;
    g_heapBlocks->Insert(user);
    g_heapBytes += static_cast<int64_t>(size - oldSize);
    if (clear) std::memset(static_cast<char*>(user) + oldSize, 0, size - oldSize);
    return user;
}

// MemoryManager_Realloc, with the bytes past the old contents zeroed only when `clear` is set.
// *room (when given) receives the bytes the returned block holds.
void* Regrow(void* p, size_t size, const char* file, int line, bool clear, size_t* room = nullptr) {
    if (!p) {
        if (room) *room = size;
        return MemoryManager_Alloc(size, file, line, clear);
    }
    // One look-up finds what p is, the new block is taken in the same hold of the lock, and the old
    // block is freed by what the look-up found once its contents have been copied.
    CBucketBase* oldPool = nullptr; // p is a pool cell (and not an aligned block inside one)
    bool oldHeap = false;           // p is a heap block (and not an aligned block)
    size_t oldSize = 0;
    void* grown = nullptr;
    size_t clearSize = 0;
    bool heapToHeap = false; // p leaves the heap table and goes through the C library's realloc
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
        if (oldSize != 0 && oldSize < size) {
            if (oldHeap && !PoolServes(size)) {
                // Out of the table while it moves: the caller owns the block, nobody else reaches it.
                g_heapBlocks->Erase(p);
                heapToHeap = true;
            } else {
                grown = AllocLocked(size, &clearSize);
            }
        }
    }
    if (oldSize == 0) Fatal("Why are we reallocing a block that we didn't alloc?!\n");
    if (oldSize >= size) {
        if (room) *room = oldSize;
        return p;
    }
    if (heapToHeap) grown = HeapGrow(p, oldSize, size, clear);
    if (!grown) [[unlikely]] {
        ReportAllocationFailure(size);
        return nullptr;
    }
    if (room) *room = heapToHeap ? size : clearSize;
    if (heapToHeap) return grown;
    std::memcpy(grown, p, oldSize);
    // The new block reads as the old contents followed by zeros (to the end of its cell).
    if (clear) std::memset(static_cast<char*>(grown) + oldSize, 0, clearSize - oldSize);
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

} // namespace

void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line) {
    return Regrow(p, size, file, line, true);
}

void* MemoryManager_ReallocUncleared(void* p, size_t size, const char* file, int line) {
    return Regrow(p, size, file, line, false);
}

void* MemoryManager_ReallocUnclearedRoom(void* p, size_t size, size_t* room, const char* file, int line) {
    return Regrow(p, size, file, line, false, room);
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

namespace {

// The cells of every size class's pool that `count` gives (free or in use), in bytes.
size_t PoolBytes(int32_t (CBucketBase::*count)() const) {
    MutexLock lock(g_allocatorLock);
    if (!g_pools) return 0;
    const CBucketBase* all[] = {&g_pools->p8,   &g_pools->p16,  &g_pools->p32, &g_pools->p64,
                                &g_pools->p128, &g_pools->p256, &g_pools->p512, &g_pools->p16k};
    size_t total = 0;
    for (const CBucketBase* pool : all) total += static_cast<size_t>(std::max(0, (pool->*count)())) * pool->CellSize();
    return total;
}

} // namespace

size_t MemoryManager_PoolFreeBytes() { return PoolBytes(&CBucketBase::Free); }

size_t MemoryManager_PoolBytesInUse() { return PoolBytes(&CBucketBase::Used); }

namespace {
const CBucketBase* g_cellPool = nullptr;
} // namespace

void MemoryManager_SetCellPool(const CBucketBase* pool) { g_cellPool = pool; }

uint64_t MemoryManager_CellBytes() {
    return g_cellPool ? static_cast<uint64_t>(std::max(0, g_cellPool->Free())) * g_cellPool->CellSize() : 0;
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

int32_t MemoryManager_CachedCells(size_t cellSize) {
    MutexLock lock(g_allocatorLock);
    for (int cls = 0; cls < kCachedClasses; ++cls)
        if (kCellSizes[cls] == cellSize) return CachedCells(cls);
    return 0;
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
