/*
 * Implements the script functions that create, resize, free, target, draw, save, read and copy
 * surfaces. They turn script arguments into plain numbers by position, raise an error where a
 * missing surface must not pass unnoticed, and leave the real work to the surface layer. Pixel
 * reads and PNG saving share one read-back path, which flushes batched drawing first and returns a
 * buffer that its caller frees. Copying makes the destination the current target for a moment,
 * then restores the render state and the target stack, in that order.
 */
#include "engine/render/surface_builtins.h"

#include <algorithm>
#include <memory>

#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/game_header.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/image_limits.h"
#include "engine/gpu/image_png_write.h"
#include "engine/gpu/surface_copy.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/net/debugger_link.h"
#include "engine/render/draw_state.h"
#include "engine/render/surfaces.h"
#include "engine/world/room.h"

namespace {

constexpr const char* kMissingSurface = "Trying to use non-existing surface.";
constexpr int kRenderStateZEnable = 1;
constexpr int kRenderStateAlphaBlend = 12;

int32_t I(const RValue* args, int i) {
    return Arg_GetInt32(args, i);
}
float F(const RValue* args, int i) {
    return Arg_GetFloat(args, i);
}
// Read as a signed number and reinterpreted, so -1 becomes 0xFFFFFFFF.
uint32_t C(const RValue* args, int i) {
    return static_cast<uint32_t>(Arg_GetInt32(args, i));
}
void SetReal(RValue& result, double value) {
    RValue_SetReal(&result, value);
}
float DrawAlpha() {
    // Maps the byte to the range 0 to 1: 255 gives 1.0 and 51 gives 0.2.
    return static_cast<float>(Draw_GetAlphaByte()) / 255.0f;
}

// The surface an argument names; raises the missing-surface error (and yields null) when none.
SurfaceRecord* Existing(const RValue* args, int i) {
    SurfaceRecord* record = Surface_Get(I(args, i));
    if (!record) Error_Runtime("%s", kMissingSurface);
    return record;
}

// Messages for an attached debugger.
bool DebuggerLogOn() {
    return GameHeader_IsVersionTwoMode() && GameHeader_GetDebugByte() == 0;
}

// A record can exist without a texture, marked by a negative id, so callers have to handle null.
GRTexture* TextureOf(const SurfaceRecord& record) {
    return record.texture >= 0 ? Texture_GetGRTexture(record.texture) : nullptr;
}

// Reads back the rectangle (the part outside the surface reads 0); null when nothing can be read.
uint32_t* ReadRect(const SurfaceRecord& record, int32_t x, int32_t y, int32_t width, int32_t height) {
    GRTexture* texture = TextureOf(record);
    if (!texture || width <= 0 || height <= 0) return nullptr;
    // Drawing still waiting in the batch has to reach the surface first, or the read would miss
    // it.
    VertexBatch_Flush();
    // The buffer belongs to the caller, who releases it with MemoryManager_Free.
    return Texture_ReadPixels(texture, x, y, width, height);
}

void Save(const SurfaceRecord& record, const char* name, int32_t x, int32_t y, int32_t width,
          int32_t height) {
    // A size no PNG file is written for is not read back either.
    if (!Image_SizeAllowed(width, height)) return;
    uint32_t* pixels = ReadRect(record, x, y, width, height);
    if (!pixels) return;
    write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), width, height);
    MemoryManager_Free(pixels);
}

