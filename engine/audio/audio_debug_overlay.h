// The audio debug overlay: a live table of the mixer's sources drawn over the game picture, one row
// per source that has been played (playing white, paused yellow, stopped red), with its voice's
// current buffer, queue counts, pitch, buffer name and play position, and one box per queued buffer
// with a marker at the play position in the current one.
//
// The engine's debug overlay draws it every frame while bit 16 of the overlay flags is set, and the
// Ogg sync-group figures while bit 32 is; the overlay hands in its drawing primitives. Main thread; the mixer's context lock is held while the
// source list is read.
#pragma once

#include <cstdint>

#include "engine/platform/debug_overlay_state.h"

// The debug overlay's drawing primitives. Colours are 32-bit words: alpha in the top byte, then blue,
// green, red.
class AudioDebugCanvas {
public:
    virtual ~AudioDebugCanvas() = default;
    // Width in pixels of the text in the debug font, and the font's line height.
    virtual int32_t TextWidth(const char* text) = 0;
    virtual int32_t LineHeight() = 0;
    // The text at (x, y) in `colour` over a one-pixel outline in `outline`.
    virtual void PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* text) = 0;
    virtual void FillRect(float x, float y, float width, float height, uint32_t colour) = 0;
};

// audio_debug: the overlay flags become 16 when on and 0 when off (the whole word: the other debug
// displays are switched off too).
void Audio_SetDebug(bool on);

// Draws the source table; nothing when the mixer has no current context.
void Audio_DrawDebug(AudioDebugCanvas& canvas);

// Draws the figures of the Ogg sync group chosen by audio_sync_group_debug (overlay flag
// kOverlayAudioSync); nothing while none is chosen.
void Audio_OggDebugDump(AudioDebugCanvas& canvas);
