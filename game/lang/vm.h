// The virtual machine of the game language: a value stack, call frames, the program's globals, and a
// run loop (game/lang/vm_run.cpp) that executes the code the compiler writes into the functions' chunks
// (game/lang/opcodes.h).
//
// The machine itself is C++; everything it holds and moves is a script value, and the language's
// objects (closures, classes, instances, bound methods, natives, upvalues) are the structs of
// game/lang/vm_objects.h, made by their constructors (or, for the closures, upvalues, instances and
// bound methods a run makes, exactly as those make them: game/lang/vm_construct.h), so printing,
// `string()` and `is_struct` see what the program made.
//
// Use: Init with the compiler's globals and names, then Execute(the main function), or push a closure
// and CallValue it with its arguments and Run. Every run answers kRunOk when the called closure has
// returned (the stack is then back at the height it had before the closure was pushed) or
// kRunRuntimeError after a runtime error, which has been recorded through Report (game/lang/error_list.h)
// once per active frame, innermost first, with the frames' trace (of a trace deeper than
// kTraceInnermostFrames + kTraceOutermostFrames + 1 frames, only those innermost and outermost frames,
// and one line counting the rest); the stack and frames are then empty.
//
// Runtime errors are the machine's own checks (wrong operand kinds, undefined globals, properties,
// calls), engine errors raised inside a program (division by zero, array indexes, conversions, any
// error of a built-in a native calls) with the engine's message as the text, "Stack overflow." past
// kMaxFrames frames, a run that goes on longer than the run time limit, and one whose data is above its
// budget at a clock's turn (game/lang/program_limits.h). The game and the program in memory survive
// every one of them.
//
// All 55 opcodes have their bodies; an element that names no opcode is skipped (game/lang/vm_run.cpp).
//
// The collector sees the machine's state through a root hook (engine/core/gc.h) for the machine's
// life: the value stack up to its top, every live frame's closure, function, code and upvalues, and
// the globals; the run loop keeps nothing else in C++ locals across an allocation. The hook also
// empties the run's closure and instance caches, which know objects by address. Besides the frame
// loop's collector step between frames, a run collects by allocation volume while the automatic
// collection is on: at the clock's turns (every few thousand instructions, between two instructions,
// with the stack's top and the frames' ips written back), once the objects allocated since the last
// collection (or, in a new outermost run, since its first turn) reach as many as survived it in the
// collectable generations, or the heap bytes as many as were in use, each at least a minimum, a
// collection of the policy's depth runs to completion (GC_CollectAtSafePoint), so that a long run's
// memory follows its live data. Its time, like the stress mode's, is left out of the run time limit.
// While the program's data is above its budget a turn collects as well (once the data has grown by
// the minimum since the last collection), and that time counts; the run ends when the data is still
// above the budget after it, or, without a collection, while the data that collection left above the
// budget has neither fallen below the budget by the minimum nor grown by it. A run's first turn comes before its first
// instruction, so that a run which starts with the program's data kept above the budget ends at once.
// Natives count their work (AddRunWork) towards the clock's turns.
// Whoever starts a run must therefore keep what it holds reachable from the roots for the run's length.
// The test hook SetCollectionStress makes runs collect often to prove the rooting.
//
// A run is linked into the script call stack (engine/core/script_call_stack.h) under the name of the
// game's machine script, kRunScriptName, and its line follows the opcode body being run (vm_run.cpp),
// so that the call stack of an engine error raised inside a program shows where the machine was.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/code/script_helpers.h"
#include "game/lang/vm_construct.h"
#include "game/lang/vm_decode.h"

struct ScriptStackFrame;

