// Calls into functions of external shared libraries: a definition loads a library, finds an exported
// function and records it with its argument and result types in the external function table, whose
// index is the function's external id; a call converts script values into doubles and text pointers,
// calls through libffi and turns the result back into a script value.
//
// Where libraries come from: only the program folder. A name is taken relative to it ('\' read as
// '/'); absolute names, names with a ".." step, names that pass through a symbolic link inside the
// program folder and files that lie inside the save area (which may be below the program folder) are
// never loaded, so a file the game downloaded cannot become code it runs. An exported name counts only
// when the library itself defines it (not a library it depends on). The name as given is tried
// first; when it does not exist and its file part holds a full stop, the file part cut at its first
// full stop is tried as "<base>.so" and then "lib<base>.so" in the same folder (so "audio.dll" finds
// "audio.so" or "libaudio.so"). The recorded library path is the program-folder path of the name as
// given when that file exists, else the name as given; DLL_Free compares against that exactly.
//
// Up to 16 arguments; beyond 4 all must be reals. A definition whose exported name is missing is
// tried under the decorated name "_<name>@<argument bytes>" (8 per real, 4 per string).
//
// The -ext switch (g_Settings.noExternalCalls) turns native code off: definitions load nothing (no
// library is opened, so none of its code runs, and no "RegisterCallbacks" entry is called) but are
// recorded with their types, and every call returns the real 0.
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;

inline constexpr int32_t kDllArgReal = 0;
inline constexpr int32_t kDllArgString = 1;
inline constexpr int32_t kDllMaxArgs = 16;

// The external id, or -1 (a line on the debug or release console says why, except for a missing
// export). `argTypes` holds argCount kDllArg* values; the convention is accepted and not used.
int32_t DLL_Define(const char* library, const char* function, int32_t convention, int32_t argCount,
                   const int32_t* argTypes, int32_t resultType);

enum class DllCallOutcome {
    Called,
    Disabled,      // -ext
    UnknownId,     // no such definition
    Freed,         // its library was freed
    WrongCount,    // the count differs from the definition
    WrongType,     // argument *badArgument is not of its defined kind
};
// Calls definition `id`. The result (initialised) becomes the real 0 first and keeps it for every
// outcome but Called. Reals take reals, int32, int64 and bools; strings take strings (a string without
// text passes the empty text).
DllCallOutcome DLL_Call(int32_t id, int32_t argCount, const RValue* args, RValue* result,
                        int32_t* badArgument = nullptr);
// Every definition whose library path equals the text exactly and whose library is loaded lets go of
// it; the library is unloaded once. Their calls then give the real 0.
void DLL_Free(const char* library);

// The definitions so far, and what a definition records (tests and the debugger read them).
int32_t DLL_Count();
const char* DLL_LibraryPath(int32_t id);
int32_t DLL_ArgCount(int32_t id);
bool DLL_IsStandardConvention(int32_t id);
// Exit: the table is emptied; libraries stay loaded.
void DLL_FreeAll();
