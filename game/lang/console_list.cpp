/*
 * Keeps the game's log in a global array; the initialiser has to run before the first print, which
 * inserts into the array it made.
 */
#include "game/lang/console_list.h"

#include "engine/core/code/script_helpers.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace lang {

LANG_SCRIPT(twc_Script_console_print) {
    ScriptEntry s("twc_Script_console_print", self, other, result, argc, args);
    const ScriptValue list = ScriptEntry::Global(v_gCONSOLE_PRINTS);
    // Insertion comes before trimming: a full list reaches 129 lines, and one pop takes the last.
    s.Call(f_array_insert, {list, 0, s.Arg(0)});
    while (Less(ScriptValue(kConsoleLineLimit), s.Call(f_array_length, {list}))) s.Call(f_array_pop, {list});
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_console) {
    ScriptEntry s("twc_GlobalScript_script_console", self, other, result, argc, args);
    ScriptEntry::SetGlobal(v_gCONSOLE_PRINTS, s.Call(f_newArray, {ScriptValue("")}));
    DefineGlobalFunction(self, v_console_print, twc_Script_console_print);
    return s.Return();
}

} // namespace lang