namespace lang {

inline constexpr int64_t kRunOk = 0;
inline constexpr int64_t kRunCompileError = -1;
inline constexpr int64_t kRunRuntimeError = -2;
// Active frames at most; one more call is the runtime error "Stack overflow.".
inline constexpr int kMaxFrames = 4096;
// The frames a runtime error's trace shows when it has more than their sum and one: the innermost and
// the outermost ones, with one line counting those left out between them.
inline constexpr int kTraceInnermostFrames = 10;
inline constexpr int kTraceOutermostFrames = 5;
// Seconds one run may take before it ends with a runtime error.
inline constexpr double kRunTimeLimitSeconds = 5.0;
// The run's name in the script call stack.
inline constexpr const char* kRunScriptName =
    "twc_Script_anon_VirtualMachine_twc_GlobalScript_script_vm_virtualmachine_7846108_VirtualMachine_twc_"
    "GlobalScript_script_vm_virtualmachine";

// One active call of a closure. The closure's function, its code array and the closure's upvalues
// are held directly so that the loop reads them without name lookups. The pointers are not counted:
// the machine's root hook marks them while the frame is live.
struct CallFrame {
    PLObjectBase* closure = nullptr; // the ObjClosure running
    PLObjectBase* function = nullptr;
    const RefDynamicArrayOfRValue* code = nullptr;     // the function's chunk's code array
    // The closure's upvalues array; null while the closure keeps its captured values in itself
    // (vm_captures.h), and read from its field once they are made (vm_run.cpp).
    const RefDynamicArrayOfRValue* upvalues = nullptr;
    DecodedOp* decoded = nullptr;                      // the code's decoded form (vm_decode.h)
    int32_t ip = 0;                                    // index of the next code element
    int32_t slots = 0;                                 // stack index of the frame's slot 0
};

// What a call needs of a closure, read from its fields once per run.
// (The first five fields lie as a frame's first five, so that a call copies them as one block.)
struct ClosureInfo {
    PLObjectBase* closure = nullptr;
    PLObjectBase* function = nullptr;
    const RefDynamicArrayOfRValue* code = nullptr;
    const RefDynamicArrayOfRValue* upvalues = nullptr;
    DecodedOp* decoded = nullptr;
    const RValue* arity = nullptr;
};

// The method cache of an invoke entry, and what it learned for one class (game/lang/vm_invoke_sites.h).
struct InvokeSite;
struct InvokeWay;

// What the instructions need of an instance, read from its fields once per run.
struct InstanceInfo {
    PLObjectBase* instance = nullptr;
    uint64_t run = 0;                // the cache's run stamp when read
    // Its fields struct; the instance itself while it keeps its fields in itself (vm_instances.h),
    // whose first cell (the class) no field id finds.
    PLObjectBase* fields = nullptr;
    PLObjectBase* klass = nullptr;   // its class
    PLObjectBase* methods = nullptr; // the class's methods struct
    // The fields struct's property map, when it has one and no slot array (a map, once made, stays
    // with its struct for the struct's life), so that a field is found without reading the struct.
    IntHashMap* fieldMap = nullptr;

