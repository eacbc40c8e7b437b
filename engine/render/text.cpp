#include "engine/render/text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/base/hash_newlines.h"
#include "engine/base/utf8.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/builtin_images_font.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/draw_state.h"
#include "engine/render/font.h"
#include "engine/render/font_table.h"
#include "engine/world/game_resets.h"

namespace {

constexpr int32_t kNoWrapWidth = 10000000;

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

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth) {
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
