/*
 * Implements the operators and literals of compiled scripts as built-in functions: new, typeof,
 * instanceof, delete, for-in, array and object literals, this, other and global.
 * JS_RegisterOperatorFunctions enters them from one table whose order sets their ids. The
 * functions read positional arguments, write into a result cell that they usually release first,
 * and report misuse through a script exception or a runtime error. For-in loops share a registry
 * of live iterators, so an iterator has to be made, then advanced, then deleted through the same
 * handle. The two forms of new differ: one hands all the work to the method's construct function,
 * the other makes the struct itself and runs the constructor on it.
 */
#include "engine/core/script/operator_builtins.h"

#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/vm_try.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/property_iterator.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"
#include "engine/core/script_array.h"

namespace {

constexpr uint32_t kAllAttributes = kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable;
// Leaves out the enumerable flag that kAllAttributes has, so the links between a function and its
// prototype object are marked as not enumerable.
constexpr uint32_t kLinkAttributes = kValueFlagConfigurable | kValueFlagWritable;
constexpr const char* kForInImbalance =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

// Unset stands for "no such argument" and is distinct from undefined: F_JS_New raises a
// ReferenceError for an unset target but a TypeError for an undefined one. The payload is zeroed
// so that no stale bits travel with the value.
RValue UnsetValue() {
    RValue v;
    v.i64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
    return v;
}

// Argument i, or unset when the caller passed fewer arguments.
RValue ArgOrUnset(int argc, const RValue* args, int i) { return i < argc && args ? args[i] : UnsetValue(); }

// The casts to CScriptRef in F_JS_New, F_JS_InstanceOf and F_JS_NewTWCObject depend on this test
// having passed. A null object gives false, so those callers need no separate null check before
// it.
bool IsMethodObject(const PLObjectBase* object) { return object && object->objectType == OBJECT_TYPE_METHOD; }

// Takes a null object too, which yields a value of kind object with no object behind it. The old
// content is released first, so object must not depend on result to stay alive.
void SetObjectResult(RValue& result, PLObjectBase* object) {
    result.Free();
    result.obj = object;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

// Stores a counted copy of value into a cell of holder (old contents released after the copy is made,
// so a value held by the cell itself survives).
void StoreCopy(PLObjectBase* holder, RValue* cell, const RValue* value, uint32_t flags) {
    // The holder is rooted because copying the value may do work while the cell is still waiting
    // to be written.
    GCRootScope root(holder);
    RValue copy;
    RValue_Copy(&copy, value);
    // The attributes come from the caller and not from the source value, so a property's flags do
    // not depend on where its value was read.
    copy.flags = flags;
    cell->Free();
    *cell = copy;
}

// Makes the method's bound self the new struct for the constructor call (when the method is bound)
// and restores it afterwards, so the method value is not left bound to the last struct it built.
class BoundSelfScope {
public:
    // A method whose bound self is not of kind object is left alone, and the destructor then does
    // nothing. Scopes nest: if a constructor builds another struct with the same method, the inner
    // scope saves the outer struct and puts it back when it ends.
    BoundSelfScope(CScriptRef* method, PLObjectBase* object) : m_method(method) {
        if (m_method->boundSelf.Kind() != VALUE_OBJECT) return;
        m_saved = m_method->boundSelf.obj;
        m_method->boundSelf.obj = object;
        m_active = true;
    }
    ~BoundSelfScope() {
        if (m_active) m_method->boundSelf.obj = m_saved;
    }
    // A copied scope would restore the bound self a second time, possibly after a later scope had
    // changed it.
    BoundSelfScope(const BoundSelfScope&) = delete;
    BoundSelfScope& operator=(const BoundSelfScope&) = delete;

private:
    // Not owned: the method has to outlive the scope, which F_JS_NewTWCObject ensures by rooting
    // it first.
    CScriptRef* m_method;
    PLObjectBase* m_saved = nullptr;
    // Needed beside m_saved because null is a legitimate saved value: a method can be bound to a
    // null object and must be put back to that.
    bool m_active = false;
};

// The live for-in iterators. An iterator value carries a 32-bit handle (its index plus one), so that
// copies of the value (which keep 32 bits of an iterator's payload) still find it.
std::vector<PropertyIterator*>& Iterators() {
    // Made on first use. Cells are emptied but never erased, because erasing one would shift the
    // later iterators and make their handles point at the wrong entry.
    static std::vector<PropertyIterator*> iterators;
    return iterators;
}

// Reuses the first empty cell before growing the list. With cells {A, null, C} the new iterator
// goes to index 1 and gets handle 2; with {A, C} it is appended and gets handle 3. The registry
// owns the iterator from here until Iterator_Free.
uint32_t Iterator_Register(PropertyIterator* iterator) {
    auto& list = Iterators();
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) {
            list[i] = iterator;
            return static_cast<uint32_t>(i + 1);
        }
    }
    list.push_back(iterator);
    return static_cast<uint32_t>(list.size());
}