// Copies a rectangle of the source into the destination at (x, y), the destination being the target
// meanwhile with blending and depth testing off.
void Copy(int32_t destinationId, int32_t x, int32_t y, int32_t sourceId, int32_t sourceX, int32_t sourceY,
          int32_t width, int32_t height) {
    // Comparing against this depth shows whether Surface_SetTarget really pushed a target. Only
    // then is one taken off at the end; otherwise the reset would remove a target that was set
    // before the copy.
    const int32_t depth = Surface_StackDepth();
    Surface_SetTarget(0, destinationId);
    // Both records are looked up by id after the target change, so no record pointer from before
    // that call is relied on.
    SurfaceRecord* destination = Surface_Get(destinationId);
    SurfaceRecord* source = Surface_Get(sourceId);
    if (Surface_StackDepth() > depth && destination && source) {
        CGPUState& gpu = GPU_State();
        // Push and Pop bracket the two state changes, so the caller's blending and depth settings
        // come back afterwards.
        gpu.Push();
        gpu.SetRenderState(kRenderStateAlphaBlend, 0);
        gpu.SetRenderState(kRenderStateZEnable, 0);
        GRTexture* target = TextureOf(*destination);
        GRTexture* from = TextureOf(*source);
        if (target && from && width > 0 && height > 0) {
            if (from == target) {
                // A texture cannot be sampled while it is drawn into: copy the part of the rectangle
                // that lies inside the surface through a snapshot.
                const int64_t left = std::max<int64_t>(sourceX, 0), top = std::max<int64_t>(sourceY, 0);
                // The sum is taken in 64 bits, so a large offset plus width cannot overflow.
                const int64_t right = std::min<int64_t>(int64_t{sourceX} + width, source->width);
                const int64_t bottom = std::min<int64_t>(int64_t{sourceY} + height, source->height);
                if (right > left && bottom > top) {
                    const auto w = static_cast<int32_t>(right - left), h = static_cast<int32_t>(bottom - top);
                    uint32_t* pixels =
                        ReadRect(*source, static_cast<int32_t>(left), static_cast<int32_t>(top), w, h);
                    if (pixels) {
                        GRTexture* snapshot = GRTexture_CreateFromPixels(pixels, w, h, nullptr);
                        MemoryManager_Free(pixels);
                        // The destination moves by as much as was clipped on the left and top.
                        // With sourceX -4, width 10 and a surface 100 wide, left is 0, right is 6
                        // and w is 6, and the piece lands at x + 4.
                        Surface_CopyRect(target, static_cast<int32_t>(x + (left - sourceX)),
                                         static_cast<int32_t>(y + (top - sourceY)), snapshot, 0, 0, w, h);
                        GRTexture_Free(snapshot);
                    }
                }
            } else {
                Surface_CopyRect(target, x, y, from, sourceX, sourceY, width, height);
            }
        }
        gpu.Pop();
    }
    if (Surface_StackDepth() > depth) Surface_ResetTargetDirect();
}

uint32_t ReadPixel(const RValue* args) {
    SurfaceRecord* record = Existing(args, 0);
    // A missing surface and a failed read both give 0, the same as a pixel whose value is 0, so
    // callers cannot tell these apart.
    if (!record) return 0;
    uint32_t* pixel = ReadRect(*record, I(args, 1), I(args, 2), 1, 1);
    if (!pixel) return 0;
    const uint32_t value = *pixel;
    MemoryManager_Free(pixel);
    return value;
}

} // namespace

DOREVU_SURFACE_BUILTIN(F_SurfaceCreate) {
    const int32_t width = I(args, 0), height = I(args, 1);
    // Returns after the error without writing result.
    if (width == 0 || height == 0) {
        Error_Runtime("Can't create a surface with either a width or height of 0");
        return;
    }
    const int32_t id = Surface_Create(width, height, -1);
    if (id >= 0 && DebuggerLogOn()) Debugger_LogMessage(4, "Create %ix%i surface (id %i)", width, height, id);
    // A negative id is not logged but is still passed back, which is how the script sees that
    // creation failed.
    SetReal(result, id);
}

DOREVU_SURFACE_BUILTIN(F_SurfaceCreateExt) {
    Error_Runtime("surface_create_ext() not supported");
    SetReal(result, -1);
}

DOREVU_SURFACE_BUILTIN(F_SurfaceResize) {
    const int32_t id = I(args, 0), width = I(args, 1), height = I(args, 2);
    // The size is judged before the id. Exactly kSurfaceResizeLimit is still accepted.
    if (width <= 0 || height <= 0 || width > kSurfaceResizeLimit || height > kSurfaceResizeLimit) {
        Error_Runtime("Invalid surface dimensions");
        return;
    }
    // The application surface is not resized on the spot: the size is recorded as pending, and the
    // script gets 1 right away.
    if (id == Surface_GetApplicationSurface()) {
        Surface_SetPendingApplicationSize(width, height);
        SetReal(result, 1);
        return;
    }
    if (!Surface_Exists(id)) {
        Error_Runtime("Surface does not exist");
        return;
    }
    // A failed resize ends here with no error raised by this function and result unwritten.
    if (!Surface_Resize(id, width, height)) return;
    if (DebuggerLogOn()) Debugger_LogMessage(4, "Resize surface to %ix%i (id %i)", width, height, id);
    SetReal(result, 1);
}

