// The sound and music browsers obj_ide_editor_sound (object 9) and obj_ide_editor_music (object 8):
// the lists of what the natives sound and music play, each entry heard by clicking its icon.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace shell {

LANG_SCRIPT(twc_Object_obj_ide_editor_sound_Create_0);
LANG_SCRIPT(twc_Object_obj_ide_editor_sound_PreCreate_0);
LANG_SCRIPT(twc_Script_Init_twc_Object_obj_ide_editor_sound_Create_0);
LANG_SCRIPT(twc_Script_Update_twc_Object_obj_ide_editor_sound_Create_0);
LANG_SCRIPT(twc_Script_Draw_twc_Object_obj_ide_editor_sound_Create_0);
LANG_SCRIPT(twc_Script_Hud_twc_Object_obj_ide_editor_sound_Create_0);
LANG_SCRIPT(twc_Object_obj_ide_editor_music_Create_0);
LANG_SCRIPT(twc_Object_obj_ide_editor_music_PreCreate_0);
LANG_SCRIPT(twc_Script_Init_twc_Object_obj_ide_editor_music_Create_0);
LANG_SCRIPT(twc_Script_Update_twc_Object_obj_ide_editor_music_Create_0);
LANG_SCRIPT(twc_Script_Draw_twc_Object_obj_ide_editor_music_Create_0);
LANG_SCRIPT(twc_Script_Hud_twc_Object_obj_ide_editor_music_Create_0);

} // namespace shell