// Handle 0 is never issued, so a zeroed payload finds nothing. A freed cell gives null until it is
// reused, after which the same number names the newer iterator; a value must therefore not be used
// once its iterator is deleted.
PropertyIterator* Iterator_Get(uint32_t handle) {
    auto& list = Iterators();
    return handle >= 1 && handle <= list.size() ? list[handle - 1] : nullptr;
}

// Out-of-range handles are ignored, and freeing an empty cell does nothing because deleting null
// has no effect.
void Iterator_Free(uint32_t handle) {
    auto& list = Iterators();
    if (handle < 1 || handle > list.size()) return;
    delete list[handle - 1];
    list[handle - 1] = nullptr;
}

// One row of the table below. The argumentCount is handed on at registration and is no limit on
// what the function reads: several rows with 0, such as "@@NewArray@@", take as many arguments as
// argc says. Rows may share a function, as "$FAIL" and "ERROR" do, yet each is added under its own
// name.
struct OperatorEntry {
    const char* name;
    BuiltinFunctionPtr function;
    int32_t argumentCount;
};

// The registration order fixes the entries' ids in every build.
const OperatorEntry kOperators[] = {
    {"$PRINT", F_JS_Print, 1},
    {"$FAIL", F_JS_Fail, 1},
    {"$ERROR", F_JS_Fail, 1},
    {"ERROR", F_JS_Fail, 1},
    {"testFailed", F_JS_Fail, 1},
    {"@@typeof@@", F_JS_TypeOf, 1},
    {"@@new@@", F_JS_New, 1},
    {"@@delete@@", F_JS_Delete, 1},
    {"@@try_hook@@", VMTry_Hook, 2},
    {"@@try_unhook@@", VMTry_Unhook, 0},
    {"exception_unhandled_handler", F_JS_ExceptionUnhandledHandler, 1},
    {"@@throw@@", VMTry_Throw, 1},
    {"@@finish_catch@@", VMTry_FinishCatch, 0},
    {"@@finish_finally@@", VMTry_FinishFinally, 0},
    {"@@script_ref@@", F_JS_ScriptRef, 0},
    {"@@instanceof@@", F_JS_InstanceOf, 2},
    {"@@This@@", F_JS_This, 0},
    {"@@Null@@", F_JS_Null, 0},
    {"@@NullObject@@", F_JS_NullObject, 0},
    {"@@Other@@", F_JS_Other, 0},
    {"@@Global@@", F_JS_Global, 0},
    {"@@GetInstance@@", F_JS_GetInstance, 1},
    {"@@GlobalScope@@", F_JS_GlobalScope, 0},
    {"@@NewTWCArray@@", F_JS_NewTWCArray, 0},
    {"@@NewArray@@", F_JS_NewArray, 0},
    {"@@NewObject@@", F_JS_NewObject, 0},
    {"@@NewTWCObject@@", F_JS_NewTWCObject, 0},
    {"@@NewProperty@@", F_JS_NewProperty, 0},
    {"@@CopyStatic@@", F_JS_CopyStatic, 1},
    {"@@ForInIterator@@", F_JS_ForInIterator, 0},
    {"@@ForInIteratorGetNext@@", F_JS_ForInIteratorGetNext, 0},
    {"@@ForInIteratorDelete@@", F_JS_ForInIteratorDelete, 0},
};
constexpr int32_t kOperatorCount = static_cast<int32_t>(sizeof kOperators / sizeof kOperators[0]);

} // namespace

