#include "engine/core/code/extension_functions.h"

namespace {
ExtensionHooks g_hooks;
} // namespace

void Extension_SetHooks(const ExtensionHooks& hooks) { g_hooks = hooks; }

int32_t Extension_FindFunction(const char* name) {
    return name && g_hooks.find ? g_hooks.find(name) : -1;
}

bool Extension_RunInitFunctions() { return g_hooks.runInit ? g_hooks.runInit() : true; }
bool Extension_RunFinalFunctions() { return g_hooks.runFinal ? g_hooks.runFinal() : true; }
