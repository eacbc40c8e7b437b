// Loading sprites from image files and pixels, copying them, and changing their frames.
#include <algorithm>
#include <cstring>
#include <memory>

#include <strings.h>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/bitmap32.h"
#include "engine/gpu/image_gif.h"
#include "engine/gpu/image_jpeg.h"
#include "engine/gpu/image_png.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/render/nine_slice.h"
#include "engine/render/skeleton.h"
#include "engine/render/sprite.h"
#include "engine/storage/save_area.h"

namespace {

// Fills sprites with frames from image files, decoded pixels, surfaces and other sprites. A file
// load runs from LoadFromFile through LoadFromImageData and one decoder to LoadFromPixels, which
// cuts the picture into frames. The bitmaps in frameBitmaps are what the rest is derived from, so
// a method that changes them must then rebuild textures, entries and, where the shape may change,
// bounding box and masks, in that order. ExtractFrameBitmaps works the other way, reading texture
// pages back into bitmaps. Block owns the buffers of the file readers, the JPEG and GIF decoders
// and the read-back, and returns them through MemoryManager_Free.
struct FreeBlock {
    void operator()(void* block) const { MemoryManager_Free(block); }
};
using Block = std::unique_ptr<uint8_t, FreeBlock>;

// A copy of the image as a CBitmap32 of the sprite's frames, made as a grabbed surface frame is.
std::unique_ptr<CBitmap32> SurfaceFrame(TBitmap& image, bool removeBack, bool smooth, bool plainCopy) {
    auto frame = std::make_unique<CBitmap32>();
    // plainCopy only selects the conversion here; both routines still receive removeBack and
    // smooth, unlike in LoadFromPixels, where a plain copy turns both off.
    if (plainCopy) frame->InitFromTBitmap32(image, removeBack, smooth);
    else frame->InitFromTBitmap(image, removeBack, smooth);
    return frame;
}

// The most frames a strip may be cut into beyond one per pixel column.
constexpr int32_t kMaxEmptyStripFrames = 4096;

} // namespace

// A false result leaves the sprite as it was, since nothing is changed until a skeleton has loaded
// or LoadFromPixels has passed its last check. A true result does not promise frames: see the
// missing image case in LoadFromPixels.
bool CSprite::LoadFromFile(const char* name, int32_t frames, bool precise, bool removeBack, bool smooth, bool,
                           int32_t xOrigin, int32_t yOrigin, bool plainCopy) {
    if (!name) return false;
    // A ".json" name (any case) is first tried as a skeleton; when that fails it is tried as an image.
    const size_t nameLength = std::strlen(name);
    // The length test keeps the pointer from stepping back before the start of a shorter name.
    if (nameLength >= 5 && strncasecmp(name + nameLength - 5, ".json", 5) == 0) {
        auto skeleton = std::make_unique<CSkeletonSprite>();
        if (skeleton->LoadFromFiles(name)) {
            // The sprite is changed only after the skeleton has loaded, so a failed attempt leaves
            // it fit for the image path below. The skeleton object is then handed over by move.
            kind = kSpriteSkeleton;
            frameCount = kSkeletonFrameCount;
            Skeleton_AttachToSprite(this, std::move(skeleton));
            return true;
        }
    }
    int32_t size = 0;
    Block data;
    // A file in the save area hides a bundled one of the same name. If it exists but cannot be
    // read, the bundle is not tried and the load fails.
    if (LoadSave_SaveFileExists(name)) data.reset(LoadSave_ReadSaveFile(name, &size));
    else if (LoadSave_BundleFileExists(name)) data.reset(LoadSave_ReadBundleFile(name, &size));
    if (!data) return false;
    return LoadFromImageData(data.get(), static_cast<size_t>(size), frames, precise, removeBack, smooth, xOrigin,
                             yOrigin, plainCopy);
}

