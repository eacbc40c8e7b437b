/*
 * Writes a script value as a kind word followed by the fields that kind needs, and reads the same
 * layout back. Both directions recurse through array items and share no state but the buffer's
 * position. Nothing in the data marks the end of a value, so the two switches must agree on the
 * fields of each kind, or later values are read from the wrong place.
 */
#include "engine/storage/saved_values.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/script_array.h"
#include "engine/storage/buffer_numbers.h"
#include "engine/storage/byte_buffer.h"

namespace {

void WriteValue(const RValue* value, IBuffer* buffer) {
    const uint32_t kind = value->kind;
    Buffer_WriteS32(buffer, static_cast<int32_t>(kind));
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        // The payload goes through a value of kind real, so a bool is written as the same f64; the
        // kind word already written tells the two apart.
        const RValue v = RValue_MakeReal(value->real);
        buffer->Write(eBuffer_F64, &v);
        break;
    }
    case VALUE_STRING:
        buffer->WriteString(RValue_GetCString(value));
        break;
    case VALUE_ARRAY: {
        // An array value without its array is written as an empty array: the reader always reads a length.
        const int32_t length = value->arr ? Array_GetLength(value->arr) : 0;
        Buffer_WriteS32(buffer, length);
        for (int32_t i = 0; i < length; ++i) WriteValue(&value->arr->items[i], buffer);
        break;
    }
    case VALUE_PTR: {
        const RValue v = RValue_MakeInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr)));
        buffer->Write(eBuffer_U64, &v);
        break;
    }
    case VALUE_INT32:
        Buffer_WriteS32(buffer, value->i32);
        break;
    case VALUE_INT64: {
        const RValue v = RValue_MakeInt64(value->i64);
        buffer->Write(eBuffer_U64, &v);
        break;
    }
    default:
        break;
    }
}

int64_t ReadU64(IBuffer* buffer) {
    RValue v = RValue_MakeUndefined();
    buffer->Read(eBuffer_U64, &v);
    // The value starts as undefined, so a read that yields no int64 counts as 0.
    const int64_t n = v.Kind() == VALUE_INT64 ? v.i64 : 0;
    v.Free();
    return n;
}

void ReadValue(RValue* destination, IBuffer* buffer, int depth) {
    // The destination is raw memory, so it is overwritten and not freed. Kinds without fields,
    // such as object, end with this zero payload.
    destination->i64 = 0;
    destination->flags = 0;
    const auto word = static_cast<uint32_t>(Buffer_ReadS32(buffer));
    destination->kind = word;
    // The kind is the word's low 24 bits, as the writer chose the fields by it.
    const uint32_t kind = word & kKindMask;
    if (kind > VALUE_BOOL) return;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        RValue v = RValue_MakeUndefined();
        buffer->Read(eBuffer_F64, &v);
        destination->real = v.Kind() == VALUE_REAL ? v.real : 0.0;
        v.Free();
        break;
    }
    case VALUE_STRING: {
        RValue v = RValue_MakeUndefined();
        buffer->Read(eBuffer_String, &v);
        // The kind is undefined while the string is set, so the destination does not pass for a
        // string with a zero payload.
        destination->kind = VALUE_UNDEFINED;
        RValue_SetString(destination, v.Kind() == VALUE_STRING ? RValue_GetCString(&v) : "");
        v.Free();
        break;
    }
    case VALUE_ARRAY: {
        // The outermost value has depth 0, so with a limit of 256 an array at depth 256 is
        // refused, with the position left just after its kind word.
        if (depth >= kSavedValueMaxNesting) {
            destination->kind = VALUE_UNDEFINED;
            return;
        }
        RefDynamicArrayOfRValue* array = Array_Create();
        array->count = 1;
        destination->arr = array;
        int32_t length = Buffer_ReadS32(buffer);
        // Every item takes at least its kind word.
        const int64_t room = std::max<int64_t>(0, static_cast<int64_t>(buffer->size) - buffer->position) / 4;
        // With 40 bytes left, room is 10: a length of 1000 becomes 10, and -5 becomes 0.
        length = static_cast<int32_t>(std::clamp<int64_t>(length, 0, room));
        if (length > 0) array->Grow(length);
        for (int32_t i = 0; i < length; ++i) ReadValue(&array->items[i], buffer, depth + 1);
        break;
    }
    case VALUE_PTR:
        destination->ptr = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(ReadU64(buffer))));
        break;
    case VALUE_INT32:
        destination->i32 = Buffer_ReadS32(buffer);
        break;
    case VALUE_INT64:
        destination->i64 = ReadU64(buffer);
        break;
    default:
        break;
    }
}

} // namespace

void RValue_WriteToBuffer(const RValue* value, IBuffer* buffer) { WriteValue(value, buffer); }

void RValue_ReadFromBuffer(RValue* destination, IBuffer* buffer) { ReadValue(destination, buffer, 0); }
