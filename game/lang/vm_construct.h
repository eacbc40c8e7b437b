// Direct construction of the language objects that the machine makes while it runs (closures,
// upvalues, instances, bound methods), without running their constructors' bodies: the objects are
// the same as the bodies make, field for field (vm_construct.cpp says what that takes).
//
// Main thread only. Not for use outside the machine.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/code/script_helpers.h"
#include "engine/core/gc.h"
#include "game/lang/lang_names.h"
#include "game/lang/vm_objects.h"

class CScriptRef;
class IntHashMap;
class RefDynamicArrayOfRValue;

namespace lang {

// A plain object as `new` makes it for a constructor's method value (the method's prototype and
// script name), stored into `out` (null when none could be made). The constructor's body is not run.
PLObjectBase* NewConstructedObject(CScriptRef* method, ScriptValue& out);

// The language's constructors that the machine runs directly (vm_construct.cpp): each with the
// variable id of its short name, looked up at first use.
struct ConstructorRef {
    static constexpr int32_t kUnknownVar = INT32_MIN;
    const NameIdRef* ref;
    CompiledScriptFunction body;
    mutable int32_t varId = kUnknownVar;
    int32_t VarId() const;

    // What the last looks found, each checked again before it is used (vm_construct.cpp):
    // the index of the global's entry in the global object's property map,
    mutable int32_t globalEntry = -1;
    // and the constructor's prototype with a map in which no value was a native property object:
    // the map's count and every entry (index, key, cell), and the collection counter then. The same
    // count with each of these entries in place is the same set of cells.
    static constexpr int32_t kKnownEntries = 4;
    struct KnownPrototype {
        const PLObjectBase* prototype = nullptr;
        const IntHashMap* map = nullptr;
        uint32_t collection = 0;
        int32_t count = -1;
        int32_t index[kKnownEntries] = {};
        int32_t key[kKnownEntries] = {};
        const RValue* cell[kKnownEntries] = {};
    };
    mutable KnownPrototype known{};
    // The method value the checks last passed, with the trust epoch they ran in (see Constructors).
    mutable CScriptRef* trustedMethod = nullptr;
    mutable uint64_t trustedEpoch = 0;
    mutable uint32_t trustedCollection = 0;
};
struct Constructors {
    ConstructorRef closure{&f_ObjClosure, twc_Script_ObjClosure};
    ConstructorRef upvalue{&f_ObjUpvalue, twc_Script_ObjUpvalue};
    ConstructorRef instance{&f_ObjInstance, twc_Script_ObjInstance};
    ConstructorRef boundMethod{&f_ObjBoundMethod, twc_Script_ObjBoundMethod};
    bool direct = true; // false: always MakeObject (tests compare the two)

