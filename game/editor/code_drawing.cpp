#include "game/editor/code_drawing.h"

#include <algorithm>
#include <cmath>

#include "engine/base/utf8.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/ref_string.h"
#include "game/console/console_names.h"
#include "game/editor/editor_calls.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace editor {

namespace {

constexpr int kIndentSprite = 1, kCaretSprite = 2, kBarSprite = 4;
constexpr int kIndentColour = 5, kMarkerColour = 5, kCaretColour = 3, kSelectColour = 1;
constexpr int kDefaultWordColour = 6;
constexpr int kEndOfFileType = 80;

// The colour of a token by its type; the end-of-file token takes the background colour of the moment.
struct WordColour {
    int type;
    int colour;
};
constexpr WordColour kWordColours[] = {
    {4, 9},   {5, 9},                                                      // { }
    {49, 10},                                                              // string
    {50, 15}, {54, 15}, {55, 15}, {56, 15}, {57, 15}, {58, 15},            // number, super, this, true, false, nil
    {48, 13},                                                              // identifier
    {15, 9},  {51, 9},  {52, 9},  {53, 9},  {59, 9},  {60, 9},  {61, 9},   // div, class, else, fn, var, for, if
    {62, 9},  {65, 9},  {66, 9},  {68, 9},  {69, 9},                       // while, and, or, print, return
    {79, 3},                                                               // comment
};

ScriptValue Element(const ScriptValue& array, double index) {
    return ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&array.Raw()), static_cast<int32_t>(index)));
}

double Length(const ScriptEntry& s, const ScriptValue& array) { return s.Call(lang::f_array_length, {array}).Real(); }

void DrawSpriteExt(const ScriptEntry& s, const char* script, int sprite, double frame, double x, double y,
                   double xscale, int colour) {
    lang::Builtin(s, script, lang::b_draw_sprite_ext, {sprite, frame, x, y, xscale, 1, 0, colour, 1});
}

// One selection highlight: frame 0 of the bar sprite stretched over `columns` columns from (left, top).
void Highlight(const ScriptEntry& s, double left, double top, double columns) {
    DrawSpriteExt(s, "twc_Script_editor_code_draw_select", kBarSprite, 0, left, top, columns, kSelectColour);
}

// The columns of a row that reach the screen: the cell of column c (1-based) starts at
// originX + wSep * (c - 1), and the columns from `first` up to, not including, `end` cover the screen's
// width with a column to spare on either side (a glyph or mark may reach past its cell). Nothing right
// of the screen is visited, so a row of any length costs what the view shows of it.
struct ViewColumns {
    double first = -INFINITY, end = INFINITY;
};

ViewColumns ColumnsInView(double originX, double wSep) {
    ViewColumns view;
    if (!(wSep > 0) || !std::isfinite(originX)) return view;
    view.first = std::floor(-originX / wSep);
    view.end = std::floor((ScreenWidth() - originX) / wSep) + 2;
    return view;
}

// The number of characters of a text, counted no further than `limit` (so at most `limit`).
double CharactersUpTo(const ScriptValue& text, double limit) {
    const char* p = text.Text();
    if (!p) return 0;
    double count = 0;
    for (; *p && count < limit; p = Utf8_Next(p)) ++count;
    return count;
}

// The byte length of a string value (0 for anything else).
double ByteLength(const ScriptValue& text) {
    const RValue& raw = text.Raw();
    return raw.Kind() == VALUE_STRING && raw.str ? raw.str->length : 0;
}

// The colour DrawWord gives a token of this type.
ScriptValue ColourOfType(const ScriptValue& type) {
    if (lang::Equal(type, ScriptValue(kEndOfFileType))) return ScriptEntry::Global(console::v_gBACKGROUND_COLOR);
    for (const WordColour& c : kWordColours)
        if (lang::Equal(type, ScriptValue(c.type))) return ScriptValue(c.colour);
    return ScriptValue(kDefaultWordColour);
}

