/*
 * Converts the six containers to and from a hex text that holds a version, a short header and the
 * items. Writers go through WriteContainer and write each item as a kind followed by its payload.
 * Readers open the text with OpenText, check the item count against the bytes left, and fill a
 * local container whose contents are swapped in only when every item was read. A failed read
 * therefore leaves the target as it was, except for a map, which is cleared first. ReadValue and
 * the two array readers call each other for nested arrays, with a depth limit that writing shares.
 */
#include "engine/library/ds_text.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/gc.h"
#include "engine/core/script_array.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_priority.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_slots.h"
#include "engine/library/ds_stack.h"
#include "engine/library/ds_tables.h"
#include "engine/storage/byte_stream.h"

namespace {

// Each kind has its own base, and the layout number is added to it: a stack is written as 100 + 3
// = 103, and a stack reader accepts 101 to 103.
constexpr int32_t kStackVersion = 100;
constexpr int32_t kQueueVersion = 200;
constexpr int32_t kListVersion = 300;
constexpr int32_t kMapVersion = 400;
constexpr int32_t kPriorityVersion = 500;
constexpr int32_t kGridVersion = 600;
// Serves both as the layout the writers stamp and as the highest one the readers accept, so
// raising it changes both sides.
constexpr int32_t kNewestLayout = 3;

// ---------------------------------------------------------------------------------------------------
// Writing

struct WritePath {
    // The arrays now being written, outermost first. Only the first `depth` entries are set.
    const RefDynamicArrayOfRValue* arrays[kDsMaxTextNesting];
    int32_t depth = 0;

    // An array already being written further up (it contains itself), or one level too deep.
    bool Refuses(const RefDynamicArrayOfRValue* array) const {
        // Must be asked before an array is added to the path: this test is what keeps the write to
        // arrays[depth] in bounds.
        if (depth >= kDsMaxTextNesting) return true;
        // Only enclosing arrays are compared. An array that occurs twice side by side is written
        // out in full both times.
        for (int32_t i = 0; i < depth; ++i)
            if (arrays[i] == array) return true;
        return false;
    }
};

void WriteValue(CStream* stream, const RValue* value, WritePath* path) {
    // The kind goes out without the bits outside the mask, and it alone tells the reader which
    // payload follows.
    const uint32_t kind = value->kind & kKindMask;
    stream->WriteInt32(static_cast<int32_t>(kind));
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // A bool keeps its value in the real field, so it travels as a double and is read back as
        // one.
        stream->WriteDouble(value->real);
        break;
    case VALUE_STRING:
        stream->WriteString(RValue_GetCString(value));
        break;
    case VALUE_ARRAY: {
        const RefDynamicArrayOfRValue* array = value->arr;
        if (!array || array->length <= 0 || path->Refuses(array)) {
            // Null, empty and refused arrays all become an array of length 0. The reader then
            // finds a complete item and stays in step with the stream.
            stream->WriteInt32(0);
            break;
        }
        stream->WriteInt32(array->length);
        // The array stays on the path only while its items are written, so a later sibling may
        // hold it again.
        path->arrays[path->depth++] = array;
        for (int32_t i = 0; i < array->length; ++i) WriteValue(stream, &array->items[i], path);
        --path->depth;
        break;
    }
    case VALUE_PTR:
        // Only the low 32 bits are kept, sign-extended to an int64: 0x1FFFFFFFF is written as -1.
        stream->WriteInt64(static_cast<int32_t>(reinterpret_cast<uintptr_t>(value->ptr)));
        break;
    case VALUE_UNDEFINED:
        break;
    case VALUE_INT32:
        stream->WriteInt32(value->i32);
        break;
    case VALUE_INT64:
        stream->WriteInt64(value->i64);
        break;
    default:
        // The kind is already in the stream and no payload follows. ReadValue likewise takes no
        // payload for such a kind, so the items after it still line up.
        DebugConsole->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(value->kind));
        break;
    }
}

