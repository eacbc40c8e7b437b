// The 81 Steam built-ins, registered in one table's order after the Steam layer has been started.
// While Steam is off each answers its fallback without reading its arguments (except
// steam_activate_overlay, which reads its dialog index first): -1, 0, the int64 -1, a string without
// text, or the untouched (undefined) result. While on, each reads its arguments and runs its operation
// (steam_user_stats.h, steam_remote_storage.h, steam_ugc.h).
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;

// Steam_Init, then the built-ins.
void Steam_RegisterFunctions();

// The table, for tests: name, registered argument count and fallback of each row.
enum class SteamFallback { MinusOne, Zero, Int64MinusOne, EmptyString, Undefined };
struct SteamBuiltinRow {
    const char* name;
    int32_t count;
    // One letter per argument read: i int32, I int64, r real, b bool, t text, a array.
    const char* args;
    SteamFallback fallback;
    bool readFirst; // the arguments are read before the Steam test
    void (*on)(RValue& result, RValue* args); // the operation while Steam is on (args: at least count)
};
int32_t SteamBuiltins_Count();
const SteamBuiltinRow& SteamBuiltins_Row(int32_t i);
