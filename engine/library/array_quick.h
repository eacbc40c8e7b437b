// The common cases of the array built-ins' quick get, set, push and pop (Array_GetQuick, Array_SetQuick,
// Array_PushQuick, Array_PopQuick, array_builtins.h), inline for a machine's dispatch loop: an item in
// range that reads as its words, such an item overwritten by such a value, such a value appended into
// spare room, the last item moved out. Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/gc.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"

// The kind as the compiler cannot see through, so that the test for a real before it stays a test of
// its own rather than joining the rarer kinds' tests in one look-up of a bit.
__attribute__((always_inline)) inline void Array_KeepApart(uint32_t& kind) {
    __asm__("" : "+r"(kind));
}

// An unowned array takes the current owner (a claim with no owner current changes nothing, so the
// array's own field is read only when there is one).
__attribute__((always_inline)) inline void Array_ClaimIfUnowned(RefDynamicArrayOfRValue* array) {
    const int64_t owner = g_CurrentArrayOwner;
    if (owner != 0 && array->owner == 0) [[unlikely]]
        array->owner = owner;
}

// Array_GetQuick for two arguments, an array value holding an array and a real index within it, whose
// item is a number, nil, a boolean or (outside a collection) an object, and with `Texts` a string too:
// it clears the index error, claims an unowned array and copies the item's words into `result`, a
// string's record gaining the copy's reference (which the caller then holds). False, having done
// nothing, for everything else, which Array_GetQuick then takes.
template <bool Texts = false>
__attribute__((always_inline)) inline bool Array_GetItemQuick(const RValue& arrayValue, const RValue& index, RValue& result) {
    if (arrayValue.Kind() != VALUE_ARRAY || index.Kind() != VALUE_REAL) return false;
    RefDynamicArrayOfRValue* array = arrayValue.arr;
    const double at = index.real;
    if (!array || !(at >= 0 && at < static_cast<double>(array->length))) return false;
    const RValue* item = &array->items[static_cast<int32_t>(at)];
    if (uint32_t kind = item->Kind(); kind != VALUE_REAL) [[unlikely]] {
        Array_KeepApart(kind);
        if (Texts && kind == VALUE_STRING) {
            // A copy's reference, as a value's copy adds it.
            if (item->str) ++item->str->count;
        } else if (!(kind == VALUE_UNDEFINED || kind == VALUE_INT64 || kind == VALUE_BOOL ||
                     (kind == VALUE_OBJECT && !g_GCCollecting))) {
            return false;
        }
    }
    g_ArrayIndexError.failed = 0;
    Array_ClaimIfUnowned(array);
    RValue_CopyWords(&result, item);
    return true;
}
inline bool Array_GetQuickCommon(int argc, const RValue* args, RValue& result) {
    return argc == 2 && Array_GetItemQuick(args[0], args[1], result);
}

// Kinds whose words are the whole value: nothing to count, release or report to the collector. Reals,
// the common case, with one test.
__attribute__((always_inline)) inline bool Array_IsPlainWords(uint32_t kind) {
    if (kind == VALUE_REAL) [[likely]]
        return true;
    Array_KeepApart(kind);
    return kind == VALUE_UNDEFINED || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Array_SetQuick for three arguments, an array value holding a mutable array, a real index within it
// whose item is a number, nil or a boolean, and a value of one of those kinds: it clears the index
// error and copies the value's words over the item (what the general store comes to, there being
// nothing to release, write through or report). False, having done nothing, for everything else,
// which Array_SetQuick then takes.
__attribute__((always_inline)) inline bool Array_SetItemQuick(const RValue& arrayValue, const RValue& index, const RValue& value) {
    if (arrayValue.Kind() != VALUE_ARRAY || index.Kind() != VALUE_REAL || !Array_IsPlainWords(value.Kind()))
        return false;
    RefDynamicArrayOfRValue* array = arrayValue.arr;
    const double at = index.real;
    if (!array || (array->arrayFlags & kArrayFlagImmutable) || !(at >= 0 && at < static_cast<double>(array->length)))
        return false;
    RValue* item = &array->items[static_cast<int32_t>(at)];
    if (!Array_IsPlainWords(item->Kind())) return false;
    g_ArrayIndexError.failed = 0;
    RValue_CopyWords(item, &value);
    return true;
}
// Array_SetQuick for three arguments of which the value is an object, over an item that is a number,
// nil, a boolean or an object that is no property object: it clears the index error, copies the
// value's words over the item and reports the object to the write barrier with the array as holder.
// False, having done nothing, for everything else. Out of line, so that the numbers' path of the
// machine's entries, which calls it when Array_SetItemQuick does not take a value, stays as short.
bool Array_SetObjectItemQuick(const RValue& arrayValue, const RValue& index, const RValue& value);
inline bool Array_SetQuickCommon(int argc, const RValue* args) {
    return argc == 3 && Array_SetItemQuick(args[0], args[1], args[2]);
}

// Array_PushQuick for two arguments, an array value holding a mutable array of fewer than `limit` items
// with spare room, and a value whose words are the whole value: the value's words go after the last
// item (all that its copy comes to). False, having done nothing, for everything else, which
// Array_PushQuick or the general push then takes.
__attribute__((always_inline)) inline bool Array_PushItemQuick(const RValue& arrayValue, const RValue& value,
                                                               int64_t limit) {
    if (arrayValue.Kind() != VALUE_ARRAY || !Array_IsPlainWords(value.Kind())) return false;
    RefDynamicArrayOfRValue* array = arrayValue.arr;
    if (!array || array->length >= limit || array->length >= array->capacity ||
        (array->arrayFlags & kArrayFlagImmutable))
        return false;
    RValue_CopyWords(&array->items[array->length++], &value);
    return true;
}

// Array_PopQuick for one argument, an array value holding an array: its last item moves into `result`
// (initialised; left as it is for an empty array). False, having done nothing, for anything else.
__attribute__((always_inline)) inline bool Array_PopItemQuick(const RValue& arrayValue, RValue& result) {
    if (arrayValue.Kind() != VALUE_ARRAY || !arrayValue.arr) return false;
    RefDynamicArrayOfRValue* array = arrayValue.arr;
    if (array->length == 0) return true;
    RValue* last = &array->items[array->length - 1];
    RValue_CopyWords(&result, last);
    RValue_SetUndefinedRaw(last);
    --array->length;
    return true;
}
