/*
 * Copies rectangles of pixels between memory and textures, cutting each rectangle to the texture
 * first. The read functions all end in Texture_ReadPixels, which returns a buffer of the full
 * requested size with the clipped part placed inside it. Texture_WritePixels goes the other way,
 * into the CPU copy where there is one of the right format and then into the GPU texture. Both
 * flush the vertex batch first, so quads still waiting are drawn before the pixels are read or
 * changed.
 */
#include "engine/gpu/texture_read_back.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/gpu/gpu_backend.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"

namespace {

// The part of the rectangle inside the texture: its texture position and size, and how far into the
// caller's rectangle it starts.
struct Clip {
    int x = 0, y = 0, width = 0, height = 0;
    int skipX = 0, skipY = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
};

// For x = -3 and w = 10 on a texture 100 wide, left is 0 and right is 7, so the clip is 7 wide and
// skipX is 3.
Clip ClipTo(const GRTexture& t, int x, int y, int w, int h) {
    // In 64 bits: a rectangle anywhere in the int range (a script's numbers) must not overflow.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + w, t.width);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + h, t.height);
    if (right <= left || bottom <= top) return Clip{};
    // Inside the texture now, so every figure fits an int.
    return Clip{static_cast<int>(left),         static_cast<int>(top),
                static_cast<int>(right - left), static_cast<int>(bottom - top),
                static_cast<int>(left - x),     static_cast<int>(top - y)};
}

bool Device() { return Gpu_Backend() && Gpu_Backend()->HasDevice(); }

} // namespace

uint32_t* Texture_ReadPixels(GRTexture* t, int x, int y, int w, int h) {
    VertexBatch_Flush();
    if (!t || w <= 0 || h <= 0 || !Device()) return nullptr;
    const Clip c = ClipTo(*t, x, y, w, h);
    if (c.Empty()) return nullptr;
    GRTexture_EnsureGPU(t, -1, true);
    if (!t->gpu) return nullptr;
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    auto* out = static_cast<uint32_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    if (!out) return nullptr;
    // The row pitch stays the requested w, so each clipped row lands in its own row of the result.
    // With w = 10, skipX = 3 and skipY = 2, writing starts at pixel 23.
    uint32_t* first = out + static_cast<size_t>(c.skipY) * w + c.skipX;
    if (!Gpu_Backend()->ReadTexture(t->gpu, c.x, c.y, c.width, c.height, first, w * 4)) {
        MemoryManager_Free(out);
        return nullptr;
    }
    return out;
}

uint32_t* Texture_ReadPixelsForward(GRTexture* t, int x, int y, int w, int h) {
    return Texture_ReadPixels(t, x, y, w, h);
}

uint32_t* Screen_ReadPixels(int x, int y, int w, int h) {
    return Texture_ReadPixels(Texture_Frame(), x, y, w, h);
}

void Texture_WritePixels(const uint32_t* pixels, GRTexture* t, int x, int y, int w, int h) {
    VertexBatch_Flush();
    if (!pixels || !t || w <= 0 || h <= 0) return;
    const Clip c = ClipTo(*t, x, y, w, h);
    if (c.Empty()) return;
    const uint32_t* first = pixels + static_cast<size_t>(c.skipY) * w + c.skipX;
    // Must come before GRTexture_EnsureGPU, which may build the GPU texture from this copy. The
    // copy assumes four bytes a pixel, hence the format test.
    if (t->pixels && t->format == 6)
        for (int i = 0; i < c.height; ++i)
            std::memcpy(t->pixels + static_cast<size_t>(c.y + i) * t->width + c.x, first + static_cast<size_t>(i) * w,
                        static_cast<size_t>(c.width) * 4);
    if (!Device()) return;
    // Read before GRTexture_EnsureGPU, which can change t->gpu; afterwards a new texture could not
    // be told from an old one.
    const bool hadGpu = t->gpu != 0;
    GRTexture_EnsureGPU(t, -1);
    // A texture just made from its CPU copy already holds the pixels.
    if (!t->gpu || (!hadGpu && t->pixels && t->format == 6)) return;
    GpuBackend* b = Gpu_Backend();
    // An uncut rectangle goes up in one call with the caller's own pitch. A cut one goes row by
    // row, each row starting w pixels after the last, so the skipped pixels are stepped over.
    if (c.skipX == 0 && c.skipY == 0 && c.width == w && c.height == h) {
        b->UploadTexture(t->gpu, 0, x, y, w, h, pixels, w * 4);
    } else {
        for (int i = 0; i < c.height; ++i)
            b->UploadTexture(t->gpu, 0, c.x, c.y + i, c.width, 1, first + static_cast<size_t>(i) * w, c.width * 4);
    }
}
