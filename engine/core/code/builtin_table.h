// The built-in function table: every built-in function of the runtime, registered by name at start-up
// and reached afterwards by its position in the table, and the function ids shared by everything that
// calls functions by id.
//
// Function ids (int32):
//   -1                  no such function
//   0 .. count - 1      a built-in: its position in the table
//   100000 + i          the script with index i
//   500000 + i          the extension function with index i
//
// Entries are appended and never removed or reordered, so a built-in's id is fixed once it is
// registered; the families register in a fixed order at start-up. The same name may be registered more
// than once (with another argument count); look-ups by name give the earliest entry.
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

// The built-in signature: the result (initialised; undefined when the call begins), self, other, the
// argument count and a contiguous array of that many argument values. The values belong to the caller:
// a built-in reads them and never frees them.
using BuiltinFunctionPtr = void (*)(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc,
                                    RValue* args);

inline constexpr int32_t kFunctionIdNone = -1;
inline constexpr int32_t kFirstScriptFunctionId = 100000;
inline constexpr int32_t kFirstExtensionFunctionId = 500000;

// Bytes of an entry's name field, terminator included; a longer name is cut to fit.
inline constexpr int kBuiltinNameSize = 128;

struct BuiltinFunction {
    char name[kBuiltinNameSize]; // case-sensitive, NUL-terminated
    BuiltinFunctionPtr function;
    int32_t argumentCount; // declared number of arguments; -1: any number
    int32_t reserved;      // -1
    // The body acts on its argument values in place (releases or replaces them): table calls pass
    // it the caller's values in effect (see Builtin_CallByIndex).
    bool actsInPlace;
};

// A built-in's name and body, for a family whose order is written in one list and whose bodies are
// kept by the files of their own kind.
struct BuiltinBody {
    const char* name;
    BuiltinFunctionPtr function;
};

// Appends an entry: the name copied, the implementation, the declared argument count. No check for
// duplicates. The table grows by 500 entries whenever it is full.
void Code_Function_Add(const char* name, BuiltinFunctionPtr function, int32_t argumentCount);

// Resolves a name to a function id: a script of that name first (100000 + its index), then an extension
// function (500000 + its index), then the earliest built-in of that name (exact, case-sensitive). False
// with *id = -1 for a null or empty name and for a name that nothing knows.
bool Code_Function_Find(const char* name, int32_t* id);

// For 0 <= index < count writes the entry's name (the name field itself), implementation and argument
// count; any other index writes nothing. Null outputs are skipped.
void Code_Function_GetEx(int32_t index, const char** name, BuiltinFunctionPtr* function, int32_t* argumentCount);

// Gives the earliest entry of exactly that name a new implementation; nothing when there is none.
void Code_Function_Replace(const char* name, BuiltinFunctionPtr function);

// Marks the entry at a position as acting on its arguments in place; nothing outside the table.
void Code_Function_MarkActsInPlace(int32_t index);

// Shutdown: frees the table (count and capacity 0).
void Code_Function_FreeAll();

// A number, never 0, that changes whenever the table does (an entry appended, the table freed): an id
// found by name stays valid while the number is unchanged.
uint32_t Code_Function_TableVersion();

// Number of entries, and the table's current capacity.
int32_t Code_Function_GetCount();
int32_t Code_Function_GetCapacity();
// The entry at a position, or null outside the table.
const BuiltinFunction* Code_Function_GetEntry(int32_t index);

// Calls built-in `index` with argc arguments; args holds argc pointers to the argument values. The
// values are copied bit for bit (no references taken) into a contiguous array that lives for the call;
// the result's old contents are released and it becomes undefined before the built-in runs; the entry
// is the current built-in during the call (the previous one is restored afterwards, also when the
// built-in raises). An index outside the table raises "attempting to call invalid built-in function
// with index %d" (with errors suppressed: the result is undefined and nothing is called). The argument
// count is passed through as given; it is not checked against the declared count, but the block holds
// at least the declared count of values (at least one for a variadic built-in), those not passed
// undefined, so a body never reads past it. For an entry that acts in place, every argument value
// the body changed is written back over the caller's value after the call (also when it raises), so
// what the body released or replaced is the caller's own value, released once.
RValue& Builtin_CallByIndex(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, int32_t index,
                            RValue** args);
// Tests: from now on every call builds its block on the heap, exactly as long as the rule above gives,
// so that a sanitizer reports a body that reads past what it was given.
void Builtin_SetExactArgumentBlocks(bool exact);

// ---------------------------------------------------------------------------------------------------
// The current built-in: the entry being called. The argument readers put its name first in their
// error texts; the bytecode interpreter's call paths set it around their direct calls.

const BuiltinFunction* Builtin_GetCurrent();
void Builtin_SetCurrent(const BuiltinFunction* entry);
// The current built-in's name; "" when no built-in is being called. Never null.
const char* Builtin_GetCurrentName();

// Makes an entry the current built-in for a scope and restores the previous one on exit (also on
// exceptions).
class CurrentBuiltinScope {
public:
    explicit CurrentBuiltinScope(const BuiltinFunction* entry) : m_saved(Builtin_GetCurrent()) {
        Builtin_SetCurrent(entry);
    }
    ~CurrentBuiltinScope() { Builtin_SetCurrent(m_saved); }
    CurrentBuiltinScope(const CurrentBuiltinScope&) = delete;
    CurrentBuiltinScope& operator=(const CurrentBuiltinScope&) = delete;

private:
    const BuiltinFunction* m_saved;
};