// Creates the stream, writes version and header, lets `body` write the items and hands out the text.
template <typename Body>
void WriteContainer(char** out, int32_t version, std::initializer_list<int32_t> header, Body body) {
    // A stack of two values gives 103, 2, value, value, all turned into hex at the end.
    CStream stream(0);
    stream.WriteInt32(version);
    for (int32_t field : header) stream.WriteInt32(field);
    body(&stream);
    stream.WriteHex(out);
}

// ---------------------------------------------------------------------------------------------------
// Reading

int64_t BytesLeft(const CStream* stream) {
    // A position past the end counts as nothing left, so the division in CountFits never works
    // with a negative size.
    const int64_t left = static_cast<int64_t>(stream->GetCapacity()) - stream->GetPosition();
    return left > 0 ? left : 0;
}

// A legacy item is an int32, a double and a string: 4 + 8 bytes, plus at least 4 for the string.
// In the other layouts an item may be its 4-byte kind alone, as undefined is.
int64_t MinItemBytes(DsReadMode mode) { return mode == kDsReadLegacy ? 16 : 4; }

// Whether `items` items of at least `itemBytes` bytes each can lie in what remains of the stream.
bool CountFits(const CStream* stream, int64_t items, int64_t itemBytes) {
    // Dividing the bytes left avoids the overflow that multiplying a huge count could cause. With
    // 40 bytes left and 4 per item, 10 items pass and 11 fail. Callers test this before
    // allocating, so a corrupt count cannot ask for a huge block.
    return items >= 0 && items <= BytesLeft(stream) / itemBytes;
}

// Makes out a string holding the text (a null text gives the empty string), taking over the block.
void SetStringFromBlock(RValue* out, char* text) {
    // Nothing is released here, so `out` must not own a value yet. ReadValue has already freed it,
    // and the map reader passes fresh undefined values.
    RValue_SetUndefinedRaw(out);
    RValue_InitString(out, text ? text : "");
    out->flags = 0;
    MemoryManager_Free(text);
}

// Declared ahead because the array readers below call it for their items and it calls them for
// nested arrays.
bool ReadValue(RValue* out, CStream* stream, DsReadMode mode, int32_t depth);

// Reads `length` items into a new array held by out. False (out undefined) when an item is bad.
bool ReadArrayItems(RValue* out, CStream* stream, DsReadMode mode, int32_t depth, int32_t length) {
    RefDynamicArrayOfRValue* array = Array_Create();
    // The array is attached to `out` before any item is read, so releasing `out` after a bad item
    // also drops the part already filled.
    out->arr = array;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
    // Keeps the new array reachable for the collector while nested reads create further arrays.
    GCRootScope root(array);
    if (length > 0) array->Grow(length);
    for (int32_t i = 0; i < length; ++i) {
        RValue* item = &array->items[i];
        // ReadValue first releases what the slot holds, so it relies on Grow having left
        // initialised slots.
        if (!ReadValue(item, stream, mode, depth + 1)) {
            RValue_FreeToUndefined(out);
            return false;
        }
        // The collector has to learn of each link from this array to a nested one. Arrays are the
        // only values ReadValue produces that need this; the rest are numbers, strings and
        // undefined-like kinds.
        if (item->Kind() == VALUE_ARRAY && item->arr) GC_WriteBarrier(array, item->arr);
    }
    return true;
}

// An array of `rows` rows, each an int32 length and its items.
bool ReadArrayRows(RValue* out, CStream* stream, DsReadMode mode, int32_t depth, int32_t rows) {
    // Each row takes at least the 4 bytes of its length. The rows are themselves arrays one level
    // down, so that level must also lie below the nesting limit. Failing here leaves `out`
    // undefined, as nothing has been attached yet.
    if (!CountFits(stream, rows, 4) || depth + 1 >= kDsMaxTextNesting) return false;
    RefDynamicArrayOfRValue* array = Array_Create();
    out->arr = array;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
    GCRootScope root(array);
    if (rows > 0) array->Grow(rows);
    for (int32_t r = 0; r < rows; ++r) {
        RValue* row = &array->items[r];
        const int32_t length = stream->ReadInt32();
        // The check is repeated for each row because the rows before it have used up part of the
        // stream.
        if (!CountFits(stream, length, MinItemBytes(mode)) ||
            !ReadArrayItems(row, stream, mode, depth + 1, length)) {
            RValue_FreeToUndefined(out);
            return false;
        }
        // A row that was read successfully is always an array, so no test of its kind is needed
        // before the barrier.
        GC_WriteBarrier(array, row->arr);
    }
    return true;
}

