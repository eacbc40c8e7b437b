// Extension functions, as the function registry looks them up by name.
//
// First form: the extension subsystem completes it (packages, files, calls). Until then the list holds
// function names only; Extension_AddFunctionName stands in for loading the extension packages.
#pragma once

#include <cstdint>

// Empties the list of extension functions.
void Extension_ClearFunctions();
// Appends a function of that name and returns its index.
int32_t Extension_AddFunctionName(const char* name);
// The index of the first extension function of that name (exact); -1 when none.
int32_t Extension_FindFunction(const char* name);