    // The instance's own field under a variable id (MemberOf of its fields struct); null when absent.
    const RValue* Field(int32_t id) const;
    // The cell of a field the fields struct holds in its map or inline, when it has no slot array;
    // null otherwise.
    RValue* OwnCell(int32_t id) const;
    // OwnCell, looking first at the place `hint` names (where a decoded entry found its field last:
    // a map entry or an inline cell; any number will do) and leaving there the place found. The key
    // at the place is checked, so a place another struct or an older map gave just costs the search.
    __attribute__((always_inline)) RValue* CellNear(int32_t id, int32_t& hint) const {
        // The struct's map (made after the entry was read when its fields outgrew the inline cells).
        const IntHashMap* map = fieldMap;
        if (!map) {
            // (An instance keeping its fields in itself has no slot array: its shared side block holds none.)
            if (!fields || (fields->extra && fields != instance && fields->extra->slots)) return nullptr;
            map = fields->properties;
        }
        return CellIn(fields, map, id, hint);
    }
    // CellNear in the struct `fields` (one without a slot array), whose map is `map` (null while it
    // keeps its fields inline).
    __attribute__((always_inline)) static RValue* CellIn(PLObjectBase* fields, const IntHashMap* map, int32_t id,
                                                         int32_t& hint) {
        const uint32_t at = static_cast<uint32_t>(hint);
        if (map) {
            if (at < static_cast<uint32_t>(map->capacity)) {
                const IntHashMap::Entry& e = map->entries[at];
                if (e.key == id && e.hash != 0) return e.value;
            }
            const int32_t index = map->Find(id);
            if (index < 0) return nullptr;
            hint = index;
            return map->entries[index].value;
        }
        // The fields kept inline, under their ids less the key base.
        const uint32_t key = static_cast<uint32_t>(id) - PLObjectBase::kInlineKeyBase;
        if (at < fields->inlineCount && fields->inlineKeys[at] == key) return &fields->inlineCells[at];
        for (int32_t i = 0; i < fields->inlineCount; ++i)
            if (fields->inlineKeys[i] == key) {
                hint = i;
                return &fields->inlineCells[i];
            }
        return nullptr;
    }
    // Field, through CellNear where the two agree (every fields struct without a slot array).
    __attribute__((always_inline)) const RValue* FieldNear(int32_t id, int32_t& hint) const {
        if (!fieldMap && fields && fields->extra && fields != instance && fields->extra->slots) return Field(id);
        const RValue* cell = CellNear(id, hint);
        return cell && cell->Kind() != VALUE_UNSET ? cell : nullptr;
    }
    void SetFields(PLObjectBase* struct_);
};

// How the machine calls a native: the call bridge (game/console/native_bridge.h), which the natives
// script installs when the game starts. `arguments` points at the first of the `count` arguments on
// the stack; the bridge sets `result`. Without a bridge a native call is the runtime error "Natives
// are not available.".
using NativeCaller = void (*)(PLObjectBase* native, const RValue& function, int count, const RValue* arguments,
                              RValue& result);
void SetNativeCaller(NativeCaller caller);
// A native's quick call: what the call bridge's call of the native's function does with the `count`
// arguments at `arguments` (read in place on the stack, never changed or released), with the same
// result and the same changes, for the calls it takes; `self` is the object the bridge calls the
// function with, `result` is undefined on entry. False, having done nothing, for every other call,
// which then goes through the bridge. It raises no error and runs no program code.
using NativeQuickCall = bool (*)(PLObjectBase* self, int count, const RValue* arguments, RValue& result);
// The quick call of the native's function (its `funktion`) and the self it takes, or null when it has
// none.
using NativeQuickFinder = NativeQuickCall (*)(PLObjectBase* native, const RValue& function, PLObjectBase*& self);
// Installs the finder of the quick calls that stand for calls through `caller`: while another bridge
// (or none) is installed, every native call goes through that bridge.
void SetNativeQuickFinder(NativeCaller caller, NativeQuickFinder finder);
// Whether the installed bridge is the one the finder was installed for (kept by the two setters).
extern bool g_nativeQuickCallsOn;

// Work a native call did beyond the one instruction that made it (items of arrays it made, wrote or
// moved): a run counts it as that many instructions towards its clock's next look, so that a few long
// calls reach the run time limit, the collection and the data budget (game/lang/program_limits.h) as
// soon as many short instructions would.
void AddRunWork(int64_t units);

// Test hook: with n > 0 every run collects (GC_StressCollect: every generation the game collects while
// it plays, to completion) every n instructions and before each object or built-in call the machine
// makes while a run is under way, so that a value the machine holds out of the collector's sight is
// freed while still in use, which the sanitizers report. 0 (the default) turns it off.
void SetCollectionStress(uint32_t everyInstructions);

class VirtualMachine {
public:
    // A new machine: empty stack, no frames, empty globals. Checks the ids of the built-ins it calls.
    VirtualMachine();
    VirtualMachine(const VirtualMachine&) = delete;
    VirtualMachine& operator=(const VirtualMachine&) = delete;
    ~VirtualMachine();

    // Takes the compiler's globals and names (the same arrays) and empties the stack and frames.
    void Init(const ScriptValue& globals, const ScriptValue& globalNames);
    // Empties the stack and the frames.
    void ResetStack();
    // Back to a new machine's state (globals empty).
    void Clear();

    // Pushes a counted copy. Slots at and above the top hold nothing to release.
    __attribute__((always_inline)) void Push(const RValue& value) {
        if (m_stackTop == static_cast<int32_t>(m_stack.size())) [[unlikely]] {
            PushGrowing(value);
            return;
        }
        const uint32_t kind = value.Kind();
        // Numbers, nil and booleans hold no reference: their words are the copy.
        if (kind == VALUE_REAL || kind == VALUE_UNDEFINED || kind == VALUE_INT64 || kind == VALUE_BOOL)
            RValue_CopyWords(&m_stack[m_stackTop], &value);
        else
            RValue_Copy(&m_stack[m_stackTop], &value);
        ++m_stackTop;
    }
    void Push(const ScriptValue& value) { Push(value.Raw()); }
    // Pushes the value itself (no copy is counted or reported), leaving `value` undefined.
    void PushMoved(ScriptValue& value) {
        if (m_stackTop == static_cast<int32_t>(m_stack.size())) [[unlikely]] {
            PushGrowing(value.Raw());
            value = ScriptValue();
            return;
        }
        RValue_CopyWords(&m_stack[m_stackTop++], &value.Raw());
        RValue_SetUndefinedRaw(&value.Raw());
    }
    // The top value, removed. An empty stack raises the engine's index error.
    ScriptValue Pop();
    // The value `distance` below the top (0: the top). Valid until the next push.
    const RValue& Peek(int distance) const;

