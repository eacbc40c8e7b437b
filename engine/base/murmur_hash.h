// MurmurHash3, x86 32-bit variant: the hash of the engine's text-keyed maps.
#pragma once

#include <cstddef>
#include <cstdint>

// MurmurHash3 x86 32-bit of `length` bytes (four-byte blocks read little-endian, then the tail bytes,
// then the final mix with the length).
uint32_t MurmurHash3_32(const void* data, size_t length, uint32_t seed);

// MurmurHash3 (seed 0) of a NUL-terminated text without its terminator. Null hashes as "".
uint32_t HashCString(const char* text);