DOREVU_SURFACE_BUILTIN(F_SurfaceFree) {
    const int32_t id = I(args, 0);
    // A negative id is ignored without an error.
    if (id < 0) return;
    if (Surface_IsInUse(id)) {
        Error_Runtime(
            "Surface in use via surface_set_target(). It can not be freed until it has been removed "
            "from the surface stack.");
        return;
    }
    // Logged before the free, while Surface_Exists can still find the surface. The application
    // surface is kept out of the log, though the call below is made for it too.
    if (DebuggerLogOn() && Surface_Exists(id) && id != Surface_GetApplicationSurface())
        Debugger_LogMessage(4, "Free surface (id %i)", id);
    Surface_Free(id, false);
}

DOREVU_SURFACE_BUILTIN(F_SurfaceExists) {
    SetReal(result, Surface_Exists(I(args, 0)) ? 1 : 0);
}
DOREVU_SURFACE_BUILTIN(F_SurfaceGetWidth) {
    SetReal(result, Surface_GetWidth(I(args, 0)));
}
DOREVU_SURFACE_BUILTIN(F_SurfaceGetHeight) {
    SetReal(result, Surface_GetHeight(I(args, 0)));
}

DOREVU_SURFACE_BUILTIN(F_SurfaceGetTexture) {
    const intptr_t texture = Surface_GetTexture(I(args, 0));
    // The old value is released before its fields are overwritten. The texture handle itself is
    // then carried as the pointer value.
    result.Free();
    result.ptr = reinterpret_cast<void*>(texture);
    result.flags = 0;
    result.kind = VALUE_PTR;
}

DOREVU_SURFACE_BUILTIN(F_SurfaceGetTarget) {
    SetReal(result, Surface_GetTarget());
}
DOREVU_SURFACE_BUILTIN(F_SurfaceGetTargetExt) {
    SetReal(result, Surface_GetTargetExt(I(args, 0)));
}
DOREVU_SURFACE_BUILTIN(F_SurfaceSetTarget) {
    // Fixes the first argument at 0, as Copy does; the Ext form takes it from the script, which
    // moves the surface to argument 1.
    SetReal(result, Surface_SetTarget(0, I(args, 0)) ? 1 : 0);
}
DOREVU_SURFACE_BUILTIN(F_SurfaceSetTargetExt) {
    SetReal(result, Surface_SetTarget(I(args, 0), I(args, 1)) ? 1 : 0);
}
DOREVU_SURFACE_BUILTIN(F_SurfaceResetTarget) {
    SetReal(result, Surface_ResetTargetDirect() ? 1 : 0);
}
DOREVU_SURFACE_BUILTIN(F_SurfaceDepthDisable) {
    Surface_SetDepthDisabled(Arg_GetBool(args, 0));
}
DOREVU_SURFACE_BUILTIN(F_SurfaceGetDepthDisable) {
    SetReal(result, Surface_GetDepthDisabled() ? 1 : 0);
}

DOREVU_SURFACE_BUILTIN(F_DrawSurface) {
    // For a missing surface Existing raises the error and nothing is drawn; the other draw
    // functions follow the same pattern.
    if (Existing(args, 0)) Surface_Draw(I(args, 0), F(args, 1), F(args, 2));
}

DOREVU_SURFACE_BUILTIN(F_DrawSurfaceExt) {
    if (Existing(args, 0))
        Surface_DrawExt(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                        F(args, 7));
}

DOREVU_SURFACE_BUILTIN(F_DrawSurfaceStretched) {
    // The script passes no colour or alpha here, so white and the current draw alpha are used. The
    // Ext form reads them from arguments 5 and 6.
    if (Existing(args, 0))
        Surface_DrawStretched(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), 0xFFFFFF,
                              DrawAlpha());
}

