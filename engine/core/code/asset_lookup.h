// Assets found by name across the asset kinds, and their names by index and kind.
//
// Kinds: 0 object, 1 sprite, 2 sound, 3 room, 4 background (tile set), 5 path, 6 script, 7 font,
// 8 timeline, 10 shader, 11 sequence, 12 animation curve. The asset managers live above this layer:
// start-up installs the look-ups that ask them (engine/app/asset_kinds.cpp). Without them, names made
// known with Asset_RegisterName answer (programs and tests without asset managers).
#pragma once

#include <cstdint>

// The index of the first asset of that name (exact), asking the kinds in the order object, sprite,
// sound, background, path, font, timeline, script, room, shader, sequence, animation curve; stores its
// kind in *kind (when kind is not null). -1 when none, leaving *kind as it was.
int32_t Asset_FindByName(const char* name, int32_t* kind);
// The name of the asset of that index and kind; null when there is none, and for sounds.
const char* Asset_GetName(int32_t index, int32_t kind);

using AssetFinder = int32_t (*)(const char* name, int32_t* kind);
using AssetNamer = const char* (*)(int32_t index, int32_t kind);
void Asset_SetLookups(AssetFinder finder, AssetNamer namer);

// Makes an asset of that kind and index known by name (used while no look-ups are installed).
void Asset_RegisterName(const char* name, int32_t kind, int32_t index);
// Forgets every registered name.
void Asset_ClearNames();
