/*
 * Adapts calls from compiled scripts to the sprite, surface, window and text functions, filling in
 * the arguments those callers leave out.
 */
#include "engine/render/direct_calls.h"

#include "engine/core/instance.h"
#include "engine/core/runtime_error.h"
#include "engine/platform/window_appearance.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "engine/render/text.h"

void DrawSpriteExt(CInstance* self, int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                   float angle, uint32_t colour, float alpha) {
    // Without an instance a negative frame becomes 0; with imageIndex 3.8 it becomes 3.
    if (frame < 0) frame = self ? static_cast<int32_t>(self->imageIndex) : 0;
    CSprite* s = Sprite_Data(sprite);
    if (!s) {
        Error_Runtime("Unable to render sprite %d\n", sprite);
        return;
    }
    // Drops the top byte of the colour, since opacity comes from `alpha`.
    s->Draw(static_cast<float>(frame), x, y, xscale, yscale, angle, colour & 0xFFFFFFu, alpha);
}

bool Surface_SetTargetDirect(int32_t surface) { return Surface_SetTarget(0, surface); }

void Window_SetCaptionDirect(const char* text) { Window_SetCaption(text, false); }

void Text_SetFontDirect(int32_t font) { Text_SetFont(font); }
