/*
 * Turns texture records into back-end textures on demand and tracks where each is bound. Creating
 * a record stores only a size and a pixel source; binding it to a stage or as a render target goes
 * through GRTexture_EnsureGPU, which calls SetupTexture to decode, create, upload and build mip
 * levels. Records, stages, target levels and limits share one globals object, reached through G().
 * Stages and targets are kept apart: binding checks the current targets, and applying targets
 * empties stages that hold them. Freeing a record therefore has to remove it from the batch, the
 * levels and the stages before its memory goes.
 */
#include "engine/gpu/textures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/image_png.h"
#include "engine/gpu/render_state.h"

namespace {

void (*g_ResidencyLog)(const GRTexture* texture, bool unpacked) = nullptr;

constexpr int kLevels = 9;
constexpr int kMaxUpload = 16384;
constexpr int kMaxSizeWithoutDevice = 2048;

// The targets of one nesting depth. The depth member is the same texture as colour 0, set along
// with it, and counts only when that texture has depthWanted.
struct Level {
    GRTexture* colour[4] = {};
    GRTexture* depth = nullptr;
};

struct TextureGlobals {
    // Head of a singly linked list through GRTexture::next. The create functions add to it and
    // GRTexture_Free removes, so a flush can reach records that are bound nowhere.
    GRTexture* all = nullptr;
    GRTexture* white = nullptr;
    GRTexture* frame = nullptr;
    // What each stage was last given. Null means the white texture, or nothing when there is none,
    // is bound on the device.
    GRTexture* stages[8] = {};
    // Entries above the current level are stale; RenderTarget_PushLevel overwrites an entry before
    // it is used again.
    Level levels[kLevels];
    int level = 0;
    int maxSize = kMaxSizeWithoutDevice;
    int samples = 0;
    int binds = 0; // stage bindings since the debug overlay last reset the count
    PngDecodeFn decodePng = PNG_DecodeToNewPixels;
    PngSizeFn pngSize = PNG_ReadSize;
};

// A function-local static is built on the first call, so the globals are ready whichever caller
// comes first.
TextureGlobals& G() {
    static TextureGlobals globals;
    return globals;
}

// The text goes through "%s" so that a percent sign in it is not taken as a format.
void Log(const char* text) {
    if (DebugConsole) DebugConsole->Output("%s", text);
}

bool Device() { return Gpu_Backend() && Gpu_Backend()->HasDevice(); }

// Copying the bytes avoids an unaligned read, since a block may start at any address.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

GpuFormat FormatOf(int code) {
    switch (code) {
    case 6: return GpuFormat::RGBA8;
    case 9: return GpuFormat::R16F;
    case 10: return GpuFormat::R32F;
    case 11: return GpuFormat::B5G6R5;
    default: return GpuFormat::Unknown;
    }
}

// SetupTexture multiplies this by the width for the row pitch of its upload, so it must agree with
// FormatOf for each code that has a format.
int BytesPerPixel(int code) { return code == 6 || code == 10 ? 4 : code == 9 || code == 11 ? 2 : 1; }

void Link(GRTexture* t) {
    t->next = G().all;
    G().all = t;
}

// Walks the links themselves rather than the records, so removing the head needs no special case.
// A texture that is not in the list leaves it unchanged.
void Unlink(GRTexture* t) {
    GRTexture** p = &G().all;
    while (*p && *p != t) p = &(*p)->next;
    if (*p) *p = t->next;
}

// The next mip level: each pixel the per-channel mean (rounded down) of a 2 x 2 block, or of two
// neighbours when one side is 1.
std::vector<uint32_t> HalveLevel(const uint32_t* in, int w, int h, int* ow, int* oh) {
    // Halving rounds down, so an odd side loses its last row or column: a 5-pixel row gives 2
    // pixels, from columns 0-1 and 2-3, and column 4 is not read.
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<uint32_t> out(static_cast<size_t>(nw) * nh);
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            const uint32_t* s[4];
            int n;
            if (w > 1 && h > 1) {
                s[0] = &in[(2 * y) * w + 2 * x], s[1] = &in[(2 * y) * w + 2 * x + 1];
                s[2] = &in[(2 * y + 1) * w + 2 * x], s[3] = &in[(2 * y + 1) * w + 2 * x + 1];
                n = 4;
            } else {
                // A single row or a single column is contiguous in memory, so one index serves
                // both. At least one side must be above 1, otherwise in[i + 1] lies past the end;
                // SetupTexture stops its loop at 1 x 1 for this reason.
                const int i = (w > 1 ? 2 * x : 2 * y);
                s[0] = &in[i], s[1] = &in[i + 1];
                n = 2;
            }
            uint32_t result = 0;
            // Channels are summed separately so that a carry cannot spill into the next one.
            // Values 10, 20, 30 and 41 sum to 101 and give 25.
            for (int c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                for (int k = 0; k < n; ++k) sum += (*s[k] >> (8 * c)) & 0xFF;
                result |= (sum / static_cast<uint32_t>(n)) << (8 * c);
            }
            out[static_cast<size_t>(y) * nw + x] = result;
        }
    *ow = nw, *oh = nh;
    return out;
}

