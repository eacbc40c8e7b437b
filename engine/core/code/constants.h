// Named constants: script names with a fixed value (c_red, vk_enter, ev_step, ...), kept by name for the
// places that look names up at run time (asset look-ups by name, key names in options, the debugger).
//
// The engine registers its own constants at start-up; the extensions and the game add theirs while the
// game is prepared. Entries are only ever appended; the same name may be added more than once, and the
// later entry hides the earlier one in both look-ups (both search from the last entry). The two
// look-ups differ in case: Code_Constant_Find ignores it, Code_Constant_Get does not.
//
// A valid constant name is not empty, starts with an ASCII letter or '_', and continues with ASCII
// letters, digits and '_' only (a byte of 128 or more is not valid).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RValue;

// Appends a constant: a copy of the name and a copy of the value (taking references as RValue_Copy
// does). Any name is accepted here; only Code_Constant_Define checks names.
void Code_Constant_Add(const char* name, const RValue* value);
// Code_Constant_Add with a real value.
void Code_Constant_AddReal(const char* name, double value);

// A named real constant of a registration table; Code_Constant_AddAll adds a table's entries in order.
struct ConstantReal {
    const char* name;
    double value;
};
template <size_t N>
void Code_Constant_AddAll(const ConstantReal (&constants)[N]) {
    for (const ConstantReal& constant : constants) Code_Constant_AddReal(constant.name, constant.value);
}

bool Code_Constant_IsValidName(const char* text);

// An extension's constant: the text without leading and trailing characters of code 32 or below is the
// name; a valid name is added with the real value 0 (true). An invalid one shows the message box
// "Constant name %s  is not valid." with the name and gives false.
bool Code_Constant_Define(const char* text);

// The names of the game's constants from the options chunk, in option order. The options reader
// (engine/app/game_options.h) fills them as it reads the game data.
extern std::vector<std::string> g_OptionConstantNames;

// The game's constants from the options chunk, in option order, each as Code_Constant_Define does it
// (the value texts are not read: every game constant is the real 0). The first invalid name shows the
// message box and ends the pass with false; the constants added before it stay.
bool Code_Constant_Prepare();

// The value of the last entry whose name equals the name ignoring ASCII case; null when none.
const RValue* Code_Constant_Find(const char* name);

// The value of a name as asset look-ups see it: *value (initialised) becomes the real -1; an asset of
// that name gives its index as a real; else the last constant of exactly that name (case-sensitive)
// gives a copy of its value; else false and *value stays -1.
bool Code_Constant_Get(const char* name, RValue* value);

// Registers the engine's 546 constants (every one a real), then the platform constants.
void Code_Constant_RegisterAll();

// Shutdown: frees every name, releases every value, count 0.
void Code_Constant_FreeAll();

// Number of entries.
int32_t Code_Constant_GetCount();
// The name of entry i (registration order), or null outside the table.
const char* Code_Constant_GetName(int32_t index);