bool CSprite::LoadFromImageData(const uint8_t* bytes, size_t length, int32_t frames, bool precise, bool removeBack,
                                bool smooth, int32_t xOrigin, int32_t yOrigin, bool plainCopy) {
    // The leading bytes decide, not the file name. Each length test protects the reads after it,
    // and a failed decode falls through to the next format instead of ending the load.
    if (length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF &&
        LoadFromJPEGData(bytes, length, frames, precise, removeBack, smooth, xOrigin, yOrigin, plainCopy))
        return true;
    // Four characters cover both the GIF87a and GIF89a signatures.
    if (length >= 4 && std::memcmp(bytes, "GIF8", 4) == 0 &&
        LoadFromGIFData(bytes, length, frames, precise, removeBack, smooth, xOrigin, yOrigin, plainCopy))
        return true;
    // PNG is the last resort and gets no signature test, so unrecognised data is rejected by its
    // decoder.
    return LoadFromPNGData(bytes, length, frames, precise, removeBack, smooth, xOrigin, yOrigin, plainCopy);
}

bool CSprite::LoadFromJPEGData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool removeBack,
                               bool smooth, int32_t xOrigin, int32_t yOrigin, bool plainCopy) {
    int32_t w = 0, h = 0;
    // Block releases the decoded pixels on both returns; LoadFromPixels only reads them.
    Block pixels(JPEG_DecodeFromMemory(data, size, &w, &h));
    if (!pixels) return false;
    return LoadFromPixels(pixels.get(), w, h, frames, precise, removeBack, smooth, xOrigin, yOrigin, plainCopy);
}

bool CSprite::LoadFromGIFData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool removeBack,
                              bool smooth, int32_t xOrigin, int32_t yOrigin, bool plainCopy) {
    int32_t w = 0, h = 0;
    // The decoder yields a single w by h picture, so the frames come from cutting it into a strip,
    // as with the other formats.
    Block pixels(GIF_DecodeFromMemory(data, size, &w, &h));
    if (!pixels) return false;
    return LoadFromPixels(pixels.get(), w, h, frames, precise, removeBack, smooth, xOrigin, yOrigin, plainCopy);
}

bool CSprite::LoadFromPNGData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool removeBack,
                              bool smooth, int32_t xOrigin, int32_t yOrigin, bool plainCopy) {
    int32_t w = 0, h = 0;
    const uint8_t* pixels = Texture_DecodePNG(data, size, &w, &h, false);
    if (!pixels) {
        // The PNG pixels belong to the reader, so they are never put in a Block; the reader is
        // released on the failure path too.
        PNGReader_Free();
        return false;
    }
    // The result is held in a local because the reader may be released only after the pixels have
    // been used.
    const bool loaded = LoadFromPixels(pixels, w, h, frames, precise, removeBack, smooth, xOrigin, yOrigin, plainCopy);
    PNGReader_Free();
    return loaded;
}

