/*
 * Forwards extension requests through one stored set of function pointers, testing the pointer at
 * each call, so hooks may be set in part, replaced later or cleared with a default ExtensionHooks.
 */
#include "engine/core/code/extension_functions.h"

namespace {
ExtensionHooks g_hooks;
} // namespace

void Extension_SetHooks(const ExtensionHooks& hooks) { g_hooks = hooks; }

int32_t Extension_FindFunction(const char* name) {
    return name && g_hooks.find ? g_hooks.find(name) : -1;
}

bool Extension_CallFunction(int32_t id, int32_t argCount, const RValue* args, RValue* result) {
    return g_hooks.call && g_hooks.call(id, argCount, args, result);
}

bool Extension_RunInitFunctions() { return g_hooks.runInit ? g_hooks.runInit() : true; }
bool Extension_RunFinalFunctions() { return g_hooks.runFinal ? g_hooks.runFinal() : true; }
