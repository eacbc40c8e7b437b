/*
 * Translates between engine values and json-c trees. Writing starts in Json_EncodeValue or
 * Json_EncodeDsMapNode, which take DsMutex, and recurses through EncodeValue, with g_Write holding
 * the containers entered so far so that a repeat inside itself is cut with a null. Reading has two
 * targets: the ds side fills maps and lists whose nested structures are marked indexes, and
 * Json_ToScriptValue makes structs and script arrays; both leave plain values to Json_ToValue. A
 * null node pointer is JSON null throughout, so an encoder can return nullptr for what it cannot
 * write. Nodes returned to a caller are the caller's to put.
 */
#include "engine/library/json_values.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/struct_object.h"
#include "engine/core/script_array.h"
#include "engine/core/value_text.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_proxy.h"
#include "engine/library/ds_tables.h"
#include "engine/storage/json.h"

namespace {

// The containers being written, outermost first (main thread only, under DsMutex).
struct WriteState {
    std::vector<const void*> path;
};
WriteState g_Write;

// The path holds open containers alone, so an array b in [b, b] is written twice, while b inside b
// gives null.
bool BeingWritten(const void* container) {
    for (const void* entry : g_Write.path)
        if (entry == container) return true;
    return false;
}

// Enters a container for writing: false (write null) when it is being written already or the nesting
// is too deep.
class WriteEntry {
public:
    explicit WriteEntry(const void* container)
        : m_entered(g_Write.path.size() < static_cast<size_t>(kJsonMaxWriteDepth) && !BeingWritten(container)) {
        if (m_entered) g_Write.path.push_back(container);
    }
    ~WriteEntry() {
        if (m_entered) g_Write.path.pop_back();
    }
    bool Entered() const { return m_entered; }
    WriteEntry(const WriteEntry&) = delete;
    WriteEntry& operator=(const WriteEntry&) = delete;

private:
    bool m_entered;
};

json_object* EncodeValue(const RValue* value);

// json-c replaces the value of a repeated key in place: without the delete, the keys a, b, a would
// come out as a, b instead of b, a.
void AddMember(json_object* object, const char* key, json_object* member) {
    // A repeated key moves to the end with the later value.
    json_object_object_del(object, key);
    // The object takes over the caller's reference to member, and a null member is kept as JSON
    // null.
    json_object_object_add(object, key, member);
}

json_object* FromDsMap(const CDS_Map* map) {
    json_object* object = json_object_new_object();
    for (IntKeyHash::Node* node = map->hash->First(); node; node = map->hash->Next(node)) {
        const RValue* key = &node->entry.key;
        json_object* member = EncodeValue(&node->entry.value);
        if (key->Kind() == VALUE_STRING && RValue_GetCString(key)) {
            AddMember(object, RValue_GetCString(key), member);
        } else {
            // Other keys are named by their text form, and two keys with equal text end as one
            // member. json-c copies the name, so the buffer can be freed at once.
            TextBuffer text;
            text.AppendValueText(key);
            AddMember(object, text.data ? text.data : "", member);
            text.Free();
        }
    }
    return object;
}

json_object* FromDsList(const CDS_List* list) {
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, EncodeValue(list->GetItem(i)));
    return array;
}

json_object* FromArray(const RefDynamicArrayOfRValue* source) {
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < source->length; ++i) json_object_array_add(array, EncodeValue(&source->items[i]));
    return array;
}

// Asked for struct members alone; a method in an array or a ds_map is encoded like any other
// object.
bool IsMethodValue(const RValue* value) {
    return value->Kind() == VALUE_OBJECT && value->obj && value->obj->objectType == OBJECT_TYPE_METHOD;
}

// The elements of an object-runtime array (holes and cells past the store's capacity write null).
json_object* FromElementStore(PLObjectBase* store) {
    json_object* array = json_object_new_array();
    const uint32_t length = JS_ArrayStoreLength(store);
    for (uint32_t i = 0; i < length; ++i) {
        // With a length of 5 and 3 slots, three cells are written and then two nulls, so the
        // length survives.
        const bool stored = i < static_cast<uint32_t>(store->slotCount) && store->Slots();
        json_object_array_add(array, stored ? EncodeValue(&store->Slots()[i]) : nullptr);
    }
    return array;
}