void JS_RegisterOperatorFunctions() {
    for (const OperatorEntry& entry : kOperators) {
        // Each entry has to be added before the next line runs, since the mark is applied to the
        // last id, the function count less one. Adding anything in between would mark the wrong
        // function.
        Code_Function_Add(entry.name, entry.function, entry.argumentCount);
        // "@@delete@@" releases its argument where it lies.
        if (entry.function == F_JS_Delete) Code_Function_MarkActsInPlace(Code_Function_GetCount() - 1);
    }
}

int32_t JS_OperatorFunctionCount() { return kOperatorCount; }

// Gives null outside 0 to JS_OperatorFunctionCount() - 1, so a caller must check before using the
// name as a string.
const char* JS_OperatorFunctionName(int32_t index) {
    return index >= 0 && index < kOperatorCount ? kOperators[index].name : nullptr;
}

// Copies the static variables into the prototype once and then makes that prototype self's own. A
// marker slot on the prototype records that the copy was done, so later instances skip the loop
// and keep changes made to the prototype's values since. Without self or a prototype nothing
// happens.
void Object_CopyStatic(PLObjectBase* self, PLObjectBase* prototype, PLObjectBase* statics) {
    if (!self || !prototype) return;
    GCRootScope root(prototype);
    const RValue* marker = prototype->FindSlot(kStaticsCopiedMarkerId);
    const bool copied = marker && marker->Kind() != VALUE_UNSET;
    // If statics and the prototype were the same object, the loop would add slots to the very map
    // it is walking, and there would be nothing to gain.
    if (!copied && statics && statics != prototype && statics->Map()) {
        int32_t cursor = 0;
        int32_t key = 0;
        while (IntHashMap::Entry* entry = statics->properties->Next(&cursor, &key)) {
            // The marker describes the object that carries it and is not a static variable, so it
            // is not handed on; the prototype gets its own below.
            if (key == kStaticsCopiedMarkerId) continue;
            RValue copy;
            RValue_Copy(&copy, entry->value);
            RValue* cell = prototype->FindOrAddSlot(key);
            cell->Free();
            *cell = copy;
        }
    }
    // Set even when there was nothing to copy. A first call with null statics therefore also
    // settles the matter, and a later call with real statics copies nothing.
    if (!copied) {
        RValue* cell = prototype->FindOrAddSlot(kStaticsCopiedMarkerId);
        cell->Free();
        cell->real = 1.0;
        cell->flags = 0;
        cell->kind = VALUE_BOOL;
    }
    // Done on every call, copied or not, since each new self needs the link. The barrier tells the
    // collector about the new reference from self to the prototype.
    PLObjectBase_SetPrototype(self, prototype);
    GC_WriteBarrier(self, prototype);
}

// The text is passed as an argument to "%s" and never as the format itself, so percent signs in a
// script's string print unchanged. Without an argument an empty line is printed.
void F_JS_Print(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args) {
    DebugConsole->Output("%s\n", argc > 0 ? Arg_GetString(args, 0) : "");
}

void F_JS_Fail(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args) {
    Error_Runtime("%s", argc > 0 ? Arg_GetString(args, 0) : "");
}

// All three number kinds give "number". Null gives "object", as the language defines, and so does
// a null object reference, because IsMethodObject is false for it. Kinds without a case, such as
// VALUE_ARRAY and VALUE_ITERATOR, end as "[[unknown]]".
void F_JS_TypeOf(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args) {
    const RValue value = ArgOrUnset(argc, args, 0);
    const char* name;
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: name = "number"; break;
    case VALUE_STRING: name = "string"; break;
    case VALUE_UNDEFINED:
    case VALUE_UNSET: name = "undefined"; break;
    case VALUE_OBJECT: name = IsMethodObject(value.obj) ? "function" : "object"; break;
    case VALUE_NULL: name = "object"; break;
    case VALUE_BOOL: name = "boolean"; break;
    default: name = "[[unknown]]"; break;
    }
    RValue_SetString(&result, name);
}

