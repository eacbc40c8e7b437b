// Assets found by name across the asset kinds.
//
// First form: the asset managers complete it (each kind answers from its own table, in the fixed order
// of kinds). Until then the look-up answers from a list of names that Asset_RegisterName fills.
#pragma once

#include <cstdint>

// The index of the first asset of that name (exact); stores its kind in *kind (when kind is not null).
// -1 when none, leaving *kind as it was.
int32_t Asset_FindByName(const char* name, int32_t* kind);

// Makes an asset of that kind and index known by name.
void Asset_RegisterName(const char* name, int32_t kind, int32_t index);
// Forgets every registered name.
void Asset_ClearNames();
