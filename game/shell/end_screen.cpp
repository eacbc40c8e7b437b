#include "game/shell/end_screen.h"

#include "engine/core/code/script_helpers.h"

namespace shell {

LANG_SCRIPT(twc_Object_obj_end_Create_0) {
    ScriptEntry s("twc_Object_obj_end_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_end_Alarm_0) {
    ScriptEntry s("twc_Object_obj_end_Alarm_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_end_Draw_0) {
    ScriptEntry s("twc_Object_obj_end_Draw_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_end_PreCreate_0) {
    ScriptEntry s("twc_Object_obj_end_PreCreate_0", self, other, result, argc, args);
    return s.Return();
}

} // namespace shell
