/*
 * Implements the script-callable sprite functions: drawing, property queries, collision and bounds
 * setup, creation and saving, texture residency, playback speed and nine-slice data. A call reads
 * its arguments by position through the short readers below, turns argument 0 into a sprite
 * through the sprite table, checks the sprite's kind where an operation needs bitmap frames, and
 * hands the work to the sprite or table function. Answers go back through `result`, often set to
 * -1 first so that an early return already reports failure. A missing sprite is a runtime error
 * when drawing, but -1, a console line or silence elsewhere. Code that changes an origin or
 * bounding box must refresh instance bounds afterwards.
 */
#include "engine/render/sprite_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/instance.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/image_limits.h"
#include "engine/gpu/image_png_write.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/nine_slice.h"
#include "engine/render/skeleton.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "engine/world/room.h"

namespace {

// The no-tint blend colour for the built-ins that take no colour argument; they pair it with the
// current draw alpha.
constexpr uint32_t kWhite = 0xFFFFFF;

float F(const RValue* args, int i) { return Arg_GetFloat(args, i); }
int32_t I(const RValue* args, int i) { return Arg_GetInt32(args, i); }
// Goes through int32 and keeps the bit pattern, so a script value of -1 arrives as 0xFFFFFFFF.
uint32_t C(const RValue* args, int i) { return static_cast<uint32_t>(Arg_GetInt32(args, i)); }
// True only above zero: a negative number counts as false here, unlike in a plain C++ truth test.
bool Flag(const RValue* args, int i) { return Arg_GetInt32(args, i) > 0; }
float DrawAlpha() { return static_cast<float>(Draw_GetAlpha()); }

// Frees the old value before overwriting it, so a built-in may store a default such as -1 and
// later replace it without leaking what `result` held.
void SetReal(RValue& result, double value) {
    result.Free();
    result = RValue_MakeReal(value);
}

// The type tag is tested before the cast, so a null `self` or an object of another type, such as a
// plain struct, gives null and callers fall back to a default.
CInstance* AsInstance(PLObjectBase* self) {
    return self && self->objectType == OBJECT_TYPE_INSTANCE ? dynamic_cast<CInstance*>(self) : nullptr;
}

// A frame argument: negative means the calling instance's image index, floored.
int32_t FrameArgument(PLObjectBase* self, const RValue* args, int i) {
    // Only a negative argument is replaced; zero and above pass through unchanged, even past the
    // last frame, so wrapping is left to whoever uses the frame.
    int32_t frame = I(args, i);
    if (frame < 0) {
        const CInstance* instance = AsInstance(self);
        const double index = instance ? std::floor(static_cast<double>(instance->imageIndex)) : 0.0;
        // Converting an out-of-range double to int32 is undefined, so the range is tested first; a
        // NaN fails both comparisons and also gives 0. An image index of 2.7 floors to 2, while
        // -0.5 floors to -1, so the returned frame can still be negative.
        frame = index > -2147483648.0 && index < 2147483648.0 ? static_cast<int32_t>(index) : 0;
    }
    return frame;
}

// The sprite and frame of a drawing built-in; null (after the runtime error) when no sprite is there.
CSprite* ReadIndexAndFrame(PLObjectBase* self, const RValue* args, int32_t* frame) {
    *frame = FrameArgument(self, args, 1);
    // The frame is already stored by now, so `*frame` is set even when null is returned; callers
    // must test the pointer before drawing.
    CSprite* sprite = Sprite_Data(I(args, 0));
    if (!sprite) Error_Runtime("Trying to draw non-existing sprite.");
    return sprite;
}

// The kind check of the built-ins that draw a part of a bitmap frame; false after the runtime error.
bool BitmapKindOnly(const CSprite& sprite, const char* builtin) {
    // Callers must return at once on false, as the error has been raised here. `builtin` is the
    // script-side name shown in the message.
    if (sprite.kind == kSpriteVector) {
        Error_Runtime("%s: not supported for vector sprites", builtin);
        return false;
    }
    if (sprite.kind == kSpriteSkeleton) {
        Error_Runtime("%s: not supported for skeleton based sprites", builtin);
        return false;
    }
    return true;
}

// C++ remainder keeps the sign of the dividend, so negative frames need the extra step: with 4
// frames, 9 gives 1, and -1 gives -1, then 3. A count of zero or less returns 0, which also avoids
// dividing by zero.
int32_t WrapFrame(int32_t frame, int32_t count) {
    if (count <= 0) return 0;
    int32_t i = frame % count;
    return i < 0 ? i + count : i;
}

// The sprite of a texture query; null (after the runtime error) when missing.
CSprite* TextureSprite(PLObjectBase* self, const RValue* args, int32_t* frame) {
    *frame = FrameArgument(self, args, 1);
    CSprite* sprite = Sprite_Data(I(args, 0));
    if (!sprite) Error_Runtime("Trying to get texture from non-existing sprite.");
    return sprite;
}

// A getter of the resource family: the field as a real, -1 for a missing sprite.
template <typename Field>
void Getter(RValue& result, const RValue* args, Field field) {
    // `field` is called only when the sprite exists, so the lambdas passed in need no null check
    // of their own.
    const CSprite* s = Sprite_Data(I(args, 0));
    SetReal(result, s ? static_cast<double>(field(*s)) : -1.0);
}

// The textures a sprite's frames show (an entry's page texture or a frame's own texture).
std::vector<GRTexture*> FrameTextures(const CSprite& sprite) {
    // A texture appears once per frame that uses it, not once overall: three frames on one page
    // list that page three times. Callers therefore have to tolerate handling the same texture
    // repeatedly.
    std::vector<GRTexture*> textures;
    // A texture page entry wins over the frame's own texture id. With neither, the loop ends only
    // if the sprite has no entries at all; otherwise a later frame may still have one, so this
    // frame is just skipped.
    for (int32_t f = 0; f < sprite.frameCount; ++f) {
        GRTexture* texture = nullptr;
        if (const TexturePageEntry* e = sprite.Entry(f)) texture = Texture_GetGRTexture(e->texture);
        else if (static_cast<size_t>(f) < sprite.textureIds.size())
            texture = Texture_GetGRTexture(sprite.textureIds[static_cast<size_t>(f)]);
        else if (sprite.entries.empty())
            break; // no more textures to find
        if (texture) textures.push_back(texture);
    }
    return textures;
}

// Selects what is done to each texture, so that the prefetch and flush built-ins can share one
// walk over the sprite's textures.
enum class Residency { Prefetch, Flush };

void Handle(GRTexture* texture, Residency what) {
    if (what == Residency::Prefetch) GRTexture_Prepare(texture);
    else GRTexture_ReleaseGPU(texture);
}

// Prefetches or flushes one sprite's textures. False when the sprite is a vector sprite (the multi
// forms stop there). `prefix` names the built-in in the messages.
bool Residence(int32_t index, const char* prefix, Residency what, RValue& result, bool single) {
    // With `single` set, the caller must have stored -1 in `result` beforehand: this function
    // writes 0 for a missing sprite and for a bitmap sprite, and leaves the -1 standing for vector
    // and skeleton sprites. Without `single` it never touches `result`.
    const CSprite* s = Sprite_Data(index);
    if (!s) {
        DebugConsole->Output("%s: Sprite id %d not found\n", prefix, index);
        if (single) SetReal(result, 0);
        // Returning true lets an array call carry on past an unknown index; only a vector sprite
        // stops it.
        return true;
    }
    if (s->kind == kSpriteVector) {
        DebugConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", prefix, index);
        return false;
    }
    if (s->kind == kSpriteSkeleton) {
        // The atlas pages' textures; the result stays as it was.
        const CSkeletonSprite* skeleton = Skeleton_SpriteData(s);
        if (!skeleton) {
            DebugConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", prefix, index);
            return true;
        }
        // Each atlas page is handled independently, so one page without a valid texture is
        // reported and the others are still processed.
        for (int32_t page = 0; page < skeleton->GetAtlasPageCount(); ++page) {
            if (GRTexture* texture = Texture_GetGRTexture(skeleton->GetAtlasPageTexture(page)))
                Handle(texture, what);
            else
                DebugConsole->Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", prefix, index);
        }
        return true;
    }
    for (GRTexture* texture : FrameTextures(*s)) Handle(texture, what);
    if (single) SetReal(result, 0);
    return true;
}

// The result stays -1 until the whole array has been processed, and becomes 0 only at the end.
// Work done before an early stop is not undone: for a bitmap sprite, a vector sprite and another
// bitmap sprite, the first is handled, the third is not, and the result is -1.
void ResidenceMulti(RValue& result, RValue* args, const char* prefix, Residency what) {
    SetReal(result, -1);
    if (args[0].Kind() != VALUE_ARRAY) {
        DebugConsole->Output("%s: parameter should be array of sprite indices\n", prefix);
        return;
    }
    RefDynamicArrayOfRValue* array = RValue_GetArray(&args[0]);
    if (!array) {
        DebugConsole->Output("%s: array parameter invalid\n", prefix);
        return;
    }
    // Pending batched drawing may still use these textures, so it is flushed once, before the
    // first one is released. Prefetching releases nothing and needs no flush.
    if (what == Residency::Flush) VertexBatch_Flush();
    const int32_t n = Array_GetLength(array);
    for (int32_t k = 0; k < n; ++k) {
        const RValue* item = Array_GetItem(array, k);
        // An item that cannot be fetched is looked up as index -1 instead of being dereferenced.
        const int32_t index = item ? RValue_ToInt32(item) : -1;
        if (!Residence(index, prefix, what, result, false)) return;
    }
    SetReal(result, 0);
}

// The pixels of a 32-bit TBitmap as RGBA rows of `width` pixels; empty when it has none.
const uint8_t* Rows(TBitmap& bitmap) { return bitmap.ScanLine(0, nullptr, nullptr); }

} // namespace

