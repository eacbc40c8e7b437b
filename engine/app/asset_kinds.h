// The asset look-ups over every asset manager (installed into engine/core/code/asset_lookup.h by the
// asset built-ins).
#pragma once

#include <cstdint>

// The first asset of that name in the order object, sprite, sound, background, path, font, timeline,
// script, room, shader, sequence, animation curve; -1 when none.
int32_t AssetKinds_Find(const char* name, int32_t* kind);
// The name of the asset of that index and kind, after the kind's existence test; null for none.
const char* AssetKinds_Name(int32_t index, int32_t kind);
