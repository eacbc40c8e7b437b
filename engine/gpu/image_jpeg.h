// JPEG decoding from memory into 8-bit RGBA pixels (bytes red, green, blue, alpha; rows top first),
// through libjpeg.
//
// Gray images give (g, g, g, 255), colour images (r, g, b, 255) and four-component images are copied
// as they are. The source hands libjpeg the block once: data that ends before the image does is a
// failure, as is every fatal libjpeg error (they leave through a jump buffer, never exit()), an image
// outside the decoders' size bounds (engine/gpu/image_limits.h, checked from the header before the
// pixels are allocated) or a progressive image of more than 500 scans. Each failure writes
// "JPEG_DecodeFromMemory :: <reason>" to the debug console. libjpeg's warnings are not shown.
//
// Main thread only (the decoder itself keeps no global state).
#pragma once

#include <cstddef>
#include <cstdint>

// A new pixel block of width x height x 4 bytes from the memory manager (the caller frees it with
// MemoryManager_Free), or null on failure.
uint8_t* JPEG_DecodeFromMemory(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
