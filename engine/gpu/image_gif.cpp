/*
 * Decodes the first image of an in-memory GIF into RGBA pixels the size of the logical screen.
 * giflib pulls its bytes through a callback that walks a GifSource. The records are then read in
 * order until an image turns up, remembering a transparent index on the way, and its colour
 * indices go to a temporary raster. That raster is painted through a colour map onto the zeroed
 * output, and raster and decoder are released on success and failure alike.
 */
#include "engine/gpu/image_gif.h"

#include <gif_lib.h>

#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/gpu/image_limits.h"

namespace {

// A borrowed view of the caller's block. position never passes size, so size - position cannot
// wrap.
struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Returns the number of bytes really copied: with 3 left and 10 asked for it copies 3. giflib
// takes a short count as a read error, which is how truncated data is noticed.
int ReadFromBlock(GifFileType* gif, GifByteType* out, int count) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    if (count <= 0) return 0;
    const size_t left = src->size - src->position;
    const size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
    if (n == 0) return 0;
    std::memcpy(out, src->data + src->position, n);
    src->position += n;
    return static_cast<int>(n);
}

// GifErrorString gives null for a code it does not know, and the result is printed with %s, so it
// must be replaced by text.
const char* ReasonOf(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "unknown giflib error";
}

// The transparent index of a graphics control extension's block (its length byte first), or -1.
int TransparentIndexOf(const GifByteType* block) {
    return (block[1] & 1) ? block[4] : -1;
}

// Reads the records up to and including the first image, whose indices go to a new raster of the
// image's size. Null with a reason on failure.
uint8_t* ReadFirstImage(GifFileType* gif, int* transparent, const char** reason) {
    *transparent = -1;
    // The first well-formed graphics control extension decides, even when it names no transparent
    // index; later ones before the image are passed over.
    bool transparencyFound = false;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            *reason = ReasonOf(gif->Error);
            return nullptr;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            *reason = "no image in the file";
            return nullptr;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &function, &block) == GIF_ERROR) {
                *reason = ReasonOf(gif->Error);
                return nullptr;
            }
            // The length byte must be 4 before TransparentIndexOf may read block[4].
            if (!transparencyFound && function == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
                *transparent = TransparentIndexOf(block);
                transparencyFound = true;
            }
            // The remaining sub-blocks must be read through to the terminator, where giflib sets
            // block to null; otherwise the next record type would be read from the middle of the
            // extension.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    *reason = ReasonOf(gif->Error);
                    return nullptr;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            *reason = ReasonOf(gif->Error);
            return nullptr;
        }
        const int w = gif->Image.Width;
        const int h = gif->Image.Height;
        if (!Image_SizeAllowed(w, h)) {
            *reason = "image size out of bounds";
            return nullptr;
        }
        // Not zeroed: each row is filled below, or the raster is freed on a read error.
        auto* raster = static_cast<uint8_t*>(
            MemoryManager_Alloc(static_cast<size_t>(w) * static_cast<size_t>(h), __FILE__, __LINE__, false));
        if (!raster) {
            *reason = "out of memory";
            return nullptr;
        }
        // Interlaced images store every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd
        // from 1.
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        const int passes = gif->Image.Interlace ? 4 : 1;
        // Lines arrive in stored order but go straight to their final rows. For h = 10 interlaced,
        // the passes fill rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
        for (int pass = 0; pass < passes; ++pass) {
            const int start = gif->Image.Interlace ? kStart[pass] : 0;
            const int step = gif->Image.Interlace ? kStep[pass] : 1;
            for (int y = start; y < h; y += step) {
                if (DGifGetLine(gif, raster + static_cast<size_t>(y) * static_cast<size_t>(w), w) == GIF_ERROR) {
                    *reason = ReasonOf(gif->Error);
                    MemoryManager_Free(raster);
                    return nullptr;
                }
            }
        }
        return raster;
    }
}

// Rows and columns off the screen are skipped one by one, so an image may lie partly or wholly
// outside it. The raster is indexed by the image's width, the output by the screen's.
void Paint(uint8_t* pixels, int screenWidth, int screenHeight, const GifImageDesc& image, const uint8_t* raster,
           const ColorMapObject* map, int transparent) {
    for (int y = 0; y < image.Height; ++y) {
        const int sy = image.Top + y;
        if (sy < 0 || sy >= screenHeight) continue;
        for (int x = 0; x < image.Width; ++x) {
            const int sx = image.Left + x;
            if (sx < 0 || sx >= screenWidth) continue;
            const int index = raster[static_cast<size_t>(y) * static_cast<size_t>(image.Width) + x];
            if (index >= map->ColorCount) continue;
            uint8_t* out = pixels + (static_cast<size_t>(sy) * static_cast<size_t>(screenWidth) + sx) * 4;
            out[0] = map->Colors[index].Red;
            out[1] = map->Colors[index].Green;
            out[2] = map->Colors[index].Blue;
            // transparent is -1 when there is none, which no index of 0 to 255 equals, so each
            // painted pixel is then opaque. A transparent pixel still gets its colour bytes.
            out[3] = index == transparent ? 0 : 255;
        }
    }
}

uint8_t* Refuse(const char* reason) {
    DebugConsole->Output("GIF_DecodeFromMemory :: %s\n", reason);
    return nullptr;
}

} // namespace

// width and height are written only on success. Null data is treated as an empty block, which
// fails in DGifOpen because there is no header to read.
uint8_t* GIF_DecodeFromMemory(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
    GifSource source{data, data ? size : 0, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadFromBlock, &error);
    if (!gif) return Refuse(ReasonOf(error));

    const char* reason = nullptr;
    uint8_t* pixels = nullptr;
    int transparent = -1;
    uint8_t* raster = nullptr;
    // DGifOpen has already read the screen descriptor, so the screen size can be refused before
    // any record is read.
    if (!Image_SizeAllowed(gif->SWidth, gif->SHeight)) {
        reason = "screen size out of bounds";
    } else if ((raster = ReadFirstImage(gif, &transparent, &reason)) != nullptr) {
        const size_t bytes = static_cast<size_t>(gif->SWidth) * static_cast<size_t>(gif->SHeight) * 4;
        pixels = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
        if (!pixels) {
            reason = "out of memory";
        } else {
            // The maps belong to gif, so painting must be finished before DGifCloseFile.
            const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : gif->Image.ColorMap;
            if (map) Paint(pixels, gif->SWidth, gif->SHeight, gif->Image, raster, map, transparent);
            *width = gif->SWidth;
            *height = gif->SHeight;
        }
    }
    MemoryManager_Free(raster);
    DGifCloseFile(gif, &error);
    // reason is still readable after the close: it points to constant text, not into gif.
    if (!pixels) return Refuse(reason);
    return pixels;
}
