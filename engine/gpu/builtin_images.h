// The images built into the program: the particle shapes, the debug overlay's font sheet and the
// default splash screen, in one block, the built-in image table (32-bit little-endian):
//   +0 count n; then for each image k: +4 + 8k its byte size, +8 + 8k its block's offset from the
//   table's start; then the blocks, each a "RAW " block or PNG data as texture creation takes them.
//
// The program's table holds 18 images, drawn by our own code the first time it is asked for
// (engine/gpu/builtin_images_draw.h and builtin_images_font.h):
//   0       "RAW " 64 x 64, 32-bit: plain white (no caller uses it)
//   1-14    "RAW " 64 x 64, 32-bit: the 14 particle shapes in order, white with the shape in alpha
//   15      "RAW " 256 x 128, 32-bit: the overlay font sheet
//   16      PNG 64 x 64: a soft round glow (one further particle texture)
//   17      PNG 1920 x 1080: the default splash screen
//
// Start-up records a table (BuiltinImages_Init); texture freeing asks whether a block lies inside it
// (BuiltinImages_Contains), because such blocks are never freed. Main thread only.
#pragma once

#include <cstdint>

struct GRTexture;

inline constexpr int32_t kBuiltinImageCount = 18;
inline constexpr int32_t kBuiltinOverlayFontImage = 15;
inline constexpr int32_t kBuiltinSplashImage = 17;

// The program's table, made once (it lives until the process ends).
const uint8_t* BuiltinImages_ProgramTable();

// Records the table and sets the total image size to the sum of its entries' sizes (0 for a count of
// 0 or less, or no table).
void BuiltinImages_Init(const uint8_t* table);
// The start-up step: records the program's table.
void BuiltinImages_Init();

// The recorded table's count (0 without one), an entry's block and size (null outside the entries),
// and the total image size.
int32_t BuiltinImages_Count();
const uint8_t* BuiltinImages_Block(int32_t index, int32_t* size);
int64_t BuiltinImages_TotalSize();

// True when table start <= p < table start + total image size (compared as 64-bit addresses).
bool BuiltinImages_Contains(const void* p);

// Texture creation from an image block (keepSize false); the graphics layer installs it. Without one,
// BuiltinImages_CreateTexture gives none.
using BuiltinImageTextureMaker = GRTexture* (*)(const uint8_t* block, int32_t size);
void BuiltinImages_SetTextureMaker(BuiltinImageTextureMaker maker);
// The maker on entry index's block and size; for an index outside the entries, on no block and size
// 0 (which yields none). The texture's source block lies inside the table.
GRTexture* BuiltinImages_CreateTexture(int32_t index);
