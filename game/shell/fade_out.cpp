#include "game/shell/fade_out.h"

#include "engine/core/code/script_helpers.h"

namespace shell {

LANG_SCRIPT(twc_Object_obj_fade_out_Create_0) {
    ScriptEntry s("twc_Object_obj_fade_out_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_fade_out_Alarm_0) {
    ScriptEntry s("twc_Object_obj_fade_out_Alarm_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_fade_out_Draw_73) {
    ScriptEntry s("twc_Object_obj_fade_out_Draw_73", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_fade_out_PreCreate_0) {
    ScriptEntry s("twc_Object_obj_fade_out_PreCreate_0", self, other, result, argc, args);
    return s.Return();
}

} // namespace shell
