/*
 * Builds the text form of script values, either in a caller's reallocatable block (RValue_ToText
 * and its limited form) or appended to a TextBuffer. Both routes share one scalar formatter;
 * arrays and objects go through PutValue, which recurses for array items and calls an object's
 * toString method. One file-wide state holds the nesting depth, which decides whether strings are
 * quoted, and the path of containers now being written, which stops cycles. Because that state is
 * global, text built inside a toString method sees the depth and path of the text around it. Depth
 * and path must be undone innermost first, which the scope classes do on each exit.
 */
#include "engine/core/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/number_conversion.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/callable.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script_array.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// Text-building state

// The arrays and structs whose text is being made are found in a small open-addressed table (four
// times as many cells as the path can hold), so that the check costs the same at any nesting depth.
// Containers leave it in the reverse order they entered, so a leaving one's cell is simply emptied:
// every container still in the table entered earlier, and no probe of theirs passes over that cell.
constexpr int32_t kPathTableBits = 11;
constexpr int32_t kPathTableSize = 1 << kPathTableBits;
// With at most 512 containers on the path, 2048 cells stay at least three quarters empty, so a
// probe is sure to reach an empty cell and end.
static_assert(kPathTableSize >= 4 * kValueTextMaxNesting);

struct ValueTextState {
    int32_t depth = 0;
    // Unsigned, so that counting past the largest value wraps to 0 instead of being undefined
    // behaviour.
    uint32_t visitCounter = 0;
    int32_t pathLength = 0;
    int32_t pathCells[kValueTextMaxNesting] = {}; // the table cell of each container on the path
    const void* pathTable[kPathTableSize] = {};
};

// Multiplicative hash: the multiplication modulo 2^64 mixes the address into the high bits, and
// the shift keeps the top 11 of them, giving a cell from 0 to 2047. The low bits of an address
// would serve badly, since alignment makes them equal for many containers.
int32_t PathCellOf(const void* container) {
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(container)) * 0x9E3779B97F4A7C15ull;
    return static_cast<int32_t>(key >> (64 - kPathTableBits));
}

ValueTextState g_State;

// A value released when the scope ends (also on exceptions).
struct ScopedValue {
    RValue value;
    // Starts as undefined so that the destructor has a valid value to free even when nothing was
    // ever written into it.
    ScopedValue() { RValue_SetUndefinedRaw(&value); }
    ~ScopedValue() { value.Free(); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;
};

// ---------------------------------------------------------------------------------------------------
// Output into {position, start, capacity}

struct TextOut {
    char** position;
    char** start;
    int32_t* capacity;
    // The most bytes the block's text may hold; once a piece has reached it the text is cut: nothing
    // more is written and the walk stops.
    int64_t limit = kValueTextNoLimit;
    bool cut = false;

