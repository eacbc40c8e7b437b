// The stack, variable, call and flow instructions of the bytecode interpreter, and the handler table.
//
// push, push.l, push.g, push.b, push.i, pop, dup and popz move items between the stack and variables;
// call calls built-ins, scripts and method values; b, bt and bf branch; pushenv and popenv run a with
// body once per instance; ret and exit end a call.
//
// A with-environment is a record of three cells on the stack (vm_format.h): from the top, the rest of
// the targets (undefined: none; an object value: the second of two; an owned pointer: the list of three
// or more), the saved other and the saved self.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/profiler.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/extension_functions.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_cells.h"
#include "engine/core/code/vm_watch.h"
#include "engine/core/gc.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/arguments_object.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/held_value.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/type_conversion.h"
#include "engine/core/script_array.h"
#include "engine/core/script_call_stack.h"
#include "engine/core/value_conversion.h"

using namespace vm;

namespace {

PLObjectBase* ObjectOf(const RValue* cell) { return KindOf(cell) == VALUE_OBJECT ? cell->obj : nullptr; }

void SetObjectCell(RValue* cell, PLObjectBase* object) {
    if (object) *cell = RValue_MakeObject(object);
    else SetUndefined(cell);
}

// ---------------------------------------------------------------------------------------------------
// Variable references

struct Reference {
    int32_t scope = 0;
    int32_t id = -1;
    int32_t index = kNoArrayIndex;
    bool create = false;
    bool grow = false;
    RValue* target = nullptr; // scope -9: the target; -10: the container
    RValue* key = nullptr;    // scope -10: the key
};

// Reads the reference's operands from the stack at *cursor (upward) and moves the cursor past them.
Reference DecodeReference(uint32_t word, const uint8_t* operand, RValue** cursor) {
    Reference r;
    RValue* at = *cursor;
    if (!HasOperand(word)) {
        r.scope = Immediate(word);
    } else {
        const uint32_t ref = static_cast<uint32_t>(OperandInt32(operand));
        if (!(ref & kRefWholeBit) || (ref & kRefCreateBit)) r.index = (at++)->i32;
        r.create = (ref & kRefCreateBit) != 0;
        r.grow = (ref & kRefWholeBit) && (ref & kRefCreateBit);
        if (ref & kRefScopeImmediateBit) {
            r.scope = Immediate(word);
        } else {
            r.scope = (at++)->i32;
            // A scope taken from the stack takes no target values: their count is fixed before the run.
            if (r.scope == kScopeTarget || r.scope == kScopeContainer) r.scope = kScopeNone;
        }
        if (ref & kRefScopeAddInstanceBit) r.scope += 100000;
        r.id = static_cast<int32_t>(ref & kRefIdMask);
    }
    if (r.scope == kScopeTarget) {
        r.target = at++;
    } else if (r.scope == kScopeContainer) {
        r.target = at++;
        r.key = at++;
    }
    *cursor = at;
    return r;
}

const char* NameOf(int32_t id) { return Code_Variable_GetName(id); }

// Raises the error of a target or container that cannot be resolved, unless bad-reference mode is on.
void Unresolved(VMState* st, const Reference& r, bool reference) {
    if (g_VMBadRefsIgnore) return;
    char text[512];
    std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.",
                  Object_GetKindName(st->self, st->other, r.scope), NameOf(r.id), r.id, r.index);
    if (reference) JS_ThrowReferenceError(text);
    else JS_ThrowTypeError(text);
}

// The object a -9 target names: an object as it is, a number (or, for a read, a string) the first
// instance it selects. Null when it names nothing, which raises unless bad-reference mode is on: an
// unset target to read raises a ReferenceError, any other a TypeError.
PLObjectBase* ResolveTarget(VMState* st, const Reference& r, bool forStore) {
    const RValue* t = r.target;
    switch (KindOf(t)) {
    case VALUE_OBJECT:
        return t->obj;
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        if (forStore && KindOf(t) == VALUE_STRING) break;
        const int32_t n = RValue_ToInt32(t);
        PLObjectBase* found = Instance_FindFirst(st->self, st->other, n);
        if (!found) Error_Runtime("Unable to find instance for object index %d", n);
        return found;
    }
    case VALUE_UNSET:
        Unresolved(st, r, !forStore);
        return nullptr;
    default:
        break;
    }
    Unresolved(st, r, false);
    return nullptr;
}

inline RValue* LocalSlot(VMState* st, int32_t id) {
    if (static_cast<uint32_t>(id) < static_cast<uint32_t>(st->localSlotCount)) return &st->localSlots[id];
    PLObjectBase* locals = st->locals;
    if (!locals) return nullptr;
    if (RValue* slots = locals->Slots(); slots && static_cast<uint32_t>(id) < static_cast<uint32_t>(locals->slotCount))
        return &slots[id];
    return locals->GetSlot(id);
}

// A closure's variable in one object along the locals' scope links: the slot id - 100000 of its slot
// array; null when it has none there.
RValue* EnclosingSlot(PLObjectBase* object, int32_t id) {
    const int64_t k = static_cast<int64_t>(id) - 100000;
    RValue* slots = object->Slots();
    return (slots && k >= 0 && k < object->slotCount) ? &slots[k] : nullptr;
}

// The first object along the locals' scope links whose slot for the variable is set, and that slot.
PLObjectBase* EnclosingHolder(VMState* st, int32_t id, RValue** slot) {
    for (PLObjectBase* o = st->locals; o; o = o->ScopeLink()) {
        RValue* s = EnclosingSlot(o, id);
        if (s && KindOf(s) != VALUE_UNSET) {
            *slot = s;
            return o;
        }
    }
    return nullptr;
}

