#include "engine/render/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/base/hash_newlines.h"
#include "engine/base/utf8.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/builtin_images_font.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/platform/debug_overlay_state.h"
#include "engine/render/draw_state.h"
#include "engine/render/font.h"
#include "engine/render/font_table.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/world/game_resets.h"

namespace {

constexpr int32_t kNoWrapWidth = 10000000;

bool g_viewCulling = true;
int64_t g_laidOut = 0; // Text_LaidOutCodePoints

struct TextState {
    int32_t font = -1;
    int32_t halign = 0;
    int32_t valign = 0;
    std::unique_ptr<CFontTW> defaultFont;
    int32_t overlayTexture = -1; // the overlay sheet's page (the debug font's page)
    uint32_t (*defaultColour)() = nullptr;
};

TextState& State() {
    static TextState state;
    return state;
}

bool IsLineBreak(uint32_t c) { return c == 0x0A || c == 0x0D; }

// Split with the font in use; a negative separation becomes the line height.
CFontTW* Prepare(const char* text, int32_t wrapWidth, int32_t* separation, TextLines& lines) {
    CFontTW* font = Text_FontInUse();
    Text_SplitLines(text, wrapWidth, lines);
    if (*separation < 0) *separation = font->GetLineHeight();
    return font;
}

uint32_t DrawColour24() { return Draw_GetColour() & 0xFFFFFFu; }

// The overlay's timing bar "Text" around a drawing in the draw colour. A frame whose bars are used up
// refuses the bar; then nothing is ended either, so that no enclosing bar is closed early.
class TextBar {
public:
    TextBar() {
        int32_t before = 0, after = 0;
        TimingBars(&before);
        TimingBar_Begin(0xFFFF00u, "Text");
        TimingBars(&after);
        m_open = after > before;
    }
    ~TextBar() {
        if (m_open) TimingBar_End();
    }
    TextBar(const TextBar&) = delete;
    TextBar& operator=(const TextBar&) = delete;

private:
    bool m_open = false;
};

[[maybe_unused]] const bool s_textResetInstalled = (Game_SetTextResetHook(Text_ResetDrawState), true);

} // namespace

int32_t Utf32Length(const uint32_t* text) {
    int32_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

bool Text_IsBreakSpace(uint32_t c) {
    return c == 0 || (c >= 0x0A && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D) || c == 0x2028 || c == 0x2029 ||
           c == 0x205F || c == 0x3000;
}

void Text_SetDefaultColourSource(uint32_t (*source)()) { State().defaultColour = source; }

void Text_CreateDefaultFont() {
    TextState& s = State();
    if (s.defaultFont) return;
    s.defaultFont = std::make_unique<CFontTW>();
    if (GameHeader_IsVersionTwoMode()) {
        s.defaultFont->CreateFromDescription();
        return;
    }
    if (s.overlayTexture < 0 || !Texture_Exists(s.overlayTexture)) {
        const std::vector<uint8_t> sheet = OverlayFont_DrawSheet();
        s.overlayTexture =
            Texture_CreateFromPixels(kOverlayFontSheetWidth, kOverlayFontSheetHeight, sheet.data(), sheet.size());
    }
    s.defaultFont->CreateDebugFont(OverlayFont_GlyphTable(), kOverlayFontFirst, kOverlayFontLast, s.overlayTexture);
}

CFontTW* Text_FontInUse() {
    if (CFontTW* f = Font_Data(State().font)) return f;
    Text_CreateDefaultFont();
    return State().defaultFont.get();
}

void Text_SetFont(int32_t font) {
    if (Font_Exists(font)) {
        State().font = font;
        return;
    }
    Text_CreateDefaultFont();
    State().font = -1;
}
int32_t Text_GetFont() { return State().font; }
void Text_SetHalign(int32_t value) { State().halign = value == 1 || value == 2 ? value : 0; }
void Text_SetValign(int32_t value) { State().valign = value == 1 || value == 2 ? value : 0; }
int32_t Text_GetHalign() { return State().halign; }
int32_t Text_GetValign() { return State().valign; }

void Text_ResetDrawState() {
    TextState& s = State();
    s.font = -1;
    s.halign = s.valign = 0;
    Draw_SetColour(s.defaultColour ? s.defaultColour() : 0u);
    Draw_SetAlpha(1.0);
}

void Text_Free() {
    TextState& s = State();
    s.overlayTexture = -1;
    s.defaultFont.reset();
    Text_ResetDrawState();
}

void Text_SplitLines(const char* text, int32_t wrapWidth, TextLines& lines) {
    lines.Clear();
    if (!text) return;
    // Outside version-2 mode "#" breaks lines: convert a copy, never the caller's text.
    std::string copy;
    if (!GameHeader_IsVersionTwoMode()) {
        copy = text;
        ConvertHashNewlines(copy.data());
        text = copy.c_str();
    }
    for (const char* p = text; *p;) lines.buffer.push_back(Utf8_Decode(&p));
    const size_t count = lines.buffer.size();
    g_laidOut += static_cast<int64_t>(count);
    lines.buffer.push_back(0);
    std::vector<uint32_t>& b = lines.buffer;

    const int64_t width = wrapWidth < 0 ? kNoWrapWidth : wrapWidth;
    CFontTW* font = Text_FontInUse();
    size_t start = 0;
    while (start < count) {
        size_t pos = start;
        while (pos < count && b[pos] == 0x20) ++pos;
        int64_t sum = 0;
        size_t end = pos;
        while (end < count && sum < width && !IsLineBreak(b[end])) sum += font->GetShift(b[end++]);
        if (sum > width) --end;

        size_t cut = end;
        if (end < count && IsLineBreak(b[end])) {
            cut = end;
        } else if (end == start) {
            DebugConsole->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, wrapWidth,
                                 "");
            return;
        } else if (end < count && !Text_IsBreakSpace(b[end])) {
            size_t space = 0;
            for (size_t k = end - 1; k > start; --k)
                if (b[k] == 0x20) {
                    space = k;
                    break;
                }
            if (space > start) {
                cut = space;
            } else {
                cut = end;
                while (!Text_IsBreakSpace(b[cut])) ++cut;
            }
        }
        const uint32_t cutChar = b[cut];
        size_t lineEnd = cut;
        while (lineEnd > start && Text_IsBreakSpace(b[lineEnd - 1])) --lineEnd;
        b[lineEnd] = 0;
        lines.Add(start);
        start = cut + 1;
        // The second character of a CR LF or LF CR pair starts no line of its own.
        if (start < count && IsLineBreak(cutChar) && IsLineBreak(b[start]) && b[start] != cutChar) ++start;
    }
}