    // Works through pointers to the caller's three variables, so a block moved by the reallocation
    // is seen by the caller as well. A piece that cannot get memory is dropped and the text before
    // it stays as it was.
    void Put(const char* text, size_t n) {
        if (cut) return;
        const int64_t used = *start ? *position - *start : 0;
        // With limit 10 and 8 bytes used, a piece of 5 bytes is shortened to 2 and sets cut. A
        // piece of exactly 2 bytes fits without setting it, so a text as long as the limit counts
        // as complete.
        if (static_cast<int64_t>(n) > limit - used) {
            n = used < limit ? static_cast<size_t>(limit - used) : 0;
            cut = true;
        }
        const int64_t needed = used + static_cast<int64_t>(n) + 1;
        // Doubling keeps the number of reallocations low: capacity 256 with 250 bytes used and 10
        // more needs 261 and grows to 512. A null start also allocates, whatever the capacity
        // says. The test against kValueTextNoLimit has to come first below, because limit + 1
        // would overflow for that value.
        if (*capacity < needed || !*start) {
            int64_t grown = std::max<int64_t>(2 * static_cast<int64_t>(*capacity), needed + 1);
            // A limited text never needs more than its limit and the terminator.
            if (limit != kValueTextNoLimit && grown > limit + 1) grown = std::max<int64_t>(needed, limit + 1);
            if (grown > INT32_MAX) return; // no text this long; drop the piece
            char* block = static_cast<char*>(MemoryManager_Realloc(*start, static_cast<size_t>(grown), __FILE__, __LINE__));
            if (!block) return;
            *start = block;
            *position = block + used;
            *capacity = static_cast<int32_t>(grown);
        }
        std::memcpy(*position, text, n);
        *position += n;
        **position = '\0';
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
};

int CopyText(char* buffer, const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(buffer, text, n + 1);
    return static_cast<int>(n);
}

int FormatReal(char* buffer, double real) {
    if (std::isnan(real)) return CopyText(buffer, "NaN");
    const int64_t whole = Real_TruncateToInt64(real);
    std::to_chars_result r;
    if (static_cast<double>(whole) == real) {
        r = std::to_chars(buffer, buffer + kScalarTextCapacity - 1, whole);
    } else {
        // Fixed notation writes out every digit of a huge real; the longest double takes 313
        // characters with sign and decimals, which fits the 400-byte buffer.
        r = std::to_chars(buffer, buffer + kScalarTextCapacity - 1, real, std::chars_format::fixed, 2);
    }
    *r.ptr = '\0';
    return static_cast<int>(r.ptr - buffer);
}

// std::to_chars writes no terminator, so the last byte of the buffer is held back for it.
template <typename Integer> int FormatInteger(char* buffer, Integer value) {
    const std::to_chars_result r = std::to_chars(buffer, buffer + kScalarTextCapacity - 1, value);
    *r.ptr = '\0';
    return static_cast<int>(r.ptr - buffer);
}

// Looked up each time: the names are registered anew when game data loads, and the id may change.
int32_t ToStringId() { return Code_Variable_Find("toString"); }

// Copies by the recorded length instead of searching for a terminator. A string without text
// returns before the quotes, so inside an array it leaves an empty place between the commas.
void PutString(TextOut& out, const RValue* value) {
    const RefString* record = value->str;
    if (!record || !record->text) return;
    const bool quoted = g_State.depth > 0;
    if (quoted) out.Put("\"", 1);
    out.Put(record->text, static_cast<size_t>(record->length));
    if (quoted) out.Put("\"", 1);
}

void PutValue(TextOut& out, const RValue* value);

// The depth is raised before the items are written, so strings among them come out quoted. A null
// array gets the same text as a recursive one.
void PutArray(TextOut& out, const RValue* value) {
    ValueTextNesting nesting;
    RefDynamicArrayOfRValue* array = value->arr;
    if (!array) {
        out.Put(kRecursiveArrayText);
        return;
    }
    ValueTextEntry entry(array);
    if (!entry.Entered()) {
        out.Put(kRecursiveArrayText);
        return;
    }
    array->visitStamp = ValueText_NextStamp();

    // Items are read through an unowned view of the array: the value itself may be reassigned while an
    // item's text is made.
    RValue view;
    view.arr = array;
    view.flags = 0;
    view.kind = VALUE_ARRAY;

    out.Put("[ ", 2);
    // The length is read afresh on each pass, since an item's toString method can run script that
    // changes the array. Each item is released before the next one is fetched.
    for (int32_t i = 0; i < array->length && !out.cut; ++i) {
        if (i > 0) out.Put(",", 1);
        ScopedValue item;
        RValue_GetElement(&item.value, &view, nullptr, i, false, false);
        PutValue(out, &item.value);
    }
    out.Put(" ]", 2);
}

// Null is written before the depth or path is touched. The object is on the path while its
// toString method runs, so a method that asks for the text of its own object gets the recursion
// text instead of calling itself without end.
void PutObject(TextOut& out, const RValue* value) {
    PLObjectBase* object = value->obj;
    if (!object) {
        out.Put("null", 4);
        return;
    }
    ValueTextNesting nesting;
    ValueTextEntry entry(object);
    if (!entry.Entered()) {
        out.Put(kRecursiveStructText);
        return;
    }
    object->SetPrintStamp(ValueText_NextStamp());

    const int32_t id = ToStringId();
    if (id < 0) return;
    ScopedValue method;
    Variable_GetInstanceValue(object, id, kNoIndex, &method.value, false, false);
    if (!JS_IsMethodValue(&method.value)) return;
    ScopedValue result;
    Method_TryCall(object, &result.value, &method.value, 0, nullptr);
    // The method's text goes in as it is, without quotes, even when the object is nested in an
    // array.
    if (const char* text = RValue_GetCString(&result.value)) out.Put(text);
}

void PutValue(TextOut& out, const RValue* value) {
    switch (value->Kind()) {
    case VALUE_STRING:
        PutString(out, value);
        return;
    case VALUE_ARRAY:
        PutArray(out, value);
        return;
    case VALUE_OBJECT:
        PutObject(out, value);
        return;
    case VALUE_UNSET:
        Error_Runtime("STRING argument is unset");
        return;
    default: {
        char buffer[kScalarTextCapacity];
        // A result of 0 or -1 means there is nothing to write, so kinds without a text form leave
        // the output unchanged.
        const int n = ValueText_FormatScalar(buffer, value);
        if (n > 0) out.Put(buffer, static_cast<size_t>(n));
        return;
    }
    }
}

// A block from the memory manager, freed when the scope ends.
struct ScopedBlock {
    // These are handed to RValue_ToText by address and change when it reallocates; the destructor
    // therefore frees the current block, not the first one.
    char* start;
    char* position;
    int32_t capacity;
    explicit ScopedBlock(int32_t size)
        : start(static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false))),
          position(start), capacity(start ? size : 0) {
        if (start) *start = '\0';
    }
    ~ScopedBlock() { MemoryManager_Free(start); }
    ScopedBlock(const ScopedBlock&) = delete;
    ScopedBlock& operator=(const ScopedBlock&) = delete;
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// Text-building state

int32_t ValueText_GetDepth() {
    return g_State.depth;
}

ValueTextNesting::ValueTextNesting() {
    ++g_State.depth;
}

ValueTextNesting::~ValueTextNesting() {
    --g_State.depth;
}

int32_t ValueText_NextStamp() {
    // The counter wraps; stamps only record the last visit.
    return static_cast<int32_t>(++g_State.visitCounter);
}

// Follows the same probe sequence as ValueText_BeginPrinting, the mask wrapping cell 2047 to 0.
// Null marks an empty cell, so a container passed here or there must not be null.
bool ValueText_IsBeingPrinted(const void* container) {
    for (int32_t cell = PathCellOf(container);; cell = (cell + 1) & (kPathTableSize - 1)) {
        const void* held = g_State.pathTable[cell];
        if (!held) return false;
        if (held == container) return true;
    }
}

// The limit is tested first: with 512 containers on the path, the next is refused even if it is
// new. A false result changes nothing, so it must not be matched by ValueText_EndPrinting.
bool ValueText_BeginPrinting(const void* container) {
    if (g_State.pathLength >= kValueTextMaxNesting) return false;
    int32_t cell = PathCellOf(container);
    for (; g_State.pathTable[cell]; cell = (cell + 1) & (kPathTableSize - 1)) {
        if (g_State.pathTable[cell] == container) return false;
    }
    g_State.pathTable[cell] = container;
    g_State.pathCells[g_State.pathLength++] = cell;
    return true;
}

// Takes no argument because it removes whichever container entered last. Ending out of order would
// empty another container's cell and could break a probe sequence that passes over it.
void ValueText_EndPrinting() {
    if (g_State.pathLength > 0) g_State.pathTable[g_State.pathCells[--g_State.pathLength]] = nullptr;
}

ValueTextEntry::ValueTextEntry(const void* container) : m_entered(ValueText_BeginPrinting(container)) {}

ValueTextEntry::~ValueTextEntry() {
    if (m_entered) ValueText_EndPrinting();
}

// A result of 0 means the kind is handled but has no text, while -1 (string, array, object, unset
// and unknown kinds) leaves buffer unwritten and tells the caller to take another route.
int ValueText_FormatScalar(char* buffer, const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
        return FormatReal(buffer, value->real);
    case VALUE_BOOL:
        // Only an exact zero, negative zero included, gives 0; a bool holding 0.25 or NaN gives 1.
        return CopyText(buffer, value->real == 0.0 ? "0" : "1");
    case VALUE_INT32:
        return FormatInteger(buffer, value->i32);
    case VALUE_INT64:
        return FormatInteger(buffer, value->i64);
    case VALUE_PTR:
        if (!value->ptr) return CopyText(buffer, "null");
        return std::snprintf(buffer, kScalarTextCapacity, "%p", value->ptr);
    case VALUE_UNDEFINED:
        return CopyText(buffer, "undefined");
    case VALUE_VEC3:
    case VALUE_VEC4:
    case VALUE_MATRIX:
    case VALUE_ACCESSOR:
    case VALUE_NULL:
    case VALUE_ITERATOR:
        buffer[0] = '\0';
        return 0;
    default:
        return -1;
    }
}

