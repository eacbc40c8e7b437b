#include "game/shell/ide_hud.h"

#include "engine/core/code/script_helpers.h"

namespace shell {

LANG_SCRIPT(twc_Object_obj_ide_hud_Create_0) {
    ScriptEntry s("twc_Object_obj_ide_hud_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_hud_Step_0) {
    ScriptEntry s("twc_Object_obj_ide_hud_Step_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_hud_Draw_0) {
    ScriptEntry s("twc_Object_obj_ide_hud_Draw_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_hud_Draw_73) {
    ScriptEntry s("twc_Object_obj_ide_hud_Draw_73", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_hud_PreCreate_0) {
    ScriptEntry s("twc_Object_obj_ide_hud_PreCreate_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_hud_Create_0_562152_twc_Object_obj_ide_hud_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_hud_Create_0_562152_twc_Object_obj_ide_hud_Create_0", self, other, result, argc, args);
    return s.Return();
}

} // namespace shell
