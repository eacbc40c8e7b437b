// Entry points that the game's compiled scripts call directly, without the built-in table.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// A sprite frame with scale, angle (degrees), colour (its low 24 bits) and alpha; a negative frame is
// self's image index, truncated. A sprite that does not exist raises "Unable to render sprite %d\n".
void DrawSpriteExt(CInstance* self, int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                   float angle, uint32_t colour, float alpha);
// Makes the surface the drawing target (slot 0); false when it cannot be.
bool Surface_SetTargetDirect(int32_t surface);
// Sets the window's caption.
void Window_SetCaptionDirect(const char* text);
// Sets the current font (the default font for an index that names no font).
void Text_SetFontDirect(int32_t font);
