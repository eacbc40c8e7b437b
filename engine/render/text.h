// Text layout and drawing: the text draw state (current font, horizontal and vertical alignment), the
// default font, and the operations that split a UTF-8 text into lines (at CR and LF, and when a wrap
// width is given at spaces) and draw or measure them in the font in use.
//
// The font in use is the current font when it exists, else the default font, made on first use: the
// embedded font in version-2 mode, else the debug font on the overlay font sheet. Outside version-2
// mode "#" is a line break and "\#" a "#" (a copy of the text is converted; the caller's text is never
// changed).
//
// A negative separation means the font's line height; a negative wrap width means no wrapping.
// Colours are 24-bit, alpha 0..1, angles in degrees.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontTW;

// A split text: the code points of the whole text (each line's break overwritten by 0) and where each
// line starts.
struct TextLines {
    std::vector<uint32_t> buffer;
    std::vector<size_t> starts;

    size_t Count() const { return starts.size(); }
    const uint32_t* Line(size_t i) const { return buffer.data() + starts[i]; }
    void Add(size_t start) { starts.push_back(start); }
    void Clear() {
        buffer.clear();
        starts.clear();
    }
};

// Text_Draw and Text_DrawTransformed draw inside the overlay's timing bar "Text" (debug_overlay_state.h).
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                          float yscale, float angle);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);
// Width of the widest line (the separation is not used).
int32_t Text_StringWidth(const char* text, int32_t separation, int32_t wrapWidth);
// 0 for no lines, else line height + separation x (lines - 1).
int32_t Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth);

// An existing font becomes the current font; anything else makes the default font and stores -1.
void Text_SetFont(int32_t font);
int32_t Text_GetFont();
// 1 and 2 are kept, anything else is 0.
void Text_SetHalign(int32_t value);
void Text_SetValign(int32_t value);
int32_t Text_GetHalign();
int32_t Text_GetValign();
// Current font -1, alignments 0, the draw colour the game's default and the draw alpha 1.
void Text_ResetDrawState();
// Shutdown: deletes the default font, forgets the overlay sheet's texture and resets the draw state.
void Text_Free();
// Makes the default font unless it exists.
void Text_CreateDefaultFont();
// The font in use (the default font made when needed).
CFontTW* Text_FontInUse();

// The game's default draw colour, for Text_ResetDrawState (the start-up code installs its source; black
// without one).
void Text_SetDefaultColourSource(uint32_t (*source)());

// Text_DrawColour lays out and draws only the part of a text the view can show when it draws in a sprite
// font, unwrapped, left and top aligned, in colours that do not change along a line, in version-2 mode:
// the glyphs whose frames the sprite's own view test would pass over are not handed to the font, and
// the lines past the view's bottom are not read. The picture is the same. Test hook: false lays out
// every text whole.
void Text_SetViewCulling(bool on);
// The code points text operations have laid out so far (split into lines, or read by the culling path
// above): a measure of their work.
int64_t Text_LaidOutCodePoints();

// Splits a text with the font in use. A wrap width of 0 or more wraps; a character that cannot fit an
// empty line writes a message to the debug console and ends the split.
void Text_SplitLines(const char* text, int32_t wrapWidth, TextLines& lines);
bool Text_IsBreakSpace(uint32_t c);
// Code points before the terminating 0.
int32_t Utf32Length(const uint32_t* text);