bool CSprite::LoadFromPixels(const uint8_t* pixels, int32_t w, int32_t h, int32_t frames, bool precise,
                             bool removeBackground, bool smoothEdges, int32_t xo, int32_t yo, bool plainCopy) {
    std::unique_ptr<BitmapLoader> loader = BitmapLoader_CreateFromRGBA(pixels, w, h);
    if (!loader) return false;
    std::unique_ptr<TBitmap> image = loader->GetFrameBitmap(0);
    // The image is owned separately, so the loader can go before the strip and frames take up more
    // memory.
    loader.reset();
    // Every frame is a bitmap, a texture entry and masks of its own. Frames no pixel wide (more frames
    // than the strip has columns) are kept, but not so many that making them would exhaust the memory
    // or hang the caller: such a load fails and leaves the sprite as it was.
    if (image && frames > image->GetWidth() && frames > kMaxEmptyStripFrames) {
        DebugConsole->Output("CSprite::LoadStrip :: %d frames cannot be cut from a strip %d pixels wide\n", frames,
                             image->GetWidth());
        return false;
    }

    // Comes after the last failing return, because from here on the old contents are gone. The new
    // settings must be stored after it.
    Free();
    removeBack = removeBackground;
    smooth = smoothEdges;
    // A count of zero or less means one frame, which also keeps the division below valid.
    frameCount = std::max(frames, 1);
    if (!image) {
        DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        // The rebuild below still runs, with no frames, and the method returns true.
        frameCount = 0;
    } else {
        // The division drops the remainder: 100 pixels in 3 frames gives 33 each, and the last
        // column is used by none.
        width = image->GetWidth() / frameCount;
        height = image->GetHeight();
        // Background removal and smoothing are applied to the whole strip before it is cut, so
        // they are not worked out frame by frame.
        CBitmap32 strip;
        if (plainCopy) strip.InitFromStrip(*image, false, false, true);
        else strip.InitFromStrip(*image, removeBack, smooth, false);
        image.reset();
        frameBitmaps.clear();
        for (int32_t f = 0; f < frameCount; ++f) {
            auto frame = std::make_unique<CBitmap32>();
            // Frames lie side by side from the left: at width 33, frame 2 starts at column 66.
            frame->InitFromRect(strip, f * width, 0, width, height);
            frameBitmaps.push_back(std::move(frame));
        }
    }
    this->precise = precise;
    xOrigin = xo;
    yOrigin = yo;
    bboxMode = 0;
    preload = true;
    // Needs frameBitmaps, size, origin and box mode in place. Textures come first, then the
    // entries, then the bounding box and masks.
    CreateTextures();
    BuildTPEntries();
    UpdateBoundingBox();
    BuildDefaultMasks();
    return true;
}

void CSprite::CreateFromSurface(TBitmap& image, bool precise, bool removeBackground, bool smoothEdges,
                                bool preloaded, int32_t xo, int32_t yo, bool plainCopy) {
    // Saved across Free and written back, so a sprite rebuilt from a surface keeps its name and
    // index.
    const char* keptName = name;
    const int32_t keptIndex = index;
    Free();
    name = keptName;
    index = keptIndex;
    frameCount = 1;
    width = image.GetWidth();
    height = image.GetHeight();
    this->precise = precise;
    removeBack = removeBackground;
    smooth = smoothEdges;
    preload = preloaded;
    xOrigin = xo;
    yOrigin = yo;
    bboxMode = 0;
    frameBitmaps.clear();
    frameBitmaps.push_back(SurfaceFrame(image, removeBack, smooth, plainCopy));
    CreateTextures();
    BuildTPEntries();
    UpdateBoundingBox();
    BuildDefaultMasks();
}

void CSprite::AddFrameFromSurface(TBitmap& image, bool removeBackground, bool smoothEdges, bool plainCopy) {
    // The first frame fixes the sprite's size; later ones are resized to it, so a 64 by 48 image
    // added to a 32 by 32 sprite becomes 32 by 32.
    if (frameCount == 0) {
        width = image.GetWidth();
        height = image.GetHeight();
    }
    std::unique_ptr<CBitmap32> frame = SurfaceFrame(image, removeBackground, smoothEdges, plainCopy);
    frame->Resize(width, height);
    frameBitmaps.push_back(std::move(frame));
    // Counted from the bitmaps, so the earlier frames must have theirs before the call; a frame
    // that exists only on a texture page would drop out of the count.
    frameCount = static_cast<int32_t>(frameBitmaps.size());
    // The old entries describe the previous set of frames, so they are dropped before new ones are
    // built.
    entries.clear();
    CreateTextures();
    BuildTPEntries();
    UpdateBoundingBox();
    BuildDefaultMasks();
}