namespace {

// The next code point at p, as Utf8_Decode reads it (p before the end).
uint32_t NextCodePoint(const char*& p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x80) {
        ++p;
        return byte;
    }
    return Utf8_Decode(&p);
}

// Whether the eight bytes at p are ASCII and none is a line break.
bool AsciiWithoutBreaks(const char* p) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;
    uint64_t word;
    std::memcpy(&word, p, 8);
    auto hasByte = [&](uint64_t byte) {
        const uint64_t x = word ^ (kOnes * byte);
        return ((x - kOnes) & ~x & kHighBits) != 0;
    };
    return (word & kHighBits) == 0 && !hasByte(0x0A) && !hasByte(0x0D);
}

// Steps over the code points from p (before `end`, the text's terminator) to just past the first line
// break, or to the end; *breakChar is that break, or 0 at the end.
const char* SkipToLineBreak(const char* p, const char* end, uint32_t* breakChar) {
    *breakChar = 0;
    while (p < end) {
        while (end - p >= 8 && AsciiWithoutBreaks(p)) p += 8;
        if (p >= end) break;
        const uint32_t c = NextCodePoint(p);
        if (IsLineBreak(c)) {
            *breakChar = c;
            break;
        }
    }
    return p;
}

// Whether a code point other than a break space comes before the next line break (or the end).
bool LineHasMoreInk(const char* p, const char* end) {
    while (p < end) {
        const uint32_t c = NextCodePoint(p);
        if (IsLineBreak(c)) return false;
        if (!Text_IsBreakSpace(c)) return true;
    }
    return false;
}

// Past a line break: the other break of a CR LF or LF CR pair starts no line of its own.
const char* SkipPairedBreak(const char* p, const char* end, uint32_t breakChar) {
    if (breakChar == 0 || p >= end) return p;
    const char* next = p;
    const uint32_t c = NextCodePoint(next);
    return IsLineBreak(c) && c != breakChar ? next : p;
}

