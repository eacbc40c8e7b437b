// Script values and data structures to JSON nodes and back (the node tree and its text are in
// engine/storage/json.h).
//
// Writing: a ds_map becomes an object (its iteration order; keys as their value text, a later key with
// the same text replacing the earlier member and moving to the end), a ds_list, a script array an
// array, a struct an object of its own properties (unset ones, methods and the internal slots of the
// object runtime's objects left out), an Array object of the object runtime an array of its elements
// (holes null). Reals are doubles,
// int32 ints, int64 an int inside (-2^31, 2^31 - 1), else a double when that holds it exactly, else
// the string "@i64@<hex>$i64$"; bools booleans, undefined null, pointers "%p" strings (null: null). A
// value marked as a nested ds_map or ds_list (bit 31 / bit 30) writes that structure. Every other kind,
// and a mark naming no live structure, writes null.
//
// Repeats: ds_maps and ds_lists carry visit stamps (ds_proxy.h), so a structure holding itself directly
// writes null in the inner place. Beyond that, a map, list, array or struct met again while it is being
// written writes null at the repeat (a cycle through two or more structures), and nesting deeper than
// kJsonMaxWriteDepth writes null, so no data makes the writer recurse without end. The top-level map of
// json_encode is neither stamped nor on the path: a map holding itself is written once more inside.
//
// Reading: objects become structs (json_parse) or new ds_maps (json_decode), arrays script arrays or
// new ds_lists, numbers reals, booleans 1 or 0, null a null pointer (undefined inside a ds_list), and a
// string holding the 64-bit marker an int64.
#pragma once

#include <cstdint>

struct RValue;
struct json_object;

inline constexpr int32_t kJsonMaxWriteDepth = 512;

// One value to a node tree (null for no node). Takes DsMutex.
json_object* Json_EncodeValue(const RValue* value);
// The map at a live index to an object node (the map itself is not stamped); null for a dead index.
json_object* Json_EncodeDsMapNode(int32_t index);

// When the index names a live ds_map: *text (freed with MemoryManager_Free when set) becomes a new
// copy of the map's JSON text. Otherwise *text is left alone.
void Json_EncodeDsMap(int32_t index, char** text);
// Parses the text. -1 when it does not parse (or is no object). Otherwise, with a negative index, a
// new ds_map of the object's members (returns its index); with a live index, the members are added to
// that map (present keys keep their values) and -1 is returned.
int32_t Json_DecodeToDsMap(const char* text, int32_t index);

// Node to value (destination raw): scalars only (objects and arrays give a null pointer).
void Json_ToValue(json_object* node, RValue* destination);
// Node to value (destination raw), objects as structs and arrays as script arrays.
void Json_ToScriptValue(json_object* node, RValue* destination);
// An object node to a new ds_map (nested maps and lists first); returns its index.
int32_t Json_DecodeObjectToDsMap(json_object* node);
