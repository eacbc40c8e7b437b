// The game's scripts: the script table read from the game data, each script bound to its compiled
// function, the global scripts run once after loading, running a script by index with arguments, and
// the look-ups by name and id that function ids, method values and the built-ins use.
//
// A script is named by its index, by its id (100000 + index) and by its name. A script record of the
// game data gives a name and a code index: the position of the script's compiled function in the
// compiled game's script table. Bit 31 of the code index marks a constructor (a script usable with
// new); the position is the code index without that bit.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/code/compiled_script.h"

class PLObjectBase;
class CCode;
struct RValue;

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

inline constexpr uint32_t kScriptConstructorBit = 0x80000000u;

class CScript {
public:
    virtual ~CScript();

    // Takes the name and code index of a script record; drops any code record made before.
    bool Load(const char* recordName, int32_t recordCodeIndex);
    // Binds the script to the compiled function at its code index (without the constructor bit), or,
    // when the game data carries bytecode for that index and no compiled function exists, makes its code
    // record of that bytecode. False when the index names neither.
    bool PrepareCode();
    CCode* GetCode() const { return code; }
    // Bit 31 of the code index is set.
    bool IsConstructor() const { return (static_cast<uint32_t>(codeIndex) & kScriptConstructorBit) != 0; }

    CCode* code = nullptr;                // bytecode configuration only; owned
    ScriptTableEntry* entry = nullptr;    // the compiled function; null until bound
    PLObjectBase* staticObject = nullptr; // shared static object, made on first use by the method code
    int32_t codeIndex = 0;                // bit 31 set: the script may be used with new
    const char* name = nullptr;           // the script's name (in the game data, or the table's copy)
};

// Before loading: when a table exists, logs "Script_Init called with Script_Main_number %d\n" (the count)
// on the error console; deletes every script and name copy and the table; count 0.
void Script_Init();
// Appends a script of that name (no game data) and returns its index.
int32_t Script_AddName(const char* name);

// Reads the script chunk: int32 count n, then n int32 offsets of script records (0: empty slot); a
// record is {int32 offset of the name text, int32 code index}. Offsets are from the start of the game
// data. Every offset is checked against the data; a bad one makes the read fail with a line in
// `error` (the table is then empty).
bool Script_Load(const uint8_t* body, size_t length, const uint8_t* data, size_t dataSize, std::string* error);

// After loading: binds every script to its compiled function and runs the global scripts (the code
// indices the game data's global-script list names) once each, in list order, with the global object
// as self and other. False, with a runtime error raised, when a script cannot be bound: "COMPILATION
// ERROR in Script: %s\n%s" (the script's name, the reason).
bool Script_Prepare();
// What Script_Prepare reads of the game data: the global-script list (code indices in list order) and
// the header's info flags. The game-data loader sets them as it reads the file and clears them when
// it frees it.
void Script_SetGameDataInputs(std::vector<int32_t> globalScripts, uint32_t infoFlags);
// Shutdown: logs "Script_Free called\n" on the error console; deletes every script, name copy and
// global-script code.
void Script_Free();

// Number of script slots.
int32_t Script_GetCount();
// The index of the script whose name equals the text exactly, searching from the last slot to the
// first; -1 when none.
int32_t Script_Find(const char* name);
// 100000 + the index of the last script named "twc_Script_" + text or text itself; -1 when none.
int32_t Script_FindId(const char* text);

// The script of a slot; null when the index is outside the table or the slot is empty.
CScript* Script_Data(int32_t index);
// Changes whenever the table's slots or a script's code record may have changed (the functions above
// that load, add, bind or delete scripts): whoever keeps a script or its code between calls compares it.
extern uint64_t g_ScriptTableVersion;
// index = id - 100000 for ids of 100000 and up, else id; true when that slot holds a script.
bool Script_Exists(int32_t id);
// The name of a script by id or index without a leading "twc_Script_"; "<undefined>" when none.
const char* Script_GetName(int32_t id);
// The full name of a filled slot; "<undefined>" otherwise.
const char* Script_GetFullName(int32_t index);
// The first script, in index order, whose compiled entry's function is the given one; null when none.
CScript* Script_FindByFunction(CompiledScriptFunction function);
// The index of that script; -1 when none.
int32_t Script_FindIndexByFunction(CompiledScriptFunction function);
// The first script, in index order, whose code record has that code index; null when none.
CScript* Script_FindByCode(int32_t codeIndex);

// Runs a script by id or index with n arguments (`arguments`: null or n contiguous values, read only)
// into result. False when the id names no script. The compiled function gets pointers to the values;
// the values are not released. The current argument area is set for the call and restored after it
// (also when the script raises).
bool Script_RunByIndex(int32_t id, PLObjectBase* self, PLObjectBase* other, int n, RValue* result,
                       RValue* arguments);

// The global-script codes made by the last Script_Prepare, in list order.
int32_t Script_GetGlobalScriptCount();
CCode* Script_GetGlobalScript(int32_t index);