// Text_DrawColour for what most text is: version-2 mode (no "#" line breaks), no wrapping, left and
// top alignment, corner colours that do not change along a line, and a sprite font (each glyph a frame
// drawn through CSprite::DrawGeneral, which passes over frames that lie wholly outside the view
// bounds). Only the part of the text such frames can show is laid out and drawn: glyphs are read up to
// the first that lies, with every glyph after it, to the right of the view; a line whose frames lie
// above or below the view is only stepped over, and reading ends at the first below it. What reaches
// the screen is what the general path draws. False, having drawn nothing, when the text or the state
// is not such, or when a line could be long enough for the general path to break it (its width in
// glyph shifts reaching kNoWrapWidth).
bool DrawColourInView(float x, float y, const char* text, int32_t separation, uint32_t c1, uint32_t c2,
                      uint32_t c3, uint32_t c4, float alpha) {
    if (!g_viewCulling || !text || !GameHeader_IsVersionTwoMode() || c1 != c2 || c4 != c3) return false;
    CFontTW* font = Text_FontInUse();
    if (separation < 0) separation = font->GetLineHeight();
    const float sx = font->xscale, sy = font->yscale;
    if (font->sprite < 0 || !(sx > 0.0f) || !(sy > 0.0f) || separation < 0 || !Sprite_GeneralDrawsCull())
        return false;
    CSprite* spr = Sprite_Data(font->sprite);
    if (!spr || spr->kind != kSpriteBitmap || spr->frameCount <= 0) return false;
    int32_t maxShift = 0, minOffset = 0;
    for (const FontGlyph& g : font->glyphs) {
        if (g.shift < 0) return false;
        maxShift = std::max<int32_t>(maxShift, g.shift);
        minOffset = std::min<int32_t>(minOffset, g.offset);
    }
    const size_t length = std::strlen(text);
    if (static_cast<double>(length) * maxShift >= kNoWrapWidth) return false;

    const ViewBounds& view = Graphics_UpdateViewBounds();
    const auto minX = static_cast<float>(view.minX), maxX = static_cast<float>(view.maxX);
    const auto minY = static_cast<float>(view.minY), maxY = static_cast<float>(view.maxY);
    const auto frameW = static_cast<float>(spr->width), frameH = static_cast<float>(spr->height);
    static std::vector<uint32_t> shown; // the line's glyphs from the first inside the view
    const char* p = text;
    const char* const end = text + length;
    while (p < end) {
        // Every frame of the line has the centre height and radius of this one (CFontTW::DrawLineColour
        // draws each at the line's y less the ascender).
        const float frameY = y - static_cast<float>(font->ascenderOffset) * sy;
        const CSprite::CullCircle row = CSprite::GeneralCullCircle(frameW, frameH, 0.0f, frameY, sx, sy, 0.0f);
        uint32_t breakChar = 0;
        if (row.y - maxY > row.r) return true; // below the view, and every later line lower still
        if (minY - row.y > row.r) {
            p = SkipPairedBreak(SkipToLineBreak(p, end, &breakChar), end, breakChar);
            y += static_cast<float>(separation);
            continue;
        }
        shown.clear();
        float pen = x, first = x;
        bool started = false; // a glyph of the line has met the view
        bool cut = false;     // the rest of the line lies right of the view, or after a code point 0
        while (p < end) {
            const char* at = p;
            const uint32_t c = NextCodePoint(p);
            ++g_laidOut;
            if (IsLineBreak(c)) {
                breakChar = c;
                break;
            }
            if (c == 0) {
                cut = true;
                break;
            }
            const FontGlyph* g = font->GetGlyph(c);
            if (!g) {
                if (started) shown.push_back(c);
                continue;
            }
            if (g->codePoint != 0x20) {
                const float ox = static_cast<float>(g->offset) * sx;
                const float cx = CSprite::GeneralCullCircle(frameW, frameH, pen + ox, frameY, sx, sy, 0.0f).x;
                if (!started && minX - cx <= row.r && cx - maxX <= row.r) {
                    started = true;
                    first = pen;
                }
                // No glyph from here on can come back into the view (a pixel to spare for rounding).
                const float leftmostX = pen + static_cast<float>(minOffset) * sx;
                const float leftmost = CSprite::GeneralCullCircle(frameW, frameH, leftmostX, frameY, sx, sy, 0.0f).x;
                if (leftmost - maxX > row.r + 1.0f) {
                    cut = true;
                    p = at;
                    break;
                }
            }
            if (started) shown.push_back(c);
            pen += static_cast<float>(g->shift) * sx;
        }
        // The general path leaves the break spaces that end a line out of it.
        if (!shown.empty() && Text_IsBreakSpace(shown.back()) && !(cut && LineHasMoreInk(p, end)))
            while (!shown.empty() && Text_IsBreakSpace(shown.back())) shown.pop_back();
        if (cut) p = SkipToLineBreak(p, end, &breakChar);
        p = SkipPairedBreak(p, end, breakChar);
        if (!shown.empty()) {
            shown.push_back(0);
            font->DrawLineColour(first, y, shown.data(), c1, c2, c3, c4, alpha);
        }
        y += static_cast<float>(separation);
    }
    return true;
}

} // namespace

void Text_SetViewCulling(bool on) { g_viewCulling = on; }

