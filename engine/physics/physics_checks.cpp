/*
 * Reports a failed precondition as a runtime error only while the handler flag is set, and hands
 * the condition back unchanged either way.
 */
#include "engine/physics/physics_checks.h"

#include "engine/core/runtime_error.h"

namespace {
bool g_installed = false;
} // namespace

void Physics_InstallAssertHandler() { g_installed = true; }
void Physics_RemoveAssertHandler() { g_installed = false; }
bool Physics_AssertHandlerInstalled() { return g_installed; }

bool Physics_Check(bool condition, const char* text) {
    if (!condition && g_installed) Error_Runtime("%s ", text);
    return condition;
}