// ---------------------------------------------------------------------------------------------------
// RValue_ToText

void RValue_ToText(char** position, char** start, int32_t* capacity, const RValue* value) {
    TextOut out{position, start, capacity};
    PutValue(out, value);
}

bool RValue_ToTextLimited(char** position, char** start, int32_t* capacity, const RValue* value, int64_t limit) {
    // A negative limit counts as 0. Writing to an empty block with limit 0 then allocates a single
    // byte, which holds just the terminator.
    TextOut out{position, start, capacity, std::max<int64_t>(limit, 0)};
    PutValue(out, value);
    return !out.cut;
}

// ---------------------------------------------------------------------------------------------------
// TextBuffer

char* TextBuffer::Reserve(int32_t n) {
    if (n < 0) n = 0;
    // Computed in 64 bits so that neither the empty buffer, where 0 - 0 - 1 is below any n, nor a
    // nearly full one can overflow.
    if (static_cast<int64_t>(capacity) - length - 1 < n) {
        const int64_t needed = static_cast<int64_t>(length) + n + 1;
        // An empty buffer asked for 10 bytes gets 15. With capacity 15 and length 10, 10 more need
        // 21 and get 22, but 100 more need 111, so the second rule gives 165. The last rule
        // matters for tiny sizes: 1 byte in an empty buffer needs 2, where both products give 1.
        int64_t grown = capacity > 0 ? static_cast<int64_t>(capacity) * 3 / 2 : static_cast<int64_t>(n) * 3 / 2;
        if (grown < needed) grown = (static_cast<int64_t>(length) + n) * 3 / 2;
        if (grown < needed) grown = needed;
        if (grown > INT32_MAX) return nullptr;
        // A new block is filled before the old one is freed, so a failed allocation leaves the
        // contents intact. Addresses returned earlier are invalid after growth, and length is left
        // for the caller to advance.
        char* block = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(grown), __FILE__, __LINE__, false));
        if (!block) return nullptr;
        if (data) std::memcpy(block, data, static_cast<size_t>(length));
        block[length] = '\0';
        MemoryManager_Free(data);
        data = block;
        capacity = static_cast<int32_t>(grown);
    }
    return data + length;
}

