// Direct construction of the language objects the machine makes while it runs (closures, upvalues,
// instances, bound methods): the object `new` of the constructor would make, with the fields its body
// stores written straight into new cells, in the body's order.
//
// What the body's field writes (Variable_SetOnObject on a new object) come down to, and so what is
// done here: a new cell per field, inserted into the object's property map in the order of the body's
// first write of that field, holding a copy of the value (RValue_Copy, so that an array copied in is
// claimed by the current owner and every reference passes the write barrier with the top root as
// holder). The body runs with its script frame linked, the object as the current array owner and as
// the top root: so does this, except that an instance of a class object stores no array and so
// needs no frame or owner (the object stays the top root). A field write would instead go through a
// native property object that the constructor's prototype holds under the field's name, so a
// prototype holding one sends the construction down the general path.
#include "game/lang/vm_construct.h"

#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script_array.h"
#include "engine/core/script_call_stack.h"
#include "game/lang/script_support.h"
#include "game/lang/vm_instances.h"
#include "game/lang/vm_internal.h"

namespace lang {

namespace {

// The global object's cell of a variable, as PeekSlot finds it; a map entry is looked for at `hint`
// first (any index: its key says whether it is the variable's), which then holds where it was found.
const RValue* GlobalCell(PLObjectBase* global, int32_t id, int32_t& hint) {
    if (RValue* slots = global->Slots(); slots && static_cast<uint32_t>(id) < static_cast<uint32_t>(global->slotCount))
        return &slots[id];
    const IntHashMap* map = global->properties;
    if (!map) return nullptr;
    if (static_cast<uint32_t>(hint) < static_cast<uint32_t>(map->capacity)) {
        const IntHashMap::Entry& entry = map->entries[hint];
        if (entry.hash != 0 && entry.key == id) return entry.value;
    }
    hint = map->Find(id);
    return hint >= 0 ? map->entries[hint].value : nullptr;
}

// The method value that `new` would call for the constructor: the global of the script's short name,
// while `new` is the engine's own and that global holds a constructor method of `body`. Null when any
// of that does not hold.
CScriptRef* ConstructorMethod(const ConstructorRef& constructor) {
    const CompiledScriptFunction body = constructor.body;
    const int32_t varId = constructor.VarId();
    const BuiltinFunction* entry = Code_Function_GetEntry(f_new.id);
    PLObjectBase* global = Variable_GetGlobalObject();
    const RValue* cell = global && varId >= 0 ? GlobalCell(global, varId, constructor.globalEntry) : nullptr;
    if (!entry || entry->function != F_JS_NewTWCObject || !cell || cell->Kind() != VALUE_OBJECT || !cell->obj ||
        cell->obj->objectType != OBJECT_TYPE_METHOD)
        return nullptr;
    auto* method = static_cast<CScriptRef*>(cell->obj);
    if (method->compiledFn != body || !(method->flags & kObjectFlagConstructor)) return nullptr;
    return method;
}

// True when a write of the field into an object with this prototype lands in the object's own cell.
bool WritesOwnCell(PLObjectBase* prototype, const NameIdRef& field) {
    if (field.id < kBuiltinVariableIdLimit) return false;
    if (!prototype || (!prototype->Slots() && (!prototype->properties || prototype->properties->count == 0))) return true;
    const RValue* inherited = prototype->PeekSlot(field.id);
    return !(inherited && IsPropertyObject(inherited));
}

// The map still holds exactly the entries `known` found, none of them a native property object now.
bool StillKnown(const ConstructorRef::KnownPrototype& known, const PLObjectBase* prototype, const IntHashMap& map) {
    if (known.prototype != prototype || known.map != &map || known.count != map.count ||
        known.collection != GC_GetCollectionCounter())
        return false;
    for (int32_t j = 0; j < known.count; ++j) {
        const int32_t i = known.index[j];
        if (i >= map.capacity) return false;
        const IntHashMap::Entry& entry = map.entries[i];
        if (entry.hash == 0 || entry.key != known.key[j] || entry.value != known.cell[j] || IsPropertyObject(entry.value))
            return false;
    }
    return true;
}

// WritesOwnCell for every field. A prototype with a small map and no slot array (a constructor's
// own prototype holds only its toString) is looked at whole, and known by its entries after that:
// when none of its values is a native property object, no field's write can go through one.
bool WritesOwnCells(const ConstructorRef& constructor, PLObjectBase* prototype,
                    std::initializer_list<const NameIdRef*> fields) {
    constexpr int32_t kWalkedCapacity = 16;
    if (prototype && !prototype->Slots() && prototype->properties &&
        prototype->properties->capacity <= kWalkedCapacity) {
        for (const NameIdRef* field : fields)
            if (field->id < kBuiltinVariableIdLimit) return false;
        const IntHashMap& map = *prototype->properties;
        ConstructorRef::KnownPrototype& known = constructor.known;
        if (StillKnown(known, prototype, map)) return true;
        bool anyProperty = false;
        int32_t n = 0;
        for (int32_t i = 0; i < map.capacity; ++i) {
            const IntHashMap::Entry& entry = map.entries[i];
            if (entry.hash == 0) continue;
            anyProperty |= IsPropertyObject(entry.value);
            if (n < ConstructorRef::kKnownEntries) {
                known.index[n] = i;
                known.key[n] = entry.key;
                known.cell[n] = entry.value;
            }
            ++n;
        }
        const bool whole = !anyProperty && n == map.count && n <= ConstructorRef::kKnownEntries;
        known.prototype = whole ? prototype : nullptr;
        known.map = whole ? &map : nullptr;
        known.count = whole ? n : -1;
        known.collection = GC_GetCollectionCounter();
        if (!anyProperty) return true;
    }
    for (const NameIdRef* field : fields)
        if (!WritesOwnCell(prototype, *field)) return false;
    return true;
}

// True when the id can be kept in an inline cell (PLObjectBase::AddInlineSlot).
bool FitsInline(int32_t id) {
    return static_cast<uint32_t>(id) - PLObjectBase::kInlineKeyBase <= PLObjectBase::kMostInlineKey;
}

// The cells of a new object's first fields (ids in the order of the body's first writes), all at once
// as the layout kept per constructor gives them: the same map and cells as those writes one after the
// other. False (the object only set to keep its fields inline) when the layout does not take the ids.
bool AddFieldCells(PLObjectBase* object, NewSlotLayout& layout, const int32_t* ids, int32_t count, RValue** cells) {
    // The machine's objects keep their few fields inline, without a property map.
    object->UseInlineFields();
    if (!layout.Prepare(ids, count)) return false;
    object->AddNewSlots(layout, cells);
    return true;
}

// The constructor's body as it runs on a new object: its frame, the object as array owner and top root.
// The fields the body writes, in its order, get their cells all at once (the layout kept per
// constructor): the same map and cells as the body's first writes one after the other.
class DirectBody {
public:
    DirectBody(const char* script, PLObjectBase* object, NewSlotLayout& layout,
               std::initializer_list<const NameIdRef*> fields)
        : m_frame(script, object), m_root(object), m_object(object) {
        int32_t ids[NewSlotLayout::kMaxIds];
        int32_t count = 0;
        for (const NameIdRef* field : fields) {
            if (count == NewSlotLayout::kMaxIds) {
                object->UseInlineFields();
                return;
            }
            ids[count++] = field->id;
        }
        m_prepared = AddFieldCells(object, layout, ids, count, m_cells);
    }
    // The first write of field `at` of the body's list (the object's map is empty until the body's
    // writes): a new cell holding a copy of the value.
    const RValue* Store(int32_t at, const NameIdRef& field, const RValue& value) const {
        RValue* cell = CellOf(at, field);
        RValue_Copy(cell, &value);
        return cell;
    }
    // Store of a value that holds nothing to count or report (a number, nil, a boolean).
    void StorePlain(int32_t at, const NameIdRef& field, const RValue& value) const {
        RValue_CopyWords(CellOf(at, field), &value);
    }
    void StoreKind(ObjKind kind) const { StorePlain(0, v_type, RValue_MakeInt64(kind)); }
    // Store of an array value that only the caller holds (count 1), which lets go of it afterwards:
    // the array's count stays as it was, and it is claimed and reported with the top root as holder
    // as the copy would claim and report it.
    const RValue* StoreNewArray(int32_t at, const NameIdRef& field, RefDynamicArrayOfRValue* array) const {
        RValue* cell = CellOf(at, field);
        cell->arr = array;
        cell->flags = 0;
        cell->kind = VALUE_ARRAY;
        if (array) {
            Array_ClaimOwner(array);
            GC_WriteBarrier(GC_TopRoot(), array);
        }
        return cell;
    }

private:
    // The layout's cells are in the list's order.
    RValue* CellOf(int32_t at, const NameIdRef& field) const {
        return m_prepared ? m_cells[at] : m_object->AddNewSlot(field.id);
    }

