/*
 * Remembers the current name as a bare pointer, storing a null as the empty text.
 */
#include "engine/code/builtin_name.h"

namespace {
const char* g_CurrentBuiltinName = "";
}

const char* Builtin_GetCurrentName() {
    return g_CurrentBuiltinName;
}

void Builtin_SetCurrentName(const char* name) {
    g_CurrentBuiltinName = name ? name : "";
}
