#include "game/editor/code_drawing.h"

#include <algorithm>
#include <cmath>

#include "engine/core/code/script_helpers.h"
#include "game/console/console_names.h"
#include "game/editor/editor_calls.h"
#include "game/editor/editor_names.h"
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

double TextLength(const ScriptEntry& s, const ScriptValue& text) {
    return s.Call(lang::f_string_length, {text}).Real();
}

void DrawSpriteExt(const ScriptEntry& s, const char* script, int sprite, double frame, double x, double y,
                   double xscale, int colour) {
    lang::CallLateBuiltin(s, script, "draw_sprite_ext", {sprite, frame, x, y, xscale, 1, 0, colour, 1});
}

// One selection highlight: frame 0 of the bar sprite stretched over `columns` columns from (left, top).
void Highlight(const ScriptEntry& s, double left, double top, double columns) {
    DrawSpriteExt(s, "twc_Script_editor_code_draw_select", kBarSprite, 0, left, top, columns, kSelectColour);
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
    for (double i = first; i < last; ++i) {
        const ScriptValue row = Element(tokens, i);
        const double n = Length(s, row);
        const double rowY = originY + i * hSep;
        for (double j = 0; j < n; ++j) {
            const ScriptValue token = Element(row, j);
            const double column = ScriptEntry::Field(token, lang::v_column).Real();
            lang::CallScript(twc_Script_DrawWord, s, {token, originX + wSep * (column - 1), rowY});
        }
        if (n > 0) {
            const double indent = ScriptEntry::Field(Element(row, 0), lang::v_column).Real() - 1;
            for (double k = 0; k < indent; ++k)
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
    Highlight(s, ox + x1 * wSep, oy + y1 * hSep, TextLength(s, Element(page, y1)) - x1);
    for (double i = y1 + 1; i < y2; ++i) Highlight(s, ox, oy + i * hSep, TextLength(s, Element(page, i)));
    Highlight(s, ox, oy + y2 * hSep, x2);
    return s.Return();
}

LANG_SCRIPT(twc_Script_DrawWord) {
    ScriptEntry s("twc_Script_DrawWord", self, other, result, argc, args);
    const ScriptValue token = s.Arg(0);
    const ScriptValue type = ScriptEntry::Field(token, lang::v_type);
    ScriptValue colour(kDefaultWordColour);
    if (lang::Equal(type, ScriptValue(kEndOfFileType))) {
        colour = ScriptEntry::Global(console::v_gBACKGROUND_COLOR);
    } else {
        for (const WordColour& c : kWordColours)
            if (lang::Equal(type, ScriptValue(c.type))) {
                colour = ScriptValue(c.colour);
                break;
            }
    }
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