// ---- Drawing ----------------------------------------------------------------------------------------

DOREVU_SPRITE_BUILTIN(F_DrawSprite) {
    int32_t frame = 0;
    if (CSprite* s = ReadIndexAndFrame(self, args, &frame)) s->DrawSimple(frame, F(args, 2), F(args, 3));
}

// Has no kind check, so vector and skeleton sprites reach `Draw` as well, unlike in the general
// and part built-ins below.
DOREVU_SPRITE_BUILTIN(F_DrawSpriteExt) {
    int32_t frame = 0;
    if (CSprite* s = ReadIndexAndFrame(self, args, &frame))
        s->Draw(static_cast<float>(frame), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), C(args, 7),
                F(args, 8));
}

// Arguments 11 to 14 are four separate colours and 15 is the alpha, so the global draw alpha is
// not consulted here.
DOREVU_SPRITE_BUILTIN(F_DrawSpriteGeneral) {
    int32_t frame = 0;
    CSprite* s = ReadIndexAndFrame(self, args, &frame);
    if (!s || !BitmapKindOnly(*s, "draw_sprite_general")) return;
    s->DrawGeneral(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                   F(args, 9), F(args, 10), C(args, 11), C(args, 12), C(args, 13), C(args, 14), F(args, 15));
}

// Same path as the ext form, with scale 1 by 1, white and the current draw alpha standing in for
// the arguments a script cannot pass here.
DOREVU_SPRITE_BUILTIN(F_DrawSpritePart) {
    int32_t frame = 0;
    CSprite* s = ReadIndexAndFrame(self, args, &frame);
    if (!s || !BitmapKindOnly(*s, "draw_sprite_part")) return;
    s->DrawPart(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), 1, 1, kWhite,
                DrawAlpha());
}