void CSprite::MergeFrames(const CSprite& source) {
    if (frameCount == 0) {
        width = source.width;
        height = source.height;
    }
    if (frameBitmaps.empty())
        Error_Runtime("sprite_merge() requires the destination sprite to have been duplicated");
    if (source.frameBitmaps.empty()) Error_Runtime("sprite_merge() requires the source sprite to have been duplicated");
    // Repeats both tests so that nothing is merged if Error_Runtime comes back.
    if (frameBitmaps.empty() || source.frameBitmaps.empty()) return;
    // A sprite merged with itself appends each of its old frames once.
    const size_t sourceFrames = source.frameBitmaps.size();
    // The bound was taken before the loop because push_back would otherwise extend it without end
    // when source is this sprite. A sprite of 2 frames merged with itself ends with 4.
    for (size_t f = 0; f < sourceFrames; ++f) {
        auto copy = std::make_unique<CBitmap32>();
        // A missing source bitmap still adds a frame, so the number of frames added matches the
        // source.
        if (source.frameBitmaps[f]) copy->InitCopy(*source.frameBitmaps[f]);
        copy->Resize(width, height);
        frameBitmaps.push_back(std::move(copy));
    }
    frameCount = static_cast<int32_t>(frameBitmaps.size());
    CreateTextures();
    BuildTPEntries();
    UpdateBoundingBox();
    BuildDefaultMasks();
}

void CSprite::Assign(const CSprite& source) {
    // Assigning a sprite to itself must stop here, since Free would destroy the frames about to be
    // copied.
    if (source.kind != kSpriteBitmap || &source == this) return;
    Free();
    width = source.width;
    height = source.height;
    bbox = source.bbox;
    removeBack = source.removeBack;
    smooth = source.smooth;
    preload = source.preload;
    bboxMode = source.bboxMode;
    precise = source.precise;
    xOrigin = source.xOrigin;
    yOrigin = source.yOrigin;
    frameCount = source.frameCount;
    cullRadius = source.cullRadius;
    chunkMaskBits = source.chunkMaskBits;
    chunkMaskCount = source.chunkMaskCount;
    separateMasks = source.separateMasks;
    // Only entries the source does not own are taken over as they stand. Its own are left alone,
    // and this sprite builds a set for itself further down.
    if (source.HasForeignEntries()) entries = source.entries;
    frameBitmaps.clear();
    for (const auto& frame : source.frameBitmaps) {
        auto copy = std::make_unique<CBitmap32>();
        // An empty slot becomes an empty bitmap rather than being skipped, which keeps frame
        // numbers aligned with the source.
        if (frame) copy->InitCopy(*frame);
        frameBitmaps.push_back(std::move(copy));
    }
    CreateTextures();
    // The counterpart of the copy above: rebuilding here would replace the entries just taken
    // over. The bounding box is not recomputed, as it was copied with the culling radius.
    if (source.entries.empty() || source.ownsEntries) BuildTPEntries();
    BuildDefaultMasks();
    hasNineSlice = source.hasNineSlice;
    nineSlice = source.nineSlice;
    if (const CNineSliceData* from = source.GetNineSlice()) {
        // A separate object, so that later changes to one sprite's insets or tile modes do not
        // reach the other.
        auto* copy = new CNineSliceData();
        copy->SetInsets(from->left, from->top, from->right, from->bottom);
        copy->enabled = from->enabled;
        for (int32_t m = 0; m < kNineSliceTileModeCount; ++m) copy->SetTileMode(m, from->tileModes[m]);
        SetNineSlice(copy);
    }
}

