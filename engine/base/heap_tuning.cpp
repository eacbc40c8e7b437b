#include "engine/base/heap_tuning.h"

#include <malloc.h>

bool Heap_KeepFreedBlocks() {
#if defined(DOREVU_SANITIZE) || defined(__SANITIZE_ADDRESS__)
    return false;
#else
    // Setting either threshold also stops the C library from moving them by itself.
    const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapMappedBlockBytes)) == 1;
    const bool kept = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapKeptFreeBytes)) == 1;
    return mapped && kept;
#endif
}