// Expects t->gpu to be empty, because the new handle overwrites it; GRTexture_EnsureGPU destroys
// the old objects first. Without a device, or with a bad size, it returns with the record still
// lacking a back-end texture.
void SetupTexture(GRTexture* t, int mipMode) {
    GpuBackend* backend = Gpu_Backend();
    if (!backend || !backend->HasDevice()) return;
    // 1. The pixel source.
    const void* pixels = nullptr;
    uint32_t* decoded = nullptr;
    // Working copies: a raw header or the PNG decoder may give another size than the record holds.
    // The record's own width and height are not changed here, even when the decoder halves the
    // image.
    int w = t->width, h = t->height, format = t->format;
    // An image block takes precedence over the CPU copy. A PNG is decoded again each time the
    // texture is made, since the decoded pixels are dropped at the end.
    if (t->source) {
        const uint32_t tag = t->sourceSize >= 4 ? ReadU32(t->source) : 0;
        if (tag == kRawImageTag && t->sourceSize >= 16) {
            w = static_cast<int>(ReadU32(t->source + 4));
            h = static_cast<int>(ReadU32(t->source + 8));
            pixels = t->source + 16;
        } else if (tag == kPngImageTag && G().decodePng) {
            int dw = 0, dh = 0;
            if (G().decodePng(t->source, t->sourceSize, !t->keepSize, &decoded, &dw, &dh)) {
                pixels = decoded;
                w = dw, h = dh;
            }
        }
    } else {
        pixels = t->pixels;
    }
    // 2. Oversized uploads make nothing.
    if (w > kMaxUpload || h > kMaxUpload || w <= 0 || h <= 0) {
        if (DebugConsole && (w > kMaxUpload || h > kMaxUpload))
            DebugConsole->Output("Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger "
                                 "than the maximum allowable dimension (%d)\n",
                                 t->width, t->height, kMaxUpload);
        delete[] decoded;
        return;
    }
    // 3-4. Mip levels.
    const int bpp = BytesPerPixel(format);
    // Mip levels are averaged on the CPU from 8-bit channels, so only RGBA8 textures that have
    // pixels qualify; render targets have none to average.
    t->mipCapable = bpp == 4 && !t->renderTarget && pixels != nullptr && format == 6;
    int levels = 1;
    if (t->mipCapable && (mipMode == 1 || (mipMode == 2 && t->mipPage))) {
        levels = 1;
        // Counts halvings of the longer side down to 1: 256 x 64 gives 9 levels. A mipLimit of 3
        // cuts that to 4, the full-size level plus three smaller ones; a limit of 0 leaves the
        // count alone.
        for (int m = std::max(w, h); m > 1; m /= 2) ++levels;
        if (t->mipLimit > 0 && levels >= t->mipLimit + 1) levels = t->mipLimit + 1;
    }
    GpuTextureDesc desc;
    desc.width = w, desc.height = h, desc.levels = levels;
    desc.format = FormatOf(format);
    desc.renderTarget = t->renderTarget;
    desc.depthStencil = t->renderTarget && t->depthWanted;
    // 6. Multisampled render targets when a supported count is set.
    const int samples = G().samples;
    // The count itself serves as the bit tested in the support mask, so it has to be a power of
    // two. A count of 6 would otherwise pass when only 2 or 4 is supported; 6 & 5 is 4, so it is
    // rejected.
    t->multisampled = t->renderTarget && samples > 0 && (samples & (samples - 1)) == 0 &&
                      (backend->MultisampleSupport() & static_cast<uint32_t>(samples)) != 0;
    t->unresolved = false;
    if (t->multisampled) desc.samples = samples;
    t->gpu = backend->CreateTexture(desc);
    t->gpuLevels = levels;
    t->mipsBuilt = false;
    if (t->gpu && pixels) {
        backend->UploadTexture(t->gpu, 0, 0, 0, w, h, pixels, w * bpp);
        if (levels > 1) {
            // Each level is averaged from the one before it, in a private copy, so the source
            // pixels stay as they were.
            std::vector<uint32_t> current(static_cast<const uint32_t*>(pixels),
                                          static_cast<const uint32_t*>(pixels) + static_cast<size_t>(w) * h);
            int lw = w, lh = h;
            for (int level = 1; level < levels && !(lw == 1 && lh == 1); ++level) {
                int nw, nh;
                current = HalveLevel(current.data(), lw, lh, &nw, &nh);
                lw = nw, lh = nh;
                backend->UploadTexture(t->gpu, level, 0, 0, lw, lh, current.data(), lw * 4);
            }
            t->mipsBuilt = true;
        }
    }
    delete[] decoded;
    const bool was = t->resident;
    t->resident = true;
    // Reported only on the change from not resident to resident; GRTexture_DestroyGPUObjects
    // reports the opposite change.
    if (!was && g_ResidencyLog) g_ResidencyLog(t, true);
}

} // namespace