    // Calls the value below the argCount arguments on top of the stack: closures and bound methods and
    // classes with an init method open a frame (run by Run), natives run at once, a class without init
    // makes its instance. False after a runtime error (reported).
    bool CallValue(const RValue& callee, int argCount);
    // Runs the innermost frame until every frame has returned: kRunOk or kRunRuntimeError.
    int64_t Run();
    // Makes a closure of the function, calls it with no arguments and runs it.
    int64_t Execute(const ScriptValue& function);
    // Scans and compiles the program text with a new scanner and compiler (comments off, lines from
    // 0), takes the compiler's globals and runs the program: kRunCompileError when it did not compile
    // (the errors are in the error list), else as Execute.
    int64_t Interpret(const char* source);

    // Reports a runtime error with the frames' trace, then resets the stack.
    void RuntimeError(const std::string& message);

    // The language's truth rule: nil is false, every string true, other values by the engine's
    // conversion (an array raises its error).
    static bool IsFalsey(const RValue& value);

    int FrameCount() const { return static_cast<int>(m_frameCount); }
    int StackTop() const { return m_stackTop; }
    const ScriptValue& Globals() const { return m_globals; }
    const ScriptValue& GlobalNames() const { return m_globalNames; }
    // The run time limit in seconds (tests shorten it).
    void SetRunTimeLimit(double seconds) { m_runTimeLimit = seconds; }
    // A limit on the instructions of one run, counted in blocks of a few thousand, a native call's work
    // (AddRunWork) counting as up to one block (0: none; the fuzz target bounds its runs with it). Past
    // it the run ends like one that takes too long.
    void SetStepLimit(uint64_t steps) { m_stepLimit = steps; }
    // Off: every element runs through the run loop's general path, without the decoded form (tests
    // compare the two).
    void SetDecoding(bool on) { m_decoded.SetEnabled(on); }
    // Off: closures, upvalues, instances and bound methods are made by running their constructors
    // (tests compare the two ways).
    void SetDirectObjects(bool on) { m_constructors.direct = on; }

private:
    friend struct VmOps;
    friend struct VmFront; // the script front (game/lang/vm_front.cpp)
    friend void ForgetMadeInstance(const PLObjectBase* instance); // (vm_instances.h)