json_object* FromStruct(PLObjectBase* structure) {
    if (JS_IsClass(structure, "Array"))
        if (PLObjectBase* store = JS_ArrayStore(structure)) return FromElementStore(store);
    json_object* object = json_object_new_object();
    int32_t cursor = 0;
    int32_t id = 0;
    while (IntHashMap* map = structure->Map()) {
        IntHashMap::Entry* entry = map->Next(&cursor, &id);
        if (!entry) break;
        const RValue* cell = entry->value;
        // Ids below the user variables key the internal slots of the object runtime's objects.
        if (id < kFirstUserVariableId || cell->Kind() == VALUE_UNSET || IsMethodValue(cell)) continue;
        const char* name = Code_Variable_GetName(id);
        AddMember(object, name ? name : "", EncodeValue(cell));
    }
    return object;
}

// The stamp test and update of a nested ds_map or ds_list. (Script arrays and structs keep their stamp
// fields for the value-text builder, so the writer's path alone stops their repeats.)
bool TakeStamp(uint32_t* stamp, uint32_t* current) {
    // The stamp alone catches a structure met again directly inside itself. If A takes 11 and B
    // inside it takes 12, A passes again, as 11 < 12, and it is the path that refuses it.
    if (!(*stamp < *current)) return false;
    *current = ++DsVisitCounter;
    *stamp = *current;
    return true;
}

// Raises the current stamp above the one just taken, so the same structure can be written again
// beside this one; left out, a second copy right after it would become null.
void EndStamp(uint32_t* current) {
    *current = ++DsVisitCounter;
}

json_object* EncodeNestedMap(double payload) {
    // Written as a negated range so that NaN fails too. It keeps the cast to int32 defined: -0.5
    // and 0.7 both give index 0, 2147483648 is refused.
    if (!(payload > -1.0 && payload < 2147483648.0)) return nullptr;
    CDS_Map* map = g_DsMapTable.Get(static_cast<int32_t>(payload));
    if (!map) return nullptr;
    WriteEntry entry(map);
    // The path is asked first, so a structure it refuses keeps its stamp. Nothing returns between
    // taking the stamp and ending it.
    if (!entry.Entered() || !TakeStamp(&map->visitStamp, &DsMapVisitStamp)) return nullptr;
    json_object* node = FromDsMap(map);
    EndStamp(&DsMapVisitStamp);
    return node;
}

json_object* EncodeNestedList(double payload) {
    if (!(payload > -1.0 && payload < 2147483648.0)) return nullptr;
    CDS_List* list = g_DsListTable.Get(static_cast<int32_t>(payload));
    if (!list) return nullptr;
    WriteEntry entry(list);
    if (!entry.Entered() || !TakeStamp(&list->visitStamp, &DsListVisitStamp)) return nullptr;
    json_object* node = FromDsList(list);
    EndStamp(&DsListVisitStamp);
    return node;
}

// Picks the first form that reads back as the same number. 9007199254740992 (2^53) is exact as a
// double; 9007199254740993 would round down to it, so it becomes a marker string. The two
// outermost int32 values miss the first range and are written as doubles.
json_object* EncodeInt64(int64_t n) {
    if (n >= -2147483647 && n <= 2147483646) return json_object_new_int(static_cast<int32_t>(n));
    const double d = static_cast<double>(n);
    // 2^63 itself lies outside int64, so it can never give the value back.
    if (d < 9223372036854775808.0 && static_cast<int64_t>(d) == n) return json_object_new_double(d);
    const std::string marker = Json_Int64Marker(n);
    return json_object_new_string(marker.c_str());
}

