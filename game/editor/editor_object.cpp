/*
 * Builds the code editor instance and runs its frame. Create loads the first tab's text and
 * tokens, makes the scanner, compiler, cursor, typer and error panel records, and binds four
 * handlers. Update then passes a step's input through the editing scripts in a fixed order, Draw
 * paints the page and Hud paints what lies over it. The handlers share the instance's fields,
 * above all the panel's show: while it is set, Update stops early and Draw paints nothing.
 */
#include "game/editor/editor_object.h"

#include <cmath>

#include "engine/core/code/builtin_variables.h"
#include "engine/core/instance_selection.h"
#include "game/console/console_names.h"
#include "game/console/palette.h"
#include "game/editor/code_commands.h"
#include "game/editor/code_drawing.h"
#include "game/editor/code_exchange.h"
#include "game/editor/code_hud.h"
#include "game/editor/code_scroll.h"
#include "game/editor/code_source.h"
#include "game/editor/code_typing.h"
#include "game/editor/editor_calls.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/common_scripts.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace editor {

namespace {

// `new` of the constructor that a global variable holds, with these arguments.
ScriptValue New(const ScriptEntry& s, const NameIdRef& constructor, std::initializer_list<ScriptValue> args) {
    std::vector<RValue*> pointers;
    ScriptValue function = ScriptEntry::Global(constructor);
    // `new` takes the constructor as its first argument and the constructor's own arguments after
    // it. Making the Cursor with {0, 0} therefore passes three pointers.
    pointers.push_back(&function.Raw());
    for (const ScriptValue& a : args) pointers.push_back(const_cast<RValue*>(&a.Raw()));
    ScriptValue out;
    Builtin_CallByIndex(s.SelfObject(), s.OtherObject(), out.Raw(), static_cast<int>(pointers.size()), lang::f_new.id,
                        pointers.data());
    return out;
}

// The error panel is open: the last frame's panel drawing left its `show` set.
bool PanelOpen(const ScriptEntry& s) { return lang::Truth(FieldOrUndefined(s.Self(v_errors), v_show)); }

} // namespace

LANG_SCRIPT(twc_Object_obj_ide_editor_code_Create_0) {
    static const char* const kName = "twc_Object_obj_ide_editor_code_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    lang::CallScript(lang::twc_Script_singletoid, s, {});
    // singletoid can leave this instance flagged as deleted. The rest must then not run, or it
    // would build records and bind handlers for an instance that is on its way out.
    if (Instance_GetFlags(self) & kInstanceFlagDeleted) return s.Return();
    s.SetSelf(v_tab, 0);
    s.SetSelf(v_maxTabs, kMaxTabs);
    const ScriptValue tab = s.Self(v_tab);
    const ScriptValue text = ScriptEntry::Global(v_gSOURCE_TEXT_ARRAY);
    const ScriptValue tokens = ScriptEntry::Global(v_gSOURCE_TOKENS_ARRAY);
    // page and tokens are taken from the two source globals with the same tab index, which keeps
    // text and tokens of one tab together.
    s.SetSelf(v_page, ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&text.Raw()), tab.Int())));
    s.SetSelf(lang::v_tokens, ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&tokens.Raw()), tab.Int())));
    s.SetSelf(lang::v_scanner, New(s, lang::v_Scanner, {}));
    s.SetSelf(lang::v_compiler, New(s, lang::v_Compiler, {}));
    // Takes no arguments, so what it needs from the editor must already be on the instance; hence
    // its place after the page, tokens, scanner and compiler.
    lang::CallScript(twc_Script_PageUpdateTokens, s, {});
    s.SetSelf(v_x, 1);
    s.SetSelf(v_y, 9);
    s.SetSelf(v_wSep, 4);
    s.SetSelf(v_hSep, 6);
    s.SetSelf(v_xScroll, 0);
    // A negative start leaves a gap above the text: ViewOrigin gives oy = 9 + 2 * 6 = 21, two rows
    // below y.
    s.SetSelf(v_yScroll, -2);
    // Reads hSep back, so that must be set first. For a screen 128 high, 128 / 6 is rounded up to
    // 22 and the result is 19 rows.
    s.SetSelf(v_showCount, std::ceil(ScreenHeight() / s.Self(v_hSep).Real()) - 3);
    s.SetSelf(v_cursor, New(s, v_Cursor, {0, 0}));
    s.SetSelf(v_typer, New(s, v_Typer, {}));
    s.SetSelf(v_errors, New(s, v_CodeErrors, {}));
    s.SetSelf(v_syntaxCheck, 0);
    // room_speed is the number of steps per second, so the syntax check waits about one second
    // after the last scan. At 60 that is 60 steps.
    s.SetSelf(v_syntaxCheckWait, 1 * lang::GetBuiltinVariable(s, kName, lang::bv_room_speed).Real());
    // The handlers are bound last, once the fields they read have been filled.
    lang::DefineGlobalFunction(self, lang::v_Init, twc_Script_Init_twc_Object_obj_ide_editor_code_Create_0);
    lang::DefineGlobalFunction(self, v_Update, twc_Script_Update_twc_Object_obj_ide_editor_code_Create_0);
    lang::DefineGlobalFunction(self, console::v_Draw, twc_Script_Draw_twc_Object_obj_ide_editor_code_Create_0);
    lang::DefineGlobalFunction(self, v_Hud, twc_Script_Hud_twc_Object_obj_ide_editor_code_Create_0);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_editor_code_PreCreate_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_code_PreCreate_0", self, other, result, argc, args);
    lang::Builtin(s, "twc_Object_obj_ide_editor_code_PreCreate_0", lang::b_event_inherited, {});
    return s.Return();
}