    bool Call(PLObjectBase* closure, int argCount);
    // Opens the frame of a call of the closure `info` describes, with argCount arguments on top of
    // the stack; false after the runtime error of a wrong argument count or one frame too many.
    bool OpenFrame(const ClosureInfo& info, int argCount);
    // The new innermost frame of that call, once its checks have passed.
    __attribute__((always_inline)) CallFrame& PushFrame(const ClosureInfo& info, int argCount) {
        CallFrame& frame = m_frames[m_frameCount++];
        frame.closure = info.closure;
        frame.function = info.function;
        frame.code = info.code;
        frame.upvalues = info.upvalues;
        frame.decoded = info.decoded;
        frame.ip = 0;
        frame.slots = m_stackTop - argCount - 1;
        return frame;
    }
    // The closure's call information, from a small cache emptied at every run's start and end and
    // whenever a collection starts (so a closure's address names it while it is cached).
    const ClosureInfo* InfoOf(PLObjectBase* closure);
    // InfoOf of the value when it is a closure (a struct whose `type` is a closure's), else null
    // (the run loop's, vm_run_decoded.cpp).
    const ClosureInfo* ClosureInfoOf(const RValue& value);
    // Enters a closure the run has just made into that cache, from the fields it was given.
    void RememberClosure(PLObjectBase* closure, PLObjectBase* function, const RefDynamicArrayOfRValue* upvalues);
    struct FunctionInfo;
    // The same with its function's current entry in the function cache.
    void RememberClosure(PLObjectBase* closure, const FunctionInfo& shared, const RefDynamicArrayOfRValue* upvalues);
    // Empties every cache keyed by an object's address (closures, natives, instances, invoked methods) and
    // has the decoded forms checked against their code arrays again. A collection that runs while
    // a run goes on may free objects whose addresses new objects then take: it must be followed by
    // this before the next instruction. What frames hold (decoded forms, code and upvalue arrays
    // of reachable closures) stays valid.
    void ForgetClosures();
    // The instance's information when the value is an instance (kind 4), else null; cached like
    // the closures'.
    const InstanceInfo* InstanceOf(const RValue& value) {
        if (value.Kind() != VALUE_OBJECT || !value.obj) return nullptr;
        InstanceInfo& info = InstanceEntry(value.obj);
        if (info.instance == value.obj && info.run == m_instanceRun) [[likely]]
            return &info;
        return ReadInstance(value, info);
    }
    // Empties the instance's entry (its fields struct was just made: vm_instances.h).
    void ForgetInstance(const PLObjectBase* instance) {
        InstanceInfo& info = InstanceEntry(instance);
        if (info.instance == instance) info.instance = nullptr;
    }
    // InstanceOf when the object's entry does not hold it: reads it into the entry.
    const InstanceInfo* ReadInstance(const RValue& value, InstanceInfo& info);
    // Enters an instance the run has just made into that cache, from the fields it was given.
    void RememberInstance(PLObjectBase* instance, PLObjectBase* fields, PLObjectBase* klass, PLObjectBase* methods);
    void PushGrowing(const RValue& value);
    // Removes the top value and releases it.
    void Drop() {
        --m_stackTop;
        RValue_FreeToUndefined(&m_stack[m_stackTop]);
    }
    // The id of the variable name a string operand names (cached per string record).
    int32_t NameId(const RValue& name);
    int64_t RunLoop(ScriptStackFrame& record); // record: the run's call-stack record
    // How RunDecoded stopped.
    enum class DecodedStop {
        kGeneral,  // the innermost frame's next element takes the general path
        kClock,    // the clock's count ran out
        kFailed,   // a call or an invoke reported a runtime error
        kReturned, // the outermost frame returned
    };
    // Runs the innermost frame's decoded entries from its ip (within its code) while their values
    // allow, through calls and returns (vm_run_decoded.cpp), counting their dispatches off
    // untilClock. The stack's top and the frames' ips are written back whatever the stop.
    DecodedStop RunDecoded(ScriptStackFrame& record, int32_t& untilClock);
    // How RunDecoded goes on after one of its rarely-run entries ran outside it
    // (vm_run_decoded_cold.cpp).
    enum class ColdWay : int32_t {
        kNext,    // the frame goes on: the stack's top and its ip are the machine's, `steps` counted
        kGeneral, // the entry takes the general path, nothing done
        kEntered, // a call or an invoke left the innermost frame running
        kFailed,  // a call or an invoke reported a runtime error
    };
    struct ColdOutcome {
        ColdWay way;
        int32_t steps;
    };
    // The entry d of the innermost frame `frame` (a closure, a set-global, the call of anything but a
    // closure, a class or a quick native known from the run, or an invoke the loop could not open:
    // `method` the method it found, or null), with the loop's top. At most six arguments with `this`:
    // one passed on the stack would cost RunDecoded its frame pointer register.
    __attribute__((noinline, cold)) ColdOutcome RunColdEntry(ScriptStackFrame& record, CallFrame* frame,
                                                             DecodedOp* d, int32_t top, PLObjectBase* method);
    // CallClass for the class at calleeSlot (one KnownClass knows), which a copy of it holds.
    __attribute__((noinline)) bool CallKnownClass(int32_t calleeSlot, int argCount);
    // The operator op's general body on the two values under top, the frame going on at `next`; false
    // after its runtime error.
    __attribute__((noinline, cold)) bool RunOperatorBody(ScriptStackFrame& record, CallFrame* frame,
                                                         int32_t top, int32_t next, int64_t op);
    // The field store of the innermost frame's set-property entry `e` that may run other code: the
    // value on top into the field e.c of the fields struct (`cell`: its cell as the entry found it, or
    // null), the frame's ip past the entry's name. Six arguments with `this`, as RunColdEntry.
    __attribute__((noinline, cold)) void SetPropertyBody(ScriptStackFrame& record, int32_t top,
                                                         const DecodedOp& e, PLObjectBase* fields,
                                                         const RValue* cell);
    int64_t Fail(const std::string& message); // RuntimeError, then kRunRuntimeError
    ScriptValue CaptureUpvalue(int32_t slot);
    // The closure instruction's lazy form: when the closure's captures (the `count` operand pairs
    // from ip) are all locals of the frame holding no array, and the closure can be made without its
    // upvalues array, it is made so and pushed, its values kept in itself (vm_captures.h), and ip is
    // left after the operands: true. False, with nothing done, otherwise. The closure does not enter
    // the closure cache.
    bool DeferredClosure(CallFrame& frame, const RValue& function, const RValue* countCell, const RValue* code,
                         int32_t codeLength, int32_t& ip);
    // The closure instruction of the frame, whose opcode has been read (ip: the index after it): pushes
    // a new closure of the function operand with the upvalues its operand pairs name, and leaves ip
    // (and the frame's) after the operands. The run loop and the decoded path both run it.
    void Closure(CallFrame& frame, const RValue* code, int32_t codeLength, int32_t& ip);

