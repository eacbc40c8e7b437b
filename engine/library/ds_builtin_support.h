// Small steps shared by the data-structure built-ins: copying a stored value into a result, turning a
// container's text form into a string result, and reading the legacy flag of the read built-ins.
#pragma once

#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_tables.h"

// The result becomes a copy of the value (engine value copy); undefined for a null value. The copy is
// taken before the result's old contents are released.
inline void DsBuiltin_SetCopy(RValue& result, const RValue* value) {
    if (!value) {
        RValue_FreeToUndefined(&result);
        return;
    }
    RValue fresh;
    RValue_Copy(&fresh, value);
    result.Free();
    result = fresh;
}

// The result becomes a new string holding the container's text form.
template <typename Container>
void DsBuiltin_SetText(RValue& result, const Container* container) {
    char* text = nullptr;
    container->WriteText(&text);
    RValue_SetString(&result, text ? text : "");
    if (text) MemoryManager_Free(text);
}

// The legacy flag of the read built-ins: only with exactly three arguments, when the third read as an
// int32 is above 0.
inline bool DsBuiltin_LegacyFlag(int argc, const RValue* args) { return argc == 3 && Arg_GetInt32(args, 2) > 0; }

// Bodies shared by the kinds whose built-ins differ only in their index table (stacks, queues and
// priority queues; grids for destroy and copy). Every one but create checks the handle in argument 0 first (copy: then the source
// in argument 1) and does nothing more when the check's error returns.

// A new empty structure at a new index of the table; the result is the index.
template <typename T>
void DsBuiltin_Create(RValue& result, DsIndexTable<T>& table) {
    const int32_t index = table.NewIndex();
    table.Store(index, new T());
    RValue_SetReal(&result, index);
}

template <typename T>
void DsBuiltin_Destroy(DsIndexTable<T>& table, const RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    if (!table.GetChecked(index)) return;
    delete table.Take(index);
}

template <typename T>
void DsBuiltin_Clear(DsIndexTable<T>& table, const RValue* args) {
    if (T* structure = table.GetChecked(Arg_GetInt32(args, 0))) structure->Clear();
}

template <typename T>
void DsBuiltin_Copy(DsIndexTable<T>& table, const RValue* args) {
    T* structure = table.GetChecked(Arg_GetInt32(args, 0));
    if (!structure) return;
    const T* source = table.GetChecked(Arg_GetInt32(args, 1));
    if (!source) return;
    structure->Assign(source);
}

template <typename T>
void DsBuiltin_Size(RValue& result, const DsIndexTable<T>& table, const RValue* args) {
    if (const T* structure = table.GetChecked(Arg_GetInt32(args, 0))) RValue_SetReal(&result, structure->Size());
}

template <typename T>
void DsBuiltin_Empty(RValue& result, const DsIndexTable<T>& table, const RValue* args) {
    if (const T* structure = table.GetChecked(Arg_GetInt32(args, 0)))
        RValue_SetReal(&result, structure->Empty() ? 1.0 : 0.0);
}

template <typename T>
void DsBuiltin_Write(RValue& result, const DsIndexTable<T>& table, const RValue* args) {
    if (const T* structure = table.GetChecked(Arg_GetInt32(args, 0))) DsBuiltin_SetText(result, structure);
}
