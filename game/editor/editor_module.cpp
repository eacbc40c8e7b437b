/*
 * Lists the editor's compiled functions in one constant table and hands it out with its length.
 * Each entry pairs a function with its name and three flags that mark it as a script, a
 * constructor or an initialiser. The short macros fix the flag combinations, so a row of the table
 * states only the kind of function it holds. The table is built once and nothing here changes it.
 */
#include "game/editor/editor_module.h"

#include <iterator>

#include "game/editor/code_commands.h"
#include "game/editor/code_cursor.h"
#include "game/editor/code_drawing.h"
#include "game/editor/code_errors.h"
#include "game/editor/code_hud.h"
#include "game/editor/code_scroll.h"
#include "game/editor/code_source.h"
#include "game/editor/code_typer.h"
#include "game/editor/code_typing.h"
#include "game/editor/code_updating.h"
#include "game/editor/editor_object.h"

namespace editor {

namespace {

// #fn makes the registered name from the C++ identifier itself, so the two cannot drift apart. It
// also means that renaming a function changes the name it is registered under.
#define EDITOR_ENTRY(fn, script, constructor, initialiser) {{#fn, fn, nullptr}, script, constructor, initialiser}
#define EDITOR_FUNCTION(fn) EDITOR_ENTRY(fn, true, false, false)
// A constructor carries the script flag as well as its own, so code that looks only at the script
// flag treats it like a plain function.
#define EDITOR_CONSTRUCTOR(fn) EDITOR_ENTRY(fn, true, true, false)
// Methods and events expand to the same entry, with no flag set. The two macros differ only for
// the reader of the table.
#define EDITOR_METHOD(fn) EDITOR_ENTRY(fn, false, false, false)
#define EDITOR_EVENT(fn) EDITOR_ENTRY(fn, false, false, false)
// An initialiser is not flagged as a script; the last flag alone tells it from a method or an
// event.
#define EDITOR_INITIALISER(fn) EDITOR_ENTRY(fn, false, false, true)

// The order of the initialisers is their start-up order, so moving a row can change start-up.
// script_code stands first because it fills in the ids of x and y. In the groups after it, a
// script file's initialiser follows the functions of that file. A new function needs a row here
// with the macro of its kind; a constructor entered as a plain function would lack its flag.
const lang::ModuleScript kScripts[] = {
    EDITOR_INITIALISER(twc_GlobalScript_script_code),
    EDITOR_FUNCTION(twc_Script_PageUpdateTokens),
    EDITOR_FUNCTION(twc_Script_Line),
    EDITOR_FUNCTION(twc_Script_Pagify),
    EDITOR_FUNCTION(twc_Script_StringArray),
    EDITOR_INITIALISER(twc_GlobalScript_script_ide_code_source),
    EDITOR_CONSTRUCTOR(twc_Script_Cursor),
    EDITOR_METHOD(twc_Script_Cursor_Animate),
    EDITOR_METHOD(twc_Script_Cursor_Clamp),
    EDITOR_METHOD(twc_Script_Cursor_RowMax),
    EDITOR_METHOD(twc_Script_Cursor_PageEnd),
    EDITOR_METHOD(twc_Script_Cursor_SelectReset),
    EDITOR_METHOD(twc_Script_Cursor_Move),
    EDITOR_METHOD(twc_Script_Cursor_Jump),
    EDITOR_INITIALISER(twc_GlobalScript_script_ide_code_cursor),
    EDITOR_CONSTRUCTOR(twc_Script_Typer),
    EDITOR_METHOD(twc_Script_Typer_Update),
    EDITOR_METHOD(twc_Script_Typer_Release),
    EDITOR_FUNCTION(twc_Script_editor_code_move),
    EDITOR_FUNCTION(twc_Script_editor_code_write),
    EDITOR_FUNCTION(twc_Script_editor_code_scan),
    EDITOR_FUNCTION(twc_Script_editor_code_syntax),
    EDITOR_FUNCTION(twc_Script_editor_code_other),
    EDITOR_FUNCTION(twc_Script_editor_code_scroll),
    EDITOR_CONSTRUCTOR(twc_Script_CodeErrors),
    EDITOR_METHOD(twc_Script_CodeErrors_Update),
    EDITOR_METHOD(twc_Script_CodeErrors_Draw),
    EDITOR_INITIALISER(twc_GlobalScript_script_ide_code_updating),
    EDITOR_FUNCTION(twc_Script_editor_code_hud_tabs),
    EDITOR_FUNCTION(twc_Script_Tab),
    EDITOR_FUNCTION(twc_Script_TabDelete),
    EDITOR_INITIALISER(twc_GlobalScript_script_ide_code_hud),
    EDITOR_FUNCTION(twc_Script_editor_code_draw_errors),
    EDITOR_FUNCTION(twc_Script_editor_code_draw_words),
    EDITOR_FUNCTION(twc_Script_editor_code_draw_other),
    EDITOR_FUNCTION(twc_Script_editor_code_draw_select),
    EDITOR_FUNCTION(twc_Script_DrawWord),
    EDITOR_INITIALISER(twc_GlobalScript_script_ide_code_drawing),
    EDITOR_EVENT(twc_Object_obj_ide_editor_code_Create_0),
    EDITOR_EVENT(twc_Object_obj_ide_editor_code_PreCreate_0),
    EDITOR_FUNCTION(twc_Script_Init_twc_Object_obj_ide_editor_code_Create_0),
    EDITOR_FUNCTION(twc_Script_Update_twc_Object_obj_ide_editor_code_Create_0),
    EDITOR_FUNCTION(twc_Script_Draw_twc_Object_obj_ide_editor_code_Create_0),
    EDITOR_FUNCTION(twc_Script_Hud_twc_Object_obj_ide_editor_code_Create_0),
};

#undef EDITOR_INITIALISER
#undef EDITOR_EVENT
#undef EDITOR_METHOD
#undef EDITOR_CONSTRUCTOR
#undef EDITOR_FUNCTION
#undef EDITOR_ENTRY

} // namespace

const lang::ModuleScript* ModuleScripts(int32_t* count) {
    *count = static_cast<int32_t>(std::size(kScripts));
    // The table has static storage, so the pointer stays valid for the whole run and the caller
    // must not free it. The count comes from the array itself and follows when rows are added or
    // removed.
    return kScripts;
}

} // namespace editor