    // What the checks of the direct path found for a constructor (its global, `new`, its prototype's
    // values) can only change when code other than the machine's own steps runs: a native, a
    // built-in, a script, a collection. While `trusting` is on (inside the decoded run loop only), a
    // constructor whose checks passed in the current `epoch` and since the last collection is made
    // without looking again. The loop starts a new epoch whenever it hands control to anything else
    // (and when it starts and ends); so does every construction that runs its constructor's script.
    // Any new step of the loop that can run other code does so inside a HandOver.
    mutable uint64_t epoch = 1;
    mutable bool trusting = false;
    void Outside() const { ++epoch; }
};
// The constructor's method value when its object would be made directly now (see StartDirect in
// vm_construct.cpp), else null.
CScriptRef* CheckDirectMethod(const Constructors& constructors, const ConstructorRef& constructor,
                              std::initializer_list<const NameIdRef*> fields);
inline CScriptRef* DirectMethod(const Constructors& constructors, const ConstructorRef& constructor,
                                std::initializer_list<const NameIdRef*> fields) {
    // Trusted: the checks passed in this epoch and since the last collection.
    if (constructors.trusting && constructors.direct && constructor.trustedEpoch == constructors.epoch &&
        constructor.trustedCollection == GC_GetCollectionCounter())
        return constructor.trustedMethod;
    return CheckDirectMethod(constructors, constructor, fields);
}
// Other code may run while it lives: a new epoch when it starts and when it ends.
class HandOver {
public:
    explicit HandOver(const Constructors& constructors) : m_constructors(constructors) { constructors.Outside(); }
    ~HandOver() { m_constructors.Outside(); }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

private:
    const Constructors& m_constructors;
};
// The closure, upvalue, instance and bound method that MakeObject would make with these arguments,
// made without running the constructor's body: its field writes are done directly, with the same
// cells, values, order, array owner and write-barrier holders. MakeObject does the work when `new`
// or the constructor's global is not what it expects, or when the constructor's prototype holds a
// native property under a field's name.
struct NewClosure {
    ScriptValue closure;
    ScriptValue upvalues;     // a counted copy of its upvalues field (direct, when asked for)
    RefDynamicArrayOfRValue* array = nullptr; // the upvalues field's array, not counted (direct only)
    int32_t upvalueCount = 0; // the function's upvalue count, as the closure's field holds it
    bool direct = false;      // made directly: the upvalues field holds an array of its own
    bool deferred = false;    // made directly without its upvalues array, for DeferCaptures (vm_captures.h)
};
// upvalueCount: the function's upvalueCount cell when the caller has it at hand (null: looked up).
// countedUpvalues false: `upvalues` stays empty (the caller keeps the closure, and so its array, alive).
// The function (and MakeUpvalue's value) may be a value the machine's stack or code holds: it is read
// or copied before anything else can run.
NewClosure MakeClosure(const Constructors& constructors, const RValue& function, const RValue* upvalueCount = nullptr,
                       bool countedUpvalues = true);
// The closure made directly without an array (its upvalues cell undefined, `deferred` set), for the
// caller to hand to DeferCaptures before anything else runs: `method` is what DirectMethod gave for the
// closure's constructor with nothing run since, `function` an object value and `count` the function's
// upvalueCount cell, checked with DeferrableCount. `closure` stays empty when no object could be made.
NewClosure MakeDeferredClosure(CScriptRef* method, const RValue& function, const RValue& count);
inline NewClosure MakeClosure(const Constructors& constructors, const ScriptValue& function,
                              const RValue* upvalueCount = nullptr, bool countedUpvalues = true) {
    return MakeClosure(constructors, function.Raw(), upvalueCount, countedUpvalues);
}
// The next upvalue of a closure made directly: item `index` of its upvalues array (NewClosure::array,
// which nobody else has seen), stored as Array_SetValue of the closure would store it: the item a copy
// of the value made with the array as top root, the length one more. An object value moves in (it is
// left undefined); any other is copied, for the caller to let go of as before. False, with nothing
// done, unless the array is mutable and `index` is its length and lies within its storage:
// Array_SetValue does the work then.
bool StoreNewUpvalue(RefDynamicArrayOfRValue* array, int32_t index, ScriptValue& value);
// That store into an item of the array that holds nothing to release.
void StoreUpvalueItem(RefDynamicArrayOfRValue* array, RValue& item, RValue& value);
ScriptValue MakeUpvalue(const Constructors& constructors, const RValue& value);
inline ScriptValue MakeUpvalue(const Constructors& constructors, const ScriptValue& value) {
    return MakeUpvalue(constructors, value.Raw());
}
// *fields: the new instance's fields struct when it was made directly, else null. `compact`: an
// instance made directly keeps its fields in itself (vm_instances.h) and is its own *fields.
ScriptValue MakeInstance(const Constructors& constructors, const ScriptValue& klass, PLObjectBase** fields,
                         bool compact = false);
ScriptValue MakeBoundMethod(const Constructors& constructors, const ScriptValue& receiver, const ScriptValue& method);

} // namespace lang
