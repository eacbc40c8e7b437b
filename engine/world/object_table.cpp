#include "engine/world/object_table.h"

IdHashTable<CObjectResource>* g_ObjectHash = nullptr;
int32_t g_ObjectNumber = 0;
int32_t g_InternalObjectIndex = 0;

void Object_FreeHashTable() {
    if (g_ObjectHash) g_ObjectHash->Delete(g_InternalObjectIndex, kIdHashDelete);
    g_InternalObjectIndex = 0;
    g_ObjectNumber = 0;
    if (g_ObjectHash) {
        g_ObjectHash->FreeAll(kIdHashDelete);
        delete g_ObjectHash;
        g_ObjectHash = nullptr;
    }
}
