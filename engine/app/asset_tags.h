// Asset tags: free-form texts attached to assets, from the TAGS chunk and changed at run time.
//
// Tag texts are interned in the tag-name table, so tags compare by pointer; the asset-tag table maps
// an asset key ((index & 0xFFFFFF) | kind << 24) to the asset's tag list. Both are open-addressing
// maps with robin-hood probing (capacity from 128, doubling past 60% load); walks over the asset-tag
// table go in slot order. Texts from the chunk point into the loaded game data; texts added at run
// time are copies the table owns.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameDataView;

// Reads the TAGS chunk: version 1, the tag names, then the asset entries (each a file offset to
// {asset key, count, that many tag text offsets}). Another version is logged on the error console
// ("unknown TAGS_VERSION:%d expected:%d\n") and leaves both tables empty (true). Counts and offsets are
// checked against the chunk and the file; false with a message in `error` otherwise (both tables are
// then empty).
bool Tags_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
// Empties both tables (capacity 128 again).
void Tags_Reset();

// Interns the texts in place: known ones become the interned pointer; unknown ones are dropped, or with
// `add` copied in (texts of at least one character). Kept texts move to the front; returns how many.
int32_t Tags_Intern(std::vector<const char*>* names, bool add);
// True when the asset's list grew (new texts are interned; each is appended once). A negative index
// gives false.
bool Tags_Add(int32_t index, int32_t kind, std::vector<const char*> names);
// True when any tag was removed (each found one replaced by the list's last).
bool Tags_Remove(int32_t index, int32_t kind, std::vector<const char*> names);
// All-mode: every known given name is on the asset; any-mode: one is. An asset without an entry gives
// false; no known name gives the all-mode flag.
bool Tags_Has(int32_t index, int32_t kind, std::vector<const char*> names, bool all);
// Empties the asset's list (the entry stays); false for a negative index or no entry.
bool Tags_Clear(int32_t index, int32_t kind);
// The asset's tags in list order (null when it has no entry).
const std::vector<const char*>* Tags_Get(int32_t index, int32_t kind);
// Indices (kind -1: every kind) of the assets carrying any of the names, in table slot order.
std::vector<int32_t> Tags_AssetIds(std::vector<const char*> names, int32_t kind);
// Names (Asset_GetName) of the assets carrying any of the names; assets without a name are left out.
std::vector<const char*> Tags_AssetNames(std::vector<const char*> names);
// The tag-name table's capacity (tests).
int32_t Tags_NameCapacity();
