// The debug overlay's drawing, over the frame after everything else and before it is presented
// (GR_EndScene calls Overlay_Draw; GR_BeginScene starts the overlay's frame with Overlay_BeginFrame).
//
// Each frame the overlay closes its timing bars, counts the frame rate (debug_overlay_state.h) and
// feeds a mouse press to its tap sequences; then, when a display bit of the overlay flags is set, it
// draws in window pixels with the overlay font (built-in image 15):
//   0x2   the timing bars between y = 10 and 20 (the window's width stands for 66.67 ms, with a white
//         tick every 16.67 ms) and the line "<rate>fps\t\t(<texture binds>)(<draw calls>)" at (0, 0);
//   0x1   the banner with the engine and game versions and "CLOSE" (with 0x8 its two toggles);
//   0x10  the audio table (Audio_DrawDebug);
//   0x20  the figures of the debug Ogg sync group (Audio_OggDebugDump).
// With no display bit set nothing is drawn and no drawing state is touched.
//
// Colours: the text and rectangle primitives take the engine's colour words (alpha in the top byte,
// then blue, green, red); a timing bar's colour is 0xAARRGGBB.
//
// Main thread only.
#pragma once

#include <cstdint>

// Facts the overlay shows or scales by that live above the graphics layer; start-up installs them.
struct OverlayHooks {
    // The room's size, or its first view's port size when it uses views; false without a room.
    bool (*roomSize)(int32_t* width, int32_t* height) = nullptr;
    // The game's major and minor version from its options.
    void (*gameVersion)(int32_t* major, int32_t* minor) = nullptr;
};
void Overlay_SetHooks(const OverlayHooks& hooks);
// The font texture is made the first time text is drawn; the device's shutdown frees it.
void Overlay_FreeFont();

// Starts the overlay's frame unless a bar has begun it since the last drawing (the frame loop's wait
// comes before the scene opens): its bars ("Total" first); and resets the per-frame draw counters.
void Overlay_StartFrame();
// Ends the frame's bars and statistics, handles a press and draws what the flags ask for.
void Overlay_Draw();

// The primitives, in window pixels, valid between the overlay's set-up and restore (and used by the
// audio displays).
void Debug_FillRect(float x, float y, float w, float h, uint32_t colour);
// Draws the formatted text (at most 2047 bytes) at (x, y); returns the distance advanced.
float Debug_DrawText(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The text centred on a width: x = (width + 1 - text width) / 2.
void Debug_DrawTextCentred(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The text four times in the outline colour at (x +- 1, y +- 1), then in its colour at (x, y); returns
// its advance + 2.
float Debug_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The sum of the glyph widths of the first `length` characters.
int32_t Debug_TextWidth(const char* text, int32_t length);
// The overlay font's line height: the height of "@" + 2.
int32_t Debug_LineHeight();
