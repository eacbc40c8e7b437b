// The names through which the code editor's scripts reach variables: the program's source globals, the
// editor object's fields, the fields and methods of its records (Typer, Cursor, CodeErrors) and the
// global functions of its script files. Instance slots of the compiled game, after the console
// hardware's (game/console/console_names.h), in the order of VariableRefs(). Names the language or the
// console already hold (tokens, scanner, compiler, Init, Draw, width, height) are theirs, not repeated.
#pragma once

#include "engine/core/code/scripts.h"

namespace editor {

// The program's source and the editor's clipboard (game/editor/code_source.h).
extern NameIdRef v_gSOURCE_TEXT_ARRAY, v_gSOURCE_TOKENS_ARRAY, v_gCLIPBOARD;
extern NameIdRef v_PageUpdateTokens, v_Line, v_Pagify, v_StringArray;
// The key auto-repeat (game/editor/code_typer.h).
extern NameIdRef v_Typer, v_hold, v_wait, v_delay, v_key, v_pressKey, v_press, v_Update, v_Release;
// The caret and selection (game/editor/code_cursor.h).
extern NameIdRef v_Cursor, v_sx, v_sy, v_blink, v_blinking, v_target, v_Animate, v_Clamp, v_RowMax,
    v_PageEnd, v_SelectReset, v_Move, v_Jump;
// The error panel (game/editor/code_errors.h).
extern NameIdRef v_CodeErrors, v_show, v_scroll;
// The step's handlers (game/editor/code_commands.h, code_typing.h, code_scroll.h).
extern NameIdRef v_editor_code_move, v_editor_code_write, v_editor_code_scan, v_editor_code_syntax,
    v_editor_code_scroll, v_editor_code_other;
// The head-up layer (game/editor/code_hud.h).
extern NameIdRef v_editor_code_hud_tabs, v_Tab, v_TabDelete;
// The views (game/editor/code_drawing.h).
extern NameIdRef v_editor_code_draw_errors, v_editor_code_draw_words, v_editor_code_draw_other,
    v_editor_code_draw_select, v_DrawWord;
// The editor object's fields (game/editor/editor_object.h).
extern NameIdRef v_tab, v_maxTabs, v_page, v_wSep, v_hSep, v_xScroll, v_yScroll, v_showCount, v_cursor, v_typer,
    v_errors, v_syntaxCheck, v_syntaxCheckWait, v_Hud;
// Fields of the shell's objects that the editor reads and writes: Control's pointer frame, the IDE
// bars' heights.
extern NameIdRef v_mouse, v_top, v_bottom;

// Null-terminated list of the references above.
NameIdRef** VariableRefs();

// The built-in variables `x` and `y`: the instance position on an instance, ordinary fields of a struct
// (the Cursor's caret, the CodeErrors' icon corner). Their ids are the built-in table's, filled in by
// ResolveBuiltinNames (the script_code initialiser calls it once the built-ins are registered).
extern NameIdRef v_x, v_y;
void ResolveBuiltinNames();

} // namespace editor