// An argument by index (scope -13): the id's low 8 bits are the index, bits 8-15 how many scope links
// lead to the enclosing call whose argument it is. Null when that argument or call is missing.
RValue* ArgumentByIndex(VMState* st, int32_t id) {
    const int32_t i = id & 0xFF;
    int32_t levels = (id >> 8) & 0xFF;
    if (levels == 0) return i < st->argumentCount ? &st->arguments[i] : nullptr;
    PLObjectBase* o = st->locals;
    while (o && levels-- > 0) o = o->ScopeLink();
    // The enclosing call's locals keep in slot 0 an object whose slot 1 keeps that call's arguments.
    RValue* link = o && o->Slots() && o->slotCount > 0 ? &o->Slots()[0] : nullptr;
    PLObjectBase* frame = link ? ObjectOf(link) : nullptr;
    RValue* kept = frame ? frame->PeekSlot(1) : nullptr;
    PLObjectBase* arguments = kept ? ObjectOf(kept) : nullptr;
    return arguments && arguments->Slots() && i < arguments->slotCount ? &arguments->Slots()[i] : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Containers (scope -10): an element or property of a container by a key. Script arrays are indexed
// by the key's 32-bit payload; objects are reached through the object runtime's property operations,
// by the key's text, except that an "Array" object takes a key that is no string as an element index.

// The object a container names: an object as it is; an undefined or unset container raises as a -9
// target does, and so does a pointer (which names no object here); any other kind is a number naming
// the first instance of an object index. Null after a raise, or for a container that names nothing
// in bad-reference mode (the read then gives undefined).
PLObjectBase* ContainerObject(VMState* st, const Reference& r) {
    switch (KindOf(r.target)) {
    case VALUE_OBJECT:
        return r.target->obj;
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
    case VALUE_PTR:
        return ResolveTarget(st, r, false);
    default: {
        const int32_t n = RValue_ToInt32(r.target);
        PLObjectBase* found = Instance_FindFirst(st->self, st->other, n);
        if (!found) Error_Runtime("Unable to get object for index %d\n", n);
        return found;
    }
    }
}

// The key's text into `name`; false after raising the TypeError for a key that has none (or while an
// exception its conversion raised is unwinding).
bool ContainerKeyText(const RValue* key, HeldValue& name) {
    const int code = JS_ToString(&name.v, key);
    if (code == kJSConvertFailed) JS_ThrowTypeError("could not convert array-style access key to a string");
    return code == kJSConvertOk;
}

// Reads the element or property into `out` (unset on entry); undefined when there is none.
void ReadContainer(VMState* st, const Reference& r, RValue* out) {
    PLObjectBase* object = ContainerObject(st, r);
    if (object) {
        GCRootScope keep(object);
        // A string key on an "Array" object names a property ("length", a method, or an index name
        // that selects the element through the array's own operations).
        const RValue container = RValue_MakeObject(object);
        if (KindOf(r.key) == VALUE_STRING || !JS_ArrayGet(&container, r.key, out)) {
            HeldValue name;
            if (ContainerKeyText(r.key, name)) JS_GetPropertyValue(object, out, RValue_GetCString(&name.v));
        }
    }
    if (KindOf(out) == VALUE_UNSET) SetUndefined(out);
}

// Stores into the property of an object container that the key's text names: through the setter when
// the object's own slot of that name holds an accessor, else by assignment (which keeps non-writable
// properties, calls inherited setters and lets an "Array" object treat index names and "length" as
// its own). Any other container raises, unless bad-reference mode skips the store.
void WriteContainer(const Reference& r, const RValue* value) {
    PLObjectBase* object = ObjectOf(r.target);
    if (!object) {
        if (g_VMBadRefsIgnore) return; // the store is skipped
        char text[512];
        std::snprintf(text, sizeof text, "Variable %s[%s](%d, %d) cannot be resolved.", RValue_KindName(r.target),
                      RValue_KindName(r.key), r.id, r.index);
        JS_ThrowTypeError(text);
        return;
    }
    GCRootScope keep(object);
    HeldValue name;
    if (!ContainerKeyText(r.key, name)) return;
    const char* text = RValue_GetCString(&name.v);
    const int32_t id = Code_Variable_Find(text);
    const RValue* slot = id >= 0 ? object->PeekSlot(id) : nullptr;
    if (slot && JS_IsAccessorValue(slot)) {
        const RValue accessor = *slot;
        GCRootScope keepAccessor(accessor.obj);
        Accessor_CallSetter(object, value, &accessor);
        return;
    }
    JS_Put(object, text, value, false);
}

// Reads the variable into `out` (unset on entry). False when the read failed.
bool Read(VMState* st, const Reference& r, RValue* out) {
    switch (r.scope) {
    case kScopeSelf:
        return st->self && Variable_GetInstanceValue(st->self, r.id, r.index, out, r.create, r.grow);
    case kScopeOther:
        return st->other && Variable_GetInstanceValue(st->other, r.id, r.index, out, r.create, r.grow);
    case kScopeNoone:
        Variable_SetNoInstance(true);
        return true;
    case kScopeGlobal:
        return Variable_GetGlobal(r.id, r.index, out, r.create, r.grow);
    case kScopeBuiltin:
    case kScopeLocalOrSelf:
        if (r.scope == kScopeLocalOrSelf && r.id >= 100000) {
            if (RValue* slot = LocalSlot(st, r.id); slot && KindOf(slot) != VALUE_UNSET)
                return RValue_GetElement(out, slot, st->locals, r.index, r.create, r.grow);
        }
        if (Variable_GetFlag(r.id) == 1) return Variable_GetGlobal(r.id, r.index, out, r.create, r.grow);
        return st->self && Variable_GetInstanceValue(st->self, r.id, r.index, out, r.create, r.grow);
    case kScopeLocal: {
        RValue* slot = LocalSlot(st, r.id);
        if (!slot) return false;
        // An array the read makes is the locals object's.
        GC_PushRoot(st->locals);
        const bool ok = RValue_GetElement(out, slot, st->locals, r.index, r.create, r.grow);
        GC_PopRoot();
        return ok;
    }
    case kScopeTarget: {
        PLObjectBase* object = ResolveTarget(st, r, false);
        if (!object) {
            SetUndefined(out); // bad-reference mode: a target that names nothing reads undefined
            return true;
        }
        return Variable_GetInstanceValue(object, r.id, r.index, out, r.create, r.grow);
    }
    case kScopeContainer:
        if (KindOf(r.target) == VALUE_ARRAY) return RValue_GetElement(out, r.target, st->self, r.key->i32, false, false);
        ReadContainer(st, r, out);
        return true;
    case kScopeArgumentById: {
        const int32_t k = r.id - (BuiltinVariable_FirstGlobal() + 2);
        if (k < 0 || k >= st->argumentCount) return false;
        return RValue_GetElement(out, &st->arguments[k], st->self, r.index, r.create, r.grow);
    }
    case kScopeStatic: {
        PLObjectBase* statics = st->code ? st->code->staticObject : nullptr;
        if (statics) {
            if (RValue* slot = statics->PeekSlot(r.id))
                return RValue_GetElement(out, slot, statics, r.index, r.create, r.grow);
        }
        PLObjectBase* prototype = st->self ? PLObjectBase_GetPrototype(st->self) : nullptr;
        return prototype && Variable_GetInstanceValue(prototype, r.id, r.index, out, r.create, r.grow);
    }
    case kScopeGlobalScoped:
        return Variable_GetGlobalScoped(r.id, r.index, out);
    case kScopeEnclosingLocals: {
        RValue* slot = nullptr;
        if (PLObjectBase* holder = EnclosingHolder(st, r.id, &slot))
            return RValue_GetElement(out, slot, holder, r.index, false, false);
        return true; // unset: not set before reading
    }
    case kScopeArgumentByIndex:
        if (const RValue* argument = ArgumentByIndex(st, r.id)) RValue_Copy(out, argument);
        return true;
    case kScopeNone:
        return true;
    default:
        if (r.scope == kScopeAll || r.scope >= 0) {
            const bool ok = Variable_GetFirstByInstanceId(r.scope, r.id, r.index, out, r.create, r.grow);
            if (!ok && Variable_GetNoInstance())
                VM_Error(st, "Unable to find any instance for object index '%d' name '%s'", r.scope,
                         Object_GetKindName(st->self, st->other, r.scope));
            return ok;
        }
        return false;
    }
}

// The value a typed item stands for when it is stored (type-2 form: int64 becomes a real).
void ValueOfItem(RValue* cell, uint32_t type, bool typedForm) {
    switch (type) {
    case kTypeDouble:
    case kTypeFloat: SetDouble(cell, cell->real); break;
    case kTypeInt32: SetDouble(cell, static_cast<double>(cell->i32)); break;
    case kTypeInt64:
        if (typedForm) SetDouble(cell, static_cast<double>(cell->i64));
        break;
    default: break; // bools, values and strings are values already
    }
}

// Stores the value into the variable. False when the store failed.
bool Write(VMState* st, const Reference& r, const RValue* value) {
    switch (r.scope) {
    case kScopeSelf:
        return st->self && Variable_SetOnObject(st->self, r.id, r.index, value);
    case kScopeOther:
        return st->other && Variable_SetOnObject(st->other, r.id, r.index, value);
    case kScopeGlobal:
        Variable_SetGlobal(r.id, r.index, value);
        return true;
    case kScopeBuiltin:
    case kScopeLocalOrSelf:
        if (Variable_GetFlag(r.id) == 1) {
            Variable_SetGlobal(r.id, r.index, value);
            return true;
        }
        return st->self && Variable_SetOnObject(st->self, r.id, r.index, value);
    case kScopeLocal: {
        RValue* slot = LocalSlot(st, r.id);
        if (!slot) return true;
        GC_PushRoot(st->locals);
        RValue_SetElement(slot, value, st->locals, r.index);
        GC_PopRoot();
        return true;
    }
    case kScopeTarget: {
        PLObjectBase* object = ResolveTarget(st, r, true);
        return !object || Variable_SetOnObject(object, r.id, r.index, value); // none: skipped
    }
    case kScopeContainer:
        if (KindOf(r.target) == VALUE_ARRAY) {
            RValue_SetElement(r.target, value, st->self, r.key->i32);
            return true;
        }
        WriteContainer(r, value);
        return true;
    case kScopeArgumentById: {
        const int32_t k = r.id - (BuiltinVariable_FirstGlobal() + 2);
        if (k < 0 || k >= st->argumentCount) return false;
        RValue_SetElement(&st->arguments[k], value, st->self, r.index);
        return true;
    }
    case kScopeGlobalScoped:
        Variable_SetGlobalScoped(r.id, r.index, value);
        return true;
    case kScopeEnclosingLocals: {
        RValue* slot = nullptr;
        PLObjectBase* holder = EnclosingHolder(st, r.id, &slot);
        if (!holder) return false;
        GC_PushRoot(holder);
        RValue_SetElement(slot, value, holder, r.index);
        GC_PopRoot();
        return true;
    }
    case kScopeArgumentByIndex: {
        RValue* argument = ArgumentByIndex(st, r.id);
        if (!argument) {
            VM_Error(st, "Unable to find any instance for argument scope '%d / %d'", (r.id >> 8) & 0xFF, r.id & 0xFF);
            return true;
        }
        RValue copy;
        RValue_Copy(&copy, value);
        RValue_FreeToUndefined(argument);
        *argument = copy;
        return true;
    }
    case kScopeStatic: {
        PLObjectBase* statics = st->code ? st->code->GetStaticObject() : nullptr;
        RValue* slot = statics ? statics->PeekSlot(r.id) : nullptr;
        if (!slot) return st->self && Variable_SetOnObject(st->self, r.id, r.index, value);
        GC_PushRoot(statics);
        RValue_SetElement(slot, value, statics, r.index);
        GC_PopRoot();
        return true;
    }
    default:
        if (r.scope >= 0) return Variable_SetByIdChecked(r.scope, r.id, r.index, value);
        VM_Error(st, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.scope, NameOf(r.id));
        return true;
    }
}

void ReleaseOperands(const Reference& r) {
    if (r.target) RValue_FreeToUndefined(r.target);
    if (r.key) RValue_FreeToUndefined(r.key);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// push family

RValue* DoPush(uint32_t word, RValue* sp, const uint8_t* operand, VMState* st) {
    switch (FirstType(word)) {
    case kTypeDouble: {
        double d;
        std::memcpy(&d, operand, 8);
        SetDouble(--sp, d);
        return sp;
    }
    case kTypeFloat: {
        float f;
        std::memcpy(&f, operand, 4);
        SetDouble(--sp, f);
        return sp;
    }
    case kTypeInt32: SetInt32(--sp, OperandInt32(operand)); return sp;
    case kTypeInt64: {
        int64_t n;
        std::memcpy(&n, operand, 8);
        SetInt64(--sp, n);
        return sp;
    }
    case kTypeBool: SetBool(--sp, OperandInt32(operand) != 0); return sp;
    case kTypeString: SetString(--sp, RefString::Create(VM_String(OperandInt32(operand)))); return sp;
    case kTypeDebugString: {
        // A string of the debugger expression being evaluated; a missing one is a null reference.
        const char* text = VMWatch_String(OperandInt32(operand));
        SetString(--sp, text ? RefString::Create(text) : nullptr);
        return sp;
    }
    case kTypeImmediate: SetInt32(--sp, Immediate(word)); return sp;
    case kTypeValue: break;
    default: return sp;
    }
    if (HasOperand(word) && Immediate(word) == kScopeArgumentById) {
        // The common read of an argument as a whole.
        const uint32_t ref = static_cast<uint32_t>(OperandInt32(operand));
        if ((ref & (kRefWholeBit | kRefScopeImmediateBit | kRefCreateBit | kRefScopeAddInstanceBit)) ==
            (kRefWholeBit | kRefScopeImmediateBit)) {
            const int32_t k = static_cast<int32_t>(ref & kRefIdMask) - st->firstArgumentId;
            if (k >= 0 && k < st->argumentCount) {
                const RValue* argument = &st->arguments[k];
                if (IsPlainKind(KindOf(argument))) {
                    RValue_CopyWords(--sp, argument);
                    return sp;
                }
                if (KindOf(argument) != VALUE_UNSET) {
                    RValue_Copy(--sp, argument);
                    return sp;
                }
            }
        }
    }
    RValue* cursor = sp;
    const Reference r = DecodeReference(word, operand, &cursor);
    // The result goes into the lowest cell the operands leave.
    RValue* out = cursor - 1;
    RValue result;
    RValue_SetUnset(&result);
    Variable_SetNoInstance(false);
    g_ArrayIndexError.failed = 0; // only this read's index error is reported
    if (r.create) g_ElementReferenceArray = nullptr; // set again by the read when it makes a reference
    const bool ok = Read(st, r, &result);
    if (result.Kind() == VALUE_UNSET && !VM_ObjectRuntimeFlag()) {
        VM_Error(st, "Variable %s.%s(%d, %d) not set before reading it.", Object_GetKindName(st->self, st->other, r.scope),
                 NameOf(r.id), r.id, r.index);
    } else if (!ok) {
        if (g_ArrayIndexError.failed)
            VM_Error(st, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                     g_ArrayIndexError.index, g_ArrayIndexError.length, r.scope, NameOf(r.id), r.id, r.index);
        else if (Variable_GetNoInstance())
            VM_Error(st, "Unable to find any instance for object index '%d' name '%s'", r.scope,
                     Object_GetKindName(st->self, st->other, r.scope));
        else
            VM_Error(st, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", r.scope, NameOf(r.id), r.id, r.index);
    }
    ReleaseOperands(r);
    if (r.create && result.Kind() == VALUE_PTR && (result.flags & kValueFlagElementReference))
        VM_TakeElementReference(&result, r.index);
    *out = result;
    return out;
}

RValue* DoPushLocal(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(OperandInt32(operand)) & kRefIdMask);
    RValue* slot = LocalSlot(st, id);
    --sp;
    if (slot && IsPlainKind(KindOf(slot))) {
        RValue_CopyWords(sp, slot);
        return sp;
    }
    if (slot && KindOf(slot) != VALUE_UNSET) {
        RValue_Copy(sp, slot);
        return sp;
    }
    RValue_SetUnset(sp);
    VM_Error(st, "local variable %s(%d) not set before reading it.", NameOf(id), id);
    return sp;
}

RValue* DoPushGlobal(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(OperandInt32(operand)) & kRefIdMask);
    PLObjectBase* global = Variable_GetGlobalObject();
    RValue* slot = global ? global->PeekSlot(id) : nullptr;
    --sp;
    if (slot && KindOf(slot) != VALUE_UNSET) {
        RValue_Copy(sp, slot);
        return sp;
    }
    RValue_SetUnset(sp);
    VM_Error(st, "global variable name '%s' index (%d) not set before reading it.", NameOf(id), id);
    return sp;
}

RValue* DoPushBuiltin(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(OperandInt32(operand)) & kRefIdMask);
    SetDouble(--sp, 0.0);
    if (index < Variable_BuiltIn_GetCount()) Variable_BuiltIn_Get(nullptr, index, kNoArrayIndex, sp);
    else VM_Error(st, "DoPushBuiltin :: variable index is out of range %d max is %d", index, Variable_BuiltIn_GetCount());
    return sp;
}

