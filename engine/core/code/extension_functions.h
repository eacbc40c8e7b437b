// Extension functions as the function registry, the bytecode interpreter's calls and the game's start
// and end reach them. The extension
// tables live with the built-in library (engine/library/extensions.h), which installs its answers here
// at start-up; without them no name is an extension function and the start and end walks succeed
// doing nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;

struct ExtensionHooks {
    int32_t (*find)(const char* name) = nullptr; // the function's id, -1 when none
    bool (*runInit)() = nullptr;                 // false stops the game start
    bool (*runFinal)() = nullptr;                // false stops the game end there
    // Calls function `id` with the arguments into `result` (undefined on entry); false when no
    // function has that id.
    bool (*call)(int32_t id, int32_t argCount, const RValue* args, RValue* result) = nullptr;
};
// Installs the hooks (null members: the answers without extensions).
void Extension_SetHooks(const ExtensionHooks& hooks);

// The id of the first extension function of that name (exact); -1 when none. Scripts see it as
// function 500000 + id.
int32_t Extension_FindFunction(const char* name);
// Calls extension function `id` (a script's function id less 500000); false, with `result` left as
// it was, when there is no such function.
bool Extension_CallFunction(int32_t id, int32_t argCount, const RValue* args, RValue* result);
// At the first room's start / at the game's end: each extension file's initialisation /
// finalisation function.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