DOREVU_SPRITE_BUILTIN(F_DrawSpritePartExt) {
    int32_t frame = 0;
    CSprite* s = ReadIndexAndFrame(self, args, &frame);
    if (!s || !BitmapKindOnly(*s, "draw_sprite_part_ext")) return;
    s->DrawPart(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                F(args, 9), C(args, 10), F(args, 11));
}

// Reads the frame directly instead of through `FrameArgument`, so a negative frame is not replaced
// by the instance's image index; it reaches `DrawPos` as given.
DOREVU_SPRITE_BUILTIN(F_DrawSpritePos) {
    CSprite* s = Sprite_Data(I(args, 0));
    if (!s) {
        Error_Runtime("Trying to draw non-existing sprite.");
        return;
    }
    if (!BitmapKindOnly(*s, "draw_sprite_pos")) return;
    s->DrawPos(I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
               F(args, 9), 0xFFFFFFFFu, F(args, 10));
}

// The size comes from arguments 4 and 5; stretching is open to all sprite kinds, as there is no
// bitmap check.
DOREVU_SPRITE_BUILTIN(F_DrawSpriteStretched) {
    int32_t frame = 0;
    if (CSprite* s = ReadIndexAndFrame(self, args, &frame))
        s->DrawStretched(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), kWhite, DrawAlpha());
}

DOREVU_SPRITE_BUILTIN(F_DrawSpriteStretchedExt) {
    int32_t frame = 0;
    if (CSprite* s = ReadIndexAndFrame(self, args, &frame))
        s->DrawStretched(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
}

DOREVU_SPRITE_BUILTIN(F_DrawSpriteTiled) {
    const CRoom* room = Room_GetCurrent();
    // The room gives the area to tile, so without a current room nothing is drawn. This comes
    // before the sprite lookup, so a missing sprite raises no error in that case.
    if (!room) return;
    int32_t frame = 0;
    if (CSprite* s = ReadIndexAndFrame(self, args, &frame))
        s->DrawTiled(frame, F(args, 2), F(args, 3), 1, 1, true, true, 0, 0, static_cast<float>(room->width),
                     static_cast<float>(room->height), kWhite, DrawAlpha());
}

// Repeats in both directions over the rectangle from 0, 0 to the room's width and height, as the
// plain form does, but takes scale, colour and alpha from the script.
DOREVU_SPRITE_BUILTIN(F_DrawSpriteTiledExt) {
    const CRoom* room = Room_GetCurrent();
    if (!room) return;
    int32_t frame = 0;
    if (CSprite* s = ReadIndexAndFrame(self, args, &frame))
        s->DrawTiled(frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), true, true, 0, 0,
                     static_cast<float>(room->width), static_cast<float>(room->height), C(args, 6), F(args, 7));
}

