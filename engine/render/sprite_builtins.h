// The sprite built-ins: drawing a sprite's frames (draw_sprite and its forms), the texture and texture
// coordinates of a frame, and the sprite part of the resource family (queries, the collision shape,
// adding, replacing, copying, merging, deleting and saving sprites, texture residency, playback speed
// and nine-slice objects).
//
// Arguments are read by position through the argument readers. A sprite argument is an index into the
// sprite table; the drawing built-ins raise "Trying to draw non-existing sprite." for an index that
// names no sprite, and a negative frame there means the calling instance's image index. Flags of the
// resource built-ins are true when their integer value is above 0. Built-ins that give no result
// leave it untouched.
//
// The Graphic and Resource families' registrars (engine/app) register them. Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

#define DOREVU_SPRITE_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

// ---- Drawing --------------------------------------------------------------------------------------
DOREVU_SPRITE_BUILTIN(F_DrawSprite);              // draw_sprite(sprite, frame, x, y)
DOREVU_SPRITE_BUILTIN(F_DrawSpriteExt);           // draw_sprite_ext(sprite, frame, x, y, xs, ys, angle, colour, alpha)
DOREVU_SPRITE_BUILTIN(F_DrawSpriteGeneral);       // draw_sprite_general(sprite, frame, left, top, w, h, x, y, xs, ys, angle, c1..c4, alpha)
DOREVU_SPRITE_BUILTIN(F_DrawSpritePart);          // draw_sprite_part(sprite, frame, left, top, w, h, x, y)
DOREVU_SPRITE_BUILTIN(F_DrawSpritePartExt);       // draw_sprite_part_ext(... x, y, xs, ys, colour, alpha)
DOREVU_SPRITE_BUILTIN(F_DrawSpritePos);           // draw_sprite_pos(sprite, frame, x1, y1 .. x4, y4, alpha)
DOREVU_SPRITE_BUILTIN(F_DrawSpriteStretched);     // draw_sprite_stretched(sprite, frame, x, y, w, h)
DOREVU_SPRITE_BUILTIN(F_DrawSpriteStretchedExt);  // draw_sprite_stretched_ext(... w, h, colour, alpha)
DOREVU_SPRITE_BUILTIN(F_DrawSpriteTiled);         // draw_sprite_tiled(sprite, frame, x, y): over the room
DOREVU_SPRITE_BUILTIN(F_DrawSpriteTiledExt);      // draw_sprite_tiled_ext(... x, y, xs, ys, colour, alpha)
// sprite_get_uvs(sprite, frame): [left, top, right, bottom] of the frame on its page in texture
// coordinates, the trimmed offset (x, y) and the page's scale (x, y); [0, 0, 1, 1, 0, 0, 1, 1] for a
// frame without an entry.
DOREVU_SPRITE_BUILTIN(F_SpriteGetUvs);
// sprite_get_texture(sprite, frame): the frame's texture value (a texture handle or texture id).
DOREVU_SPRITE_BUILTIN(F_SpriteGetTexture);

// ---- Queries --------------------------------------------------------------------------------------
DOREVU_SPRITE_BUILTIN(F_SpriteName);         // sprite_name / sprite_get_name(sprite)
DOREVU_SPRITE_BUILTIN(F_SpriteExists);       // sprite_exists(sprite)
// sprite_get_number/width/height/xoffset/yoffset/bbox_mode/bbox_left/right/top/bottom(sprite): -1 for
// a missing sprite.
DOREVU_SPRITE_BUILTIN(F_SpriteGetNumber);
DOREVU_SPRITE_BUILTIN(F_SpriteGetWidth);
DOREVU_SPRITE_BUILTIN(F_SpriteGetHeight);
DOREVU_SPRITE_BUILTIN(F_SpriteGetXOffset);
DOREVU_SPRITE_BUILTIN(F_SpriteGetYOffset);
DOREVU_SPRITE_BUILTIN(F_SpriteGetBboxMode);
DOREVU_SPRITE_BUILTIN(F_SpriteGetBboxLeft);
DOREVU_SPRITE_BUILTIN(F_SpriteGetBboxRight);
DOREVU_SPRITE_BUILTIN(F_SpriteGetBboxTop);
DOREVU_SPRITE_BUILTIN(F_SpriteGetBboxBottom);
// sprite_set_cache_size, sprite_set_cache_size_ext, font_set_cache_size, sprite_get_tpe: 0.
DOREVU_SPRITE_BUILTIN(F_SpriteInert);

// ---- Collision shape --------------------------------------------------------------------------------
DOREVU_SPRITE_BUILTIN(F_SpriteCollisionMask);  // (sprite, separate, mode, left, top, right, bottom, kind, tolerance)
DOREVU_SPRITE_BUILTIN(F_SpriteSetOffset);      // (sprite, x, y)
DOREVU_SPRITE_BUILTIN(F_SpriteSetBboxMode);    // (sprite, mode)
DOREVU_SPRITE_BUILTIN(F_SpriteSetBbox);        // (sprite, left, top, right, bottom)
DOREVU_SPRITE_BUILTIN(F_SpriteSetAlphaFromSprite); // (sprite, source)

// ---- Adding, copying, deleting, saving --------------------------------------------------------------
DOREVU_SPRITE_BUILTIN(F_SpriteAdd);               // 6: (name, frames, removeback, smooth, xo, yo); else 8
DOREVU_SPRITE_BUILTIN(F_SpriteCreateFromSurface); // 9 or 11 arguments
DOREVU_SPRITE_BUILTIN(F_SpriteAddFromSurface);    // (sprite, surface, x, y, w, h, removeback, smooth)
DOREVU_SPRITE_BUILTIN(F_SpriteReplace);           // 7 or 9 arguments
DOREVU_SPRITE_BUILTIN(F_SpriteSaveStrip);         // (sprite, file name)
DOREVU_SPRITE_BUILTIN(F_SpriteDelete);            // (sprite)
DOREVU_SPRITE_BUILTIN(F_SpriteDuplicate);         // (sprite)
DOREVU_SPRITE_BUILTIN(F_SpriteAssign);            // (destination, source)
DOREVU_SPRITE_BUILTIN(F_SpriteMerge);             // (destination, source)
DOREVU_SPRITE_BUILTIN(F_SpriteSave);              // (sprite, frame, file name)

// ---- Texture residency ------------------------------------------------------------------------------
DOREVU_SPRITE_BUILTIN(F_SpritePrefetch);       // (sprite)
DOREVU_SPRITE_BUILTIN(F_SpritePrefetchMulti);  // (array of sprites)
DOREVU_SPRITE_BUILTIN(F_SpriteFlush);          // (sprite)
DOREVU_SPRITE_BUILTIN(F_SpriteFlushMulti);     // (array of sprites)

// ---- Playback speed and nine-slice --------------------------------------------------------------
DOREVU_SPRITE_BUILTIN(F_SpriteSetSpeed);       // (sprite, speed, type)
DOREVU_SPRITE_BUILTIN(F_SpriteGetSpeedType);   // (sprite)
DOREVU_SPRITE_BUILTIN(F_SpriteGetSpeed);       // (sprite)
DOREVU_SPRITE_BUILTIN(F_SpriteGetNineslice);   // (sprite): attaches a new object when it has none
DOREVU_SPRITE_BUILTIN(F_SpriteSetNineslice);   // (sprite, nine-slice object or -1)
DOREVU_SPRITE_BUILTIN(F_SpriteNinesliceCreate); // ()