json_object* EncodeValue(const RValue* value) {
    const uint32_t kind = value->kind;
    // Tested before the switch, because a marked value carries a ds index in real, not a number to
    // write.
    if (kind & kDsNestedMapMark) return EncodeNestedMap(value->real);
    if (kind & kDsNestedListMark) return EncodeNestedList(value->real);
    switch (kind) {
    case VALUE_INT32:
        return json_object_new_int(value->i32);
    case VALUE_INT64:
        return EncodeInt64(value->i64);
    case VALUE_BOOL:
        return json_object_new_boolean(value->real != 0.0);
    case VALUE_REAL:
        return json_object_new_double(value->real);
    case VALUE_PTR: {
        if (!value->ptr) return json_object_new_null();
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", value->ptr);
        return json_object_new_string(buffer);
    }
    case VALUE_STRING: {
        const char* text = RValue_GetCString(value);
        return json_object_new_string(text ? text : "");
    }
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = value->arr;
        if (!array) return nullptr;
        WriteEntry entry(array);
        // The return expression is evaluated before entry leaves its scope, so the array stays on
        // the path while its items are written.
        return entry.Entered() ? FromArray(array) : nullptr;
    }
    case VALUE_UNDEFINED:
        return json_object_new_null();
    case VALUE_OBJECT: {
        PLObjectBase* object = value->obj;
        if (!object) return nullptr;
        WriteEntry entry(object);
        return entry.Entered() ? FromStruct(object) : nullptr;
    }
    default:
        return nullptr;
    }
}

RValue NullPointer() {
    RValue v;
    v.ptr = nullptr;
    v.flags = 0;
    v.kind = VALUE_PTR;
    return v;
}

void StringToValue(json_object* node, RValue* destination) {
    const char* text = json_object_get_string(node);
    int64_t marked = 0;
    // Undoes EncodeInt64: text that reads as a marker gives the int64, whatever value it was
    // written from.
    if (Json_ReadInt64Marker(text, &marked)) {
        *destination = RValue_MakeInt64(marked);
        return;
    }
    RValue_InitString(destination, text ? text : "");
    destination->flags = 0;
}

int32_t DecodeArrayToDsList(json_object* node);

// The value of a member or item that is a container: a new structure's index, marked.
RValue NestedValue(json_object* node) {
    RValue v = RValue_MakeReal(0);
    if (json_object_is_type(node, json_type_object)) {
        // The index goes into real and the mark replaces the kind, the form EncodeValue looks for
        // when the map is written again.
        v.real = Json_DecodeObjectToDsMap(node);
        v.kind = kDsNestedMapMark;
    } else {
        v.real = DecodeArrayToDsList(node);
        v.kind = kDsNestedListMark;
    }
    return v;
}

bool IsContainer(json_object* node) {
    return json_object_is_type(node, json_type_object) || json_object_is_type(node, json_type_array);
}

void FillDsMap(CDS_Map* map, json_object* node) {
    // Names within one node are unique by now, json-c having merged them, so a clash below is with
    // a key the map held before the fill.
    json_object_object_foreach(node, name, member) {
        RValue key;
        RValue_InitString(&key, name);
        key.flags = 0;
        RValue value;
        if (member && IsContainer(member))
            value = NestedValue(member);
        else if (!member || json_object_is_type(member, json_type_null))
            value = NullPointer();
        else
            Json_ToValue(member, &value);
        // A key already present keeps its value; a structure made for the refused value goes again.
        if (!map->Add(&key, &value) && (value.kind & kDsNestingMarks)) DS_DestroyNested(&value);
        key.Free();
        value.Free();
    }
}

void FillDsList(CDS_List* list, json_object* node) {
    const size_t n = json_object_array_length(node);
    for (size_t i = 0; i < n; ++i) {
        json_object* item = json_object_array_get_idx(node, i);
        RValue value;
        // A null item becomes undefined here, where FillDsMap stores a null pointer; both are
        // written back as null.
        if (!item || json_object_is_type(item, json_type_null))
            value = RValue_MakeUndefined();
        else if (IsContainer(item))
            value = NestedValue(item);
        else
            Json_ToValue(item, &value);
        list->Add(&value);
        value.Free();
    }
}

int32_t DecodeArrayToDsList(json_object* node) {
    auto* list = new CDS_List();
    // Filled before it gets an index, so inner lists are numbered first; NewIndex and Store then
    // follow with no other list made between them.
    FillDsList(list, node);
    const int32_t index = DsList_NewIndex();
    g_DsListTable.Store(index, list);
    return index;
}

} // namespace

