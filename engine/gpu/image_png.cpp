/*
 * Reads PNG data from memory through libpng into 8-bit RGBA, or just its size, and can halve the
 * result in place. One context, s_context, holds the last successful read, and the public
 * functions work on it; while it is set, a new block passed in is not read. Reading checks the
 * signature and chunk lengths, creates the libpng structures, then parses inside a setjmp scope to
 * which libpng errors jump back. PNGReader_Free must be called before another image can be
 * decoded.
 */
#include "engine/gpu/image_png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/gpu/image_downsample.h"
#include "engine/gpu/image_limits.h"

namespace {

constexpr size_t kSignatureSize = 8;
// Ancillary chunks (text, profiles) are never needed; their decompressed size is capped.
constexpr png_alloc_size_t kChunkMemoryMax = 8u << 20;

// data is borrowed from the caller; pixels, rows and the libpng structures belong to the context.
// Whatever must survive a jump out of libpng is kept here rather than in locals. After a
// header-only read pixels stays null.
struct PNGReadContext {
    bool failed = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0; // the reader position: the next byte to hand to libpng
    int32_t width = 0;
    int32_t height = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
    char reason[160] = {};
};

PNGReadContext* s_context = nullptr;
// Texture_DecodePNG halves once for each time this can be divided by 2 before falling below 2: 4
// halves twice, 3 once, and 1 or less not at all.
int32_t s_globalScale = 1;

// libpng requires that this does not return. The message is copied, cut to fit reason, before the
// jump unwinds the library's frames; control comes back at the setjmp in ReadPNGHeader or ReadPNG.
void OnPngError(png_structp png, png_const_charp message) {
    auto* ctx = static_cast<PNGReadContext*>(png_get_error_ptr(png));
    std::snprintf(ctx->reason, sizeof ctx->reason, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {
    // Warnings (unknown profiles, damaged ancillary chunks) change nothing in the pixels we keep.
}

void ReadFromBlock(png_structp png, png_bytep out, png_size_t count) {
    auto* ctx = static_cast<PNGReadContext*>(png_get_io_ptr(png));
    // Comparing with the bytes left avoids a sum that could wrap; png_error does not return, so
    // the copy runs only when all count bytes exist.
    if (count > ctx->size - ctx->position) png_error(png, "data ends early");
    std::memcpy(out, ctx->data + ctx->position, count);
    ctx->position += count;
}

// Clearing the pointers makes a second call harmless, which happens when FreeContext follows Fail.
void DestroyStructures(PNGReadContext* ctx) {
    if (ctx->png) png_destroy_read_struct(&ctx->png, ctx->info ? &ctx->info : nullptr,
                                          ctx->endInfo ? &ctx->endInfo : nullptr);
    ctx->png = nullptr;
    ctx->info = nullptr;
    ctx->endInfo = nullptr;
}

void FreeContext(PNGReadContext* ctx) {
    DestroyStructures(ctx);
    MemoryManager_Free(ctx->pixels);
    MemoryManager_Free(ctx->rows);
    delete ctx;
}

// Releases what the context owns but not the context itself, which the caller still passes to
// FreeContext; pixels and rows are nulled so that they are not freed twice. The result is always
// false, so readers can return it directly.
bool Fail(PNGReadContext* ctx) {
    DestroyStructures(ctx);
    MemoryManager_Free(ctx->pixels);
    MemoryManager_Free(ctx->rows);
    ctx->pixels = nullptr;
    ctx->rows = nullptr;
    ctx->failed = true;
    if (ctx->reason[0] != '\0')
        DebugConsole->Output("ReadPNG :: a PNG error occured (%s)\n", ctx->reason);
    else
        DebugConsole->Output("ReadPNG :: a PNG error occured\n");
    return false;
}

// Steps shared by the header and the whole reading: signature, structures, info, size bounds and the
// conversions to 8-bit RGBA. Must be called inside the caller's setjmp scope.
void ReadInfoAndChooseConversions(PNGReadContext* ctx) {
    png_structp png = ctx->png;
    png_infop info = ctx->info;
    png_set_read_fn(png, ctx, ReadFromBlock);
    // Begin has already compared the signature, so libpng is told those 8 bytes are consumed and
    // position starts just after them.
    png_set_sig_bytes(png, static_cast<int>(kSignatureSize));
    ctx->position = kSignatureSize;
    png_set_user_limits(png, static_cast<png_uint_32>(kImageMaxSide), static_cast<png_uint_32>(kImageMaxSide));
    png_set_chunk_malloc_max(png, kChunkMemoryMax);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The limits above bound only each side. 16384 x 16384 passes them but has 2^28 pixels, over
    // the 2^26 allowed, and is refused here.
    if (!Image_SizeAllowed(width, height)) png_error(png, "image too large");

    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    png_bytep trans = nullptr;
    int transCount = 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS))
        png_get_tRNS(png, info, &trans, &transCount, nullptr);
    // A palette image takes its alpha from its tRNS table when that has entries; otherwise it gets
    // the opaque filler below.
    const bool paletteAlpha = colourType == PNG_COLOR_TYPE_PALETTE && transCount > 0;

    if (bitDepth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Formats without an alpha channel get a fourth byte of 255. Only a palette's tRNS is
    // consulted, so grey and RGB images come out fully opaque.
    if ((colourType == PNG_COLOR_TYPE_PALETTE && !paletteAlpha) || colourType == PNG_COLOR_TYPE_GRAY ||
        colourType == PNG_COLOR_TYPE_RGB)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
        if (paletteAlpha) png_set_tRNS_to_alpha(png);
    }
    png_set_interlace_handling(png);

    ctx->width = static_cast<int32_t>(width);
    ctx->height = static_cast<int32_t>(height);
}

// True unless a chunk before IEND says it is longer than the whole data: the PNG library sizes some
// chunks' buffers from their length before it reads them, so a length of a few gigabytes in a small
// file would be a few gigabytes of memory. Such a file could only fail where its data ends, and is
// refused for that reason at once. (A chunk merely cut short by the end of the data is left to the
// library: its buffer is no larger than the data.)
bool ChunkLengthsFit(const uint8_t* data, size_t size) {
    size_t at = kSignatureSize;
    // at can pass size when the last chunk is cut short, so it is tested before the subtraction,
    // which would otherwise wrap.
    while (at <= size && size - at >= 8) {
        const uint64_t length = (uint64_t{data[at]} << 24) | (uint64_t{data[at + 1]} << 16) |
                                (uint64_t{data[at + 2]} << 8) | data[at + 3];
        if (length > size) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        // A chunk is 4 length bytes, 4 type bytes, the data and a 4-byte CRC. IHDR has 13 data
        // bytes, so from offset 8 the next chunk starts at 33.
        at += 12 + static_cast<size_t>(length);
    }
    return true;
}

// On false the context may hold some of the structures; both callers pass it to Fail, which
// destroys them and logs the reason.
bool Begin(PNGReadContext* ctx) {
    ctx->reason[0] = '\0';
    if (ctx->size < kSignatureSize || png_sig_cmp(ctx->data, 0, kSignatureSize) != 0) {
        DebugConsole->Output("Not a PNG\n");
        return false;
    }
    if (!ChunkLengthsFit(ctx->data, ctx->size)) {
        std::snprintf(ctx->reason, sizeof(ctx->reason), "data ends early");
        return false;
    }
    ctx->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx, OnPngError, OnPngWarning);
    if (ctx->png) ctx->info = png_create_info_struct(ctx->png);
    if (ctx->info) ctx->endInfo = png_create_info_struct(ctx->png);
    // Each structure is made only if the one before it was, so a non-null endInfo proves that all
    // three exist.
    return ctx->endInfo != nullptr;
}