// Argument 0 is the function to construct with and the rest belong to the constructor. A script's
// new F(a, b) arrives with argc 3, and the construct function sees argc 2 with args starting at a.
// Making the object and filling result is left to that function.
void F_JS_New(RValue& result, PLObjectBase* /*self*/, PLObjectBase* other, int argc, RValue* args) {
    const RValue target = ArgOrUnset(argc, args, 0);
    if (argc >= 1 && target.Kind() == VALUE_OBJECT) {
        if (!IsMethodObject(target.obj)) {
            JS_ThrowTypeError("Trying to construct something that isn't a function");
            return;
        }
        auto* method = static_cast<CScriptRef*>(target.obj);
        if (!method->constructFn) {
            JS_ThrowTypeError("Trying to construct something that does not have a constructor");
            return;
        }
        // The method may be reachable only through the argument, so it is rooted for as long as
        // its own construct function runs.
        GCRootScope root(method);
        method->constructFn(result, method, other, argc - 1, args + 1);
        return;
    }
    if (target.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    JS_ThrowTypeError("Trying to construct something which isn't an object");
}

// Works on the caller's cell and not on a copy, which is why registration marks this function as
// acting in place. The cell ends as undefined, and result is not touched.
void F_JS_Delete(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args) {
    if (argc < 1 || !args) return;
    RValue_FreeToUndefined(&args[0]);
}

void F_JS_ExceptionUnhandledHandler(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc,
                                    RValue* args) {
    RValue handler = argc > 0 && args ? args[0] : RValue_MakeUndefined();
    const uint32_t kind = handler.Kind();
    // A plain number is read as a function id and turned into a method value. Any other kind,
    // including undefined when no argument came, goes to the setter as it is.
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
        const int32_t id = Arg_GetInt32(args, 0);
        // The two id ranges are checked apart: built-ins run from 0 to the function count less
        // one, scripts start at kFirstScriptFunctionId and must also exist. An id in neither range
        // raises the error, and the current handler stays in place.
        const bool builtin = id >= 0 && id < Code_Function_GetCount();
        const bool script = id >= kFirstScriptFunctionId && Script_Exists(id);
        const RValue none = RValue_MakeUndefined();
        RValue made = RValue_MakeUndefined();
        if (!(builtin || script) || !Method_MakeFromFunctionId(&made, &none, id)) {
            Error_Runtime("attempting to call invalid function with script index %d", id);
            return;
        }
        handler = made;
    }
    result.Free();
    Exception_SetUnhandledHandler(&result, &handler);
}

// Makes a function object for a script, given its id. The object gets the function prototype, the
// standard instanceof and construct hooks and a "length", then a fresh prototype object of its
// own. On a bad id or an unknown script the result is left untouched.
void F_JS_ScriptRef(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args) {
    if (argc < 1 || !args) return;
    const int32_t id = Arg_GetInt32(args, 0);
    // Ids below the script range name no script (and INT32_MIN less the base would overflow).
    if (id < kFirstScriptFunctionId) return;
    CScript* script = Script_Data(id - kFirstScriptFunctionId);
    if (!script) return;

    result.Free();
    CScriptRef* function = RValue_NewMethodRef(&result);
    if (!function) return;
    // Rooted because the steps below allocate, and a collection in the middle must not take the
    // half-built function.
    GCRootScope root(function);
    if (PLObjectBase* prototype = JS_GetFunctionPrototype()) {
        PLObjectBase_SetPrototype(function, prototype);
        GC_WriteBarrier(function, prototype);
    }
    function->flags |= kObjectFlagExtensible;
    function->className = "Function";
    JS_SetDefaultPropertyOperations(function);
    function->builtinFn = nullptr;
    function->hasInstanceFn = Function_HasInstance;
    function->constructFn = Function_Construct;
    function->vmScript = script;
    // Its locals scope comes from the interpreter run that makes it; compiled code has none.
    function->AddInt("length", script->code ? script->code->argumentCount : 0, 0);

    // The function and its prototype object refer to each other: "constructor" leads back to the
    // function, and the function's slot 0 holds the link. The link value is moved into the slot,
    // not copied, so linkValue must not be released afterwards.
    RValue linkValue;
    PLObjectBase* link = JS_NewPlainObject(&linkValue);
    if (!link) return;
    link->className = "FunctionPrototype";
    link->AddObject("constructor", function, kLinkAttributes);
    RValue* slot = function->GetSlot(0);
    slot->Free();
    *slot = linkValue;
    slot->flags = kLinkAttributes;
    GC_WriteBarrier(function, link);
}

