#include "game/shell/control.h"

#include "engine/core/code/script_helpers.h"

namespace shell {

LANG_SCRIPT(twc_Object_Control_Create_0) {
    ScriptEntry s("twc_Object_Control_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_Control_Step_0) {
    ScriptEntry s("twc_Object_Control_Step_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_Control_Other_4) {
    ScriptEntry s("twc_Object_Control_Other_4", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_Control_Draw_73) {
    ScriptEntry s("twc_Object_Control_Draw_73", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_Control_KeyPress_116) {
    ScriptEntry s("twc_Object_Control_KeyPress_116", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_Control_KeyRelease_27) {
    ScriptEntry s("twc_Object_Control_KeyRelease_27", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Object_Control_PreCreate_0) {
    ScriptEntry s("twc_Object_Control_PreCreate_0", self, other, result, argc, args);
    return s.Return();
}

} // namespace shell
