// The code editor object obj_ide_editor_code: its creation sets up the editor's fields and binds the
// methods Init, Update, Draw and Hud through which the IDE drives it.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace editor {

LANG_SCRIPT(twc_Object_obj_ide_editor_code_Create_0);
LANG_SCRIPT(twc_Object_obj_ide_editor_code_PreCreate_0);
LANG_SCRIPT(twc_Script_Init_twc_Object_obj_ide_editor_code_Create_0);
LANG_SCRIPT(twc_Script_Update_twc_Object_obj_ide_editor_code_Create_0);
LANG_SCRIPT(twc_Script_Draw_twc_Object_obj_ide_editor_code_Create_0);
LANG_SCRIPT(twc_Script_Hud_twc_Object_obj_ide_editor_code_Create_0);

} // namespace editor
