// The extension tables: the packages the game data's extension chunk describes (slot order; a slot may
// be empty), their preparation, which defines every function with the external-call layer, the call
// of a function by id, the lookup by name, and the files' initialisation and finalisation functions
// at game start and end.
//
// Per function id the tables hold the external id (-1: not defined), the call kind (0 external
// function, -1 none) and the function. A package whose folder is "PellarinGames" is dropped at
// preparation. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/code/extension_packages.h"

struct RValue;

// Drops every package and the tables (the objects are freed), then makes `count` empty slots.
void Extension_ResetPackages(int32_t count);
// The slot takes the package (ignored for a slot out of range).
void Extension_SetPackage(int32_t slot, std::unique_ptr<CExtensionPackage> package);
int32_t Extension_PackageCount();
// Null for an empty, dropped or out-of-range slot.
CExtensionPackage* Extension_GetPackage(int32_t slot);

// Drops the "PellarinGames" packages, builds the tables and defines every function. Always true.
bool Extension_Prepare();
// The highest function id of the prepared packages (0 when none) and a function's external id (-1
// when not defined or out of range).
int32_t Extension_HighestId();
int32_t Extension_ExternalId(int32_t id);
// Calls function `id` (result initialised): false for an id outside the tables or one no function
// uses; otherwise the external call (a wrong count or kind gives the real 0) and true.
bool Extension_Call(int32_t id, int32_t argCount, const RValue* args, RValue* result);
// Extension_Call (id - 500000, ...).
bool Extension_CallById(int32_t id, int32_t argCount, const RValue* args, RValue* result);

// Each file's initialisation / finalisation function, packages in slot order and files in order: a
// script "twc_Script_<name>" when there is one, else the package's function of that name; a name that
// is neither raises "Could not locate initialization function %s" ("finalization" at the end) and
// stops the walk with false. Empty names are passed over.
bool Extension_RunInit();
bool Extension_RunFinal();

// Frees the packages and the tables (restart and exit).
void Extension_FreeAll();