RValue* DoPushI(uint32_t word, RValue* sp, const uint8_t*, VMState*) {
    SetInt32(--sp, Immediate(word));
    return sp;
}

// ---------------------------------------------------------------------------------------------------
// pop family

namespace {

RValue* Rotate(uint32_t word, RValue* sp) {
    if (SecondType(word) > kTypeString) return sp;
    const int32_t d = static_cast<int8_t>(word & 0xFF);
    const RValue top = *sp;
    std::memmove(static_cast<void*>(sp), sp + 1, sizeof(RValue) * static_cast<size_t>(d));
    sp[d] = top;
    return sp + static_cast<int8_t>((word >> 8) & 0xFF);
}

RValue* Delete(const Reference& r, RValue* cursor, VMState* st) {
    bool deleted = false;
    if ((r.scope == kScopeTarget || r.scope == kScopeContainer) && KindOf(r.target) == VALUE_UNSET)
        JS_ThrowReferenceError("Cannot find variable to delete");
    if (r.scope == kScopeLocal) {
        RValue* slot = LocalSlot(st, r.id);
        deleted = slot && KindOf(slot) == VALUE_UNDEFINED;
    } else if (r.scope == kScopeGlobalScoped || r.scope == kScopeGlobal) {
        deleted = Variable_DeleteGlobal(r.id, r.index);
    } else if (r.scope == kScopeEnclosingLocals) {
        // A variable that is not configurable stays.
        RValue* slot = nullptr;
        if (EnclosingHolder(st, r.id, &slot) && (slot->flags & kValueFlagConfigurable)) {
            RValue_FreeToUndefined(slot);
            deleted = true;
        }
    } else if (r.scope == kScopeContainer && ObjectOf(r.target)) {
        // The object's own delete operation gives the result.
        RValue name = RValue_MakeUndefined();
        RValue result = RValue_MakeUndefined();
        if (JS_ToString(&name, r.key) == kJSConvertOk) JS_DeleteProperty(ObjectOf(r.target), &result, RValue_GetCString(&name), false);
        RValue_FreeToUndefined(&name);
        ReleaseOperands(r);
        RValue* out = cursor - 1;
        *out = result;
        return out;
    }
    ReleaseOperands(r);
    RValue* out = cursor - 1;
    SetBool(out, deleted);
    return out;
}

// pop of the type undefined (9) with scope -12: the closure's variable in the running call's own
// locals becomes undefined (declaring it); nothing is popped but the reference.
RValue* Declare(const Reference& r, RValue* cursor, VMState* st) {
    if (r.scope != kScopeEnclosingLocals) {
        VM_Error(st, "Pop :: Execution Engine");
    } else if (r.id != 100000 && st->locals) {
        if (RValue* slot = EnclosingSlot(st->locals, r.id)) {
            RValue undefined = RValue_MakeUndefined();
            RValue_SetElement(slot, &undefined, st->locals, kNoArrayIndex);
        }
    }
    ReleaseOperands(r);
    return cursor;
}

} // namespace

