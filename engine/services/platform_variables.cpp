/*
 * Registers six platform variables through one getter template, which wraps a function returning a
 * double; the null last argument leaves them without a setter.
 */
#include "engine/services/platform_variables.h"

#include "engine/core/code/builtin_variables.h"
#include "engine/core/rvalue.h"
#include "engine/services/os_services.h"

namespace {

constexpr double kOsWindows = 0;
constexpr double kNotABrowser = -1;

// The value function is a template argument, so each variable gets a plain function pointer of its
// own with no stored state. The getter always reports success.
template <double (*Value)()>
bool GetReal(PLObjectBase* /*self*/, int32_t /*arrayIndex*/, RValue* out) {
    RValue_SetReal(out, Value());
    return true;
}

double OsType() {
    return kOsWindows;
}

double OsBrowser() {
    return kNotABrowser;
}

} // namespace

void Pellarin_RegisterVariables() {
    Variable_BuiltIn_Add("os_type", GetReal<OsType>, nullptr);
    Variable_BuiltIn_Add("os_device", GetReal<OS_GetDeviceStub>, nullptr);
    Variable_BuiltIn_Add("os_version", GetReal<OS_GetVersion>, nullptr);
    Variable_BuiltIn_Add("os_browser", GetReal<OsBrowser>, nullptr);
    Variable_BuiltIn_Add("browser_width", GetReal<Browser_GetWidth>, nullptr);
    Variable_BuiltIn_Add("browser_height", GetReal<Browser_GetHeight>, nullptr);
}