bool ReadValue(RValue* out, CStream* stream, DsReadMode mode, int32_t depth) {
    // Starting from undefined means that early failures, and kinds that store nothing below, leave
    // a valid value behind.
    RValue_FreeToUndefined(out);
    const uint32_t kind = static_cast<uint32_t>(stream->ReadInt32()) & kKindMask;

    if (mode == kDsReadLegacy) {
        // The number is read only to bring the stream to the string. Whatever the kind says, a
        // legacy item becomes its string.
        stream->ReadDouble();
        char* text = nullptr;
        stream->ReadString(&text);
        SetStringFromBlock(out, text);
        return true;
    }

    switch (kind) {
    case VALUE_REAL:
        *out = RValue_MakeReal(stream->ReadDouble());
        return true;
    case VALUE_STRING: {
        char* text = nullptr;
        stream->ReadString(&text);
        SetStringFromBlock(out, text);
        return true;
    }
    case VALUE_ARRAY: {
        // Stops a deeply nested text from exhausting the call stack.
        if (depth >= kDsMaxTextNesting) return false;
        const int32_t n = stream->ReadInt32();
        // The first number is a row count in the two older layouts and an item count in the
        // newest. X01 keeps the rows as nested arrays even when there is one. X02 flattens a
        // single row: 1, 3, a, b, c becomes an array of three items, while 2 rows become an array
        // of two arrays.
        if (mode == kDsReadX01 || (mode == kDsReadX02 && n != 1)) return ReadArrayRows(out, stream, mode, depth, n);
        const int32_t length = mode == kDsReadX02 ? stream->ReadInt32() : n;
        if (!CountFits(stream, length, MinItemBytes(mode))) return false;
        return ReadArrayItems(out, stream, mode, depth, length);
    }
    // In the X01 layout no payload is read for this kind, and the result is 0.
    case VALUE_PTR:
        // Never a live pointer: the stored number comes back as an int64.
        *out = RValue_MakeInt64(mode == kDsReadX01 ? 0 : static_cast<int32_t>(stream->ReadInt64()));
        return true;
    default:
        break;
    }

    // For the kinds that get this far, this layout has no payload bytes. Reading one would take
    // bytes of the next item and shift everything after it.
    if (mode == kDsReadX01) {
        // The kind is kept with a zero payload, for the kinds where that is a value; kinds whose
        // payload refers to something become undefined.
        switch (kind) {
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL:
            out->i64 = 0;
            out->flags = 0;
            out->kind = kind;
            break;
        default:
            break;
        }
        return true;
    }

    switch (kind) {
    case VALUE_BOOL:
        out->real = stream->ReadDouble();
        out->flags = 0;
        out->kind = VALUE_BOOL;
        break;
    // Nothing follows the kind, and `out` is already undefined.
    case VALUE_UNDEFINED:
        break;
    case VALUE_INT32:
        *out = RValue_MakeInt32(stream->ReadInt32());
        break;
    case VALUE_INT64:
        *out = RValue_MakeInt64(stream->ReadInt64());
        break;
    default:
        // The item becomes undefined but still counts as read, so one unsupported value does not
        // make the whole container fail.
        DebugConsole->Output("Attempting to ReadValue for unsupported type %d\n", static_cast<int32_t>(kind));
        break;
    }
    return true;
}