LANG_SCRIPT(twc_Script_Init_twc_Object_obj_ide_editor_code_Create_0) {
    ScriptEntry s("twc_Script_Init_twc_Object_obj_ide_editor_code_Create_0", self, other, result, argc, args);
    lang::CallScript(console::twc_Script_PaletteChange, s, {32, 0});
    // Starts the count afresh, so the next background compile is a full wait away whatever the
    // count stood at before.
    s.SetSelf(v_syntaxCheck, 0);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Update_twc_Object_obj_ide_editor_code_Create_0) {
    ScriptEntry s("twc_Script_Update_twc_Object_obj_ide_editor_code_Create_0", self, other, result, argc, args);
    // The panel is updated even while it is open, before the test that stops the step. The typer,
    // the editing scripts and the syntax count all stand still until it closes.
    CallRecordMethod(s, s.Self(v_errors), v_Update, {});
    if (PanelOpen(s)) return s.Return();
    // Must come before the handlers, since editor_code_write tests the typer's press field to
    // decide whether the step takes a character.
    CallRecordMethod(s, s.Self(v_typer), v_Update, {});
    // Runs before the edit, so a key press first rescans the row as it was. If editor_code_write
    // then inserts a character it scans again, and the step ends with tokens that match the new
    // text.
    lang::CallScript(twc_Script_editor_code_syntax, s, {});
    lang::CallScript(twc_Script_editor_code_move, s, {});
    lang::CallScript(twc_Script_editor_code_write, s, {});
    lang::CallScript(twc_Script_editor_code_scroll, s, {});
    lang::CallScript(twc_Script_editor_code_other, s, {});
    // Comes after the handlers, so they have finished with the typer's state for this step.
    CallRecordMethod(s, s.Self(v_typer), v_Release, {});
    return s.Return();
}

LANG_SCRIPT(twc_Script_Draw_twc_Object_obj_ide_editor_code_Create_0) {
    ScriptEntry s("twc_Script_Draw_twc_Object_obj_ide_editor_code_Create_0", self, other, result, argc, args);
    double ox = 0, oy = 0;
    ViewOrigin(s, &ox, &oy);
    if (PanelOpen(s)) return s.Return();
    // Later calls paint over earlier ones: the selection goes down first and the words last, so
    // that the text stays readable on top.
    lang::CallScript(twc_Script_editor_code_draw_select, s, {ox, oy});
    lang::CallScript(twc_Script_editor_code_draw_errors, s, {ox, oy});
    lang::CallScript(twc_Script_editor_code_draw_other, s, {ox, oy});
    lang::CallScript(twc_Script_editor_code_draw_words, s, {ox, oy});
    return s.Return();
}

LANG_SCRIPT(twc_Script_Hud_twc_Object_obj_ide_editor_code_Create_0) {
    ScriptEntry s("twc_Script_Hud_twc_Object_obj_ide_editor_code_Create_0", self, other, result, argc, args);
    const ScriptValue row = ScriptEntry::Field(s.Self(v_cursor), v_y);
    const ScriptValue lines = s.Call(lang::f_array_length, {s.Self(v_page)});
    // Rows count from 0 and the display from 1: row 0 of a 12-line page reads "Line: 1/12". The
    // numbers go through string first so that Add joins text.
    ScriptValue text = lang::Add(ScriptValue("Line: "), s.Call(lang::f_string, {lang::Add(row, ScriptValue(1))}));
    text = lang::Add(text, ScriptValue("/"));
    text = lang::Add(text, s.Call(lang::f_string, {lines}));
    CallGlobalFunction(s, console::v_DrawText, {1, ScreenHeight() - 6, 7, text});
    lang::CallScript(twc_Script_editor_code_hud_tabs, s, {});
    // Painted last so that the panel covers the line counter and the tabs. It is called whether
    // the panel is open or not, and the show it leaves behind is what PanelOpen reads in the next
    // Update and Draw.
    CallRecordMethod(s, s.Self(v_errors), console::v_Draw, {});
    return s.Return();
}

} // namespace editor