// The right-hand operand comes first: for a instanceof F, argument 0 is F and argument 1 is a. A
// missing left side is reported before a missing right side.
void F_JS_InstanceOf(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args) {
    const RValue constructor = ArgOrUnset(argc, args, 0);
    const RValue value = ArgOrUnset(argc, args, 1);
    if (value.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (constructor.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    // False is stored before the remaining checks, so a null object as the constructor simply
    // answers false without an exception.
    RValue_SetBool(&result, false);
    if (constructor.Kind() != VALUE_OBJECT) {
        JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
        return;
    }
    if (!constructor.obj) return;
    if (!IsMethodObject(constructor.obj)) {
        JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    auto* method = static_cast<CScriptRef*>(constructor.obj);
    if (!method->hasInstanceFn) {
        JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    // The hook has three answers: 1 means an instance, 2 means the value was no object at all and
    // raises a TypeError, and anything else leaves the false already stored.
    const int answer = method->hasInstanceFn(method, &value);
    if (answer == 2) {
        JS_ThrowTypeError("Left-hand side of instanceof is not an object");
        return;
    }
    if (answer == 1) RValue_SetBool(&result, true);
}

void F_JS_This(RValue& result, PLObjectBase* self, PLObjectBase* /*other*/, int /*argc*/, RValue* /*args*/) {
    SetObjectResult(result, self);
}

void F_JS_Other(RValue& result, PLObjectBase* /*self*/, PLObjectBase* other, int /*argc*/, RValue* /*args*/) {
    SetObjectResult(result, other);
}

void F_JS_Global(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/, RValue* /*args*/) {
    SetObjectResult(result, Variable_GetGlobalObject());
}

void F_JS_GlobalScope(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                      RValue* /*args*/) {
    // The global scope changes only inside the interpreter's with-scopes; compiled code always sees the
    // global object.
    SetObjectResult(result, Variable_GetGlobalObject());
}

// Gives a value of kind null, unlike F_JS_NullObject, which gives kind object with a null pointer.
// The for-in code tells them apart: the first is skipped as an empty loop, the second goes on to
// object conversion.
void F_JS_Null(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/, RValue* /*args*/) {
    result.Free();
    result.i64 = 0;
    result.flags = 0;
    result.kind = VALUE_NULL;
}

void F_JS_NullObject(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                     RValue* /*args*/) {
    SetObjectResult(result, nullptr);
}

// Without an argument the answer is a null object and no search is made.
void F_JS_GetInstance(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    const int32_t id = argc > 0 && args ? Arg_GetInt32(args, 0) : 0;
    SetObjectResult(result, argc > 0 ? Instance_FindFirst(self, other, id) : nullptr);
}

void F_JS_NewTWCArray(RValue& result, PLObjectBase* self, PLObjectBase* /*other*/, int argc, RValue* args) {
    result.Free();
    RefDynamicArrayOfRValue* array = Array_Create();
    result.arr = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // The result already holds the array before any item is stored, and the barrier reports it to
    // the collector, so it is reachable while the loop runs.
    GC_WriteBarrier(GC_TopRoot(), array);
    // No owner while filling: the literal's own writes must never copy the array.
    ArrayOwnerScope owner(0);
    GCRootScope root(self);
    // From the last index down, so that the item block is sized once.
    for (int i = argc - 1; i >= 0; --i) Array_SetValue(&result, &args[i], self, i);
}

void F_JS_NewArray(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args) {
    const int32_t count = argc > 0 && args ? argc : 0;
    // At least 8 slots are reserved: 3 arguments give a capacity of 8, 12 arguments give 12. Only
    // the slots for actual arguments are written.
    PLObjectBase* store = JS_ArrayStore(JS_CreateArrayObject(result, count > 8 ? count : 8));
    if (!store) return;
    GCRootScope root(store);
    // The capacity holds every argument: the store never grows while it is filled.
    for (int32_t i = 0; i < count; ++i) {
        JS_ArraySetElement(store, static_cast<uint32_t>(i), &args[i]);
        store->Slots()[i].flags = kAllAttributes;
    }
}

// Arguments come as name and value pairs. A trailing name without a value is ignored: with argc 5
// the loop handles pairs 0 and 2 and stops. When a name repeats, the later value replaces the
// earlier one. A name that gets no variable id is skipped.
void F_JS_NewObject(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args) {
    result.Free();
    PLObjectBase* object = JS_NewPlainObject(&result);
    if (!object) return;
    GCRootScope root(object);
    for (int pair = 0; pair + 1 < argc; pair += 2) {
        const char* name = Arg_GetString(args, pair);
        const int32_t id = Code_Variable_FindAllocSlot(name);
        if (id < 0) continue;
        StoreCopy(object, object->FindOrAddSlot(id), &args[pair + 1], kAllAttributes);
    }
}

// Makes the struct first, finds the constructor from a method value or a script id, links the
// struct to the constructor's statics and then calls the constructor with the struct as self and
// the caller as other. The struct is already in result when the constructor runs, and what the
// constructor returns is discarded.
void F_JS_NewTWCObject(RValue& result, PLObjectBase* self, PLObjectBase* /*other*/, int argc, RValue* args) {
    result.Free();
    PLObjectBase* object = JS_NewPlainObject(&result);
    if (!object) return;
    GCRootScope root(object);

    RValue constructor = ArgOrUnset(argc, args, 0); // bit copy: nothing counted for object values
    if (constructor.Kind() != VALUE_OBJECT) {
        if (constructor.Kind() == VALUE_UNSET) {
            JS_ThrowReferenceError("Trying to find a constructor which does not exist");
            return;
        }
        const int32_t id = Arg_GetInt32(args, 0);
        if (id >= kFirstScriptFunctionId && Script_Data(id - kFirstScriptFunctionId)) {
            const char* shortName = Script_GetName(id);
            PLObjectBase* global = Variable_GetGlobalObject();
            const int32_t varId = Code_Variable_Lookup(shortName);
            // A value already stored under the script's short name is reused, so repeated calls
            // share one method value and with it one static object. If that global holds something
            // other than a method, the check below raises the TypeError.
            const RValue* cell = global && varId >= 0 ? global->PeekSlot(varId) : nullptr;
            if (cell && cell->Kind() != VALUE_UNSET) {
                constructor = *cell;
            } else {
                // First use: the script's method value is made and kept as a global of its short name.
                RValue target = UnsetValue();
                // Kind object with a zero payload, not undefined as in
                // F_JS_ExceptionUnhandledHandler. The kind matters because BoundSelfScope replaces
                // a bound self only when it is of kind object.
                target.kind = VALUE_OBJECT;
                RValue made = RValue_MakeUndefined();
                if (Method_MakeFromFunctionId(&made, &target, id)) {
                    if (global) global->AddValue(shortName, &made, 0);
                    constructor = made;
                }
            }
        }
    }
    if (constructor.Kind() != VALUE_OBJECT || !IsMethodObject(constructor.obj)) {
        JS_ThrowTypeError("Trying to construct something that isn't a function");
        return;
    }

    auto* method = static_cast<CScriptRef*>(constructor.obj);
    GCRootScope keepMethod(method);
    // Linked before the call, so that the constructor body can already reach the statics through
    // the struct's prototype chain.
    PLObjectBase_SetPrototype(object, method->staticObject);
    if (method->staticObject) GC_WriteBarrier(object, method->staticObject);
    if (method->vmScript && method->vmScript->name) object->className = method->vmScript->name;

    // Leaves out argument 0, the constructor itself. With argc 1 the list is empty and no pointer
    // past args is formed.
    ArgumentPointers pointers(argc > 1 ? args + 1 : nullptr, argc > 1 ? argc - 1 : 0);

    if (!(method->flags & kObjectFlagConstructor)) {
        Error_Runtime("target function for 'new' must be a constructor");
        return;
    }

    BoundSelfScope bound(method, object);
    RValue scratch = RValue_MakeUndefined();
    // The constructor's return value may own memory, so scratch is released on both paths; the
    // exception is then passed on, and the scope's destructor restores the bound self.
    try {
        Method_Call(object, self, scratch, pointers.Count(), &constructor, pointers.Data());
    } catch (...) {
        RValue_FreeToUndefined(&scratch);
        throw;
    }
    RValue_FreeToUndefined(&scratch);
}

// Arguments arrive as setter, then getter, but are stored the other way round: the getter in
// position 0 and the setter in position 1. A missing one is passed on as unset.
void F_JS_NewProperty(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args) {
    result.Free();
    PLObjectBase* accessor = Accessor_Create();
    if (!accessor) {
        RValue_SetUndefinedRaw(&result);
        return;
    }
    result.obj = accessor;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
    GC_WriteBarrier(GC_TopRoot(), accessor);
    const RValue setter = ArgOrUnset(argc, args, 0);
    const RValue getter = ArgOrUnset(argc, args, 1);
    Accessor_StoreFunction(accessor, 0, &getter);
    Accessor_StoreFunction(accessor, 1, &setter);
}

void F_JS_CopyStatic(RValue& /*result*/, PLObjectBase* self, PLObjectBase* /*other*/, int argc, RValue* args) {
    if (argc < 1 || !args || !self) return;
    int32_t index = Arg_GetInt32(args, 0);
    // Takes either a script id or a bare script index: kFirstScriptFunctionId + 3 and 3 both name
    // script 3.
    if (index >= kFirstScriptFunctionId) index -= kFirstScriptFunctionId;
    CScript* script = Script_Data(index);
    if (!script || !script->code) return;
    PLObjectBase* statics = script->code->GetStaticObject();
    // The prototype must already be set on self. It is passed as the target of the copy, so the
    // chain itself does not change here.
    if (!statics || !self->prototype) return;
    Object_CopyStatic(self, self->prototype, statics);
}

void F_JS_ForInIterator(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args) {
    const RValue value = ArgOrUnset(argc, args, 0);
    const uint32_t kind = value.Kind();
    // Looping over null or undefined is legal and runs zero times. The undefined result says so,
    // and the loop must test for it before asking for a next name, because
    // F_JS_ForInIteratorGetNext accepts only an iterator.
    if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET) {
        RValue_FreeToUndefined(&result);
        return;
    }
    RValue object = RValue_MakeUndefined();
    if (F_JS_ToObject(&object, &value) != kJSConvertOk || object.Kind() != VALUE_OBJECT || !object.obj) {
        RValue_FreeToUndefined(&object);
        JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
        return;
    }
    auto* iterator = new PropertyIterator(object.obj);
    // For-in also visits inherited enumerable names, so the walk must not end at the object's own
    // properties.
    iterator->withPrototypes = true;
    RValue_FreeToUndefined(&object);
    result.Free();
    // The whole payload is cleared first because the handle fills only 32 bits of it.
    result.i64 = 0;
    result.word = Iterator_Register(iterator);
    result.flags = 0;
    result.kind = VALUE_ITERATOR;
}

void F_JS_ForInIteratorGetNext(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc,
                               RValue* args) {
    const RValue value = ArgOrUnset(argc, args, 0);
    PropertyIterator* iterator = value.Kind() == VALUE_ITERATOR ? Iterator_Get(value.word) : nullptr;
    if (!iterator) {
        Error_Runtime("%s", kForInImbalance);
        return;
    }
    // The name is moved into result, which then owns it. At the end of the walk result becomes
    // undefined, but the iterator stays registered until F_JS_ForInIteratorDelete, so a loop left
    // early has to call that as well.
    RValue name;
    if (iterator->Next(&name)) {
        result.Free();
        result = name;
    } else {
        RValue_FreeToUndefined(&result);
    }
}

void F_JS_ForInIteratorDelete(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc,
                              RValue* args) {
    const RValue value = ArgOrUnset(argc, args, 0);
    // Undefined is what F_JS_ForInIterator returns for null or undefined operands, so there is
    // nothing to free. Any other value without a live iterator, such as one already deleted, is
    // reported as an imbalance.
    if (value.Kind() == VALUE_UNDEFINED) return;
    if (value.Kind() != VALUE_ITERATOR || !Iterator_Get(value.word)) {
        Error_Runtime("%s", kForInImbalance);
        return;
    }
    Iterator_Free(value.word);
}
