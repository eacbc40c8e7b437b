#include "game/shell/placeholder_tabs.h"

#include "engine/core/code/script_helpers.h"

namespace shell {

LANG_SCRIPT(twc_Object_obj_ide_editor_sprite_Create_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_sprite_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_editor_sprite_PreCreate_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_sprite_PreCreate_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_138132_twc_Object_obj_ide_editor_sprite_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_138132_twc_Object_obj_ide_editor_sprite_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_270133_twc_Object_obj_ide_editor_sprite_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_270133_twc_Object_obj_ide_editor_sprite_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_400134_twc_Object_obj_ide_editor_sprite_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_400134_twc_Object_obj_ide_editor_sprite_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_608135_twc_Object_obj_ide_editor_sprite_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_608135_twc_Object_obj_ide_editor_sprite_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_editor_map_Create_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_map_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_editor_map_PreCreate_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_map_PreCreate_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_140140_twc_Object_obj_ide_editor_map_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_140140_twc_Object_obj_ide_editor_map_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_272141_twc_Object_obj_ide_editor_map_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_272141_twc_Object_obj_ide_editor_map_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_402142_twc_Object_obj_ide_editor_map_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_402142_twc_Object_obj_ide_editor_map_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_607143_twc_Object_obj_ide_editor_map_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_607143_twc_Object_obj_ide_editor_map_Create_0", self, other, result, argc, args);
    return s.Return();
}

} // namespace shell