// Fills the stream from the text and checks the version against the kind's three. On success sets
// the item layout (legacy when asked, else the version's last digit).
bool OpenText(CStream* stream, const char* text, int32_t base, bool legacy, DsReadMode* mode) {
    stream->ReadHex(text);
    const int32_t version = stream->ReadInt32();
    // The bare base is refused, and so is the text of another kind: a queue's 203 lies outside the
    // stack's 101 to 103.
    if (version < base + 1 || version > base + kNewestLayout) return false;
    *mode = legacy ? kDsReadLegacy : static_cast<DsReadMode>(version - base);
    return true;
}

// A zeroed block of n slots (real 0 each); null for n of 0.
RValue* NewSlots(int32_t n) {
    if (n <= 0) return nullptr;
    // The slots have to be zeroed because ReadInto overwrites initialised values, and because a
    // container sets its size before they are filled. After a bad item, its cleanup then meets
    // real 0 in the unread slots.
    return static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(n), __FILE__, __LINE__, true));
}

// Reads an item and stores it into an initialised slot of a container, making the container's proxy
// when the value needs one.
template <typename T>
bool ReadInto(T* container, int32_t dsType, RValue* slot, CStream* stream, DsReadMode mode) {
    RValue v = RValue_MakeUndefined();
    if (!ReadValue(&v, stream, mode, 0)) return false;
    // The proxy has to exist before the store, which receives it together with the value.
    if (DsValue_NeedsProxy(v.kind)) DS_EnsureProxy(container->proxy, dsType, container);
    DsSlot_Overwrite(container->proxy, slot, &v);
    // The slot holds its own reference by now; this gives up the one of the temporary.
    v.Free();
    return true;
}

// After two containers swapped contents, each proxy points back at its new container.
template <typename T>
void ReattachProxies(T* a, T* b) {
    // The proxies were swapped along with the values. Without this step the target's proxy would
    // still point at the reader's local container, which is destroyed on return. A container has
    // no proxy until a value needs one.
    if (a->proxy) a->proxy->container = a;
    if (b->proxy) b->proxy->container = b;
}

} // namespace

void DsValue_Write(CStream* stream, const RValue* value) {
    // Each top-level value starts with an empty path, so the nesting limit counts from that value
    // and not from the container.
    WritePath path;
    WriteValue(stream, value, &path);
}

bool DsValue_Read(RValue* out, CStream* stream, DsReadMode mode) {
    return ReadValue(out, stream, mode, 0);
}

namespace {

// Digits above 9 are uppercase: 'A' is 65 - 55 = 10, and '7' is 55 - 48 = 7.
int LegacyDigit(char c) { return c >= 'A' ? c - 55 : c - 48; }

// Counting the terminator as a field end keeps the scans below from running past the text.
bool EndsLegacyField(char c) { return c == ',' || c == ':' || c == '\0'; }

} // namespace

