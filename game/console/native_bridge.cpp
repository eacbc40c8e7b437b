#include "game/console/native_bridge.h"

#include "engine/code/global_object.h"
#include "engine/code/script_helpers.h"
#include "engine/core/method_value.h"
#include "game/lang/console_list.h"
#include "game/lang/script_support.h"

namespace console {

void NativeExecute(PLObjectBase* native, const RValue& function, int count, const RValue* arguments,
                   RValue& result) {
    PLObjectBase* global = Variable_GetGlobalObject();
    if (count < 0 || count > kMaxNativeArguments) {
        RValue ignored = RValue_MakeUndefined();
        {
            ScriptEntry s("twc_Script_native_execute", global, global, ignored);
            lang::CallScript(lang::twc_Script_console_print, s, {ScriptValue("Error at Native function ")});
            lang::CallScript(lang::twc_Script_console_print, s, {ScriptValue("> Too many arguments.")});
        }
        RValue_FreeToUndefined(&ignored);
        RValue_FreeToUndefined(&result);
        return;
    }
    ScriptValue copies[kMaxNativeArguments];
    RValue* pointers[kMaxNativeArguments];
    for (int i = 0; i < count; ++i) {
        copies[i] = ScriptValue::Copy(arguments[i]);
        pointers[i] = &copies[i].Raw();
    }
    Method_Call(native, global, result, count, &function, count ? pointers : nullptr);
}

} // namespace console