// The index of the first token of a row that can reach column `first`: the last one that starts at or
// before it (tokens lie in column order and do not overlap), or 0.
double FirstTokenInView(const ScriptValue& row, double count, double first) {
    double lo = 0, hi = count; // tokens before lo start at or before `first`; from hi on after it
    while (lo < hi) {
        const double mid = std::floor((lo + hi) / 2);
        if (ScriptEntry::Field(Element(row, mid), lang::v_column).Real() <= first) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo > 0 ? lo - 1 : 0;
}

// Draws the tokens of one row that reach the view's columns. A token wholly in view is drawn by
// DrawWord; of one that reaches past an edge only the characters in view are drawn, at their own
// columns (the font advances one column per character), so a long comment or string costs no more.
void DrawRowWords(const ScriptEntry& s, const ScriptValue& row, double count, const ViewColumns& view, double originX,
                  double wSep, double rowY) {
    for (double j = view.first > 1 ? FirstTokenInView(row, count, view.first) : 0; j < count; ++j) {
        const ScriptValue token = Element(row, j);
        const double column = ScriptEntry::Field(token, lang::v_column).Real();
        if (column >= view.end) break;
        const ScriptValue lexeme = ScriptEntry::Field(token, lang::v_lexeme);
        const double skip = std::max(0.0, view.first - column);
        const double keep = view.end - (column + skip);
        if (skip == 0 && ByteLength(lexeme) <= keep) {
            lang::CallScript(twc_Script_DrawWord, s, {token, originX + wSep * (column - 1), rowY});
            continue;
        }
        if (skip > 0 && CharactersUpTo(lexeme, skip + 1) <= skip) continue; // ends left of the view
        const ScriptValue shown =
            lang::Builtin(s, "twc_Script_editor_code_draw_words", lang::b_string_copy, {lexeme, skip + 1, keep});
        CallGlobalFunction(s, console::v_DrawText, {originX + wSep * (column + skip - 1), rowY,
                                                    ColourOfType(ScriptEntry::Field(token, lang::v_type)), shown});
    }
}

} // namespace

LANG_SCRIPT(twc_Script_editor_code_draw_errors) {
    static const char* const kName = "twc_Script_editor_code_draw_errors";
    ScriptEntry s(kName, self, other, result, argc, args);
    const double originX = s.Arg(0).Real(), originY = s.Arg(1).Real();
    const double wSep = s.Self(v_wSep).Real(), hSep = s.Self(v_hSep).Real();
    const ScriptValue list = ScriptEntry::Global(lang::v_CODE_ERROR_ARRAY_LIST);
    const double count = Length(s, list);
    for (double i = 0; i < count; ++i) {
        const ScriptValue entry = Element(list, i);
        double markX = originX;
        const double markY = originY + hSep * (ScriptEntry::Field(entry, lang::v_line).Real() - 1);
        const int colour = static_cast<int>(std::trunc(ScriptEntry::Field(s.Self(v_errors), v_blink).Real()));
        const ScriptValue column = ScriptEntry::Field(entry, lang::v_column);
        const ScriptValue width = ScriptEntry::Field(entry, lang::v_width);
        if (lang::Equal(column, ScriptValue(-1)) || width.Kind() == VALUE_UNDEFINED) {
            DrawSpriteExt(s, kName, kBarSprite, 0, markX, markY, ScreenWidth(), colour);
        } else {
            markX += wSep * (column.Real() - 1);
            DrawSpriteExt(s, kName, kBarSprite, 0, markX, markY, width.Real(), colour);
        }
    }
    return s.Return();
}

LANG_SCRIPT(twc_Script_editor_code_draw_words) {
    ScriptEntry s("twc_Script_editor_code_draw_words", self, other, result, argc, args);
    const double originX = s.Arg(0).Real(), originY = s.Arg(1).Real();
    const double wSep = s.Self(v_wSep).Real(), hSep = s.Self(v_hSep).Real();
    const ScriptValue tokens = s.Self(lang::v_tokens);
    const double first = std::max(0.0, s.Self(v_yScroll).Real());
    const double last = std::min(first + s.Self(v_showCount).Real(), Length(s, tokens));
    const ViewColumns view = ColumnsInView(originX, wSep);
    for (double i = first; i < last; ++i) {
        const ScriptValue row = Element(tokens, i);
        const double n = Length(s, row);
        const double rowY = originY + i * hSep;
        DrawRowWords(s, row, n, view, originX, wSep, rowY);
        if (n > 0) {
            // Mark k stands in column k + 1.
            const double indent = ScriptEntry::Field(Element(row, 0), lang::v_column).Real() - 1;
            const double marksEnd = std::min(indent, view.end - 1);
            for (double k = std::max(0.0, view.first - 1); k < marksEnd; ++k)
                CallGlobalFunction(s, console::v_DrawSprite, {kIndentSprite, 0, originX + wSep * k, rowY, kIndentColour});
        }
    }
    return s.Return();
}

