/*
 * Holds the non-template helpers behind the script accessors: index checks that raise, writers
 * that fill a result value, and readers that check a written value before a field changes. A
 * getter typically checks its index and then calls one writer; object lists go through
 * SequenceScript_NewArray first and SequenceScript_PutObject for each element.
 */
#include "engine/sequence/script_class.h"

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/sequence/sequence_base.h"

// The address of cls.prototype is passed so that the prototype made for the first object is kept
// and shared, which means cls must outlive its objects.
void SequenceScriptClass_Setup(PLObjectBase* object, SequenceScriptClass& cls) {
    PLObjectBase_SetupNativeClass(object, &cls.prototype, cls.name, cls.prototypeName, cls.properties,
                                  cls.count);
}

bool SequenceScript_NoIndex(int32_t index) {
    if (index == kNoArrayIndex) return true;
    Error_Runtime("trying to index a property which is not an array");
    return false;
}

bool SequenceScript_InRange(int32_t index, int32_t count, const char* format) {
    if (index >= 0 && index < count) return true;
    Error_Runtime(format, index, count);
    return false;
}

void SequenceScript_SetReal(RValue& result, double value) {
    RValue_SetReal(&result, value);
}

void SequenceScript_SetFlag(RValue& result, bool value) {
    RValue_SetReal(&result, value ? 1.0 : 0.0);
}

void SequenceScript_SetText(RValue& result, const char* text) {
    RValue_SetString(&result, text ? text : "");
}

void SequenceScript_SetObjectOr(RValue& result, PLObjectBase* object, double missing) {
    if (object)
        RValue_SetObject(&result, object);
    else
        RValue_SetReal(&result, missing);
}

RValue* SequenceScript_NewArray(RValue& result, int32_t count) {
    // The old value is released before its fields are overwritten by hand below.
    RValue_FreeToUndefined(&result);
    RefDynamicArrayOfRValue* array = Array_CreateWithCapacity(count);
    result.arr = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // The fields were set directly, so the array is recorded against the current top root before
    // Grow runs.
    GC_WriteBarrier(GC_TopRoot(), array);
    array->Grow(count);
    return array->length > 0 ? array->items : nullptr;
}

void SequenceScript_PutObject(RValue& result, RValue* elements, int32_t i, PLObjectBase* object) {
    if (!object) {
        RValue_SetReal(&elements[i], -1);
        return;
    }
    RValue_SetObject(&elements[i], object);
    // The array is the owner recorded here, so result must still hold the array that elements came
    // from.
    GC_WriteBarrier(result.arr, object);
}

const char* SequenceScript_Text(const RValue& value) {
    return Arg_GetString(&value, 0);
}

void SequenceScript_ReplaceText(char** field, const RValue& value) {
    // Copied before the old text is freed, so the field never points at freed memory while the
    // value is being converted.
    char* copy = SequenceText_Copy(SequenceScript_Text(value));
    SequenceText_Free(*field);
    *field = copy;
}

void SequenceScript_SetRanged(int32_t* field, const RValue& value, int32_t lo, int32_t hi,
                              const char* warning) {
    const int32_t n = RValue_ToInt32(&value);
    // The converted integer is tested, while the warning shows the value as a real.
    if (n >= lo && n <= hi) {
        *field = n;
        return;
    }
    DebugConsole->Output(warning, RValue_ToReal(&value));
}

bool SequenceScript_ListArray(const RValue& value, int32_t index, const SequenceListTexts& texts,
                              RValue** elements, int32_t* count) {
    if (index != kNoArrayIndex) {
        Error_Runtime("%s", texts.elementWrite);
        return false;
    }
    const RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
    if (!array) return false; // not an array: ignored
    // An empty array passes even without storage, giving count 0, so SequenceScript_TakeList
    // accepts it as an empty list.
    if (array->length > 0 && !array->items) {
        if (texts.invalidArray) Error_Runtime("%s", texts.invalidArray);
        return false;
    }
    *elements = array->items;
    *count = array->length;
    return true;
}
