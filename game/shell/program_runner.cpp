#include "game/shell/program_runner.h"

#include "engine/core/code/script_helpers.h"

namespace shell {

LANG_SCRIPT(twc_Object_obj_game_Create_0) {
    ScriptEntry s("twc_Object_obj_game_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_game_Step_0) {
    ScriptEntry s("twc_Object_obj_game_Step_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_game_Draw_0) {
    ScriptEntry s("twc_Object_obj_game_Draw_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_game_Other_5) {
    ScriptEntry s("twc_Object_obj_game_Other_5", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_game_PreCreate_0) {
    ScriptEntry s("twc_Object_obj_game_PreCreate_0", self, other, result, argc, args);
    return s.Return();
}

} // namespace shell
