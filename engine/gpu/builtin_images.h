// The images built into the program: the particle shapes, the debug overlay's font sheet and the
// default splash screen, in one block, the built-in image table (32-bit little-endian):
//   +0 count n; then for each image k: +4 + 8k its byte size, +8 + 8k its block's offset from the
//   table's start; then the blocks, each a "RAW " block or PNG data as texture creation takes them.
//
// The program carries 18 images, drawn by our own code (engine/gpu/builtin_images_draw.h and
// builtin_images_font.h), each only when it is first asked for:
//   0       "RAW " 64 x 64, 32-bit: plain white (no caller uses it)
//   1-14    "RAW " 64 x 64, 32-bit: the 14 particle shapes in order, white with the shape in alpha
//   15      "RAW " 256 x 128, 32-bit: the overlay font sheet
//   16      PNG 64 x 64: a soft round glow (one further particle texture)
//   17      PNG 1920 x 1080: the default splash screen
//
// Start-up records the program's images (BuiltinImages_Init), or a test records a table of its own;
// texture freeing asks whether a block is one of them (BuiltinImages_Contains), because such blocks
// are never freed. Main thread only.
#pragma once

#include <cstdint>

struct GRTexture;

inline constexpr int32_t kBuiltinImageCount = 18;
inline constexpr int32_t kBuiltinOverlayFontImage = 15;
inline constexpr int32_t kBuiltinSplashImage = 17;

// The program's images laid out as one table, made once (it lives until the process ends); it makes
// every image.
const uint8_t* BuiltinImages_ProgramTable();

// Records the table and sets the total image size to the sum of its entries' sizes (0 for a count of
// 0 or less, or no table).
void BuiltinImages_Init(const uint8_t* table);
// The start-up step: records the program's images without making any. Each image's block is made
// the first time it is asked for (BuiltinImages_Block, BuiltinImages_CreateTexture) and kept for the
// rest of the process.
void BuiltinImages_Init();

// The recorded count (0 without a table), an entry's block and size (null outside the entries), and
// the total image size (for the program's images: of the blocks made so far).
int32_t BuiltinImages_Count();
const uint8_t* BuiltinImages_Block(int32_t index, int32_t* size);
int64_t BuiltinImages_TotalSize();

// True when table start <= p < table start + total image size (compared as 64-bit addresses); for the
// program's images, when p lies inside one of the blocks made so far.
bool BuiltinImages_Contains(const void* p);
// How often the program's image `index` has been made in this process: 0 until first asked for,
// then 1 for good.
int32_t BuiltinImages_TimesMade(int32_t index);

// Texture creation from an image block (keepSize false); the graphics layer installs it. Without one,
// BuiltinImages_CreateTexture gives none.
using BuiltinImageTextureMaker = GRTexture* (*)(const uint8_t* block, int32_t size);
void BuiltinImages_SetTextureMaker(BuiltinImageTextureMaker maker);
// The maker on entry index's block and size; for an index outside the entries, on no block and size
// 0 (which yields none). The texture's source block lies inside the table.
GRTexture* BuiltinImages_CreateTexture(int32_t index);
