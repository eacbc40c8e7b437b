/*
 * Defines one shared reference for each name through which the editor's scripts reach variables,
 * fields and methods. Each starts with the id -1, meaning not yet resolved. The references in the
 * null-terminated list are handed out for their ids to be filled in from outside, while x and y
 * get theirs here from the built-in table. Scripts then work with the ids, so resolving must come
 * before the first script that uses them.
 */
#include "game/editor/editor_names.h"

#include "engine/core/code/builtin_variables.h"

namespace editor {

NameIdRef v_gSOURCE_TEXT_ARRAY{"gSOURCE_TEXT_ARRAY", -1};
NameIdRef v_gSOURCE_TOKENS_ARRAY{"gSOURCE_TOKENS_ARRAY", -1};
NameIdRef v_gCLIPBOARD{"gCLIPBOARD", -1};
NameIdRef v_PageUpdateTokens{"PageUpdateTokens", -1};
NameIdRef v_Line{"Line", -1};
NameIdRef v_Pagify{"Pagify", -1};
NameIdRef v_StringArray{"StringArray", -1};
NameIdRef v_Typer{"Typer", -1};
NameIdRef v_hold{"hold", -1};
NameIdRef v_wait{"wait", -1};
NameIdRef v_delay{"delay", -1};
NameIdRef v_key{"key", -1};
NameIdRef v_pressKey{"pressKey", -1};
NameIdRef v_press{"press", -1};
// One reference serves each owner of the name: the typer record, the error panel record and the
// editor object each have an Update. The id stands for the name, not for one owner's method.
NameIdRef v_Update{"Update", -1};
NameIdRef v_Release{"Release", -1};
NameIdRef v_Cursor{"Cursor", -1};
NameIdRef v_sx{"sx", -1};
NameIdRef v_sy{"sy", -1};
NameIdRef v_blink{"blink", -1};
NameIdRef v_blinking{"blinking", -1};
NameIdRef v_target{"target", -1};
NameIdRef v_Animate{"Animate", -1};
NameIdRef v_Clamp{"Clamp", -1};
NameIdRef v_RowMax{"RowMax", -1};
NameIdRef v_PageEnd{"PageEnd", -1};
NameIdRef v_SelectReset{"SelectReset", -1};
NameIdRef v_Move{"Move", -1};
NameIdRef v_Jump{"Jump", -1};
NameIdRef v_CodeErrors{"CodeErrors", -1};
NameIdRef v_show{"show", -1};
NameIdRef v_scroll{"scroll", -1};
NameIdRef v_editor_code_move{"editor_code_move", -1};
NameIdRef v_editor_code_write{"editor_code_write", -1};
NameIdRef v_editor_code_scan{"editor_code_scan", -1};
NameIdRef v_editor_code_syntax{"editor_code_syntax", -1};
NameIdRef v_editor_code_scroll{"editor_code_scroll", -1};
NameIdRef v_editor_code_other{"editor_code_other", -1};
NameIdRef v_editor_code_hud_tabs{"editor_code_hud_tabs", -1};
NameIdRef v_Tab{"Tab", -1};
NameIdRef v_TabDelete{"TabDelete", -1};
NameIdRef v_editor_code_draw_errors{"editor_code_draw_errors", -1};
NameIdRef v_editor_code_draw_words{"editor_code_draw_words", -1};
NameIdRef v_editor_code_draw_other{"editor_code_draw_other", -1};
NameIdRef v_editor_code_draw_select{"editor_code_draw_select", -1};
NameIdRef v_DrawWord{"DrawWord", -1};
// Names are case-sensitive: tab is the editor's field holding the open tab's index, while Tab
// above is a global function. The same goes for cursor and Cursor, and for typer and Typer, where
// the field holds a record made by the constructor.
NameIdRef v_tab{"tab", -1};
NameIdRef v_maxTabs{"maxTabs", -1};
NameIdRef v_page{"page", -1};
NameIdRef v_wSep{"wSep", -1};
NameIdRef v_hSep{"hSep", -1};
NameIdRef v_xScroll{"xScroll", -1};
NameIdRef v_yScroll{"yScroll", -1};
NameIdRef v_showCount{"showCount", -1};
NameIdRef v_cursor{"cursor", -1};
NameIdRef v_typer{"typer", -1};
NameIdRef v_errors{"errors", -1};
NameIdRef v_syntaxCheck{"syntaxCheck", -1};
NameIdRef v_syntaxCheckWait{"syntaxCheckWait", -1};
NameIdRef v_Hud{"Hud", -1};
NameIdRef v_mouse{"mouse", -1};
NameIdRef v_top{"top", -1};
NameIdRef v_bottom{"bottom", -1};

namespace {

// The order counts, since the instance slots follow it: a name put in the middle shifts the ones
// after it. A new name needs a declaration in the header, a definition above and an entry here
// before the null. If the entry is forgotten, a walk of the list never reaches the reference and
// its id stays -1.
NameIdRef* g_variables[] = {
    &v_gSOURCE_TEXT_ARRAY,
    &v_gSOURCE_TOKENS_ARRAY,
    &v_gCLIPBOARD,
    &v_PageUpdateTokens,
    &v_Line,
    &v_Pagify,
    &v_StringArray,
    &v_Typer,
    &v_hold,
    &v_wait,
    &v_delay,
    &v_key,
    &v_pressKey,
    &v_press,
    &v_Update,
    &v_Release,
    &v_Cursor,
    &v_sx,
    &v_sy,
    &v_blink,
    &v_blinking,
    &v_target,
    &v_Animate,
    &v_Clamp,
    &v_RowMax,
    &v_PageEnd,
    &v_SelectReset,
    &v_Move,
    &v_Jump,
    &v_CodeErrors,
    &v_show,
    &v_scroll,
    &v_editor_code_move,
    &v_editor_code_write,
    &v_editor_code_scan,
    &v_editor_code_syntax,
    &v_editor_code_scroll,
    &v_editor_code_other,
    &v_editor_code_hud_tabs,
    &v_Tab,
    &v_TabDelete,
    &v_editor_code_draw_errors,
    &v_editor_code_draw_words,
    &v_editor_code_draw_other,
    &v_editor_code_draw_select,
    &v_DrawWord,
    &v_tab,
    &v_maxTabs,
    &v_page,
    &v_wSep,
    &v_hSep,
    &v_xScroll,
    &v_yScroll,
    &v_showCount,
    &v_cursor,
    &v_typer,
    &v_errors,
    &v_syntaxCheck,
    &v_syntaxCheckWait,
    &v_Hud,
    &v_mouse,
    &v_top,
    &v_bottom,
    nullptr,
};

} // namespace

// Hands out the list itself and not a copy. Its entries point at the references above, so an id
// written through them is at once the one the scripts use.
NameIdRef** VariableRefs() { return g_variables; }

// Kept out of the list on purpose: their ids come from the built-in variable table, and a slot
// assigned in list order would make them name something else.
NameIdRef v_x{"x", -1}, v_y{"y", -1};

// Until this has run both ids are -1 and name no variable, so a script that reads an instance's
// position or the caret's row and column must not run earlier.
void ResolveBuiltinNames() {
    v_x.id = Variable_BuiltIn_Find("x");
    v_y.id = Variable_BuiltIn_Find("y");
}

} // namespace editor