RValue* DoPop(uint32_t word, RValue* sp, const uint8_t* operand, VMState* st) {
    const uint32_t form = FirstType(word);
    if (form == kTypeImmediate) return Rotate(word, sp);
    if (form != kTypeInt32 && form != kTypeValue) {
        VM_Error(st, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    const uint32_t type = SecondType(word);
    RValue* cursor = sp;
    RValue* value = nullptr;
    if (form == kTypeInt32) value = cursor++;
    const Reference r = DecodeReference(word, operand, &cursor);
    if (form == kTypeValue && type == kTypeDelete) return Delete(r, cursor, st);
    if (form == kTypeValue && type == kTypeUndefined) return Declare(r, cursor, st);
    if (form == kTypeValue) value = cursor++;
    ValueOfItem(value, type, form == kTypeInt32);
    if (static_cast<uint32_t>(OperandInt32(operand)) & kRefCreateBit) value->flags &= ~kValueFlagConfigurable;
    if (VM_ObjectRuntimeFlag() && KindOf(value) == VALUE_UNSET) {
        char text[300];
        std::snprintf(text, sizeof text, "Attempting to set variable %s to an invalid value", NameOf(r.id));
        JS_ThrowReferenceError(text);
    }
    g_ArrayIndexError.failed = 0; // only this store's index error is reported
    const bool stored = Write(st, r, value);
    if (g_ArrayIndexError.failed)
        VM_Error(st, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                 g_ArrayIndexError.index, g_ArrayIndexError.length, r.scope, NameOf(r.id), r.id, r.index);
    else if (!stored)
        VM_Error(st, "Pop :: Execution Error - Variable set failed %s - read only variable?", NameOf(r.id));
    RValue_FreeToUndefined(value);
    ReleaseOperands(r);
    return cursor;
}

RValue* DoPopLocal(uint32_t word, RValue* sp, const uint8_t* operand, VMState* st) {
    const uint32_t ref = static_cast<uint32_t>(OperandInt32(operand));
    if ((ref & (kRefWholeBit | kRefScopeImmediateBit | kRefCreateBit)) != (kRefWholeBit | kRefScopeImmediateBit))
        return DoPop(word, sp, operand, st);
    RValue* slot = LocalSlot(st, static_cast<int32_t>(ref & kRefIdMask));
    if (slot && IsPlainKind(KindOf(sp)) && KindOf(slot) != VALUE_OBJECT && KindOf(slot) != VALUE_ARRAY) {
        slot->Free();
        RValue_CopyWords(slot, sp);
        return sp + 1;
    }
    if (slot) {
        PLObjectBase* locals = st->locals;
        GC_PushRoot(locals);
        RValue_SetElement(slot, sp, locals, kNoArrayIndex);
        GC_PopRoot();
    }
    RValue_FreeToUndefined(sp);
    return sp + 1;
}

// ---------------------------------------------------------------------------------------------------
// dup and popz

RValue* DoDup(uint32_t word, RValue* sp, const uint8_t*, VMState*) {
    const uint32_t type = TypeByte(word);
    if (type > kTypeString) return sp;
    if (word & kDupSwapBit) {
        const int32_t g = static_cast<int32_t>(word & 0x7FF);
        const int32_t e = static_cast<int32_t>((word >> 11) & 15);
        if (type != kTypeInt32 && type != kTypeValue) {
            Error_Runtime("Argument type %d currently unhandled by DoDup swap mode", static_cast<int>(type));
            return sp;
        }
        std::rotate(sp, sp + g, sp + g + e);
        return sp;
    }
    const int32_t n = static_cast<int32_t>(word & 0x7FFF) + 1;
    RValue* to = sp - n;
    for (int32_t k = 0; k < n; ++k) {
        if (type == kTypeValue) {
            RValue_Copy(&to[k], &sp[k]);
        } else if (type == kTypeString) {
            SetString(&to[k], RefString::Create(sp[k].str ? sp[k].str->text : nullptr));
        } else {
            to[k] = sp[k];
        }
    }
    return to;
}

RValue* DoPopNull(uint32_t word, RValue* sp, const uint8_t* operand, VMState* st) {
    if (IsBreakWord(word)) [[unlikely]]
        return DoBreak(word, sp, operand, st);
    const uint32_t type = FirstType(word);
    if (type > kTypeString) return sp;
    if (type == kTypeValue && KindOf(sp) == VALUE_UNSET) JS_ThrowReferenceError("DoPopNull : Could not find variable");
    RValue_FreeToUndefined(sp);
    return sp + 1;
}

// ---------------------------------------------------------------------------------------------------
// call

namespace {

// Frees the n cells from `at` and puts the result where the highest of them was (below `at` when n
// is 0); returns the result's cell.
RValue* Deliver(RValue* at, int32_t n, RValue* result) {
    for (int32_t k = 0; k < n; ++k) RValue_FreeToUndefined(&at[k]);
    RValue* cell = n > 0 ? at + n - 1 : at - 1;
    *cell = *result;
    return cell;
}

RValue* CallBuiltin(int32_t id, int32_t n, RValue* sp, VMState* st) {
    const BuiltinFunction* entry = Code_Function_GetEntry(id);
    RValue result = RValue_MakeUndefined();
    const int64_t savedOwner = Array_GetCurrentOwner();
    ScriptStackFrame* const savedHead = ScriptStack_Head();
    ScriptStackFrame frame{savedHead, entry->name, -1};
    ScriptStack_RestoreHead(&frame);
    GC_PushRoot(nullptr);
    try {
        CurrentBuiltinScope current(entry);
        ProfileScope profile(kProfileBuiltin, id);
        const int32_t slots = std::max(entry->argumentCount, 1);
        if (slots > n) {
            // The body reads its declared arguments whatever the count says (a variadic one its first).
            std::vector<RValue> padded(static_cast<size_t>(slots), RValue_MakeUndefined());
            std::memcpy(static_cast<void*>(padded.data()), sp, sizeof(RValue) * static_cast<size_t>(n));
            entry->function(result, st->self, st->other, n, padded.data());
            std::memcpy(static_cast<void*>(sp), padded.data(), sizeof(RValue) * static_cast<size_t>(n));
            for (size_t k = static_cast<size_t>(n); k < padded.size(); ++k) RValue_FreeToUndefined(&padded[k]);
        } else {
            entry->function(result, st->self, st->other, n, sp);
        }
    } catch (...) {
        GC_PopRoot();
        ScriptStack_RestoreHead(savedHead);
        Array_SetCurrentOwner(savedOwner);
        RValue_FreeToUndefined(&result);
        throw;
    }
    GC_PopRoot();
    ScriptStack_RestoreHead(savedHead);
    Array_SetCurrentOwner(savedOwner);
    return Deliver(sp, n, &result);
}

// An extension function (500000 + its id): the result stays undefined when no function has the id.
// An error it raises leaves the arguments on the stack for the run's unwinding.
RValue* CallExtension(int32_t id, int32_t n, RValue* sp) {
    RValue result = RValue_MakeUndefined();
    try {
        Extension_CallFunction(id, n, sp, &result);
    } catch (...) {
        RValue_FreeToUndefined(&result);
        throw;
    }
    return Deliver(sp, n, &result);
}

RValue* CallById(int32_t id, int32_t n, RValue* sp, VMState* st) {
    if (id >= 0 && id < kFirstScriptFunctionId) return CallBuiltin(id, n, sp, st);
    if (id == kCallScriptById) {
        if (n == 0) return VM_CallScript(nullptr, 0, sp, st, nullptr);
        const int32_t scriptId = RValue_ToInt32(sp);
        RValue_FreeToUndefined(sp);
        return VM_CallScript(Script_Data(scriptId - kFirstScriptFunctionId), n - 1, sp + 1, st, nullptr);
    }
    if (id >= kFirstScriptFunctionId && id < kFirstExtensionFunctionId)
        return VM_CallScript(Script_Data(id - kFirstScriptFunctionId), n, sp, st, nullptr);
    if (id >= kFirstExtensionFunctionId) return CallExtension(id - kFirstExtensionFunctionId, n, sp);
    Error_Runtime("attempting to call invalid function with script index %d", id);
    RValue undefined = RValue_MakeUndefined();
    return Deliver(sp, n, &undefined);
}

// Pads the n arguments of a method-value call (from `args`, above the callee and self cells) up to
// `declared`: they move declared - n cells toward the stack top (over the callee and self cells first)
// and the cells after them become undefined. The cells below `args` must hold nothing that needs
// freeing. Returns the new address of argument 0.
RValue* PadMethodArguments(RValue* args, int32_t n, int32_t declared, VMState* st) {
    const int32_t extra = declared - n;
    args = VM_GrowStack(args, st, extra);
    RValue* padded = args - extra;
    if (n > 0) std::memmove(static_cast<void*>(padded), args, sizeof(RValue) * static_cast<size_t>(n));
    for (RValue* cell = padded + n; cell < padded + declared; ++cell) vm::SetUndefined(cell);
    return padded;
}

// The values a method has bound in advance (its "[[BoundArgs]]" object): an array's elements, or the
// slot array of another object. Returns their count (0 when it has none) and sets `values`.
int32_t BoundArguments(PLObjectBase* method, const RValue** values) {
    const int32_t id = Code_Variable_Find("[[BoundArgs]]");
    const RValue* cell = id >= 0 ? method->FindSlot(id) : nullptr;
    PLObjectBase* bound = cell ? ObjectOf(cell) : nullptr;
    if (!bound) return 0;
    if (PLObjectBase* store = JS_ArrayStore(bound)) {
        *values = store->Slots();
        return std::min(static_cast<int32_t>(JS_ArrayStoreLength(store)), store->slotCount);
    }
    *values = bound->Slots();
    return *values ? bound->slotCount : 0;
}

// Puts copies of the method's bound values in front of the `*count` arguments at `args`, over the
// callee and self cells at sp and sp + 1 (freed first) and then below them; returns the new address of
// argument 0 and adds the bound values to the count.
RValue* InsertBoundArguments(PLObjectBase* method, RValue* sp, RValue* args, int32_t* count, VMState* st) {
    const RValue* values = nullptr;
    const int32_t g = BoundArguments(method, &values);
    if (g <= 0) return args;
    RValue_FreeToUndefined(sp);
    RValue_FreeToUndefined(sp + 1);
    if (g > 2) {
        sp = VM_GrowStack(sp, st, g - 2);
        args = sp + 2;
    }
    RValue* first = args - g;
    for (int32_t k = g - 1; k >= 0; --k) RValue_Copy(&first[k], &values[k]);
    // The copies below sp belong to the run's cells (unwinding frees them, the collector sees them).
    if (first < st->sp) st->sp = first;
    *count += g;
    return first;
}

} // namespace

RValue* DoCallBuiltinDirect(uint32_t word, RValue* sp, const uint8_t* operand, VMState* st) {
    return CallBuiltin(OperandInt32(operand), static_cast<int32_t>(ArgumentCount(word)), sp, st);
}

RValue* DoCall(uint32_t word, RValue* sp, const uint8_t* operand, VMState* st) {
    const int32_t n = static_cast<int32_t>(ArgumentCount(word));
    if (FirstType(word) == kTypeInt32) return CallById(OperandInt32(operand), n, sp, st);
    if (FirstType(word) != kTypeValue) {
        VM_Error(st, "DoCall :: Execution Engine type error");
        return sp;
    }
    RValue* callee = sp;
    RValue* selfValue = sp + 1;
    RValue* args = sp + 2;
    RValue method = RValue_MakeUndefined();
    switch (KindOf(callee)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        const int32_t id = RValue_ToInt32(callee);
        const RValue noTarget = RValue_MakeUndefined();
        const bool known = (id >= 0 && id < Code_Function_GetCount()) ||
                           (id >= kFirstScriptFunctionId && Script_Data(id - kFirstScriptFunctionId));
        if (!known || !Method_MakeFromFunctionId(&method, &noTarget, id))
            Error_Runtime("attempting to call invalid function with script index %d", id);
        break;
    }
    case VALUE_OBJECT:
        method = *callee;
        break;
    default:
        break;
    }
    PLObjectBase* methodObject = ObjectOf(&method);
    if (!methodObject || methodObject->objectType != OBJECT_TYPE_METHOD) {
        // In bad-reference mode nothing is called: the callee, the self value and the arguments give
        // way to the result undefined, as a call's operands give way to its result.
        if (KindOf(callee) == VALUE_UNSET) JS_ThrowReferenceError("Invalid callv target");
        else if (!g_VMBadRefsIgnore) JS_ThrowTypeError("Invalid callv target #2");
        RValue undefined = RValue_MakeUndefined();
        return Deliver(sp, n + 2, &undefined);
    }
    auto* ref = static_cast<CScriptRef*>(methodObject);
    PLObjectBase* self = nullptr;
    const bool boundSelf = ref->boundSelf.Kind() == VALUE_OBJECT && ref->boundSelf.obj;
    if (boundSelf) {
        self = ref->boundSelf.obj;
    } else if (KindOf(selfValue) == VALUE_OBJECT) {
        self = selfValue->obj;
    } else {
        const int32_t number = RValue_ToInt32(selfValue);
        self = Instance_FindFirst(st->self, st->other, number);
        if (!self) Error_Runtime("Unable to get object for index %d\n", number);
    }
    // A bound method's values bound in advance come first (over the callee and self cells; the method
    // stays rooted without its cell).
    int32_t count = n;
    if (boundSelf) args = InsertBoundArguments(methodObject, sp, args, &count, st);
    const bool bound = count > n;
    GCRootScope methodRoot(bound ? methodObject : nullptr);
    // The lowest operand cell: the callee's, or the first bound value's when they reach below it.
    RValue* const lowest = std::min(args, args + (count - n) - 2);
    if (ref->vmScript) {
        CCode* code = ref->vmScript->GetCode();
        PLObjectBase* locals = nullptr;
        if (code && !(code->flags & kCodeFlagNoLocals)) {
            locals = Locals_Create(code->localCount);
            // A closure's call reaches the variables of the call that made it through the scope link.
            if (PLObjectBase* scope = ObjectOf(&ref->scope)) {
                locals->SetScopeLink(scope);
                GC_WriteBarrier(locals, scope);
            }
        }
        if (!bound) {
            RValue_FreeToUndefined(callee);
            RValue_FreeToUndefined(selfValue);
        }
        // A method declaring more parameters than it is passed runs with the missing ones undefined.
        if (const int32_t declared = Method_DeclaredCount(methodObject); declared > count) {
            args = PadMethodArguments(args, count, declared, st);
            count = declared;
        }
        RValue* r = nullptr;
        {
            GCRootScope localsRoot(locals);
            RValue holder = RValue_MakeUndefined();
            PLObjectBase* argumentsObject =
                code && (code->flags & kCodeFlagArgumentsObject)
                    ? JS_CreateArgumentsObject(&holder, methodObject, count, args, false)
                    : nullptr;
            GCRootScope argumentsRoot(argumentsObject);
            r = VM_CallScript(ref->vmScript, count, args, st, locals, argumentsObject);
        }
        if (locals && st->locals == locals) st->localsGiven = false; // the call owns it
        if (code && code->vmBuffer) {
            st->self = self;
            Array_SetCurrentOwner(ArrayOwner_FromSelf(self));
        }
        return r;
    }
    // Built-ins and compiled functions run to completion here; a method with neither has nothing to run.
    const int32_t cells = static_cast<int32_t>(args + count - lowest);
    if (!Method_HasCode(ref)) {
        JS_ThrowTypeError("Invalid callv target #1");
        RValue undefined = RValue_MakeUndefined();
        return Deliver(lowest, cells, &undefined);
    }
    std::vector<RValue*> pointers(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) pointers[static_cast<size_t>(k)] = &args[k];
    RValue result = RValue_MakeUndefined();
    try {
        Method_Call(self, st->other, result, count, &method, pointers.empty() ? nullptr : pointers.data());
    } catch (...) {
        RValue_FreeToUndefined(&result);
        throw;
    }
    return Deliver(lowest, cells, &result);
}

// ---------------------------------------------------------------------------------------------------
// Branches

namespace {

inline void CountBranch(VMState* st, RValue* sp) {
    if ((++st->clock & (kClockInterval - 1)) == 0) [[unlikely]]
        VM_Turn(st, sp);
}

} // namespace

RValue* DoB(uint32_t word, RValue* sp, const uint8_t*, VMState* st) {
    CountBranch(st, sp);
    Branch(st);
    return sp;
}

RValue* DoBT(uint32_t word, RValue* sp, const uint8_t*, VMState* st) {
    CountBranch(st, sp);
    if (BoolOf(sp)) Branch(st);
    return sp + 1;
}

RValue* DoBF(uint32_t word, RValue* sp, const uint8_t*, VMState* st) {
    CountBranch(st, sp);
    if (!BoolOf(sp)) Branch(st);
    return sp + 1;
}

// ---------------------------------------------------------------------------------------------------
// with-environments

namespace {

// The targets of a with-environment of three or more: every one but the last, visited from the end.
class WithTargets : public OwnedObject {
public:
    std::vector<PLObjectBase*> items;
};

bool Skipped(const PLObjectBase* instance) {
    return (Instance_GetFlags(instance) & (kInstanceFlagDeleted | kInstanceFlagDeactivated)) != 0;
}

// Pushes the record (three cells below `sp`, which is the cell the target took) and returns its top.
RValue* PushRecord(RValue* at, VMState* st) {
    RValue* record = at - 2;
    SetUndefined(record);
    SetObjectCell(record + 1, st->other);
    SetObjectCell(record + 2, st->self);
    return record;
}

// Enters the collected targets: self becomes the first to visit.
void EnterTargets(RValue* record, std::vector<PLObjectBase*>& targets, VMState* st) {
    if (targets.empty()) {
        Branch(st);
    } else if (targets.size() == 1) {
        st->self = targets[0];
    } else if (targets.size() == 2) {
        st->self = targets[0];
        *record = RValue_MakeObject(targets[1]);
    } else {
        auto* list = new WithTargets();
        st->self = targets.back();
        targets.pop_back();
        list->items = std::move(targets);
        record->ptr = list;
        record->flags = kValueFlagOwned;
        record->kind = VALUE_PTR;
    }
}

void Restore(RValue* record, VMState* st) {
    st->other = ObjectOf(record + 1);
    st->self = ObjectOf(record + 2);
    Array_SetCurrentOwner(ArrayOwner_FromSelf(st->self));
}

} // namespace

RValue* DoPushEnv(uint32_t word, RValue* sp, const uint8_t*, VMState* st) {
    if (word & kPushEnvObjectBit) {
        PLObjectBase* object = ObjectOf(sp);
        if (!object) {
            VM_Error(st, "FOo");
            RValue_FreeToUndefined(sp);
            RValue* record = PushRecord(sp, st);
            Branch(st);
            return record;
        }
        RValue* record = PushRecord(sp, st);
        st->other = st->self;
        st->self = object;
        return record;
    }
    int32_t d = sp->i32;
    RValue* at = sp;
    // The target form (-9 pushed just before): the value below the target names what to enter.
    const bool targetForm = st->prepared && st->prepared->TakesWithValue(st->index - 1);
    if (targetForm) {
        at = sp + 1;
        if (d == kScopeTarget) {
            switch (KindOf(at)) {
            case VALUE_REAL:
            case VALUE_STRING:
            case VALUE_INT32:
            case VALUE_INT64:
            case VALUE_BOOL:
                d = RValue_ToInt32(at);
                break;
            case VALUE_OBJECT:
                if (PLObjectBase* object = ObjectOf(at)) {
                    RValue* record = PushRecord(at, st);
                    st->other = st->self;
                    st->self = object;
                    return record;
                }
                [[fallthrough]];
            default: {
                RValue_FreeToUndefined(at);
                RValue* record = PushRecord(at, st);
                Error_Runtime("invalid with reference");
                Branch(st);
                return record;
            }
            }
        }
        RValue_FreeToUndefined(at);
    }
    RValue* record = PushRecord(at, st);
    std::vector<PLObjectBase*> targets;
    if (d == kScopeSelf || d == kScopeBuiltin) {
        st->other = st->self;
        return record;
    }
    if (d == kScopeOther) {
        std::swap(st->self, st->other);
        return record;
    }
    if (d == kScopeAll) {
        st->other = st->self;
        const int32_t count = InstanceList_Count(InstanceListKind::RoomActive);
        for (int32_t k = 0; k < count; ++k) {
            PLObjectBase* instance = InstanceList_At(InstanceListKind::RoomActive, k);
            if (instance && !Skipped(instance)) targets.push_back(instance);
        }
    } else if (d == kScopeGlobal) {
        VM_Error(st, "Cannot use global in with statement");
    } else if (d == kScopeLocal) {
        VM_Error(st, "Cannot use local in with statement");
    } else if (d == kScopeTarget) {
        // Without the target form no value lies below the target (a -9 from a value skips the body).
        if (!targetForm) Error_Runtime("invalid with reference");
    } else if (d >= kFirstInstanceId) {
        PLObjectBase* instance = CInstance_Find(d);
        if (instance && !Skipped(instance)) {
            st->other = st->self;
            st->self = instance;
            return record;
        }
    } else if (d >= 0) {
        st->other = st->self;
        if (Object_Exists(d)) {
            const int32_t count = Object_InstanceCount(d);
            for (int32_t k = 0; k < count; ++k) {
                PLObjectBase* instance = Object_InstanceAt(d, k);
                if (instance && !Skipped(instance)) targets.push_back(instance);
            }
            for (InstanceListKind list : {InstanceListKind::PendingChange, InstanceListKind::PendingActivation}) {
                const int32_t pending = InstanceList_Count(list);
                for (int32_t k = 0; k < pending; ++k) {
                    PLObjectBase* instance = InstanceList_At(list, k);
                    if (!instance || Skipped(instance) || Instance_GetObjectIndex(instance) != d) continue;
                    if (std::find(targets.begin(), targets.end(), instance) == targets.end()) targets.push_back(instance);
                }
            }
        }
    }
    EnterTargets(record, targets, st);
    return record;
}

RValue* DoPopEnv(uint32_t word, RValue* sp, const uint8_t*, VMState* st) {
    RValue* record = sp;
    if (TypeByte(word) != kPopEnvLeaveTypeByte) {
        if (KindOf(record) == VALUE_PTR) {
            auto* list = static_cast<WithTargets*>(static_cast<OwnedObject*>(record->ptr));
            if (!list->items.empty()) {
                st->self = list->items.back();
                list->items.pop_back();
                Branch(st);
                return sp;
            }
        } else if (PLObjectBase* second = ObjectOf(record)) {
            st->self = second;
            SetUndefined(record);
            Branch(st);
            return sp;
        }
    }
    RValue_FreeToUndefined(record);
    Restore(record, st);
    return sp + 3;
}

// ---------------------------------------------------------------------------------------------------
// ret and exit

namespace {

void EndRun(VMState* st) {
    st->index = st->count;
}

} // namespace

RValue* DoRet(uint32_t word, RValue* sp, const uint8_t*, VMState* st) {
    if (st->callDepth == 0) {
        EndRun(st);
        return sp;
    }
    const uint32_t type = TypeByte(word);
    RValue value = RValue_MakeUndefined();
    if (type <= kTypeString) {
        value = *sp;
        SetUndefined(sp);
    }
    RValue* callerSp = VM_Return(sp, st) - 1;
    *callerSp = value;
    return callerSp;
}

RValue* DoExit(uint32_t, RValue* sp, const uint8_t*, VMState* st) {
    if (st->callDepth <= 0) {
        EndRun(st);
        return sp;
    }
    RValue* callerSp = VM_Return(sp, st) - 1;
    SetUndefined(callerSp);
    return callerSp;
}

const VMHandler kVMHandlers[32] = {
    DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI, DoPop,    DoDup,   DoConv,
    DoMul,  DoDiv,       DoRem,        DoMod,         DoAdd,   DoSub,    DoAnd,   DoOr,
    DoXor,  DoNeg,       DoNot,        DoShl,         DoShr,   DoSet,    DoB,     DoBT,
    DoBF,   DoCall,      DoPushEnv,    DoPopEnv,      DoRet,   DoExit,   DoPopNull, DoPopNull,
};