void Texture_SetPngDecoder(PngDecodeFn decode) { G().decodePng = decode; }
// With null, or a reader that fails, GRTexture_CreateFromImage still makes a PNG texture, but
// records it as 1 x 1.
void Texture_SetPngSizeReader(PngSizeFn read) { G().pngSize = read; }

int Texture_MaxSize() { return G().maxSize; }

void Texture_SetMaxSizeFromDevice(int deviceMax) {
    if (deviceMax <= 0) {
        G().maxSize = kMaxSizeWithoutDevice;
        return;
    }
    // Takes the largest power of two within both limits: a device limit of 10000 gives 8192, and
    // one of 40000 gives 16384.
    int size = 1;
    while (size * 2 <= std::min(deviceMax, kMaxUpload)) size *= 2;
    G().maxSize = size;
}

void Texture_ResetMaxSize() { G().maxSize = kMaxSizeWithoutDevice; }

void Texture_SetSampleCount(int samples) { G().samples = samples > 0 ? samples : 0; }

// 100 gives 128, and 0 or less gives 1. A value above the maximum gives the maximum, so the result
// can be smaller than n: 3000 gives 2048 while the limit is 2048.
int Texture_RoundUpPow2(int n) {
    for (int p = 1; p <= Texture_MaxSize(); p *= 2)
        if (p >= n) return p;
    return Texture_MaxSize();
}

GRTexture* GRTexture_Create(int width, int height, int mipLimit, uint32_t flags, int formatCode) {
    auto* t = new GRTexture();
    t->format = formatCode;
    // Any other size leaves an empty record: width and height 0, no pixels and no flags. It is
    // still linked and returned, so the caller gets a valid pointer to free.
    if (width > 0 && height > 0) {
        if (flags & kTextureRenderTarget) {
            // Render targets keep their exact size and get no CPU copy, so what was drawn into
            // them cannot be restored once the back-end texture is destroyed.
            t->width = width, t->height = height;
            t->renderTarget = true;
            t->depthWanted = (flags & kTextureWithDepth) != 0;
        } else {
            t->width = Texture_RoundUpPow2(width), t->height = Texture_RoundUpPow2(height);
            t->mipLimit = mipLimit;
            // The trailing parentheses zero the memory, so the area that rounding up adds around
            // an image starts as transparent black.
            t->pixels = new uint32_t[static_cast<size_t>(t->width) * t->height + 4]();
        }
        t->mipPage = (flags & kTextureMipPage) != 0;
        t->pinned = (flags & kTexturePinned) != 0;
    }
    Link(t);
    return t;
}

