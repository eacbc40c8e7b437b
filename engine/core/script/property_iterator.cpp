#include "engine/core/script/property_iterator.h"

#include <cstdio>
#include <cstring>

#include "engine/core/code/variable_names.h"
#include "engine/core/object_base.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/string_prototype.h"

namespace {

bool IsHiddenName(const char* name) {
    return std::strlen(name) > 2 && name[0] == '[' && name[1] == '[';
}

bool SameKindAndPayload(const RValue& a, const RValue& b) {
    return a.Kind() == b.Kind() && a.i64 == b.i64;
}

// The number of element indices the object has: its element store's length, or a String object's
// UTF-16 unit count; -1 for an object without indices.
int64_t IndexCount(PLObjectBase* object) {
    if (PLObjectBase* store = JS_ArrayStore(object)) return JS_ArrayStoreLength(store);
    return String_UnitCount(object);
}

} // namespace

PropertyIterator::PropertyIterator(PLObjectBase* walked) : PropertyIterator(walked, kValueFlagEnumerable) {}

PropertyIterator::PropertyIterator(PLObjectBase* walked, uint32_t bits)
    : object(walked), phase(2), position(0), requiredBits(bits) {
    // An object's named properties are walked whatever its slot count (a game may declare no instance
    // variables, which gives every struct a slot count of 0).
    if (object && object->Map()) phase = 0;
    else if (IndexCount(object) >= 0) phase = 1;
}

PropertyIterator::~PropertyIterator() { delete next; }

bool PropertyIterator::RawStep(RValue* name, RValue* value) {
    if (phase == 0) {
        IntHashMap* map = object->Map();
        int32_t key = 0;
        IntHashMap::Entry* entry = map && position < map->count ? map->Next(&mapCursor, &key) : nullptr;
        if (entry) {
            ++position;
            RValue_InitString(name, Code_Variable_GetName(key));
            name->flags = 0;
            *value = *entry->value;
            if (key < kFirstUserVariableId) RValue_SetUnset(value); // an internal slot, not a property
        }
        if (!entry || position >= map->count) {
            phase = IndexCount(object) >= 0 ? 1 : 2;
            position = 0;
        }
        return entry != nullptr;
    }
    // Element indices: the store's cells below its length, holes (unset cells) passed over by Next; or
    // a String object's unit indices (enumerable, as its get-own operation gives them).
    PLObjectBase* store = JS_ArrayStore(object);
    const int64_t length = IndexCount(object);
    if (position >= length || (store && position >= store->slotCount)) {
        phase = 2;
        return false;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", position);
    RValue_InitString(name, text);
    name->flags = 0;
    if (store) {
        *value = store->Slots()[position];
    } else {
        *value = RValue_MakeUndefined();
        value->flags = kValueFlagEnumerable;
    }
    ++position;
    return true;
}

bool PropertyIterator::Next(RValue* out) {
    while (object && phase != 2) {
        RValue name;
        RValue value;
        if (!RawStep(&name, &value)) continue;
        const char* text = RValue_GetCString(&name);
        bool skip = !text || value.Kind() == VALUE_UNSET || (!withHidden && IsHiddenName(text)) ||
                    (requiredBits != 0 && (value.flags & requiredBits) == 0);
        if (!skip && startObject) {
            RValue onStart;
            RValue onThis;
            JS_GetProperty(startObject, &onStart, text);
            JS_GetProperty(object, &onThis, text);
            skip = !SameKindAndPayload(onStart, onThis);
        }
        if (!skip) {
            *out = name;
            return true;
        }
        name.Free();
    }
    if (!withPrototypes || prototypeDone || !object) return false;
    if (!next) {
        if (!object->prototype) {
            prototypeDone = true;
            return false;
        }
        next = new PropertyIterator(object->prototype, requiredBits);
        next->withPrototypes = true;
        next->withHidden = withHidden;
        next->startObject = startObject ? startObject : object;
    }
    if (next->Next(out)) return true;
    delete next;
    next = nullptr;
    prototypeDone = true;
    return false;
}
