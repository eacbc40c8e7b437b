#include "game/shell/browsers.h"

#include "engine/core/code/script_helpers.h"

namespace shell {

LANG_SCRIPT(twc_Object_obj_ide_editor_sound_Create_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_sound_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_editor_sound_PreCreate_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_sound_PreCreate_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Init_twc_Object_obj_ide_editor_sound_Create_0) {
    ScriptEntry s("twc_Script_Init_twc_Object_obj_ide_editor_sound_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Update_twc_Object_obj_ide_editor_sound_Create_0) {
    ScriptEntry s("twc_Script_Update_twc_Object_obj_ide_editor_sound_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Draw_twc_Object_obj_ide_editor_sound_Create_0) {
    ScriptEntry s("twc_Script_Draw_twc_Object_obj_ide_editor_sound_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Hud_twc_Object_obj_ide_editor_sound_Create_0) {
    ScriptEntry s("twc_Script_Hud_twc_Object_obj_ide_editor_sound_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_editor_music_Create_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_music_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_editor_music_PreCreate_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_music_PreCreate_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Init_twc_Object_obj_ide_editor_music_Create_0) {
    ScriptEntry s("twc_Script_Init_twc_Object_obj_ide_editor_music_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Update_twc_Object_obj_ide_editor_music_Create_0) {
    ScriptEntry s("twc_Script_Update_twc_Object_obj_ide_editor_music_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Draw_twc_Object_obj_ide_editor_music_Create_0) {
    ScriptEntry s("twc_Script_Draw_twc_Object_obj_ide_editor_music_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Hud_twc_Object_obj_ide_editor_music_Create_0) {
    ScriptEntry s("twc_Script_Hud_twc_Object_obj_ide_editor_music_Create_0", self, other, result, argc, args);
    return s.Return();
}

} // namespace shell