GRTexture* GRTexture_CreateFromPixels(const uint32_t* pixels, int width, int height, ImageInfo* info) {
    GRTexture* t = GRTexture_Create(width, height, 0, 0, 6);
    GRTexture_SetPixels(t, width, height, pixels);
    // Reports the rounded size, not the one passed in: a 100 x 50 image gives 128 x 64.
    if (info) *info = {t->width, t->height, 32, 6};
    return t;
}

// Only the header is looked at here; decoding waits until the texture is first needed on the
// device. On a null return the block has not been taken over, even with owned set, and the caller
// still has to release it.
GRTexture* GRTexture_CreateFromImage(const uint8_t* block, size_t size, ImageInfo* info, bool mayScale, bool owned) {
    if (!block || size < 4) return nullptr;
    const uint32_t tag = ReadU32(block);
    if (tag == kRawImageTag) {
        if (size < 16) return nullptr;
        const uint32_t w = ReadU32(block + 4), h = ReadU32(block + 8), kind = ReadU32(block + 12);
        const uint32_t bpp = kind == 1 ? 2 : 4;
        // Dividing the byte count down avoids overflow in width x height x bytes. A 64 x 64 RGBA
        // block needs 16 + 16384 bytes: 16384 / 4 / 64 is 64 rows and passes, while one byte less
        // gives 63 and is refused.
        if (w == 0 || h == 0 || w > 65535 || h > 65535 || (size - 16) / bpp / w < h) return nullptr;
        auto* t = new GRTexture();
        t->width = static_cast<int>(w), t->height = static_cast<int>(h);
        t->format = kind == 1 ? 11 : 6;
        t->source = block, t->sourceSize = size, t->ownsSource = owned;
        Link(t);
        if (info) *info = {t->width, t->height, kind == 1 ? 16 : 32, t->format};
        return t;
    }
    if (tag == kPngImageTag) {
        auto* t = new GRTexture();
        t->source = block, t->sourceSize = size, t->ownsSource = owned;
        // Passed on inverted as the decoder's halve argument when SetupTexture decodes the block.
        t->keepSize = !mayScale;
        int w = 0, h = 0;
        if (G().pngSize && G().pngSize(block, size, &w, &h)) {
            t->width = w, t->height = h, t->format = 6;
        } else {
            Log("an error occured\n");
            t->width = t->height = 1;
        }
        Link(t);
        if (info) *info = {t->width, t->height, 32, t->format};
        return t;
    }
    return nullptr;
}

// Returns true even when nothing could be copied, so the result does not tell whether the pixels
// changed. An image larger than the texture is cropped at the right and bottom.
bool GRTexture_SetPixels(GRTexture* t, int width, int height, const uint32_t* pixels) {
    if (!t || t->format == 11 || !t->pixels || !pixels || width <= 0 || height <= 0 || t->width == 0) return true;
    const int rows = std::min(height, t->height), cols = std::min(width, t->width);
    uint32_t* dst = t->pixels;
    const int stride = t->width;
    for (int y = 0; y < rows; ++y) {
        std::memcpy(dst + static_cast<size_t>(y) * stride, pixels + static_cast<size_t>(y) * width,
                    static_cast<size_t>(cols) * 4);
        // Repeats the last pixel of the row once past the image, so filtering at the edge blends
        // with the same colour instead of the transparent padding. For 100 x 50 in 128 x 64,
        // column 100 copies column 99.
        if (cols < t->width) dst[static_cast<size_t>(y) * stride + cols] = pixels[static_cast<size_t>(y) * width + cols - 1];
    }
    // The same for the bottom edge: row 50 repeats row 49, and the corner pixel is filled as well.
    if (rows < t->height) {
        std::memcpy(dst + static_cast<size_t>(rows) * stride, pixels + static_cast<size_t>(rows - 1) * width,
                    static_cast<size_t>(cols) * 4);
        if (cols < t->width)
            dst[static_cast<size_t>(rows) * stride + cols] = pixels[static_cast<size_t>(rows - 1) * width + cols - 1];
    }
    // Without a back-end texture the CPU copy is enough, as SetupTexture uploads it later.
    if (t->gpu && Device()) Gpu_Backend()->UploadTexture(t->gpu, 0, 0, 0, t->width, t->height, t->pixels, t->width * 4);
    return true;
}

