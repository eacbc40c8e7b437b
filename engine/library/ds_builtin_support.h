// Small steps shared by the data-structure built-ins: copying a stored value into a result, turning a
// container's text form into a string result, and reading the legacy flag of the read built-ins.
#pragma once

#include "engine/core/argument_readers.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"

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