DOREVU_SURFACE_BUILTIN(F_DrawSurfaceStretchedExt) {
    if (Existing(args, 0))
        Surface_DrawStretched(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5),
                              F(args, 6));
}

DOREVU_SURFACE_BUILTIN(F_DrawSurfacePart) {
    // The scale is fixed at 1; the Ext form reads it from arguments 7 and 8, followed by colour
    // and alpha.
    if (Existing(args, 0))
        Surface_DrawPart(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                         1.0f, 1.0f, 0xFFFFFF, DrawAlpha());
}

DOREVU_SURFACE_BUILTIN(F_DrawSurfacePartExt) {
    if (Existing(args, 0))
        Surface_DrawPart(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                         F(args, 7), F(args, 8), C(args, 9), F(args, 10));
}

DOREVU_SURFACE_BUILTIN(F_DrawSurfaceGeneral) {
    if (Existing(args, 0))
        Surface_DrawGeneral(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                            F(args, 6), F(args, 7), F(args, 8), F(args, 9), C(args, 10), C(args, 11),
                            C(args, 12), C(args, 13), F(args, 14));
}

namespace {
void DrawTiledOverRoom(const RValue* args, float xScale, float yScale, uint32_t colour, float alpha) {
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    // The area to tile is the current room's rectangle, from (0, 0) to its width and height.
    // Argument 0 must have been checked with Existing beforehand.
    Surface_DrawTiled(I(args, 0), F(args, 1), F(args, 2), xScale, yScale, true, true, 0.0f, 0.0f,
                      static_cast<float>(room->width), static_cast<float>(room->height), colour, alpha);
}
} // namespace

DOREVU_SURFACE_BUILTIN(F_DrawSurfaceTiled) {
    if (Existing(args, 0)) DrawTiledOverRoom(args, 1.0f, 1.0f, 0xFFFFFF, DrawAlpha());
}

DOREVU_SURFACE_BUILTIN(F_DrawSurfaceTiledExt) {
    if (Existing(args, 0)) DrawTiledOverRoom(args, F(args, 3), F(args, 4), C(args, 5), F(args, 6));
}

DOREVU_SURFACE_BUILTIN(F_SurfaceSave) {
    SurfaceRecord* record = Existing(args, 0);
    if (record) Save(*record, Arg_GetString(args, 1), 0, 0, record->width, record->height);
}

DOREVU_SURFACE_BUILTIN(F_SurfaceSavePart) {
    SurfaceRecord* record = Existing(args, 0);
    // Save quietly writes nothing when the script's size is not allowed or the pixels cannot be
    // read.
    if (record) Save(*record, Arg_GetString(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5));
}

DOREVU_SURFACE_BUILTIN(F_SurfaceGetpixelExt) {
    // A double holds any 32-bit value exactly, so the top byte survives the conversion.
    SetReal(result, static_cast<double>(ReadPixel(args)));
}
DOREVU_SURFACE_BUILTIN(F_SurfaceGetpixel) {
    // Drops the top byte: 0xFF102030 becomes 0x102030.
    SetReal(result, static_cast<double>(ReadPixel(args) & 0xFFFFFFu));
}

DOREVU_SURFACE_BUILTIN(F_SurfaceCopy) {
    SurfaceRecord* destination = Existing(args, 0);
    // The source is looked up only once the destination is found, so two missing surfaces raise a
    // single error.
    SurfaceRecord* source = destination ? Existing(args, 3) : nullptr;
    if (!destination || !source) return;
    Copy(destination->id, I(args, 1), I(args, 2), source->id, 0, 0, source->width, source->height);
}

DOREVU_SURFACE_BUILTIN(F_SurfaceCopyPart) {
    SurfaceRecord* destination = Existing(args, 0);
    SurfaceRecord* source = destination ? Existing(args, 3) : nullptr;
    if (!destination || !source) return;
    // The rectangle may reach outside the source; when both ids name the same surface, Copy clips
    // it before reading back.
    Copy(destination->id, I(args, 1), I(args, 2), source->id, I(args, 4), I(args, 5), I(args, 6), I(args, 7));
}
