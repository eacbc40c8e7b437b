// The object table: object index -> object resource, an IdHashTable (engine/core/id_hash_table.h),
// with the object count and the index of the internal object.
//
// First form: the object resources (their chunk reader and handler maps) fill CObjectResource and the
// table; until then only the table and its shutdown step exist.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/id_hash_table.h"

class CObjectResource {
public:
    virtual ~CObjectResource() = default;
};

// The table (null until made), the object count and the internal object's index.
extern IdHashTable<CObjectResource>* g_ObjectHash;
extern int32_t g_ObjectNumber;
extern int32_t g_InternalObjectIndex;

// Shutdown step: the internal object's entry is deleted (its resource destroyed), the internal index
// and the object count become 0, every remaining resource is destroyed and the table freed and
// forgotten.
void Object_FreeHashTable();