// Sends a changed part of the CPU copy to the device; the caller has already written the pixels
// there. A texture not yet made counts as success, because making it uploads the whole copy.
bool GRTexture_UpdateRect(GRTexture* t, int x, int y, int w, int h) {
    if (!t || !t->pixels) return false;
    if (!t->gpu || !Device()) return true;
    // Cuts the rectangle to the texture: x = -5 with w = 20 leaves columns 0 to 14.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(t->width, x + w), y1 = std::min(t->height, y + h);
    if (x0 >= t->width || y0 >= t->height || x + w < 0 || y + h < 0 || x1 - x0 <= 0 || y1 - y0 <= 0) return true;
    // The source pointer starts at the rectangle's first pixel, but the pitch stays that of a full
    // texture row.
    Gpu_Backend()->UploadTexture(t->gpu, 0, x0, y0, x1 - x0, y1 - y0, t->pixels + static_cast<size_t>(y0) * t->width + x0,
                                 t->width * 4);
    return true;
}

void GRTexture_EnsureGPU(GRTexture* t, int mipMode, bool resolve) {
    if (!t || !Device()) return;
    bool remake = t->gpu == 0;
    if (t->gpu && mipMode != -1) {
        remake = (mipMode == 1 && t->mipCapable && !t->mipsBuilt) || (mipMode == 0 && t->mipsBuilt) ||
                 (mipMode == 2 && t->mipsBuilt != t->mipPage);
    }
    if (remake) {
        GRTexture_DestroyGPUObjects(t);
        SetupTexture(t, mipMode);
    }
    // Comes after the remake test, since a texture just made has nothing to resolve. The flag is
    // set by RenderTarget_Apply, so reading a target after drawing into it resolves it once.
    if (resolve && t->gpu && t->multisampled && t->unresolved) {
        Gpu_Backend()->ResolveTexture(t->gpu);
        t->unresolved = false;
    }
}

void GRTexture_Prepare(GRTexture* t) {
    GRTexture_EnsureGPU(t, static_cast<int>(GPU_State().GetSamplerState(0, 9)), true);
}

// Leaves the CPU copy and the image block in place, so GRTexture_EnsureGPU can make the texture
// again from them.
void GRTexture_DestroyGPUObjects(GRTexture* t) {
    if (!t) return;
    if (t->gpu && Gpu_Backend()) Gpu_Backend()->DestroyTexture(t->gpu);
    t->gpu = 0;
    t->gpuLevels = 0;
    t->mipsBuilt = false;
    t->multisampled = t->unresolved = false;
    const bool was = t->resident;
    t->resident = false;
    if (was && g_ResidencyLog) g_ResidencyLog(t, false);
}

void Texture_SetResidencyLog(void (*log)(const GRTexture* texture, bool unpacked)) {
    g_ResidencyLog = log;
}

namespace {
void (*g_beforeTargetChange)() = nullptr;
void (*g_forget)(GRTexture*) = nullptr;
} // namespace

void Texture_SetBatchHooks(void (*beforeTargetChange)(), void (*forget)(GRTexture*)) {
    g_beforeTargetChange = beforeTargetChange;
    g_forget = forget;
}

void GRTexture_ReleaseGPU(GRTexture* t) {
    // The batch is told first, while the record and its back-end texture still exist.
    if (g_forget && t) g_forget(t);
    RenderTarget_Forget(t);
    GRTexture_DestroyGPUObjects(t);
}

bool GRTexture_Free(GRTexture* t, const char** error) {
    if (!t) return true;
    TextureGlobals& g = G();
    // The frame texture is exempt, so it can be replaced while it is a target; RenderTarget_Forget
    // below then clears it from the levels. Other textures are refused if any level up to the
    // current one draws into them, not just the top one.
    if (t != g.frame) {
        for (int l = 0; l <= g.level; ++l)
            for (GRTexture* c : g.levels[l].colour)
                if (c == t) {
                    if (error) *error = "Cannot free this surface - call surface_reset_target before calling surface_free\n";
                    return false;
                }
    }
    if (g_forget) g_forget(t);
    RenderTarget_Forget(t);
    for (int s = 0; s < 8; ++s)
        if (g.stages[s] == t) Texture_BindStage(s, nullptr, false);
    GRTexture_DestroyGPUObjects(t);
    // A block that is not owned belongs to the caller and is left alone.
    if (t->ownsSource) delete[] t->source;
    delete[] t->pixels;
    Unlink(t);
    if (g.white == t) g.white = nullptr;
    if (g.frame == t) g.frame = nullptr;
    delete t;
    return true;
}

