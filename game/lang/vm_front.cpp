/*
 * Gives scripts an object whose methods drive a native machine, and a second object that scans,
 * compiles and runs a program with it. A constructor registers one machine under the front's
 * address; each later method that needs it looks it up there, checks its arguments against the
 * live stack, calls the machine and, where the state may have changed, copies it into the front's
 * fields. The copy goes one way: the machine doesn't read the fields, so a script that writes them
 * changes what it sees and not what runs. A program needs a callee on the stack and a frame from
 * callValue before run.
 */
#include "game/lang/vm_front.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"
#include "engine/core/weak_ref.h"
#include "game/lang/error_list.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "game/lang/vm.h"
#include "game/lang/vm_internal.h"
#include "game/lang/vm_ops.h"

namespace lang {

// The front's access to the machine's inside: its stack and frames for the mirror, and the call and
// capture steps the methods expose.
struct VmFront {
    static int32_t Top(const VirtualMachine& vm) { return vm.m_stackTop; }
    // The index goes straight to the machine's storage here and in FrameAt, so callers stay below
    // Top and FrameCount, as Mirror's loops do.
    static const RValue& At(const VirtualMachine& vm, int32_t i) { return vm.m_stack[i]; }
    static const CallFrame& FrameAt(const VirtualMachine& vm, int32_t i) { return vm.m_frames[i]; }
    static bool Call(VirtualMachine& vm, PLObjectBase* closure, int argCount) {
        return vm.Call(closure, argCount);
    }
    static ScriptValue Capture(VirtualMachine& vm, int32_t slot) { return vm.CaptureUpvalue(slot); }
    // Calls from outside a run fill the machine's closure and instance caches, which are valid for a
    // run only (an object freed later may leave its address to another).
    static void EndCall(VirtualMachine& vm) { vm.ForgetClosures(); }
};

namespace {

// The machines of the live fronts. An entry is found by the front's address and holds a weak
// reference to the front, so a dead front's address never finds a machine. The references are marked
// by a root hook for as long as the registry holds them: a collector's remembered sets would not keep
// them, as the sets are emptied when a game ends and the registry outlives the game (a later game in
// the same process would then read a reference its collections had freed).
struct Owned {
    CWeakRef* ref = nullptr;
    std::unique_ptr<VirtualMachine> machine;
};
using Registry = std::unordered_map<PLObjectBase*, Owned>;

// The map is made on the first use and is not deleted, so the pointer the root hook was given as
// its context stays valid for every later collection.
Registry& Machines() {
    static Registry* registry = [] {
        auto* machines = new Registry(); // outlives every front, also at exit
        GC_AddRootHook(
            [](void* context) {
                // Queues the weak references and not the fronts that are the keys. Queuing the
                // keys would keep each front alive, and its machine could then not be dropped.
                for (const auto& entry : *static_cast<Registry*>(context)) GC_QueueObject(entry.second.ref, false);
            },
            machines);
        return machines;
    }();
    return *registry;
}

// Deletes the machines whose fronts the collector has freed.
void ForgetDeadFronts() {
    Registry& machines = Machines();
    for (auto it = machines.begin(); it != machines.end();) {
        // A freed front no longer is its reference's target, so the comparison with the key fails.
        // Erasing the entry deletes the machine through its unique_ptr and takes the reference out
        // of the root hook's reach. The loop goes on from the iterator erase returns, as the
        // erased one is no longer valid.
        if (it->second.ref->target == it->first)
            ++it;
        else
            it = machines.erase(it);
    }
}

// The fronts running a program (run, interpret, execute), innermost last. Each is written when its
// run ends, so the collector keeps it alive until then, whoever else holds it.
std::vector<PLObjectBase*>& RunningFronts() {
    // A list rather than a single pointer, because a program may start another front's run before
    // its own has ended. The same front may stand in it more than once.
    static std::vector<PLObjectBase*>* fronts = [] {
        auto* list = new std::vector<PLObjectBase*>(); // outlives every front, also at exit
        GC_AddRootHook(
            [](void* context) {
                for (PLObjectBase* front : *static_cast<std::vector<PLObjectBase*>*>(context))
                    GC_QueueObject(front, false);
            },
            list);
        return list;
    }();
    return *fronts;
}

// Keeps a front in RunningFronts for the length of a scope. The destructor takes off the last
// entry without looking which it is, so these must end in the reverse order of their making, as
// locals do. A copy would take off an entry it had not added, so copying is deleted.
class FrontRunning {
public:
    explicit FrontRunning(PLObjectBase* front) { RunningFronts().push_back(front); }
    ~FrontRunning() { RunningFronts().pop_back(); }
    FrontRunning(const FrontRunning&) = delete;
    FrontRunning& operator=(const FrontRunning&) = delete;
};

// The machine behind the calling script's self. The dereference relies on Error_Runtime not coming
// back when there is none.
VirtualMachine& MachineOf(const ScriptEntry& s, const char* method) {
    VirtualMachine* vm = MachineOfFront(s.SelfObject());
    if (!vm) Error_Runtime("VirtualMachine::%s: self is no VirtualMachine", method);
    return *vm;
}

// Makes an array of `count` zeros for `owner`. It is filled from the last index down, for 64
// entries from 63 to 0, so the first write already reaches the full length and the others fall
// inside it.
ScriptValue RealArray(PLObjectBase* owner, int32_t count) {
    ScriptValue array = CallBuiltinId(f_newArray.id, {});
    const ScriptValue zero(0);
    for (int32_t i = count - 1; i >= 0; --i)
        Array_SetValue(&array.Raw(), &zero.Raw(), owner, i);
    return array;
}

void SetEntry(const ScriptEntry& s, const NameIdRef& field, int32_t index, const ScriptValue& value) {
    // Writes go into the array in place (the field and this copy share it).
    ScriptValue array = s.Self(field);
    if (!RValue_GetArray(&array.Raw())) {
        // A field that holds no array, for instance because a script wrote something else to it,
        // gets a new one. It is put in the field before the element is written, so that the write
        // lands in the array the field refers to.
        array = CallBuiltinId(f_newArray.id, {});
        s.SetSelf(field, array);
    }
    Array_SetValue(&array.Raw(), &value.Raw(), s.SelfObject(), index);
}

// Builds the script record of a native frame. The code is read from the function's chunk, and
// frame.code merely tells whether there is any; a missing closure, function or chunk leaves its
// value undefined. The order of the four values must match the arguments
// twc_Script_vesk_byte_CallFrame stores.
ScriptValue FrameRecord(const CallFrame& frame) {
    ScriptValue code;
    if (frame.code) {
        PLObjectBase* chunk = frame.function ? FieldObject(frame.function, v_chunk) : nullptr;
        if (chunk) code = FieldCopy(chunk, v_code);
    }
    return NewObject(f_CallFrame, {frame.closure ? ScriptValue::Object(frame.closure) : ScriptValue(), code,
                                   ScriptValue(frame.ip), ScriptValue(frame.slots)});
}

// Copies the machine's state into the front's fields: the live stack values from `from` up, the live
// frames' records, the counts and the global tables.
void Mirror(const ScriptEntry& s, VirtualMachine& vm, int32_t from = 0) {
    // With a top of 5 and `from` 4, only entry 4 is written; with `from` equal to the top, none
    // is. Entries from the top up keep their old values, so v_stackTop is what tells a reader
    // where the live part ends.
    const int32_t top = VmFront::Top(vm);
    for (int32_t i = from; i < top; ++i)
        SetEntry(s, v_stack, i, ScriptValue::Copy(VmFront::At(vm, i)));
    s.SetSelf(v_stackTop, ScriptValue(top));
    const int count = vm.FrameCount();
    for (int32_t i = 0; i < count; ++i) {
        const ScriptValue record = FrameRecord(VmFront::FrameAt(vm, i));
        SetEntry(s, v_frames, i, record);
        // The innermost frame's record goes into both v_frames and v_frame, so the two agree. With
        // no frames v_frame is left as it was, which is why Init sets it to undefined before
        // mirroring.
        if (i == count - 1) s.SetSelf(v_frame, record);
    }
    s.SetSelf(v_frameCount, ScriptValue(count));
    s.SetSelf(v_globals, vm.Globals());
    s.SetSelf(v_globalNames, vm.GlobalNames());
    // Ends the outside call for the methods that mirror. Clear does not mirror and so calls
    // EndCall itself.
    VmFront::EndCall(vm);
}

// The first fields, as the constructor sets them.
void StartFields(const ScriptEntry& s, VirtualMachine& vm) {
    s.SetSelf(v_chunk, ScriptValue());
    s.SetSelf(v_ip, ScriptValue(0));
    s.SetSelf(v_frame, ScriptValue());
    s.SetSelf(v_frames, RealArray(s.SelfObject(), 64));
    s.SetSelf(v_frameCount, ScriptValue(0));
    s.SetSelf(v_stack, RealArray(s.SelfObject(), 128));
    s.SetSelf(v_stackTop, ScriptValue(0));
    s.SetSelf(v_globals, vm.Globals());
    s.SetSelf(v_globalNames, vm.GlobalNames());
    s.SetSelf(v_openUpvalues, ScriptValue());
}

// An argument count, checked against the live stack: the callee and its arguments must be on it.
int ArgCount(const ScriptValue& value, VirtualMachine& vm, const char* method) {
    // The callee lies under its arguments, so n arguments need n + 1 values: with 3 on the stack,
    // 2 is accepted and 3 is refused. The test is written as a negated range so that a NaN, for
    // which both comparisons are false, is refused too. A fraction is cut off, 1.5 giving 1.
    const double n = value.Real();
    if (!(n >= 0 && n < vm.StackTop()))
        Error_Runtime("VirtualMachine::%s: %g arguments, but the stack holds %d values", method, n,
                      vm.StackTop());
    return static_cast<int>(n);
}

ScriptValue Flag(bool b) {
    return ScriptValue(b ? 1 : 0);
}

// Gives null for a value that is not an object, so a class argument of another kind reaches VmOps
// as a null class.
PLObjectBase* ObjectOf(const ScriptValue& value) {
    return value.Kind() == VALUE_OBJECT ? value.Obj() : nullptr;
}

// Handed to EnsureStatics by the constructor. A new method has to be set here as well, since
// ByteCode and other script code find methods by their field on the object.
void MachineStatics(PLObjectBase* statics) {
    SetMethod(statics, v_Init, twc_Script_VirtualMachine_Init);
    SetMethod(statics, v_resetStack, twc_Script_VirtualMachine_resetStack);
    SetMethod(statics, v_Clear, twc_Script_VirtualMachine_Clear);
    SetMethod(statics, v_runtimeError, twc_Script_VirtualMachine_runtimeError);
    SetMethod(statics, v_push, twc_Script_VirtualMachine_push);
    SetMethod(statics, v_pop, twc_Script_VirtualMachine_pop);
    SetMethod(statics, v_peek, twc_Script_VirtualMachine_peek);
    SetMethod(statics, v_call, twc_Script_VirtualMachine_call);
    SetMethod(statics, v_callValue, twc_Script_VirtualMachine_callValue);
    SetMethod(statics, v_invokeFromClass, twc_Script_VirtualMachine_invokeFromClass);
    SetMethod(statics, v_invoke, twc_Script_VirtualMachine_invoke);
    SetMethod(statics, v_bindMethod, twc_Script_VirtualMachine_bindMethod);
    SetMethod(statics, v_captureUpvalue, twc_Script_VirtualMachine_captureUpvalue);
    SetMethod(statics, v_defineMethod, twc_Script_VirtualMachine_defineMethod);
    SetMethod(statics, v_isFalsey, twc_Script_VirtualMachine_isFalsey);
    SetMethod(statics, v_run, twc_Script_VirtualMachine_run);
    SetMethod(statics, v_interpret, twc_Script_VirtualMachine_interpret);
    SetMethod(statics, v_execute, twc_Script_VirtualMachine_execute);
}

void ByteCodeStatics(PLObjectBase* statics) {
    SetMethod(statics, v_Compile, twc_Script_ByteCode_Compile);
    SetMethod(statics, v_Run, twc_Script_ByteCode_Run);
}

} // namespace

// Finding the address is not enough: a freed front's address may belong to a new object while the
// old entry still waits for ForgetDeadFronts, so the reference must also still point to this
// front. The registry owns the machine returned; the pointer ends when the entry is erased, or
// replaced by a second construction on the same object.
VirtualMachine* MachineOfFront(PLObjectBase* front) {
    if (!front) return nullptr;
    Registry& machines = Machines();
    const auto it = machines.find(front);
    if (it == machines.end() || it->second.ref->target != front) return nullptr;
    return it->second.machine.get();
}

// Stores the four values in the order FrameRecord passes them.
LANG_SCRIPT(twc_Script_vesk_byte_CallFrame) {
    ScriptEntry s("twc_Script_vesk_byte_CallFrame", self, other, result, argc, args);
    s.SetSelf(v_object, s.Arg(0));
    s.SetSelf(v_code, s.Arg(1));
    s.SetSelf(v_ip, s.Arg(2));
    s.SetSelf(v_slots, s.Arg(3));
    return s.Return();
}

LANG_SCRIPT(twc_Script_VirtualMachine) {
    ScriptEntry s("twc_Script_VirtualMachine", self, other, result, argc, args);
    EnsureStatics(self, MachineStatics);
    // Dead fronts' machines are dropped when another front is made, so the last ones stay in
    // memory until then.
    ForgetDeadFronts();
    auto machine = std::make_unique<VirtualMachine>();
    // The reference stays good after the unique_ptr is moved into the registry, because the move
    // hands over the pointer and leaves the machine where it is.
    VirtualMachine& vm = *machine;
    Registry& machines = Machines();
    auto* ref = new CWeakRef();
    {
        // The new reference is held by nothing the collector marks until the registry has it, so
        // it is rooted while it is tied to the front. Appending it to the front is what lets the
        // front's end clear the target that MachineOfFront and ForgetDeadFronts compare.
        GCRootScope root(ref);
        ref->SetReference(self);
        WeakRef_Append(self, ref);
    }
    // An entry under this address belongs to a dead front or to an earlier construction of the
    // same object. Erasing it deletes that machine before the new one takes the key.
    machines.erase(self);
    machines[self] = Owned{ref, std::move(machine)};
    StartFields(s, vm);
    return s.Return();
}

LANG_SCRIPT(twc_Script_VirtualMachine_Init) {
    ScriptEntry s("twc_Script_VirtualMachine_Init", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "Init");
    vm.Init(s.Arg(0), s.Arg(1));
    s.SetSelf(v_ip, ScriptValue(0));
    s.SetSelf(v_frame, ScriptValue());
    // Mirror writes the live frames' records and no others, so a fresh array is needed to get rid
    // of records from an earlier program.
    s.SetSelf(v_frames, RealArray(self, 64));
    Mirror(s, vm);
    return s.Return();
}

LANG_SCRIPT(twc_Script_VirtualMachine_resetStack) {
    ScriptEntry s("twc_Script_VirtualMachine_resetStack", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "resetStack");
    vm.ResetStack();
    // Replaces the whole array, as Mirror would leave the values above the new top in place.
    s.SetSelf(v_stack, RealArray(self, 128));
    Mirror(s, vm);
    return s.Return();
}

LANG_SCRIPT(twc_Script_VirtualMachine_Clear) {
    ScriptEntry s("twc_Script_VirtualMachine_Clear", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "Clear");
    vm.Clear();
    // Puts the fields back to their starting values instead of mirroring, which also empties both
    // arrays of old values and records. It comes after Clear so that the global tables it stores
    // are those the machine has now.
    StartFields(s, vm);
    VmFront::EndCall(vm);
    return s.Return();
}

LANG_SCRIPT(twc_Script_VirtualMachine_runtimeError) {
    ScriptEntry s("twc_Script_VirtualMachine_runtimeError", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "runtimeError");
    const ScriptValue message = StringOf(s.Arg(0).Raw());
    // A null text becomes an empty string, since a std::string must not be built from a null
    // pointer. RuntimeError ends by resetting the stack, so the mirror that follows shows the
    // state after the reset.
    vm.RuntimeError(message.Text() ? message.Text() : "");
    Mirror(s, vm);
    return s.Return();
}

LANG_SCRIPT(twc_Script_VirtualMachine_push) {
    ScriptEntry s("twc_Script_VirtualMachine_push", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "push");
    // The top before the push is the index the new value gets, so Mirror has one stack entry to
    // copy: with a top of 3, entry 3.
    const int32_t from = vm.StackTop();
    vm.Push(s.Arg(0));
    Mirror(s, vm, from);
    return s.Return();
}

LANG_SCRIPT(twc_Script_VirtualMachine_pop) {
    ScriptEntry s("twc_Script_VirtualMachine_pop", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "pop");
    const ScriptValue value = vm.Pop();
    // Passing the new top copies no stack entries; the lowered v_stackTop alone marks the popped
    // value as gone, and its old entry stays in v_stack until a later push writes over it.
    Mirror(s, vm, vm.StackTop());
    return s.Return(value);
}

LANG_SCRIPT(twc_Script_VirtualMachine_peek) {
    ScriptEntry s("twc_Script_VirtualMachine_peek", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "peek");
    const double distance = s.Arg(0).Real();
    // With 3 values on the stack the distances 0 to 2 pass, and a NaN fails. Peeking changes
    // nothing in the machine, so the fields are not mirrored.
    if (!(distance >= 0 && distance < vm.StackTop()))
        Error_Runtime("VirtualMachine::peek: distance %g, but the stack holds %d values", distance,
                      vm.StackTop());
    return s.Return(ScriptValue::Copy(vm.Peek(static_cast<int>(distance))));
}

LANG_SCRIPT(twc_Script_VirtualMachine_call) {
    ScriptEntry s("twc_Script_VirtualMachine_call", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "call");
    const int count = ArgCount(s.Arg(1), vm, "call");
    const ScriptValue closure = s.Arg(0);
    // Takes closures alone, where callValue leaves the choice by kind to the machine. For anything
    // else the comma expression reports the error, which also resets the stack, and gives false;
    // the mirror then shows the reset stack.
    const bool ok = ObjKindOf(closure.Raw()) == OBJ_CLOSURE
                        ? VmFront::Call(vm, closure.Obj(), count)
                        : (vm.RuntimeError("Can only call functions and classes."), false);
    Mirror(s, vm);
    return s.Return(Flag(ok));
}

LANG_SCRIPT(twc_Script_VirtualMachine_callValue) {
    ScriptEntry s("twc_Script_VirtualMachine_callValue", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "callValue");
    const int count = ArgCount(s.Arg(1), vm, "callValue");
    const bool ok = vm.CallValue(s.Arg(0).Raw(), count);
    Mirror(s, vm);
    return s.Return(Flag(ok));
}

LANG_SCRIPT(twc_Script_VirtualMachine_invokeFromClass) {
    ScriptEntry s("twc_Script_VirtualMachine_invokeFromClass", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "invokeFromClass");
    // The count is the third argument here, after the class and the name; invoke has no class
    // argument and takes it as the second.
    const int count = ArgCount(s.Arg(2), vm, "invokeFromClass");
    const ScriptValue klass = s.Arg(0);
    const bool ok = VmOps::InvokeFromClass(vm, ObjectOf(klass), s.Arg(1).Raw(), count);
    Mirror(s, vm);
    return s.Return(Flag(ok));
}

LANG_SCRIPT(twc_Script_VirtualMachine_invoke) {
    ScriptEntry s("twc_Script_VirtualMachine_invoke", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "invoke");
    const int count = ArgCount(s.Arg(1), vm, "invoke");
    const bool ok = VmOps::Invoke(vm, s.Arg(0).Raw(), count);
    Mirror(s, vm);
    return s.Return(Flag(ok));
}

LANG_SCRIPT(twc_Script_VirtualMachine_bindMethod) {
    ScriptEntry s("twc_Script_VirtualMachine_bindMethod", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "bindMethod");
    if (vm.StackTop() < 1) Error_Runtime("VirtualMachine::bindMethod: the stack is empty");
    const ScriptValue klass = s.Arg(0);
    // The whole stack is mirrored afterwards, so a slot below the top that changed in place is
    // shown as well.
    const bool ok = VmOps::BindMethod(vm, ObjectOf(klass), s.Arg(1).Raw());
    Mirror(s, vm);
    return s.Return(Flag(ok));
}

LANG_SCRIPT(twc_Script_VirtualMachine_captureUpvalue) {
    ScriptEntry s("twc_Script_VirtualMachine_captureUpvalue", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "captureUpvalue");
    const double slot = s.Arg(0).Real();
    if (!(slot >= 0 && slot < vm.StackTop()))
        Error_Runtime("VirtualMachine::captureUpvalue: slot %g, but the stack holds %d values", slot,
                      vm.StackTop());
    // Returns the captured upvalue without mirroring, so the front's fields stay as the last
    // mirrored call left them. The slot is cut to an integer once the range check has passed.
    return s.Return(VmFront::Capture(vm, static_cast<int32_t>(slot)));
}

LANG_SCRIPT(twc_Script_VirtualMachine_defineMethod) {
    ScriptEntry s("twc_Script_VirtualMachine_defineMethod", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "defineMethod");
    // Method needs two values on the stack. Afterwards no stack entries are copied, just the
    // counts, the frames and the global tables.
    if (vm.StackTop() < 2)
        Error_Runtime("VirtualMachine::defineMethod: the stack holds %d values", vm.StackTop());
    VmOps::Method(vm, s.Arg(0).Raw());
    Mirror(s, vm, vm.StackTop());
    return s.Return();
}

LANG_SCRIPT(twc_Script_VirtualMachine_isFalsey) {
    ScriptEntry s("twc_Script_VirtualMachine_isFalsey", self, other, result, argc, args);
    // Needs no machine, so MachineOf is not called and self is not checked.
    return s.Return(Flag(VirtualMachine::IsFalsey(s.Arg(0).Raw())));
}

LANG_SCRIPT(twc_Script_VirtualMachine_run) {
    ScriptEntry s("twc_Script_VirtualMachine_run", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "run");
    // Declared before the run so that the front stays marked until after Mirror has written its
    // fields, even if the program drops the last other reference to it. Interpret and execute do
    // the same.
    const FrontRunning running(s.SelfObject());
    // Run goes on from a frame that call or callValue has set up; it makes none itself, unlike
    // interpret and execute, which are handed the program.
    if (vm.FrameCount() == 0) Error_Runtime("VirtualMachine::run: no frame to run");
    const int64_t outcome = vm.Run();
    Mirror(s, vm);
    return s.Return(Int64(outcome));
}

LANG_SCRIPT(twc_Script_VirtualMachine_interpret) {
    ScriptEntry s("twc_Script_VirtualMachine_interpret", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "interpret");
    const FrontRunning running(s.SelfObject());
    const ScriptValue source = s.Arg(0);
    // An undefined source counts as an empty program. Without this case StringOf would turn the
    // undefined value into text, and that text would be compiled.
    const ScriptValue text = source.Kind() == VALUE_UNDEFINED ? ScriptValue("") : StringOf(source.Raw());
    const int64_t outcome = vm.Interpret(text.Text() ? text.Text() : "");
    Mirror(s, vm);
    return s.Return(Int64(outcome));
}

LANG_SCRIPT(twc_Script_VirtualMachine_execute) {
    ScriptEntry s("twc_Script_VirtualMachine_execute", self, other, result, argc, args);
    VirtualMachine& vm = MachineOf(s, "execute");
    const FrontRunning running(s.SelfObject());
    const int64_t outcome = vm.Execute(s.Arg(0));
    Mirror(s, vm);
    return s.Return(Int64(outcome));
}

LANG_SCRIPT(twc_GlobalScript_script_vm_virtualmachine) {
    ScriptEntry s("twc_GlobalScript_script_vm_virtualmachine", self, other, result, argc, args);
    SetMethod(self, v_vesk_byte_CallFrame, twc_Script_vesk_byte_CallFrame);
    SetMethod(self, v_VirtualMachine, twc_Script_VirtualMachine);
    return s.Return();
}

LANG_SCRIPT(twc_Script_ByteCode) {
    ScriptEntry s("twc_Script_ByteCode", self, other, result, argc, args);
    EnsureStatics(self, ByteCodeStatics);
    // No main function until a Compile succeeds. The scanner, compiler and machine are made once
    // and used again by each Compile and Run.
    s.SetSelf(v_mainFunction, ScriptValue());
    s.SetSelf(v_scanner, NewObject(f_Scanner, {}));
    s.SetSelf(v_compiler, NewObject(f_Compiler, {}));
    s.SetSelf(v_vm, NewObject(f_VirtualMachine, {}));
    return s.Return();
}

LANG_SCRIPT(twc_Script_ByteCode_Compile) {
    ScriptEntry s("twc_Script_ByteCode_Compile", self, other, result, argc, args);
    const ScriptValue vm = s.Self(v_vm);
    // The machine is cleared before the scan, so a failed compile also leaves it without the
    // former program's state.
    s.CallMethod(vm, ScriptEntry::Field(vm, v_Clear), {});
    const ScriptValue scanner = s.Self(v_scanner);
    const ScriptValue tokens = s.CallMethod(scanner, ScriptEntry::Field(scanner, v_Scan),
                                            {s.Arg(0), ScriptValue(0), ScriptValue(0)});
    const ScriptValue compiler = s.Self(v_compiler);
    const ScriptValue function = s.CallMethod(compiler, ScriptEntry::Field(compiler, v_Compile), {tokens});
    // An undefined function means the compile failed. The caller gets -1, and v_mainFunction keeps
    // what it held before.
    if (function.Kind() == VALUE_UNDEFINED) return s.Return(Int64(-1));
    s.SetSelf(v_mainFunction, function);
    return s.Return(function);
}

LANG_SCRIPT(twc_Script_ByteCode_Run) {
    ScriptEntry s("twc_Script_ByteCode_Run", self, other, result, argc, args);
    const ScriptValue vm = s.Self(v_vm);
    const ScriptValue compiler = s.Self(v_compiler);
    // Compile cleared the machine, so it must be given the compiler's global tables before the
    // program runs. Init also has to come before the push.
    s.CallMethod(vm, ScriptEntry::Field(vm, v_Init),
                 {ScriptEntry::Field(compiler, v_globals), ScriptEntry::Field(compiler, v_globalNames)});
    const ScriptValue function = s.Self(v_mainFunction);
    const ScriptValue closure = NewObject(f_ObjClosure, {function});
    // The closure is pushed first because callValue expects the callee on the stack: its check for
    // 0 arguments asks for a top above 0, which this one value provides.
    s.CallMethod(vm, ScriptEntry::Field(vm, v_push), {closure});
    s.CallMethod(vm, ScriptEntry::Field(vm, v_callValue), {closure, ScriptValue(0)});
    if (ObjKindOf(function.Raw()) == OBJ_FUNCTION) {
        s.CallMethod(vm, ScriptEntry::Field(vm, v_run), {});
    } else {
        CallScript(twc_Script_Report, s,
                   {ScriptValue(-1), ScriptValue(-1), ScriptValue("Run"),
                    ScriptValue("Acceptable main function doesn't exist."), ScriptValue()});
    }
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_vm_main) {
    ScriptEntry s("twc_GlobalScript_script_vm_main", self, other, result, argc, args);
    SetMethod(self, v_ByteCode, twc_Script_ByteCode);
    return s.Return();
}

} // namespace lang
