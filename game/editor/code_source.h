// The program's source and the editor's text scripts: the initialiser of the script file
// script_code makes the source globals (the default program, its empty token lists, the editor's
// clipboard); the script file script_ide_code_source holds PageUpdateTokens, Line, Pagify and StringArray.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace editor {

LANG_SCRIPT(twc_GlobalScript_script_code);
LANG_SCRIPT(twc_Script_PageUpdateTokens);
LANG_SCRIPT(twc_Script_Line);
LANG_SCRIPT(twc_Script_Pagify);
LANG_SCRIPT(twc_Script_StringArray);
LANG_SCRIPT(twc_GlobalScript_script_ide_code_source);

} // namespace editor