bool ReadPNGHeader(PNGReadContext* ctx) {
    if (!Begin(ctx)) return Fail(ctx);
    // setjmp has to be called here and not in Begin, because the frame that called it must still
    // be active when libpng jumps.
    if (setjmp(png_jmpbuf(ctx->png))) return Fail(ctx);
    ReadInfoAndChooseConversions(ctx);
    return true;
}

bool ReadPNG(PNGReadContext* ctx) {
    if (!Begin(ctx)) return Fail(ctx);
    if (setjmp(png_jmpbuf(ctx->png))) return Fail(ctx);
    ReadInfoAndChooseConversions(ctx);
    png_structp png = ctx->png;
    // Applies the chosen conversions to info, so the row size, depth and channels read next
    // describe the output: a 100-pixel row must come to 400 bytes.
    png_read_update_info(png, ctx->info);
    const size_t rowBytes = png_get_rowbytes(png, ctx->info);
    if (png_get_bit_depth(png, ctx->info) != 8 || png_get_channels(png, ctx->info) != 4 ||
        rowBytes != static_cast<size_t>(ctx->width) * 4)
        png_error(png, "no 8-bit RGBA form for this image");
    if (!ctx->pixels) {
        // Not cleared: png_read_image fills every row, or an error leads to Fail, which frees the
        // block.
        ctx->pixels = static_cast<uint8_t*>(
            MemoryManager_Alloc(rowBytes * static_cast<size_t>(ctx->height), __FILE__, __LINE__, false));
        if (!ctx->pixels) png_error(png, "out of memory");
    }
    MemoryManager_Free(ctx->rows);
    ctx->rows = static_cast<png_bytep*>(
        MemoryManager_Alloc(sizeof(png_bytep) * static_cast<size_t>(ctx->height), __FILE__, __LINE__, false));
    if (!ctx->rows) png_error(png, "out of memory");
    for (int32_t y = 0; y < ctx->height; ++y) ctx->rows[y] = ctx->pixels + rowBytes * static_cast<size_t>(y);
    // libpng needs all the row pointers at once because interlaced images revisit rows over
    // several passes.
    png_read_image(png, ctx->rows);
    return true;
}