    ScriptStackFrameScope m_frame;
    GCRootScope m_root;
    PLObjectBase* m_object;
    bool m_prepared = false;
    RValue* m_cells[NewSlotLayout::kMaxIds] = {};
};

// A plain object as `new` makes it for the method (the method's prototype and script name), held in
// `out`; null when the direct path does not apply (nothing made).
PLObjectBase* StartDirect(const Constructors& constructors, const ConstructorRef& constructor, ScriptValue& out,
                          std::initializer_list<const NameIdRef*> fields) {
    CScriptRef* method = DirectMethod(constructors, constructor, fields);
    return method ? NewConstructedObject(method, out) : nullptr;
}

// The general path: `new` of the constructor, whose script may change what the checks look at.
ScriptValue Construct(const Constructors& constructors, const NameIdRef& constructor, CompiledScriptFunction body,
                      std::initializer_list<ScriptValue> args) {
    const HandOver handOver(constructors);
    return MakeObject(constructor, body, args);
}

} // namespace

CScriptRef* CheckDirectMethod(const Constructors& constructors, const ConstructorRef& constructor,
                              std::initializer_list<const NameIdRef*> fields) {
    if (!constructors.direct) return nullptr;
    CScriptRef* method = ConstructorMethod(constructor);
    if (!method) return nullptr;
    if (!WritesOwnCells(constructor, method->staticObject, fields)) return nullptr;
    if (constructors.trusting) {
        constructor.trustedMethod = method;
        constructor.trustedEpoch = constructors.epoch;
        constructor.trustedCollection = GC_GetCollectionCounter();
    }
    return method;
}

int32_t ConstructorRef::VarId() const {
    if (varId == kUnknownVar) {
        const char* shortName = ref->id >= kFirstScriptFunctionId ? Script_GetName(ref->id) : nullptr;
        varId = shortName ? Code_Variable_Lookup(shortName) : -1;
    }
    return varId;
}

PLObjectBase* NewConstructedObject(CScriptRef* method, ScriptValue& out) {
    return JS_NewPlainObjectWithPrototype(&out.Raw(), method->staticObject,
                                          method->vmScript ? method->vmScript->name : nullptr);
}

NewClosure MakeClosure(const Constructors& constructors, const RValue& function, const RValue* upvalueCount,
                       bool countedUpvalues) {
    NewClosure made;
    // The body reads the function's upvalueCount (a number of its own here; anything else, and a
    // missing field, is left to the body and its errors).
    PLObjectBase* functionObject = function.Kind() == VALUE_OBJECT ? function.obj : nullptr;
    const RValue* count = upvalueCount && upvalueCount->Kind() != VALUE_UNSET ? upvalueCount
                          : functionObject                                    ? FieldOf(functionObject, v_upvalueCount)
                                                                              : nullptr;
    if (count && IsNumeric(*count) && count->Kind() != VALUE_BOOL) {
        if (PLObjectBase* object = StartDirect(constructors, constructors.closure, made.closure,
                                               {&v_type, &v_funktion, &v_upvalueCount, &v_upvalues})) {
            const int32_t n = RValue_ToInt32(count);
            const RValue* upvalues = nullptr;
            {
                static NewSlotLayout layout;
                const DirectBody body("twc_Script_ObjClosure", object, layout,
                                      {&v_type, &v_funktion, &v_upvalueCount, &v_upvalues});
                body.StoreKind(OBJ_CLOSURE);
                body.Store(1, v_funktion, function);
                body.Store(2, v_upvalueCount, *count);
                // newArray: an empty unowned array reported with the top root as holder.
                RefDynamicArrayOfRValue* array = Array_CreateWithCapacity(n);
                GC_WriteBarrier(GC_TopRoot(), array);
                upvalues = body.StoreNewArray(3, v_upvalues, array);
            }
            made.array = upvalues->arr;
            if (countedUpvalues) made.upvalues = ScriptValue::Copy(*upvalues);
            made.upvalueCount = n;
            made.direct = true;
            return made;
        }
    }
    made.closure = Construct(constructors, f_ObjClosure, twc_Script_ObjClosure, {ScriptValue::Copy(function)});
    made.upvalueCount = RValue_ToInt32(&FieldCopy(made.closure.Obj(), v_upvalueCount).Raw());
    return made;
}

NewClosure MakeDeferredClosure(CScriptRef* method, const RValue& function, const RValue& count) {
    NewClosure made;
    PLObjectBase* object = NewConstructedObject(method, made.closure);
    if (!object) return made;
    // The body's writes without its frame: none of the values is an array (no owner to claim it) and
    // nothing can run or fail between them, so the only trace they leave besides the cells is the
    // function's reference passing the barrier with the object (the body's top root) as holder.
    static NewSlotLayout layout;
    const int32_t ids[] = {v_type.id, v_funktion.id, v_upvalueCount.id, v_upvalues.id};
    RValue* cells[NewSlotLayout::kMaxIds] = {};
    if (!AddFieldCells(object, layout, ids, 4, cells))
        for (int32_t i = 0; i < 4; ++i) cells[i] = object->AddNewSlot(ids[i]);
    const RValue kind = RValue_MakeInt64(OBJ_CLOSURE);
    const RValue none = RValue_MakeUndefined();
    RValue_CopyWords(cells[0], &kind);
    RValue_CopyWords(cells[1], &function);
    if (function.obj) GC_WriteBarrier(object, function.obj);
    RValue_CopyWords(cells[2], &count);
    RValue_CopyWords(cells[3], &none);
    made.upvalueCount = static_cast<int32_t>(count.real);
    made.direct = true;
    made.deferred = true;
    return made;
}

bool StoreNewUpvalue(RefDynamicArrayOfRValue* array, int32_t index, ScriptValue& value) {
    if (!array || (array->arrayFlags & kArrayFlagImmutable) || index != array->length || index >= array->capacity ||
        !array->items)
        return false;
    // The item's storage holds zero bytes (the real 0): nothing to release before the copy.
    array->length = index + 1;
    StoreUpvalueItem(array, array->items[index], value.Raw());
    return true;
}

void StoreUpvalueItem(RefDynamicArrayOfRValue* array, RValue& item, RValue& value) {
    if (value.Kind() == VALUE_OBJECT) {
        // An object's copy takes no reference: the value's words move, reported with the array as holder.
        RValue_CopyWords(&item, &value);
        if (value.obj) GC_WriteBarrier(array, value.obj);
        RValue_SetUndefinedRaw(&value);
        return;
    }
    GCRootScope root(array);
    RValue_Copy(&item, &value);
}

ScriptValue MakeUpvalue(const Constructors& constructors, const RValue& value) {
    ScriptValue out;
    if (PLObjectBase* object = StartDirect(constructors, constructors.upvalue, out, {&v_type, &v_value, &v_next})) {
        static NewSlotLayout layout;
        const DirectBody body("twc_Script_ObjUpvalue", object, layout, {&v_type, &v_value, &v_next});
        body.StoreKind(OBJ_UPVALUE);
        body.Store(1, v_value, value);
        body.StorePlain(2, v_next, RValue_MakeUndefined());
        return out;
    }
    return Construct(constructors, f_ObjUpvalue, twc_Script_ObjUpvalue, {ScriptValue::Copy(value)});
}

ScriptValue MakeInstance(const Constructors& constructors, const ScriptValue& klass, PLObjectBase** fields,
                         bool compact) {
    *fields = nullptr;
    ScriptValue out;
    if (PLObjectBase* object = StartDirect(constructors, constructors.instance, out, {&v_type, &v_klass, &v_fields})) {
        if (klass.Kind() == VALUE_OBJECT && FitsInline(v_type.id) && FitsInline(v_klass.id) && FitsInline(v_fields.id)) {
            // The body's three writes into the fresh object's inline cells, in its order. Its frame is
            // not linked: with the class an object, no value stored is an array to claim and nothing
            // can look at the frame. The instance is the top root, the holder of both stores.
            const GCRootScope root(object);
            object->UseInlineFields();
            if (object->inlineFields && !object->properties && object->inlineCellsInUse == 0 &&
                !object->FieldsDeferred()) [[likely]] {
                if (compact) {
                    // Or the class alone, the writes left for the first look (vm_instances.h).
                    StartCompactInstance(object, klass.Raw());
                    *fields = object;
                    return out;
                }
                const RValue kind = RValue_MakeInt64(OBJ_INSTANCE);
                RValue_CopyWords(object->AddInlineSlot(v_type.id), &kind);
                RValue_Copy(object->AddInlineSlot(v_klass.id), &klass.Raw());
                *fields = RValue_NewStruct(object->AddInlineSlot(v_fields.id));
                if (*fields) (*fields)->UseInlineFields();
                return out;
            }
        }
        static NewSlotLayout layout;
        const DirectBody body("twc_Script_ObjInstance", object, layout, {&v_type, &v_klass, &v_fields});
        body.StoreKind(OBJ_INSTANCE);
        body.Store(1, v_klass, klass.Raw());
        ScriptValue made;
        *fields = RValue_NewStruct(&made.Raw());
        if (*fields) (*fields)->UseInlineFields();
        body.Store(2, v_fields, made.Raw());
        return out;
    }
    return Construct(constructors, f_ObjInstance, twc_Script_ObjInstance, {klass});
}

ScriptValue MakeBoundMethod(const Constructors& constructors, const ScriptValue& receiver, const ScriptValue& method) {
    ScriptValue out;
    if (PLObjectBase* object =
            StartDirect(constructors, constructors.boundMethod, out, {&v_type, &v_receiver, &v_methodi})) {
        static NewSlotLayout layout;
        const DirectBody body("twc_Script_ObjBoundMethod", object, layout, {&v_type, &v_receiver, &v_methodi});
        body.StoreKind(OBJ_BOUND_METHOD);
        body.Store(1, v_receiver, receiver.Raw());
        body.Store(2, v_methodi, method.Raw());
        return out;
    }
    return Construct(constructors, f_ObjBoundMethod, twc_Script_ObjBoundMethod, {receiver, method});
}

} // namespace lang