// Asks for n + 1 bytes because it copies the terminator too; "abc" in an empty buffer reserves 4,
// gets capacity 6 and sets length 3. The size check keeps n + 1 within int32_t. The text must not
// lie in this buffer's own block, which Reserve may free before the copy.
TextBuffer& TextBuffer::Append(const char* text) {
    if (!text) return *this;
    const size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(INT32_MAX)) return *this;
    char* at = Reserve(static_cast<int32_t>(n + 1));
    if (!at) return *this;
    std::memcpy(at, text, n + 1);
    length += static_cast<int32_t>(n);
    return *this;
}

// Only the value itself is tested: an undefined item inside an array is still written as
// undefined.
TextBuffer& TextBuffer::AppendValue(const RValue* value) {
    if (value->Kind() == VALUE_UNDEFINED) {
        Error_Runtime("unable to add undefined to a string");
        return *this;
    }
    return AppendValueText(value);
}

// Scalars and strings skip the temporary block. The depth is above 0 here when a toString method
// is appending during an outer conversion, and strings are then quoted as PutString does.
TextBuffer& TextBuffer::AppendValueText(const RValue* value) {
    char scalar[kScalarTextCapacity];
    if (ValueText_FormatScalar(scalar, value) >= 0) return Append(scalar);
    if (value->Kind() == VALUE_STRING) {
        const char* text = RValue_GetCString(value);
        if (!text) return *this;
        if (ValueText_GetDepth() > 0) return Append("\"").Append(text).Append("\"");
        return Append(text);
    }

    // Arrays, objects and unset values are built in a separate block, since RValue_ToText
    // reallocates its own three variables, and are then copied over.
    ScopedBlock text(256);
    if (!text.start) return *this;
    RValue_ToText(&text.position, &text.start, &text.capacity, value);
    return Append(text.start);
}

// Clearing all three fields makes a second call harmless and lets the buffer be filled again.
void TextBuffer::Free() {
    if (!data) return;
    MemoryManager_Free(data);
    data = nullptr;
    capacity = 0;
    length = 0;
}
