// How the C heap hands memory back to the system. The GL driver allocates and frees blocks of up to
// several megabytes as it draws, frame after frame; with the C library's default thresholds each of
// them is taken from the system and given back again, and every page is faulted in anew.
// Heap_KeepFreedBlocks, called at the program's start, makes the heap keep them: blocks below 32 MiB
// come from the heap (not from mappings of their own), and the heap's top is given back only once more
// than 64 MiB of it is free. Nothing in a sanitizer build, whose allocator replaces the C library's.
#pragma once

#include <cstddef>

inline constexpr size_t kHeapMappedBlockBytes = size_t{32} << 20;
inline constexpr size_t kHeapKeptFreeBytes = size_t{64} << 20;

// True when the thresholds were set (false in a sanitizer build or when the C library refused them).
bool Heap_KeepFreedBlocks();