LANG_SCRIPT(twc_Script_editor_code_draw_other) {
    static const char* const kName = "twc_Script_editor_code_draw_other";
    ScriptEntry s(kName, self, other, result, argc, args);
    const double ox = s.Arg(0).Real(), oy = s.Arg(1).Real();
    const double wSep = s.Self(v_wSep).Real(), hSep = s.Self(v_hSep).Real();
    CallGlobalFunction(s, console::v_DrawText, {ox, oy - hSep, kMarkerColour, "---Start of File---"});
    CallGlobalFunction(s, console::v_DrawText,
                       {ox, oy + Length(s, s.Self(v_page)) * hSep, kMarkerColour, "---End of File---"});
    const ScriptValue cursor = s.Self(v_cursor);
    const double cx = ox + ScriptEntry::Field(cursor, v_x).Real() * wSep;
    const double cy = oy + ScriptEntry::Field(cursor, v_y).Real() * hSep;
    const double frame = std::trunc(ScriptEntry::Field(cursor, v_blink).Real());
    DrawSpriteExt(s, kName, kCaretSprite, frame, cx, cy, 1, kCaretColour);
    return s.Return();
}

LANG_SCRIPT(twc_Script_editor_code_draw_select) {
    ScriptEntry s("twc_Script_editor_code_draw_select", self, other, result, argc, args);
    const double ox = s.Arg(0).Real(), oy = s.Arg(1).Real();
    const double wSep = s.Self(v_wSep).Real(), hSep = s.Self(v_hSep).Real();
    const ScriptValue cursor = s.Self(v_cursor);
    const ScriptValue page = s.Self(v_page);
    const double x = ScriptEntry::Field(cursor, v_x).Real(), y = ScriptEntry::Field(cursor, v_y).Real();
    const double sx = ScriptEntry::Field(cursor, v_sx).Real(), sy = ScriptEntry::Field(cursor, v_sy).Real();
    if (lang::Equal(ScriptValue(y), ScriptValue(sy))) {
        const double x1 = std::min(x, sx), x2 = std::max(x, sx);
        Highlight(s, ox + x1 * wSep, oy + y * hSep, x2 - x1);
        return s.Return();
    }
    // Ordered by row alone.
    double x1 = x, y1 = y, x2 = sx, y2 = sy;
    if (y > sy) {
        x1 = sx;
        y1 = sy;
        x2 = x;
        y2 = y;
    }
    // A bar from caret column `from` to the end of a row. Its characters are counted only as far as the
    // screen reaches (caret column c starts at ox + c * wSep), so a long row costs no more; a bar that
    // reaches past the screen's right edge still does.
    const double screenEnd = wSep > 0 ? std::ceil((ScreenWidth() - ox) / wSep) : INFINITY;
    const auto toRowEnd = [&](double row, double from) {
        const double limit = std::max(screenEnd, from) + 1;
        Highlight(s, ox + from * wSep, oy + row * hSep, CharactersUpTo(Element(page, row), limit) - from);
    };
    toRowEnd(y1, x1);
    // The rows between: only those whose bar reaches the screen.
    double from = y1 + 1, to = y2;
    if (hSep > 0) {
        from = std::max(from, std::floor(-oy / hSep));
        to = std::min(to, std::ceil((ScreenHeight() - oy) / hSep));
    }
    for (double i = from; i < to; ++i) toRowEnd(i, 0);
    Highlight(s, ox, oy + y2 * hSep, x2);
    return s.Return();
}

LANG_SCRIPT(twc_Script_DrawWord) {
    ScriptEntry s("twc_Script_DrawWord", self, other, result, argc, args);
    const ScriptValue token = s.Arg(0);
    const ScriptValue colour = ColourOfType(ScriptEntry::Field(token, lang::v_type));
    CallGlobalFunction(s, console::v_DrawText, {s.Arg(1), s.Arg(2), colour, ScriptEntry::Field(token, lang::v_lexeme)});
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_ide_code_drawing) {
    ScriptEntry s("twc_GlobalScript_script_ide_code_drawing", self, other, result, argc, args);
    lang::DefineGlobalFunction(self, v_editor_code_draw_errors, twc_Script_editor_code_draw_errors);
    lang::DefineGlobalFunction(self, v_editor_code_draw_words, twc_Script_editor_code_draw_words);
    lang::DefineGlobalFunction(self, v_editor_code_draw_other, twc_Script_editor_code_draw_other);
    lang::DefineGlobalFunction(self, v_editor_code_draw_select, twc_Script_editor_code_draw_select);
    lang::DefineGlobalFunction(self, v_DrawWord, twc_Script_DrawWord);
    return s.Return();
}

} // namespace editor