double DsLegacy_ReadHexReal(const char** cursor) {
    const char* p = *cursor;
    uint64_t bits = 0;
    int32_t byteIndex = 0; // bytes from the most significant down; only 8 exist
    // Trailing digits may be missing and count as zero. "3FF" gives the bytes 3F and F0, so the
    // bits are 3FF0000000000000, which is 1.0.
    while (!EndsLegacyField(*p)) {
        const int hi = LegacyDigit(*p++);
        int lo = 0;
        // With an odd number of digits the second half of the byte stays 0, and the separator is
        // left for the caller.
        if (!EndsLegacyField(*p)) lo = LegacyDigit(*p++);
        // Digits after the eighth byte are consumed but ignored. Without the test the shift count
        // would turn negative.
        if (byteIndex < 8) bits |= static_cast<uint64_t>(((hi << 4) | lo) & 0xFF) << (8 * (7 - byteIndex));
        ++byteIndex;
    }
    *cursor = p;
    double d;
    // Copies the bit pattern as it is; a cast would convert the integer's value instead.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

char* DsLegacy_ReadHexString(const char** cursor) {
    const char* p = *cursor;
    size_t n = 0;
    while (!EndsLegacyField(p[n])) ++n;
    // Two digits make one character, so "4142" gives "AB".
    const size_t bytes = n / 2;
    // The extra zeroed byte is the terminator.
    char* text = static_cast<char*>(MemoryManager_Alloc(bytes + 1, __FILE__, __LINE__, true));
    if (!text) return nullptr;
    for (size_t i = 0; i < bytes; ++i)
        text[i] = static_cast<char>(((LegacyDigit(p[2 * i]) << 4) | LegacyDigit(p[2 * i + 1])) & 0xFF);
    *cursor = p + 2 * bytes;
    return text;
}

// ---------------------------------------------------------------------------------------------------
// Stack

void CDS_Stack::WriteText(char** out) const {
    // Values go out from the bottom to the top. The capacity is not written, so a stack that was
    // read back has exactly as many slots as values.
    WriteContainer(out, kStackVersion + kNewestLayout, {count}, [&](CStream* s) {
        for (int32_t i = 0; i < count; ++i) DsValue_Write(s, &data[i]);
    });
}

bool CDS_Stack::ReadText(const char* text, bool legacy) {
    CStream stream(0);
    DsReadMode mode;
    if (!OpenText(&stream, text, kStackVersion, legacy, &mode)) return false;
    const int32_t n = stream.ReadInt32();
    if (!CountFits(&stream, n, MinItemBytes(mode))) return false;
    CDS_Stack read;
    read.data = NewSlots(n);
    // The count is still 0 here, so destroying `read` touches no slot.
    if (n > 0 && !read.data) return false;
    read.capacity = n;
    // Set before the items are read, so that a failure part way lets the destructor release the
    // values already stored.
    read.count = n;
    for (int32_t i = 0; i < n; ++i)
        if (!ReadInto(&read, kDsKindStack, &read.data[i], &stream, mode)) return false;
    // After the swaps `read` owns the former values and releases them when the function returns.
    std::swap(count, read.count);
    std::swap(capacity, read.capacity);
    std::swap(data, read.data);
    std::swap(proxy, read.proxy);
    ReattachProxies(this, &read);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Queue

void CDS_Queue::WriteText(char** out) const {
    // The whole storage is written, used or not, so that head and tail keep their meaning as slot
    // positions. With head 2, tail 5 and capacity 8 the text holds 203, 5, 2, 8 and then eight
    // values.
    WriteContainer(out, kQueueVersion + kNewestLayout, {tail, head, capacity}, [&](CStream* s) {
        for (int32_t i = 0; i < capacity; ++i) DsValue_Write(s, &data[i]);
    });
}

bool CDS_Queue::ReadText(const char* text, bool legacy) {
    CStream stream(0);
    DsReadMode mode;
    if (!OpenText(&stream, text, kQueueVersion, legacy, &mode)) return false;
    const int32_t newTail = stream.ReadInt32();
    const int32_t newHead = stream.ReadInt32();
    const int32_t newCapacity = stream.ReadInt32();
    // Keeps 0 <= head <= tail <= capacity, so that both positions lie within the storage once they
    // are taken over.
    if (newHead < 0 || newHead > newTail || newTail > newCapacity) return false;
    if (!CountFits(&stream, newCapacity, MinItemBytes(mode))) return false;
    CDS_Queue read;
    read.data = NewSlots(newCapacity);
    if (newCapacity > 0 && !read.data) return false;
    read.capacity = newCapacity;
    for (int32_t i = 0; i < newCapacity; ++i)
        if (!ReadInto(&read, kDsKindQueue, &read.data[i], &stream, mode)) return false;
    // The positions are taken over only after every slot has been filled.
    read.tail = newTail;
    read.head = newHead;
    std::swap(tail, read.tail);
    std::swap(head, read.head);
    std::swap(capacity, read.capacity);
    std::swap(data, read.data);
    std::swap(proxy, read.proxy);
    ReattachProxies(this, &read);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// List

void CDS_List::WriteText(char** out) const {
    // Has the same shape as a stack's text, but starts with 303, so neither reader accepts the
    // other's.
    WriteContainer(out, kListVersion + kNewestLayout, {count}, [&](CStream* s) {
        for (int32_t i = 0; i < count; ++i) DsValue_Write(s, &items[i]);
    });
}

bool CDS_List::ReadText(const char* text, bool legacy) {
    CStream stream(0);
    DsReadMode mode;
    if (!OpenText(&stream, text, kListVersion, legacy, &mode)) return false;
    const int32_t n = stream.ReadInt32();
    if (!CountFits(&stream, n, MinItemBytes(mode))) return false;
    CDS_List read;
    read.items = NewSlots(n);
    if (n > 0 && !read.items) return false;
    // The storage is made to fit exactly, with no spare slots.
    read.capacity = n;
    read.count = n;
    for (int32_t i = 0; i < n; ++i)
        if (!ReadInto(&read, kDsKindList, &read.items[i], &stream, mode)) return false;
    // The former items (and the structures their marks own) go with `read`.
    std::swap(count, read.count);
    std::swap(capacity, read.capacity);
    std::swap(items, read.items);
    std::swap(proxy, read.proxy);
    ReattachProxies(this, &read);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Map

void CDS_Map::WriteText(char** out) const {
    // Held through the whole walk, so another thread that takes the lock cannot change the nodes
    // between two steps.
    DsMutexLock lock;
    WriteContainer(out, kMapVersion + kNewestLayout, {hash->count}, [&](CStream* s) {
        // Each entry is two items, the key and then its value, in the order in which the hash
        // walks its nodes.
        for (IntKeyHash::Node* node = hash->First(); node; node = hash->Next(node)) {
            DsValue_Write(s, &node->entry.key);
            DsValue_Write(s, &node->entry.value);
        }
    });
}

bool CDS_Map::ReadText(const char* text, bool) {
    DsMutexLock lock;
    // Clearing comes before any check, so a null, short or malformed text leaves the map empty.
    // The legacy flag is ignored, since the old form is recognised from the text itself.
    Clear();
    // The tests run from left to right, so the second character is looked at only when the first
    // is not the terminator.
    if (!text || !text[0] || !text[1]) return false;

    // A hex text cannot have a colon as its second character, so this one test separates the two
    // forms.
    if (text[1] == ':') {
        // Legacy entry text: digit, ':', key, ':', value, then ',' and the next entry.
        const char* p = text;
        while (*p) {
            // Bit 1 of the digit marks a string key and bit 2 a string value; otherwise the field
            // is a real. "2:3FF:4142" stores the key 1.0 with the value "AB".
            const int digit = *p++ - '0';
            // Each separator is skipped only if the text goes on, so a truncated entry stops at
            // the terminator.
            if (*p) ++p;
            RValue key = RValue_MakeUndefined();
            RValue value = RValue_MakeUndefined();
            if (digit & 1)
                SetStringFromBlock(&key, DsLegacy_ReadHexString(&p));
            else
                key = RValue_MakeReal(DsLegacy_ReadHexReal(&p));
            if (*p) ++p;
            if (digit & 2)
                SetStringFromBlock(&value, DsLegacy_ReadHexString(&p));
            else
                value = RValue_MakeReal(DsLegacy_ReadHexReal(&p));
            AppendEntry(DsMap_HashKey(&key), &key, &value);
            key.Free();
            value.Free();
            if (*p) ++p;
        }
        return true;
    }

    CStream stream(0);
    DsReadMode mode;
    if (!OpenText(&stream, text, kMapVersion, false, &mode)) return false;
    const int32_t n = stream.ReadInt32();
    // An entry needs two items. The legacy layout is not used here, so that is at least 8 bytes:
    // 80 bytes left allow at most 10 entries.
    if (n < 0 || n > BytesLeft(&stream) / (2 * MinItemBytes(mode))) return false;
    // The replacement is built with the same number of buckets as this map.
    CDS_Map read(BucketCount());
    for (int32_t i = 0; i < n; ++i) {
        RValue key = RValue_MakeUndefined();
        RValue value = RValue_MakeUndefined();
        // A bad key stops the pair before its value is read.
        const bool ok = ReadValue(&key, &stream, mode, 0) && ReadValue(&value, &stream, mode, 0);
        if (ok) read.Add(&key, &value);
        // Both temporaries are freed before the result is tested, so a pair that failed half way
        // leaves nothing behind.
        key.Free();
        value.Free();
        if (!ok) return false;
    }
    std::swap(hash, read.hash);
    std::swap(proxy, read.proxy);
    ReattachProxies(this, &read);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Priority queue

void CDS_Priority::WriteText(char** out) const {
    WriteContainer(out, kPriorityVersion + kNewestLayout, {count}, [&](CStream* s) {
        // All priorities come first and then all values, so entry i is split between two runs. The
        // reader fills its two arrays in the same order.
        for (int32_t i = 0; i < count; ++i) DsValue_Write(s, &priorities[i]);
        for (int32_t i = 0; i < count; ++i) DsValue_Write(s, &values[i]);
    });
}

bool CDS_Priority::ReadText(const char* text, bool legacy) {
    CStream stream(0);
    DsReadMode mode;
    if (!OpenText(&stream, text, kPriorityVersion, legacy, &mode)) return false;
    const int32_t n = stream.ReadInt32();
    if (n < 0 || n > BytesLeft(&stream) / (2 * MinItemBytes(mode))) return false;
    CDS_Priority read;
    read.priorities = NewSlots(n);
    read.values = NewSlots(n);
    if (n > 0 && (!read.priorities || !read.values)) {
        // One of the two blocks may have been allocated. Both are freed here, and the pointers are
        // cleared so that the destructor of `read` does not meet them again.
        MemoryManager_Free(read.priorities);
        MemoryManager_Free(read.values);
        read.priorities = read.values = nullptr;
        return false;
    }
    read.priorityCapacity = n;
    read.valueCapacity = n;
    read.count = n;
    for (int32_t i = 0; i < n; ++i)
        if (!ReadInto(&read, kDsKindPriority, &read.priorities[i], &stream, mode)) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!ReadInto(&read, kDsKindPriority, &read.values[i], &stream, mode)) return false;
    std::swap(count, read.count);
    std::swap(valueCapacity, read.valueCapacity);
    std::swap(values, read.values);
    std::swap(priorityCapacity, read.priorityCapacity);
    std::swap(priorities, read.priorities);
    std::swap(proxy, read.proxy);
    ReattachProxies(this, &read);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Grid

void CDS_Grid::WriteText(char** out) const {
    WriteContainer(out, kGridVersion + kNewestLayout, {width, height}, [&](CStream* s) {
        if (!cells) return;
        // Cells go out column by column: a grid 2 wide and 3 high starts with (0,0), (0,1), (0,2),
        // (1,0). The reader must use the same loop order.
        for (int32_t x = 0; x < width; ++x)
            for (int32_t y = 0; y < height; ++y) DsValue_Write(s, Cell(x, y));
    });
}

bool CDS_Grid::ReadText(const char* text, bool legacy) {
    CStream stream(0);
    DsReadMode mode;
    if (!OpenText(&stream, text, kGridVersion, legacy, &mode)) return false;
    const int32_t newWidth = stream.ReadInt32();
    const int32_t newHeight = stream.ReadInt32();
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the
    // check. A size of zero or less on either side means no cells.
    const int64_t n = newWidth > 0 && newHeight > 0 ? static_cast<int64_t>(newWidth) * newHeight : 0;
    if (!CountFits(&stream, n, MinItemBytes(mode))) return false;
    CDS_Grid read(0, 0);
    // The cells are allocated only after the count has been checked against the text.
    if (!read.Reset(newWidth, newHeight)) return false;
    // The loops use the size that Reset left and stop if there are no cells, so an empty grid
    // reads no items.
    for (int32_t x = 0; x < read.width && read.cells; ++x)
        for (int32_t y = 0; y < read.height; ++y)
            if (!ReadInto(&read, kDsKindGrid, read.Cell(x, y), &stream, mode)) return false;
    std::swap(cells, read.cells);
    std::swap(width, read.width);
    std::swap(height, read.height);
    std::swap(proxy, read.proxy);
    ReattachProxies(this, &read);
    return true;
}
