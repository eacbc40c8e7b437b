// Variable names and their ids: every variable that script code names (a built-in variable, an
// instance variable, a global, a struct member, a static) is reached at run time by an integer id,
// never by its text. This registry turns names into ids and ids back into names.
//
// Id space (32-bit signed; every id fits in 27 bits so that loaders can patch it into bytecode):
//   below 0              not found (look-ups give -1)
//   0 .. 9999            a built-in variable: its index in the built-in variable table
//   100000 + slot        a user variable (instance, global, struct member, static); the same number is
//                        the property id under which a script object keeps the value
//   1000000 + slot       a built-in-scope name of bytecode game data that is no built-in variable
//   10100000             `arguments` (slot 10000000 of self scope, with the prototype object model)
//
// The registry keeps:
//   - the global names (position = global slot), filled from the compiled game's link record;
//   - the slot names (position = slot of ids 100000 + slot and 1000000 + slot);
//   - the legacy names (position = id - 100000) of Code_Variable_FindAlloc;
//   - the name map from name to id, for the slot names and the struct members added at run time;
//   - the local-name table of bytecode game data.
// Every name is kept as an owned copy. Main thread only; the registry raises no errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

inline constexpr int32_t kFirstUserVariableId = 100000;
inline constexpr int32_t kFirstBuiltinScopeVariableId = 1000000;
inline constexpr int32_t kArgumentsVariableSlot = 10000000;
inline constexpr int32_t kArgumentsVariableId = kFirstUserVariableId + kArgumentsVariableSlot;
// Ids below this are built-in variable indices.
inline constexpr int32_t kBuiltinVariableIdLimit = 10000;
// Every id fits in the 27-bit operand field of a bytecode instruction.
inline constexpr int32_t kVariableIdLimit = 1 << 27;

// The scope number that game data gives each variable reference. The same numbers select instances
// at run time.
enum VariableScope : int32_t {
    VARIABLE_SCOPE_SELF = -1,
    VARIABLE_SCOPE_OTHER = -2,
    VARIABLE_SCOPE_ALL = -3,
    VARIABLE_SCOPE_NOONE = -4,
    VARIABLE_SCOPE_GLOBAL = -5,
    VARIABLE_SCOPE_BUILTIN = -6,
    VARIABLE_SCOPE_LOCAL = -7,
    VARIABLE_SCOPE_STATIC = -16,
};

// Kinds of Code_Variable_FindByKind.
enum VariableNameKind : int32_t {
    VARIABLE_KIND_GLOBAL = 0,
    VARIABLE_KIND_INSTANCE = 1,
    VARIABLE_KIND_LOCAL = 2,
    VARIABLE_KIND_ANY = 4,
};

// Empties the global names and the slot names and sets their lengths to the counts given (negative
// counts count as 0; at most 65,536 entries are set aside, the lists grow as names are stored beyond
// that, since game data may claim any count), and replaces the name map with a new empty one, so names registered before are
// no longer found. The legacy names and the local-name table stay. localCount is not used.
void Code_Variable_Init(int32_t globalCount, int32_t instanceCount, int32_t localCount);

// Registers a name of a given scope at a given slot and gives its id:
//   - built-in scope (-6): the global's id (100000 + position) when the name is a global name, else
//     the name's id in the map, else its built-in index; otherwise the name is stored in the slot names
//     (at the slot given, or at the first empty position when the slot is negative, as game data gives
//     it) and gets 1000000 + that position;
//   - self, global and static (-1, -5, -16): stored at the slot, 100000 + slot, entered into the map
//     (a name registered twice keeps the later id);
//   - every other scope: 100000 + slot, nothing registered.
// A slot that cannot be stored (negative for every scope but built-in, or an id beyond 27 bits)
// registers nothing and gives -1, which the loaders report as an unknown variable.
int32_t Code_Variable_Add(const char* name, int32_t scope, int32_t slot);

// The id of a user-variable name, registering it at the first empty position of the slot names when
// it is new. Used whenever a struct member or a variable set by name may be new. -1 for null.
int32_t Code_Variable_FindAllocSlot(const char* name);

// The id of a name in the name map, or -1. Code_Variable_Lookup is the same operation.
int32_t Code_Variable_Find(const char* name);
int32_t Code_Variable_Lookup(const char* name);

// The built-in index when the name is a built-in variable; else 100000 + the first position of the name
// in the legacy names, appending it when new. -1 for null.
int32_t Code_Variable_FindAlloc(const char* name);

// The name of an id; never null. Ids below 100000 are built-in variables (their name, or
// "<unknown built-in variable>"); other ids the registered name, or "<unknown variable>".
const char* Code_Variable_GetName(int32_t id);

// The debugger's look-up (kind: VariableNameKind): the built-in index, else for global, instance and
// any the map's id, else for local and any while bytecode runs, 100000 + the name's position among
// the game data's strings; -1 when nothing matches.
int32_t Code_Variable_FindByKind(const char* name, int32_t kind);
// Where that look-up finds a name among the game data's strings (its position, or -1). The game-data
// loader installs its string table at start-up (engine/app/game_data_file.cpp); without one no local
// name is found.
void Code_Variable_SetStringTableFinder(int32_t (*finder)(const char* text));

// Reads the local-name table at the end of the function chunk of bytecode game data: int32 count, then
// per code entry an int32 local count n and an int32 code-name offset, followed by n records {int32
// local index, int32 local-name offset}. Name offsets are offsets of texts in the game data. Copies of
// every name are kept, each at its local index; a record whose index is outside 0 .. n - 1 or whose
// offset names no text inside the game data is passed over, and a table that runs past its size stops
// the read there (the entries read so far stay). Replaces the table read before.
void Code_Variable_LoadLocalNames(const uint8_t* table, size_t tableSize, const uint8_t* gameData,
                                  size_t gameDataSize);

// The local-name table as read.
struct LocalVariableNames {
    char* codeName;
    int32_t count;
    char** names; // `count` names; position = local index; null for an index without a name
};
int32_t Code_Variable_GetLocalNameTableCount();
// Entry i of the local-name table, or null outside it.
const LocalVariableNames* Code_Variable_GetLocalNames(int32_t index);

// Used counts of the lists (for the debugger and for tests): global names appended, slot names (the
// highest position written plus one), legacy names.
int32_t Code_Variable_GetGlobalNameCount();
int32_t Code_Variable_GetSlotNameCount();
int32_t Code_Variable_GetLegacyNameCount();
// Every named user variable as (id, name), by id: the legacy names for game data of the legacy
// formats, else the slot names. The names stay valid until the next Code_Variable_Init.
std::vector<std::pair<int32_t, const char*>> Code_Variable_UserNames();
// Appends a copy of a name to the global names (position = global slot).
void Code_Variable_AddGlobalName(const char* name);