DOREVU_SPRITE_BUILTIN(F_SpriteGetUvs) {
    int32_t frame = 0;
    const CSprite* s = TextureSprite(self, args, &frame);
    if (!s) return;
    // Tests for "not a bitmap", so skeleton sprites are refused along with vector sprites, under
    // the same message.
    if (s->kind != kSpriteBitmap) {
        Error_Runtime("sprite_get_uvs: not supported for vector sprites");
        return;
    }
    // The frame wraps before the lookup, so frame 5 of a 4-frame sprite reads entry 1. The frame
    // count is tested first; a sprite without frames passes a null entry on.
    const TexturePageEntry* e = s->frameCount > 0 ? s->Entry(WrapFrame(frame, s->frameCount)) : nullptr;
    double uvs[8];
    TextureEntry_ScriptUvs(e, uvs);
    Array_SetRealsResult(result, uvs, 8);
}

DOREVU_SPRITE_BUILTIN(F_SpriteGetTexture) {
    int32_t frame = 0;
    const CSprite* s = TextureSprite(self, args, &frame);
    if (!s) return;
    if (s->kind == kSpriteVector || s->kind == kSpriteSkeleton) {
        // Stored before the error is raised, so the script result is already -1 whatever the error
        // call does next.
        SetReal(result, -1);
        Error_Runtime(s->kind == kSpriteVector ? "sprite_get_texture: not supported for vector sprites"
                                               : "sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    const intptr_t texture = s->GetTexture(frame);
    // There is no helper here for pointer values, so the fields are written by hand. The old
    // content must be freed first, because overwriting `ptr` would lose whatever it referred to.
    result.Free();
    result.ptr = reinterpret_cast<void*>(texture);
    result.flags = 0;
    result.kind = VALUE_PTR;
}

// ---- Queries ------------------------------------------------------------------------------------------

DOREVU_SPRITE_BUILTIN(F_SpriteName) { RValue_SetString(&result, Sprite_GetName(I(args, 0))); }
DOREVU_SPRITE_BUILTIN(F_SpriteExists) { SetReal(result, Sprite_Exists(I(args, 0)) ? 1 : 0); }
DOREVU_SPRITE_BUILTIN(F_SpriteGetNumber) { Getter(result, args, [](const CSprite& s) { return s.frameCount; }); }
DOREVU_SPRITE_BUILTIN(F_SpriteGetWidth) { Getter(result, args, [](const CSprite& s) { return s.width; }); }
DOREVU_SPRITE_BUILTIN(F_SpriteGetHeight) { Getter(result, args, [](const CSprite& s) { return s.height; }); }
DOREVU_SPRITE_BUILTIN(F_SpriteGetXOffset) { Getter(result, args, [](const CSprite& s) { return s.xOrigin; }); }
DOREVU_SPRITE_BUILTIN(F_SpriteGetYOffset) { Getter(result, args, [](const CSprite& s) { return s.yOrigin; }); }
DOREVU_SPRITE_BUILTIN(F_SpriteGetBboxMode) { Getter(result, args, [](const CSprite& s) { return s.bboxMode; }); }
DOREVU_SPRITE_BUILTIN(F_SpriteGetBboxLeft) { Getter(result, args, [](const CSprite& s) { return s.bbox.left; }); }
DOREVU_SPRITE_BUILTIN(F_SpriteGetBboxRight) { Getter(result, args, [](const CSprite& s) { return s.bbox.right; }); }
DOREVU_SPRITE_BUILTIN(F_SpriteGetBboxTop) { Getter(result, args, [](const CSprite& s) { return s.bbox.top; }); }
DOREVU_SPRITE_BUILTIN(F_SpriteGetBboxBottom) { Getter(result, args, [](const CSprite& s) { return s.bbox.bottom; }); }
// Reads no arguments and has no effect beyond answering 0.
DOREVU_SPRITE_BUILTIN(F_SpriteInert) { SetReal(result, 0); }

// ---- Collision shape ------------------------------------------------------------------------------------

DOREVU_SPRITE_BUILTIN(F_SpriteCollisionMask) {
    CSprite* s = Sprite_Data(I(args, 0));
    // A sprite without frames has nothing to build a mask from; like a missing sprite, it is left
    // alone without a message.
    if (!s || s->frameCount == 0) return;
    if (s->kind != kSpriteBitmap) {
        Error_Runtime("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    const bool separate = I(args, 1) > 0;
    const int32_t mode = I(args, 2);
    const SpriteRect box{I(args, 3), I(args, 4), I(args, 5), I(args, 6)};
    const int32_t kind = I(args, 7);
    // Moves the tolerance into the top byte of a 32-bit value: 128 becomes 0x80000000. Only the
    // low eight bits survive the shift, so 256 would become 0.
    const uint32_t tolerance = static_cast<uint32_t>(I(args, 8)) << 24;
    // Set on every call that gets this far, whatever mask kind the script asked for.
    s->precise = true;
    s->BuildCollisionMasks(separate, mode, box, kind, tolerance);
}

DOREVU_SPRITE_BUILTIN(F_SpriteSetOffset) {
    const int32_t index = I(args, 0);
    CSprite* s = Sprite_Data(index);
    if (!s) return;
    s->xOrigin = I(args, 1);
    s->yOrigin = I(args, 2);
    // The cull radius depends on the origin, so it is recomputed after both origin fields are
    // stored and before instances are refreshed. Leaving it out would cull the sprite by its old
    // origin.
    s->cullRadius = CSprite::CullRadius(s->width, s->height, s->xOrigin, s->yOrigin);
    Sprite_RefreshInstanceBounds(index);
}

DOREVU_SPRITE_BUILTIN(F_SpriteSetBboxMode) {
    const int32_t index = I(args, 0);
    CSprite* s = Sprite_Data(index);
    if (!s) return;
    s->SetBoundingBoxMode(I(args, 1));
    // Must follow the mode change: instances of this sprite would otherwise keep bounds worked out
    // from the previous box.
    Sprite_RefreshInstanceBounds(index);
}

DOREVU_SPRITE_BUILTIN(F_SpriteSetBbox) {
    const int32_t index = I(args, 0);
    CSprite* s = Sprite_Data(index);
    if (!s) return;
    s->SetBoundingBox({I(args, 1), I(args, 2), I(args, 3), I(args, 4)});
    // As with the mode, the refresh takes the index rather than the pointer and has to come after
    // the new box is in place.
    Sprite_RefreshInstanceBounds(index);
}

DOREVU_SPRITE_BUILTIN(F_SpriteSetAlphaFromSprite) {
    CSprite* s = Sprite_Data(I(args, 0));
    const CSprite* source = Sprite_Data(I(args, 1));
    // Either sprite missing ends the call quietly; only a wrong kind raises an error, with
    // separate messages for the sprite being changed and the one being read.
    if (!s || !source) return;
    if (s->kind != kSpriteBitmap) {
        Error_Runtime("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
        return;
    }
    if (source->kind != kSpriteBitmap) {
        Error_Runtime("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                      "transparency from is a vector sprite");
        return;
    }
    s->SetAlphaFromSprite(*source);
}

// ---- Adding, copying, deleting, saving --------------------------------------------------------------------

DOREVU_SPRITE_BUILTIN(F_SpriteAdd) {
    SetReal(result, -1);
    const char* name = Arg_GetString(args, 0);
    int32_t index = -1;
    // Exactly six arguments select the short layout, which has no slots for the third and sixth
    // parameters of `Sprite_Add`; both are passed as false. Any other count is read as the long
    // layout, where every position shifts accordingly.
    if (argc == 6) {
        index = Sprite_Add(name, I(args, 1), false, Flag(args, 2), Flag(args, 3), false, I(args, 4), I(args, 5));
    } else {
        // The long layout; arguments a shorter call did not pass (the call gives at least six) count as 0.
        auto at = [&](int i) { return i < std::max(argc, 6) ? I(args, i) : 0; };
        // With seven arguments, for example, `at(6)` reads the last one and `at(7)` yields 0
        // without reading past the array.
        index = Sprite_Add(name, at(1), at(2) > 0, at(3) > 0, at(4) > 0, at(5) > 0, at(6), at(7));
    }
    SetReal(result, index);
}

DOREVU_SPRITE_BUILTIN(F_SpriteCreateFromSurface) {
    // The sprite is added before the pixels are grabbed and its index is returned at once. If the
    // grab fails, the script therefore still holds the index of a sprite that was never filled in.
    const int32_t index = Sprite_AddEmpty();
    SetReal(result, index);
    std::unique_ptr<TBitmap> image = Surface_GrabPixels(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4));
    CSprite* s = Sprite_Data(index);
    if (!image || !s) return;
    // Eleven arguments carry four flags and the origin at 9 and 10. The shorter form has two flags
    // and the origin at 7 and 8; its last parameter is the inverse of the background removal flag,
    // where the long form always passes true.
    if (argc == 11) {
        s->CreateFromSurface(*image, Flag(args, 5), Flag(args, 6), Flag(args, 7), Flag(args, 8), I(args, 9),
                             I(args, 10), true);
    } else {
        const bool removeBack = Flag(args, 5);
        s->CreateFromSurface(*image, true, removeBack, Flag(args, 6), false, I(args, 7), I(args, 8), !removeBack);
    }
}

DOREVU_SPRITE_BUILTIN(F_SpriteAddFromSurface) {
    CSprite* s = Sprite_Data(I(args, 0));
    if (!s) return;
    if (s->kind != kSpriteBitmap) {
        Error_Runtime("sprite_add_from_surface: not supported with vector sprites");
        return;
    }
    // New frames can only join a sprite that holds its own frame bitmaps; one without them is
    // refused before any pixels are grabbed.
    if (s->frameBitmaps.empty()) {
        Error_Runtime("sprite_add_from_surface() requires the destination sprite to have been duplicated");
        return;
    }
    std::unique_ptr<TBitmap> image = Surface_GrabPixels(I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5));
    if (!image) return;
    // Both flags are optional. The count is tested first so that a call without them reads nothing
    // beyond its arguments and gets false.
    const bool removeBack = argc > 6 && Flag(args, 6);
    const bool smooth = argc > 7 && Flag(args, 7);
    s->AddFrameFromSurface(*image, removeBack, smooth, !removeBack);
}

DOREVU_SPRITE_BUILTIN(F_SpriteReplace) {
    const int32_t index = I(args, 0);
    // Only the 7- and 9-argument layouts are accepted. The result separates the cases: -1 means
    // nothing was attempted, 0 that the replacement failed, 1 that it succeeded.
    if (!Sprite_Data(index) || (argc != 7 && argc != 9)) {
        SetReal(result, -1);
        return;
    }
    const char* name = Arg_GetString(args, 1);
    bool done = false;
    // The short layout lacks the flags for the fourth and seventh parameters and passes true for
    // both, so the later arguments sit at lower positions than in the long one.
    if (argc == 7)
        done = Sprite_Replace(index, name, I(args, 2), true, Flag(args, 3), Flag(args, 4), true, I(args, 5), I(args, 6));
    else
        done = Sprite_Replace(index, name, I(args, 2), Flag(args, 3), Flag(args, 4), Flag(args, 5), Flag(args, 6),
                              I(args, 7), I(args, 8));
    SetReal(result, done ? 1 : 0);
}

DOREVU_SPRITE_BUILTIN(F_SpriteSaveStrip) {
    const CSprite* s = Sprite_Data(I(args, 0));
    const char* name = Arg_GetString(args, 1);
    if (!s || !name) return;
    if (s->kind != kSpriteBitmap) {
        Error_Runtime("sprite_save_strip: not supported for vector sprites");
        return;
    }
    if (s->frameCount <= 0 || s->width <= 0 || s->height <= 0) return;
    // Widened to 64 bits before multiplying, since the product can exceed int32: 100000 frames of
    // width 50000 make 5000000000.
    const int64_t stripWidth = int64_t{s->frameCount} * s->width;
    // A strip larger than any image the PNG writer takes is not made at all.
    if (!Image_SizeAllowed(stripWidth, s->height)) return;
    const size_t w = static_cast<size_t>(stripWidth), h = static_cast<size_t>(s->height);
    // Pixels are RGBA bytes, so on a little-endian machine this fill is opaque black. It remains
    // visible wherever a frame bitmap is smaller than its cell.
    std::vector<uint32_t> strip(w * h, 0xFF000000u);
    for (int32_t f = 0; f < s->frameCount; ++f) {
        std::unique_ptr<TBitmap> frame = s->GetFrameBitmap(f);
        const uint8_t* rows = frame ? Rows(*frame) : nullptr;
        // One frame without pixels abandons the whole strip; nothing is written to disk, as the
        // file is only created after the loop.
        if (!rows) {
            DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        // Copies only the overlap of bitmap and cell, so a larger bitmap cannot spill into the
        // next frame or past the end of the strip.
        const int32_t cw = std::min(frame->GetWidth(), s->width), ch = std::min(frame->GetHeight(), s->height);
        // Strip and frame have different row lengths, so each row is copied on its own. With four
        // frames of width 32 the strip is 128 wide, and row 1 of frame 2 starts at pixel 128 + 64
        // = 192.
        for (int32_t y = 0; y < ch; ++y)
            std::memcpy(&strip[static_cast<size_t>(y) * w + static_cast<size_t>(f) * static_cast<size_t>(s->width)],
                        rows + static_cast<size_t>(y) * static_cast<size_t>(frame->GetWidth()) * 4,
                        static_cast<size_t>(cw) * 4);
    }
    write_png_file(name, reinterpret_cast<const uint8_t*>(strip.data()), static_cast<int32_t>(w),
                   static_cast<int32_t>(h));
}

DOREVU_SPRITE_BUILTIN(F_SpriteDelete) {
    const int32_t index = I(args, 0);
    // Answers -1 for a sprite that does not exist, which keeps it apart from 0, a deletion that
    // failed.
    if (!Sprite_Data(index)) {
        SetReal(result, -1);
        return;
    }
    SetReal(result, Sprite_Delete(index) ? 1 : 0);
}

DOREVU_SPRITE_BUILTIN(F_SpriteDuplicate) {
    const int32_t index = I(args, 0);
    const CSprite* s = Sprite_Data(index);
    if (!s) {
        SetReal(result, -1);
        return;
    }
    // The kind errors return without writing `result`, unlike the missing-sprite case above, which
    // stores -1.
    if (s->kind == kSpriteVector) {
        Error_Runtime("sprite_duplicate: not supported for vector sprites");
        return;
    }
    if (s->kind == kSpriteSkeleton) {
        Error_Runtime("sprite_duplicate: not supported for skeleton based sprites");
        return;
    }
    SetReal(result, Sprite_Duplicate(index));
}

namespace {

// The shared checks of sprite_assign and sprite_merge; false after the runtime error.
bool AssignChecks(const CSprite* destination, const CSprite* source, const char* builtin, const char* verb) {
    if (!destination || !source) {
        Error_Runtime("Cannot %s to or from non-existing sprite", verb);
        return false;
    }
    // The first match wins, with vector tested before skeleton and destination before source. A
    // skeleton destination with a vector source is therefore reported as a vector source.
    const char* text = nullptr;
    if (destination->kind == kSpriteVector) text = "not supported for vector sprites - destination sprite is a vector sprite";
    else if (source->kind == kSpriteVector) text = "not supported for vector sprites - source sprite is a vector sprite";
    else if (destination->kind == kSpriteSkeleton)
        text = "not supported for skeleton based sprites - destination sprite is a skeleton sprite";
    else if (source->kind == kSpriteSkeleton)
        text = "not supported for skeleton based sprites - source sprite is a skeleton sprite";
    if (!text) return true;
    Error_Runtime("%s: %s", builtin, text);
    return false;
}

} // namespace

DOREVU_SPRITE_BUILTIN(F_SpriteAssign) {
    const int32_t destination = I(args, 0), source = I(args, 1);
    // The pointers serve only for the checks; the assignment itself works on table indices.
    if (!AssignChecks(Sprite_Data(destination), Sprite_Data(source), "sprite_assign", "assign")) return;
    if (!Sprite_Assign(destination, source)) Error_Runtime("Error assigning a sprite.");
}

DOREVU_SPRITE_BUILTIN(F_SpriteMerge) {
    CSprite* destination = Sprite_Data(I(args, 0));
    const CSprite* source = Sprite_Data(I(args, 1));
    if (!AssignChecks(destination, source, "sprite_merge", "merge")) return;
    // The checks guarantee that both pointers are non-null and that neither sprite is vector or
    // skeleton. Only the destination is modified.
    destination->MergeFrames(*source);
}

DOREVU_SPRITE_BUILTIN(F_SpriteSave) {
    const CSprite* s = Sprite_Data(I(args, 0));
    if (!s) return;
    if (s->kind != kSpriteBitmap) {
        Error_Runtime("sprite_save: not supported for vector sprites");
        return;
    }
    const int32_t frame = I(args, 1);
    const char* name = Arg_GetString(args, 2);
    // `rows` points into this bitmap's memory, so the bitmap has to stay alive until the PNG has
    // been written.
    std::unique_ptr<TBitmap> bitmap = s->GetFrameBitmap(frame);
    const uint8_t* rows = bitmap ? Rows(*bitmap) : nullptr;
    if (!rows) {
        DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    // The frame bitmap's own size: a frame rebuilt from a scaled page may be smaller than the sprite.
    write_png_file(name, rows, bitmap->GetWidth(), bitmap->GetHeight());
}

// ---- Texture residency ------------------------------------------------------------------------------------

DOREVU_SPRITE_BUILTIN(F_SpritePrefetch) {
    // This default matters: `Residence` leaves it in place for vector and skeleton sprites and
    // overwrites it with 0 otherwise.
    SetReal(result, -1);
    Residence(I(args, 0), "sprite_prefetch", Residency::Prefetch, result, true);
}

DOREVU_SPRITE_BUILTIN(F_SpriteFlush) {
    SetReal(result, -1);
    // Comes before the release, for the same reason as in the array form: batched drawing may
    // still need the textures.
    VertexBatch_Flush();
    Residence(I(args, 0), "sprite_flush", Residency::Flush, result, true);
}

DOREVU_SPRITE_BUILTIN(F_SpritePrefetchMulti) {
    ResidenceMulti(result, args, "sprite_prefetch_multi", Residency::Prefetch);
}

DOREVU_SPRITE_BUILTIN(F_SpriteFlushMulti) { ResidenceMulti(result, args, "sprite_flush_multi", Residency::Flush); }

// ---- Playback speed and nine-slice ------------------------------------------------------------------------

DOREVU_SPRITE_BUILTIN(F_SpriteSetSpeed) {
    const int32_t index = I(args, 0);
    CSprite* s = Sprite_Data(index);
    if (!s) {
        DebugConsole->Output("Sprite id %d not found\n", index);
        return;
    }
    // Speed and type belong together and are stored as a pair; neither getter below converts one
    // by the other.
    s->playbackSpeed = F(args, 1);
    s->playbackSpeedType = I(args, 2);
}

DOREVU_SPRITE_BUILTIN(F_SpriteGetSpeedType) {
    const int32_t index = I(args, 0);
    const CSprite* s = Sprite_Data(index);
    if (!s) DebugConsole->Output("Sprite id %d not found\n", index);
    SetReal(result, s ? s->playbackSpeedType : -1);
}

DOREVU_SPRITE_BUILTIN(F_SpriteGetSpeed) {
    const int32_t index = I(args, 0);
    const CSprite* s = Sprite_Data(index);
    if (!s) DebugConsole->Output("Sprite id %d not found\n", index);
    // The speed is held as a float, so a script that stores 0.1 reads back about 0.10000000149.
    SetReal(result, s ? static_cast<double>(s->playbackSpeed) : -1.0);
}

DOREVU_SPRITE_BUILTIN(F_SpriteGetNineslice) {
    SetReal(result, -1);
    if (argc != 1) {
        Error_Runtime("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
        return;
    }
    const int32_t index = I(args, 0);
    CSprite* s = Sprite_Data(index);
    if (!s) {
        DebugConsole->Output("Sprite id %d not found\n", index);
        return;
    }
    // Created on first request and stored in the sprite, so asking for nine-slice data changes a
    // sprite that had none. The object returned is the one the sprite holds, not a temporary.
    if (!s->GetNineSlice()) s->SetNineSlice(new CNineSliceData());
    RValue_SetObject(&result, s->GetNineSlice());
}

DOREVU_SPRITE_BUILTIN(F_SpriteSetNineslice) {
    // Nothing later replaces this value, so the script receives -1 on success as well as on
    // failure.
    SetReal(result, -1);
    if (argc != 2) {
        Error_Runtime("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
        return;
    }
    const int32_t index = I(args, 0);
    CSprite* s = Sprite_Data(index);
    if (!s) {
        DebugConsole->Output("Sprite id %d not found\n", index);
        return;
    }
    const RValue& value = args[1];
    const uint32_t kind = value.Kind();
    // A numeric -1 detaches the nine-slice. The kind is tested first so that only real and integer
    // values are converted, and a string or object never reaches the comparison.
    if ((kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) && RValue_ToReal(&value) == -1.0) {
        s->SetNineSlice(nullptr);
        return;
    }
    // The type tag has to be verified here because the `static_cast` below performs no check of
    // its own.
    if (value.Kind() != VALUE_OBJECT || !value.obj || value.obj->objectType != OBJECT_TYPE_NINE_SLICE) {
        DebugConsole->Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
        return;
    }
    s->SetNineSlice(static_cast<CNineSliceData*>(value.obj));
}

// The new object belongs to no sprite yet; a script attaches it through the setter above.
DOREVU_SPRITE_BUILTIN(F_SpriteNinesliceCreate) { RValue_SetObject(&result, new CNineSliceData()); }