PNGReadContext* MakeContext(const uint8_t* block, size_t size) {
    auto* ctx = new PNGReadContext;
    ctx->data = block;
    ctx->size = block ? size : 0;
    return ctx;
}

} // namespace

void Texture_SetGlobalScale(int32_t scale) {
    s_globalScale = scale;
}

int32_t Texture_GetGlobalScale() {
    return s_globalScale;
}

// The returned pixels belong to s_context and last until PNGReader_Free or PNG_ReadSize; the
// caller must not free them. A repeated call without freeing returns the same image, and halves it
// again if halving is allowed and the scale is 2 or more.
uint8_t* Texture_DecodePNG(const uint8_t* block, size_t size, int32_t* width, int32_t* height, bool allowHalving) {
    if (!s_context) {
        PNGReadContext* ctx = MakeContext(block, size);
        if (!ReadPNG(ctx)) {
            FreeContext(ctx);
            *width = -1;
            *height = -1;
            return nullptr;
        }
        s_context = ctx;
    }
    PNGReadContext* ctx = s_context;
    // With scale 4, a 10 x 6 image becomes 5 x 3, then 2 x 1. Halving also stops once either side
    // is below 2, so no side reaches 0.
    for (int32_t s = allowHalving ? s_globalScale : 1; s >= 2 && ctx->width >= 2 && ctx->height >= 2; s /= 2) {
        const int32_t w = ctx->width / 2;
        const int32_t h = ctx->height / 2;
        // Writing over the input works because the new size is at most half in both directions.
        // The block keeps its original allocation and only its front part is used.
        Bitmap_Downsample(w, h, ctx->pixels, ctx->width, ctx->height, ctx->pixels);
        ctx->width = w;
        ctx->height = h;
    }
    *width = ctx->width;
    *height = ctx->height;
    return ctx->pixels;
}

// If a context is already held, its current size is reported, after any halving, and block is not
// looked at. The context is released either way, which ends the life of pixels returned by
// Texture_DecodePNG.
bool PNG_ReadSize(const uint8_t* block, size_t size, int32_t* width, int32_t* height) {
    if (!s_context) {
        PNGReadContext* ctx = MakeContext(block, size);
        if (!ReadPNGHeader(ctx)) {
            FreeContext(ctx);
            *width = -1;
            *height = -1;
            return false;
        }
        s_context = ctx;
    }
    *width = s_context->width;
    *height = s_context->height;
    PNGReader_Free();
    return true;
}

// Gives the caller its own copy, to be released with delete[], and leaves no context behind. On
// failure pixels is null and both sizes are -1.
bool PNG_DecodeToNewPixels(const uint8_t* block, size_t size, bool allowHalving, uint32_t** pixels, int32_t* width,
                           int32_t* height) {
    *pixels = nullptr;
    const uint8_t* decoded = Texture_DecodePNG(block, size, width, height, allowHalving);
    if (!decoded) return false;
    const size_t count = static_cast<size_t>(*width) * static_cast<size_t>(*height);
    *pixels = new uint32_t[count];
    // The bytes are copied unchanged, so on a little-endian machine red is the low byte of each
    // value.
    std::memcpy(*pixels, decoded, count * 4);
    PNGReader_Free();
    return true;
}

// May be called when nothing is held. Clearing s_context is what lets the next call read a new
// block.
void PNGReader_Free() {
    if (!s_context) return;
    FreeContext(s_context);
    s_context = nullptr;
}
