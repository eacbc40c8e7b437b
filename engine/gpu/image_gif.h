// GIF decoding from memory into 8-bit RGBA pixels (bytes red, green, blue, alpha; rows top first),
// through giflib.
//
// Only the first image is used: the records are read up to and including it, so later frames of an
// animated GIF are never decoded. The output has the logical screen's size and starts zeroed (fully
// transparent); the first image's pixels go to their place on the screen, clipped to it, each the
// colour-map entry of its index with alpha 255, or alpha 0 for the transparent index of a graphics
// control extension (function 0xF9, 4 bytes, bit 0 of the first byte set; the fourth byte is the
// index) met before the image. The colour map is the screen's global map, or the image's local map
// when there is no global one; without either the zeroed output is returned. An index beyond the
// map's entries stays transparent black.
//
// Failures (not a GIF, data ending early, a giflib error, no image, a screen or image outside the
// decoders' size bounds, engine/gpu/image_limits.h) write "GIF_DecodeFromMemory :: <reason>" to the
// debug console and give null.
//
// Main thread only (the decoder itself keeps no global state).
#pragma once

#include <cstddef>
#include <cstdint>

// A new pixel block of width x height x 4 bytes from the memory manager (the caller frees it with
// MemoryManager_Free), or null on failure.
uint8_t* GIF_DecodeFromMemory(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
