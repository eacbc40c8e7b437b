// PNG reading into 8-bit RGBA pixels (bytes red, green, blue, alpha; rows top first), through libpng
// over a block in memory.
//
// One reading context exists at a time and it is global: Texture_DecodePNG makes it and keeps the
// decoded pixels in it until PNGReader_Free. While it exists a further Texture_DecodePNG ignores its
// block and returns the same image again, so callers free the context as soon as they have used the
// pixels. PNG_ReadSize reads only the header and releases the context itself.
//
// Conversions: gray and gray-with-alpha become RGB; palette images are expanded with their
// transparency chunk as alpha; images without alpha get alpha 0xFF. 16-bit channels are cut to their
// high byte and 1-, 2- and 4-bit gray is widened to 8 bits. Images outside the decoders' size bounds
// (engine/gpu/image_limits.h) are refused from their header, before any pixel block is allocated.
//
// Failures write "Not a PNG" (wrong signature) and "ReadPNG :: a PNG error occured" with libpng's
// reason to the debug console, and give null (or false) with width and height -1. A libpng error
// leaves through its jump buffer; nothing with a destructor lives across it.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// The global texture scale (1, 2, 4, ...) by which texture pages that allow it are halved when they
// are decoded. 1 at start; the texture_global_scale built-in checks its argument and stores it here.
void Texture_SetGlobalScale(int32_t scale);
int32_t Texture_GetGlobalScale();

// Decodes a PNG block into the global context and returns its pixels (owned by the context) with
// their size; null with width and height -1 on failure. With allowHalving the image is halved in place
// while the global scale, halved at each step, is at least 2 and both sides are at least 2.
uint8_t* Texture_DecodePNG(const uint8_t* block, size_t size, int32_t* width, int32_t* height, bool allowHalving);

// Reads only the header: true with the image's size, false with -1 and -1. The context is released
// before returning; a context that was already open answers with its own image's size.
bool PNG_ReadSize(const uint8_t* block, size_t size, int32_t* width, int32_t* height);

// Destroys the context with its pixels; nothing when there is none.
void PNGReader_Free();

// Texture_DecodePNG into a pixel array of the caller's (width x height words, allocated with new[]),
// then PNGReader_Free: the form in which the texture layer takes its PNG decoder. False (pixels null,
// width and height -1) when the block cannot be decoded.
bool PNG_DecodeToNewPixels(const uint8_t* block, size_t size, bool allowHalving, uint32_t** pixels, int32_t* width,
                           int32_t* height);