    void SetGlobal(int32_t number, const RValue& value);
    // The root hook: queues the live state for the collector.
    static void MarkRoots(void* machine);

    std::vector<RValue> m_stack; // [0, m_stackTop) live; the rest undefined
    int32_t m_stackTop = 0;
    // kMaxFrames frames, zeroed from the C heap (a zeroed frame is an empty one), so that only the
    // pages of the frames a run reaches are touched.
    struct FreeFrames {
        void operator()(CallFrame* frames) const;
    };
    std::unique_ptr<CallFrame[], FreeFrames> m_frames;
    int32_t m_frameCount = 0;
    ScriptValue m_globals;
    ScriptValue m_globalNames;
    double m_runTimeLimit = kRunTimeLimitSeconds;
    uint64_t m_stepLimit = 0;
    int32_t m_powerId = -1; // the built-in power, -1 when the engine has none
    int32_t m_initId = -1;  // the variable id of "init"
    // The inline keys an instance made directly holds, `type`, `klass` and `fields`, as one word of its
    // key array (InstanceKeys).
    uint64_t m_instanceKeys = 0;
    // Name operands' ids by their string record, direct-mapped; each entry holds its string so that
    // the record stays while the entry names it.
    struct NameEntry {
        ScriptValue name;
        int32_t id = -1;
    };
    static constexpr size_t kNameCacheSize = 512;
    NameEntry m_names[kNameCacheSize];
    static constexpr size_t kClosureCacheSize = 256;
    ClosureInfo m_closures[kClosureCacheSize];
    ClosureInfo& ClosureEntry(const PLObjectBase* closure) {
        return m_closures[(reinterpret_cast<uintptr_t>(closure) >> 4) % kClosureCacheSize];
    }
    // The cache entry of a closure called (or made) before in this run; null for anything else.
    const ClosureInfo* KnownClosure(const RValue& callee) {
        if (callee.Kind() != VALUE_OBJECT || !callee.obj) return nullptr;
        const ClosureInfo& known = ClosureEntry(callee.obj);
        return known.closure == callee.obj ? &known : nullptr;
    }
    // What calls need of a function (arity, code, decoded form), cached like the closures: the
    // closures of one function share it. The cells are read in place, so a changed value is seen.
    struct FunctionInfo {
        PLObjectBase* function = nullptr;
        const RValue* arity = nullptr;
        const RValue* upvalueCount = nullptr; // its upvalueCount cell; null when it has none
        const RefDynamicArrayOfRValue* code = nullptr;
        DecodedOp* decoded = nullptr;
    };
    static constexpr size_t kFunctionCacheSize = 256;
    FunctionInfo m_functions[kFunctionCacheSize];
    FunctionInfo& FunctionEntry(const PLObjectBase* function) {
        return m_functions[(reinterpret_cast<uintptr_t>(function) >> 4) % kFunctionCacheSize];
    }
    // The function's entry; null when it has no arity.
    const FunctionInfo* FunctionInfoOf(PLObjectBase* function);
    // Instances by address, valid for the run whose stamp they hold (a new stamp empties the
    // cache without touching its entries, so it can be large: enough for the instances a run makes
    // and then walks, such as a tree's nodes). Entries are spread by a multiplicative hash, since
    // objects made one after another lie a fixed distance apart.
    // The table comes zeroed from the C heap (an entry of zero bytes is an empty one), so that its
    // pages are only touched when a run uses them.
    static constexpr int kInstanceCacheBits = 14;
    struct FreeInstances {
        void operator()(InstanceInfo* table) const;
    };
    std::unique_ptr<InstanceInfo[], FreeInstances> m_instances;
    InstanceInfo& InstanceEntry(const PLObjectBase* object) {
        const uint64_t mixed = (reinterpret_cast<uintptr_t>(object) >> 4) * 0x9E3779B97F4A7C15ull;
        return m_instances[mixed >> (64 - kInstanceCacheBits)];
    }
    uint64_t m_instanceRun = 1;
    // The closures that methods structs hold under method name ids, valid for the run stamp they
    // hold; a class or inherit instruction changes the stamp.
    struct MethodEntry {
        PLObjectBase* methods = nullptr;
        PLObjectBase* closure = nullptr;
        int32_t id = -1;
        uint64_t run = 0;
    };
    static constexpr size_t kMethodCacheSize = 256;
    MethodEntry m_methods[kMethodCacheSize];
    MethodEntry& MethodEntryOf(const PLObjectBase* methods, int32_t id) {
        return m_methods[((reinterpret_cast<uintptr_t>(methods) >> 4) ^ static_cast<uint32_t>(id)) % kMethodCacheSize];
    }
    // The closure found before in this run stamp under the id in the methods struct, else null.
    PLObjectBase* KnownMethod(const PLObjectBase* methods, int32_t id) {
        const MethodEntry& known = MethodEntryOf(methods, id);
        return methods && known.methods == methods && known.id == id && known.run == m_instanceRun ? known.closure
                                                                                                  : nullptr;
    }
    // What a call of a class needs of it (its methods struct and init closure), by the class's
    // address, valid for the run stamp it holds like the method entries.
    struct ClassEntry {
        PLObjectBase* klass = nullptr;
        PLObjectBase* methods = nullptr;
        PLObjectBase* init = nullptr; // null: no init closure (the general path decides)
        uint64_t run = 0;
        // An instance of the class had its fields struct made by a field write that its own cells
        // did not take (vm_instances.h): the class's next instances are made with theirs.
        bool wide = false;
    };
    static constexpr size_t kClassCacheSize = 64;
    ClassEntry m_classes[kClassCacheSize];
    // The class's entry when the callee is a class with an init closure called before in this run
    // stamp, else null.
    const ClassEntry* KnownClass(const RValue& callee) {
        return callee.Kind() == VALUE_OBJECT ? KnownClass(callee.obj) : nullptr;
    }
    const ClassEntry* KnownClass(const PLObjectBase* klass) {
        if (!klass) return nullptr;
        const ClassEntry& entry = m_classes[(reinterpret_cast<uintptr_t>(klass) >> 4) % kClassCacheSize];
        return entry.klass == klass && entry.run == m_instanceRun ? &entry : nullptr;
    }
    // A call of a class (the callee at calleeSlot, already copied out of the stack).
    bool CallClass(const ScriptValue& callee, int32_t calleeSlot, int argCount);
    // The class's entry, when known in this run stamp, takes note that its instances are wide.
    void NoteWideClass(const PLObjectBase* klass) {
        if (!klass) return;
        ClassEntry& entry = m_classes[(reinterpret_cast<uintptr_t>(klass) >> 4) % kClassCacheSize];
        if (entry.klass == klass && entry.run == m_instanceRun) entry.wide = true;
    }
    DecodeCache m_decoded;
    Constructors m_constructors;
    // Natives called before in this run, by address, with the function object each is bound to (its
    // `funktion`, which no program can change) and that function's quick call with its self (which
    // the function holds); emptied with the closures.
    struct NativeEntry {
        PLObjectBase* native = nullptr;
        PLObjectBase* function = nullptr;
        NativeQuickCall quick = nullptr;
        PLObjectBase* quickSelf = nullptr;
    };
    static constexpr size_t kNativeCacheSize = 64;
    NativeEntry m_natives[kNativeCacheSize];
    NativeEntry& NativeEntryOf(const PLObjectBase* native) {
        return m_natives[(reinterpret_cast<uintptr_t>(native) >> 4) % kNativeCacheSize];
    }
    // Calls the native through the call bridge with the argCount arguments on top of the stack, and
    // leaves its result in place of the callee and the arguments.
    bool CallNative(PLObjectBase* native, const RValue& function, int argCount);
    // A call of a native known from this run whose quick call takes the argCount arguments on top of
    // the stack: its result then replaces the callee and the arguments. False, having done nothing,
    // for any other callee or call.
    __attribute__((always_inline)) bool CallNativeQuickly(const RValue& callee, int argCount) {
        const NativeEntry* native = QuickNative(callee);
        if (!native) return false;
        const int32_t calleeSlot = m_stackTop - argCount - 1;
        RValue result;
        RValue_SetUndefinedRaw(&result);
        if (!native->quick(native->quickSelf, argCount, m_stack.data() + calleeSlot + 1, result)) return false;
        ReleaseDownTo(m_stack.data(), m_stackTop, calleeSlot + 1);
        // The callee (a native object) gives its slot to the result.
        RValue_FreeToUndefined(&m_stack[calleeSlot]);
        RValue_CopyWords(&m_stack[calleeSlot], &result);
        return true;
    }
    // Releases the stack's values from top down to `limit` (not below 0), leaving top there.
    __attribute__((always_inline)) static void ReleaseDownTo(RValue* stack, int32_t& top, int32_t limit) {
        while (top > limit && top > 0) {
            RValue& v = stack[--top];
            const uint32_t kind = v.Kind();
            // Nothing to release in numbers, booleans, nil and objects (the collector's).
            if (kind == VALUE_REAL || kind == VALUE_UNDEFINED || kind == VALUE_INT64 || kind == VALUE_BOOL ||
                kind == VALUE_OBJECT)
                RValue_SetUndefinedRaw(&v);
            else
                RValue_FreeToUndefined(&v);
        }
    }
    // The entry of a native known from this run with a quick call, when the value is one and the
    // bridge its quick call stands for is installed; else null.
    __attribute__((always_inline)) const NativeEntry* QuickNative(const RValue& callee) {
        if (callee.Kind() != VALUE_OBJECT || !callee.obj) return nullptr;
        const NativeEntry& native = NativeEntryOf(callee.obj);
        return native.native == callee.obj && native.quick && QuickCallsInstalled() ? &native : nullptr;
    }
    // True while the bridge the quick calls stand for is the one installed.
    static bool QuickCallsInstalled() { return g_nativeQuickCallsOn; }
    // The array get and set natives found in this run by the decoded path's array entries (their
    // quick calls Array_GetQuick and Array_SetQuick), or null; emptied with the natives.
    PLObjectBase* m_arrayGetNative = nullptr;
    PLObjectBase* m_arraySetNative = nullptr;
    // m_arrayGetNative from global `at` when it holds a native known from this run whose quick call is
    // the array get's: true when found.
    __attribute__((noinline)) bool LearnArrayGet(int32_t at);
    // Whether global `at` of the machine holds a native whose quick call is the array get's (the
    // decoder's DecodeContext::holdsArrayGet).
    static bool HoldsArrayGet(const void* machine, int32_t at);
    // What the expression programs' array gets look at.
    ExpressionNatives m_expressionNatives{};
    PLObjectBase* m_arrayLengthNative = nullptr; // the same for the array length (Array_LengthQuick),
    PLObjectBase* m_arrayPushNative = nullptr;   // the push (Array_PushQuickWithinLimit)
    PLObjectBase* m_arrayPopNative = nullptr;    // and the pop (Array_PopQuick)
    // The invoke entries' method caches (vm_invoke_sites.h), made zeroed from the C heap like the
    // instance cache.
    struct FreeInvokeSites {
        void operator()(InvokeSite* sites) const;
    };
    std::unique_ptr<InvokeSite[], FreeInvokeSites> m_invokeSites;
    // The site's way for `key` (a methods struct or a superclass), which learns for this run stamp
    // the call information of `method`, found under the method id; null when the method is no closure
    // the calls know.
    __attribute__((noinline)) InvokeWay* LearnInvoke(InvokeSite& site, int32_t id, const PLObjectBase* key,
                                                     PLObjectBase* method);
};

} // namespace lang