int64_t Text_LaidOutCodePoints() { return g_laidOut; }

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth) {
    const TextBar bar;
    TextLines lines;
    CFontTW* font = Prepare(text, wrapWidth, &separation, lines);
    const auto n = static_cast<int32_t>(lines.Count());
    const int32_t valign = State().valign, halign = State().halign;
    if (valign == 1) y -= static_cast<float>((n * separation) / 2);
    else if (valign == 2) y -= static_cast<float>(n * separation);
    const uint32_t colour = DrawColour24();
    const auto alpha = static_cast<float>(Draw_GetAlpha());
    for (size_t i = 0; i < lines.Count(); ++i) {
        const uint32_t* line = lines.Line(i);
        if (*line) {
            int32_t offset = 0;
            if (halign == 1) offset = -(font->GetTextWidth(line) / 2);
            else if (halign == 2) offset = -font->GetTextWidth(line);
            font->DrawLine(x + static_cast<float>(offset), y, line, colour, alpha);
        }
        y += static_cast<float>(separation);
    }
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    if (wrapWidth < 0 && State().halign == 0 && State().valign == 0 &&
        DrawColourInView(x, y, text, separation, c1, c2, c3, c4, alpha))
        return;
    TextLines lines;
    CFontTW* font = Prepare(text, wrapWidth, &separation, lines);
    const auto n = static_cast<int32_t>(lines.Count());
    const int32_t valign = State().valign, halign = State().halign;
    if (valign == 1) y -= static_cast<float>((n * separation) / 2);
    else if (valign == 2) y -= static_cast<float>(n * separation);
    for (size_t i = 0; i < lines.Count(); ++i) {
        const uint32_t* line = lines.Line(i);
        if (*line) {
            int32_t offset = 0;
            if (halign == 1) offset = -(font->GetTextWidth(line) / 2);
            else if (halign == 2) offset = -font->GetTextWidth(line);
            font->DrawLineColour(x + static_cast<float>(offset), y, line, c1, c2, c3, c4, alpha);
        }
        y += static_cast<float>(separation);
    }
}

namespace {

template <typename DrawFn>
void DrawTransformedLines(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float sx,
                          float sy, float angle, DrawFn draw) {
    TextLines lines;
    CFontTW* font = Prepare(text, wrapWidth, &separation, lines);
    const double t = static_cast<double>(angle) * 3.1415927 / 180.0;
    const auto s = static_cast<float>(std::sin(t)), c = static_cast<float>(std::cos(t));
    const float stepX = s * sy * static_cast<float>(separation), stepY = c * sy * static_cast<float>(separation);
    const auto n = static_cast<float>(lines.Count());
    const int32_t valign = State().valign, halign = State().halign;
    if (valign == 1) {
        x -= n * stepX * 0.5f;
        y -= n * stepY * 0.5f;
    } else if (valign == 2) {
        x -= n * stepX;
        y -= n * stepY;
    }
    const float gx = font->xscale * sx, gy = font->yscale * sy;
    for (size_t i = 0; i < lines.Count(); ++i) {
        const uint32_t* line = lines.Line(i);
        if (*line) {
            float h = 0.0f;
            if (halign == 1) h = -(static_cast<float>(font->GetTextWidth(line)) * sx * 0.5f);
            else if (halign == 2) h = -(static_cast<float>(font->GetTextWidth(line)) * sx);
            draw(*font, x + h * c, y - h * s, line, gx, gy);
        }
        x += stepX;
        y += stepY;
    }
}

} // namespace

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                          float yscale, float angle) {
    const TextBar bar;
    const uint32_t colour = DrawColour24();
    const auto alpha = static_cast<float>(Draw_GetAlpha());
    DrawTransformedLines(x, y, text, separation, wrapWidth, xscale, yscale, angle,
                         [&](CFontTW& f, float px, float py, const uint32_t* line, float gx, float gy) {
                             f.DrawLineTransformed(px, py, line, gx, gy, angle, colour, alpha);
                         });
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
    DrawTransformedLines(x, y, text, separation, wrapWidth, xscale, yscale, angle,
                         [&](CFontTW& f, float px, float py, const uint32_t* line, float gx, float gy) {
                             f.DrawLineTransformedColour(px, py, line, gx, gy, angle, c1, c2, c3, c4, alpha);
                         });
}

int32_t Text_StringWidth(const char* text, int32_t, int32_t wrapWidth) {
    TextLines lines;
    CFontTW* font = Text_FontInUse();
    Text_SplitLines(text, wrapWidth, lines);
    int32_t widest = 0;
    for (size_t i = 0; i < lines.Count(); ++i) widest = std::max(widest, font->GetTextWidth(lines.Line(i)));
    return widest;
}

int32_t Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth) {
    TextLines lines;
    CFontTW* font = Prepare(text, wrapWidth, &separation, lines);
    const auto n = static_cast<int32_t>(lines.Count());
    return n == 0 ? 0 : font->GetLineHeight() + separation * (n - 1);
}