json_object* Json_EncodeValue(const RValue* value) {
    DsMutexLock lock;
    return EncodeValue(value);
}

json_object* Json_EncodeDsMapNode(int32_t index) {
    DsMutexLock lock;
    CDS_Map* map = g_DsMapTable.Get(index);
    return map ? FromDsMap(map) : nullptr;
}

void Json_EncodeDsMap(int32_t index, char** text) {
    DsMutexLock lock;
    if (!g_DsMapTable.IsLive(index)) return;
    // Locks DsMutex a second time on this thread, which needs a recursive mutex; the decoding
    // functions rely on the same.
    json_object* node = Json_EncodeDsMapNode(index);
    const std::string written = Json_WriteText(node);
    json_object_put(node);
    MemoryManager_Free(*text);
    *text = String_Duplicate(written.c_str());
}

// Parses before taking the lock. A negative index makes a new map and returns its index; otherwise
// the members are added to the given map and the return is -1.
int32_t Json_DecodeToDsMap(const char* text, int32_t index) {
    json_object* node = Json_ParseText(text);
    if (!node) return -1;
    int32_t result = -1;
    if (json_object_is_type(node, json_type_object)) {
        DsMutexLock lock;
        if (index < 0) {
            result = Json_DecodeObjectToDsMap(node);
        } else if (CDS_Map* map = g_DsMapTable.Get(index)) {
            FillDsMap(map, node);
        }
    }
    json_object_put(node);
    return result;
}

int32_t Json_DecodeObjectToDsMap(json_object* node) {
    DsMutexLock lock;
    auto* map = new CDS_Map();
    // Published after filling, so nested maps get their indexes before this one.
    FillDsMap(map, node);
    return DsMap_Publish(map);
}

void Json_ToValue(json_object* node, RValue* destination) {
    switch (json_object_get_type(node)) {
    case json_type_boolean:
        *destination = RValue_MakeReal(json_object_get_boolean(node) ? 1.0 : 0.0);
        return;
    case json_type_double:
    // Integers go through double as well: 9007199254740993 would arrive as 9007199254740992, the
    // loss that EncodeInt64's marker avoids.
    case json_type_int:
        *destination = RValue_MakeReal(json_object_get_double(node));
        return;
    case json_type_string:
        StringToValue(node, destination);
        return;
    // Objects and arrays would end here as null pointers too, so callers sort them out first.
    default:
        *destination = NullPointer();
        return;
    }
}

void Json_ToScriptValue(json_object* node, RValue* destination) {
    switch (json_object_get_type(node)) {
    case json_type_object: {
        PLObjectBase* object = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
        InitStructObject(object);
        PLObjectBase_SetClassName(object, "___struct___");
        *destination = RValue_MakeObject(object);
        GCRootScope root(object);
        json_object_object_foreach(node, name, member) {
            RValue value;
            Json_ToScriptValue(member, &value);
            object->AddValue(name, &value, 0);
            value.Free();
        }
        return;
    }
    case json_type_array: {
        RefDynamicArrayOfRValue* array = Array_Create();
        destination->arr = array;
        destination->flags = 0;
        destination->kind = VALUE_ARRAY;
        GCRootScope root(array);
        const int32_t n = static_cast<int32_t>(json_object_array_length(node));
        // Sized once, so the item pointers handed to the recursion stay valid during the loop.
        if (n > 0) array->Grow(n);
        for (int32_t i = n - 1; i >= 0; --i) {
            RValue* item = &array->items[i];
            Json_ToScriptValue(json_object_array_get_idx(node, static_cast<size_t>(i)), item);
            // The recursion writes straight into the array's cell, so the collector is told here
            // of each container the array now refers to.
            if (item->Kind() == VALUE_ARRAY && item->arr) GC_WriteBarrier(array, item->arr);
            if (item->Kind() == VALUE_OBJECT && item->obj) GC_WriteBarrier(array, item->obj);
        }
        return;
    }
    default:
        Json_ToValue(node, destination);
        return;
    }
}
