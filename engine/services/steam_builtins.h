// The 81 Steam built-ins, registered in one table's order after the Steam layer has been started.
// Each reads its arguments (only while Steam is on, except steam_activate_overlay, which reads its
// dialog index first), then answers its fallback while Steam is off: -1, 0, the int64 -1, a string
// without text, or the untouched (undefined) result. While on, steam_initialised answers 1; the
// operations behind the other built-ins need the Steam interfaces, which the layer does not reach yet,
// so they answer their fallbacks too.
//
// Main thread only.
#pragma once

#include <cstdint>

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
};
int32_t SteamBuiltins_Count();
const SteamBuiltinRow& SteamBuiltins_Row(int32_t i);
