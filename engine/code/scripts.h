// The game's scripts, as the function registry looks them up by name.
//
// First form: the script registry completes it (loading the script chunk, binding scripts to their
// code, running them). Until then the table holds script records made by name; Script_AddName stands in
// for loading, and a caller binds a record to its compiled function by filling `entry`.
#pragma once

#include <cstdint>

#include "engine/code/compiled_script.h"

class PLObjectBase;

// A name and its run-time id, as the compiled game's references hold them.
struct NameIdRef {
    const char* name;
    int32_t id;
};

// One compiled function of the compiled game's script table.
struct ScriptTableEntry {
    const char* name;
    CompiledScriptFunction function;
    NameIdRef* ref;
};

// A script (first form: the fields the method-value code reads).
class CScript {
public:
    virtual ~CScript() = default;

    ScriptTableEntry* entry = nullptr;    // the compiled function; null until bound
    PLObjectBase* staticObject = nullptr; // shared static object, made on first use by the method code
    int32_t codeIndex = 0;                // bit 31 set: the script may be used with new
    const char* name = nullptr;           // the table's own copy of the name
};

// Empties the script table.
void Script_Init();
// Appends a script of that name and returns its index.
int32_t Script_AddName(const char* name);
// Number of script slots.
int32_t Script_GetCount();
// The index of the script whose name equals the text exactly, searching from the last slot to the
// first; -1 when none.
int32_t Script_Find(const char* name);

// The script of a slot; null when the index is outside the table or the slot is empty.
CScript* Script_Data(int32_t index);
// index = id - 100000 for ids of 100000 and up, else id; true when that slot holds a script.
bool Script_Exists(int32_t id);
// The name of a script by id or index without a leading "twc_Script_"; "<undefined>" when none.
const char* Script_GetName(int32_t id);
// The first script, in index order, whose compiled entry's function is the given one; null when none.
CScript* Script_FindByFunction(CompiledScriptFunction function);