// Records stay in the list and only their device copies go, so following t->next after the release
// is valid. Pinned textures, such as the frame texture, are released only with force.
void Textures_FlushAll(bool force) {
    for (GRTexture* t = G().all; t; t = t->next)
        if (force || !t->pinned) GRTexture_ReleaseGPU(t);
}

int Textures_Count() {
    int n = 0;
    for (GRTexture* t = G().all; t; t = t->next) ++n;
    return n;
}

void Texture_SetStage(int stage, GRTexture* texture) { Texture_BindStage(stage, texture, false); }

void Texture_BindStage(int stage, GRTexture* t, bool force) {
    TextureGlobals& g = G();
    if (stage < 0 || stage > 7) return;
    if (!force) {
        // Saves a device call when the stage already holds the texture; force skips this test and
        // the target checks below.
        if (g.stages[stage] == t) return;
        // A texture cannot be read while it is being drawn into. The stage keeps its earlier
        // texture when the request is refused.
        if (t && g.level > 0) {
            const Level& l = g.levels[g.level];
            if (l.depth == t) {
                Log("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
            for (GRTexture* c : l.colour)
                if (c == t) {
                    Log("Trying to set texture that is also bound as surface - bailing...\n");
                    return;
                }
        }
    }
    if (!Device()) return;
    // Only the change from empty to filled is reported here; the way back is reported below, where
    // the white texture takes over.
    if (!g.stages[stage] && t) StateManager_NoteStageTexture(stage, true);
    g.stages[stage] = t;
    if (t) {
        // Sampler state 9 of the stage serves as the mip mode, so binding may make the texture
        // again with or without mip levels. Resolving here lets a multisampled target be read with
        // its latest drawing.
        GRTexture_EnsureGPU(t, static_cast<int>(GPU_State().GetCommittedSamplerState(stage, 9)), true);
        if (t->gpu) {
            Gpu_Backend()->BindTexture(stage, t->gpu);
            ++g.binds;
            return;
        }
        // The texture could not be made, so the stage is recorded as empty and falls through to
        // the white one.
        g.stages[stage] = nullptr;
    }
    StateManager_NoteStageTexture(stage, false);
    if (g.white) GRTexture_EnsureGPU(g.white, -1);
    Gpu_Backend()->BindTexture(stage, g.white ? g.white->gpu : 0);
    ++g.binds;
}

// Binds all eight stages without comparing them with the record, so device and record agree
// afterwards whatever was bound before.
void Texture_ResetStages() {
    if (!Device()) return;
    TextureGlobals& g = G();
    if (g.white) GRTexture_EnsureGPU(g.white, -1);
    for (int s = 0; s < 8; ++s) {
        g.stages[s] = nullptr;
        StateManager_NoteStageTexture(s, false);
        Gpu_Backend()->BindTexture(s, g.white ? g.white->gpu : 0);
        ++g.binds;
    }
}

int Texture_BindCount() { return G().binds; }
void Texture_ResetBindCount() { G().binds = 0; }

GRTexture* Texture_StageTexture(int stage) { return stage >= 0 && stage < 8 ? G().stages[stage] : nullptr; }

bool RenderTarget_PushLevel() {
    TextureGlobals& g = G();
    if (g.level >= kLevels - 1) return false;
    // The new level starts with the targets of the one below, so nothing has to be bound on the
    // device. With nine entries, eight pushes succeed above the base level and the next returns
    // false.
    g.levels[g.level + 1] = g.levels[g.level];
    ++g.level;
    return true;
}

bool RenderTarget_Set(int index, GRTexture* texture) {
    if (index < 0 || index > 3) return false;
    if (g_beforeTargetChange) g_beforeTargetChange();
    Level& l = G().levels[G().level];
    l.colour[index] = texture;
    // Depth follows colour 0 alone; setting indices 1 to 3 leaves it as it is, and a null colour 0
    // clears it.
    if (index == 0) l.depth = texture;
    RenderTarget_Apply();
    return true;
}

// At the base level there is nothing to pop; the base targets are applied again and the result is
// still true.
bool RenderTarget_PopLevel() {
    if (g_beforeTargetChange) g_beforeTargetChange();
    if (G().level > 0) --G().level;
    RenderTarget_Apply();
    return true;
}

// Binds the current level's record on the device. Without a device the record is kept, and takes
// effect at the next call made with one.
void RenderTarget_Apply() {
    if (!Device()) return;
    TextureGlobals& g = G();
    Level& l = g.levels[g.level];
    GpuTextureHandle colour[4] = {};
    for (int i = 0; i < 4; ++i) {
        GRTexture* t = l.colour[i];
        if (!t) continue;
        GRTexture_EnsureGPU(t, -1);
        // Has to follow GRTexture_EnsureGPU, which may make the texture and then sets multisampled
        // and clears unresolved. Being bound as a target counts as drawn into, as single draws are
        // not tracked here.
        if (t->multisampled) t->unresolved = true;
        colour[i] = t->gpu;
        // The reverse of the check in Texture_BindStage: a texture already on a stage gives way
        // when it becomes a target, and the stage goes back to white.
        for (int s = 0; s < 8; ++s)
            if (g.stages[s] == t) Texture_BindStage(s, nullptr, true);
    }
    GpuTextureHandle depth = 0;
    if (l.depth && l.depth->depthWanted) {
        GRTexture_EnsureGPU(l.depth, -1);
        depth = l.depth->gpu;
    }
    Gpu_Backend()->SetRenderTargets(colour, depth);
}

// Changes only the records and does not touch the device; the cleared targets take effect at the
// next RenderTarget_Apply.
void RenderTarget_Forget(GRTexture* t) {
    if (!t) return;
    TextureGlobals& g = G();
    for (int l = 0; l <= g.level; ++l) {
        for (GRTexture*& c : g.levels[l].colour)
            if (c == t) c = nullptr;
        if (g.levels[l].depth == t) g.levels[l].depth = nullptr;
    }
}

int RenderTarget_Level() { return G().level; }

GRTexture* RenderTarget_Colour(int index) {
    return index >= 0 && index < 4 ? G().levels[G().level].colour[index] : nullptr;
}

GRTexture* RenderTarget_Depth() {
    GRTexture* t = G().levels[G().level].depth;
    return t && t->depthWanted ? t : nullptr;
}

void Textures_CreateDefaults(int frameWidth, int frameHeight) {
    // Dropping the old pair first lets this be called again without leaving the earlier textures
    // in the list.
    Textures_FreeDefaults();
    TextureGlobals& g = G();
    const int side = Texture_RoundUpPow2(16);
    std::vector<uint32_t> white(static_cast<size_t>(side) * side, 0xFFFFFFFFu);
    g.white = GRTexture_Create(side, side, 1, 0, 6);
    GRTexture_SetPixels(g.white, side, side, white.data());
    // A size of at least 1 keeps GRTexture_Create from returning an empty record. The frame
    // texture is made on the device at once, while the white one waits until a stage needs it.
    g.frame = GRTexture_Create(std::max(1, frameWidth), std::max(1, frameHeight), 0, kTextureRenderTarget | kTexturePinned, 6);
    GRTexture_EnsureGPU(g.frame, -1);
}

void Textures_FreeDefaults() {
    TextureGlobals& g = G();
    if (g.white) GRTexture_Free(g.white);
    if (g.frame) GRTexture_Free(g.frame);
    g.white = g.frame = nullptr;
}

// Levels that drew into the old frame texture are left with null in its place. The new one is not
// set as a target here, so a caller that wants to draw into it must call RenderTarget_Set.
void FrameTexture_Recreate(int frameWidth, int frameHeight) {
    TextureGlobals& g = G();
    if (g.frame) GRTexture_Free(g.frame);
    g.frame = GRTexture_Create(std::max(1, frameWidth), std::max(1, frameHeight), 0, kTextureRenderTarget | kTexturePinned, 6);
    GRTexture_EnsureGPU(g.frame, -1);
}

GRTexture* Texture_White() { return G().white; }
GRTexture* Texture_Frame() { return G().frame; }
