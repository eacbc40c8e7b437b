// GIF recording from surfaces: gif_open, gif_add_surface, gif_save and gif_save_buffer.
//
// A recording is a giflib file record writing into an engine buffer (grow, 16384 bytes to start); its
// id is its slot in the recording table. Frames carry the NETSCAPE2.0 loop block (loop for ever) and a
// graphics control block with the frame's delay (hundredths of a second). At quality 0 a frame uses
// the fixed 3-3-2 colour table; otherwise a NeuQuant quantiser builds its own table (sampling factor
// 30, 10 or 1 for qualities 1, 2 and 3, else 10).
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

void F_GifOpen(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_GifAddSurface(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_GifSave(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_GifSaveBuffer(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// The fixed 3-3-2 colour index of red, green and blue bytes.
int32_t Gif_FixedIndex(uint8_t red, uint8_t green, uint8_t blue);
// Closes every open recording and frees its buffer (tests, shutdown).
void Gif_CloseAll();