void CSprite::SetAlphaFromSprite(const CSprite& source) {
    if (source.frameCount == 0) return;
    if (HasForeignEntries())
        Error_Runtime("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    if (source.HasForeignEntries())
        Error_Runtime("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    // Also ensures that n below is not zero, as a source can have frames but no bitmaps.
    if (HasForeignEntries() || source.HasForeignEntries() || source.frameBitmaps.empty()) return;
    const size_t n = source.frameBitmaps.size();
    // A shorter source repeats: with 5 frames here and 2 in the source, the alpha comes from
    // frames 0, 1, 0, 1, 0.
    for (size_t f = 0; f < frameBitmaps.size(); ++f)
        if (frameBitmaps[f] && source.frameBitmaps[f % n]) frameBitmaps[f]->ApplyAlphaMask(*source.frameBitmaps[f % n]);
    // Only the look is rebuilt; the bounding box and collision masks stay as they were.
    CreateTextures();
    BuildTPEntries();
}

bool CSprite::ExtractFrameBitmaps() {
    if (kind != kSpriteBitmap) return false;
    // Frames are gathered here and moved in at the end, so a failure on any frame leaves the
    // present bitmaps untouched.
    std::vector<std::unique_ptr<CBitmap32>> rebuilt;
    for (int32_t i = 0; i < frameCount; ++i) {
        const TexturePageEntry* e = Entry(i);
        if (!e) return false;
        uint32_t* read = Texture_ReadPixels(Texture_GetGRTexture(e->texture), e->sourceX, e->sourceY,
                                            e->sourceWidth, e->sourceHeight);
        if (!read) return false;
        // Takes ownership at once, so the buffer is released on the early return below and at the
        // end of each round.
        Block pixels(reinterpret_cast<uint8_t*>(read));
        // A page stored at a reduced scale shows the frame smaller than its target; a scale below one
        // (or a zero source width) counts as one.
        int32_t s = e->sourceWidth > 0 ? static_cast<int32_t>(static_cast<float>(e->targetWidth) /
                                                              static_cast<float>(e->sourceWidth))
                                       : 1;
        // The ratio was truncated: a target of 64 from a source of 32 gives 2, 100 from 64 gives
        // 1, and 32 from 64 gives 0, which would divide by zero below.
        if (s < 1) s = 1;
        TBitmap bitmap;
        // The copy below writes four bytes per pixel and relies on this format matching.
        bitmap.SetPixelFormat(7);
        // The frame is rebuilt at the page's scale, not the sprite's: a bounding width of 128 with
        // s 2 gives 64 pixels. At least one pixel is kept.
        bitmap.SetWidth(std::max(e->boundingWidth / s, 1));
        bitmap.SetHeight(std::max(e->boundingHeight / s, 1));
        int32_t stride = 0;
        // Only the result matters here: a bitmap without usable rows ends the extraction.
        if (!bitmap.ScanLine(0, nullptr, &stride)) return false;
        const int32_t bw = bitmap.GetWidth(), bh = bitmap.GetHeight();
        // Puts the trimmed picture back at its offset within the full frame, reduced by the same
        // scale: targetX 10 with s 2 gives column 5.
        const int32_t x0 = e->targetX / s, y0 = e->targetY / s;
        for (int32_t row = 0; row < e->sourceHeight; ++row) {
            const int32_t y = y0 + row;
            // Dividing offset and size separately can push an edge past the bitmap, so rows, and
            // columns below, are clipped.
            if (y < 0 || y >= bh) continue;
            uint8_t* line = nullptr;
            bitmap.ScanLine(y, &line, nullptr);
            if (!line) continue;
            for (int32_t col = 0; col < e->sourceWidth; ++col) {
                const int32_t x = x0 + col;
                if (x < 0 || x >= bw) continue;
                // The read-back buffer is packed without row padding: row 2, column 3 of a source
                // 32 wide begins at byte (2 * 32 + 3) * 4 = 268.
                std::memcpy(line + size_t{4} * static_cast<size_t>(x),
                            pixels.get() + (static_cast<size_t>(row) * static_cast<size_t>(e->sourceWidth) +
                                            static_cast<size_t>(col)) * 4,
                            4);
            }
        }
        auto frame = std::make_unique<CBitmap32>();
        // Removal and smoothing are off, as the pixels are to be taken as the page holds them.
        frame->InitFromTBitmap32(bitmap, false, false);
        rebuilt.push_back(std::move(frame));
    }
    frameBitmaps = std::move(rebuilt);
    return true;
}

std::unique_ptr<TBitmap> CSprite::GetFrameBitmap(int32_t frame) const {
    // The frame number is not wrapped as it is when drawing. A frame without a bitmap, such as one
    // held only on a texture page, also gives null; otherwise the caller owns the new bitmap.
    if (frame < 0 || frame >= frameCount || kind != kSpriteBitmap || static_cast<size_t>(frame) >= frameBitmaps.size() ||
        !frameBitmaps[static_cast<size_t>(frame)])
        return nullptr;
    return frameBitmaps[static_cast<size_t>(frame)]->ToTBitmap();
}
