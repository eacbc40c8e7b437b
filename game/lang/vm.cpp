#include "game/lang/vm.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "engine/base/memory_manager.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script_array.h"
#include "engine/library/array_builtins.h"
#include "game/lang/console_list.h"
#include "game/lang/program_limits.h"
#include "game/lang/script_support.h"
#include "game/lang/text_limits.h"
#include "game/lang/vm_captures.h"
#include "game/lang/vm_internal.h"
#include "game/lang/vm_invoke_sites.h"

namespace lang {

namespace {

constexpr int32_t kInitialStack = 128;

NativeCaller g_nativeCaller = nullptr;
NativeCaller g_quickCaller = nullptr;
NativeQuickFinder g_quickFinder = nullptr;

ScriptValue NewArray() {
    ScriptValue out;
    Builtin_CallByIndex(Variable_GetGlobalObject(), Variable_GetGlobalObject(), out.Raw(), 0, f_newArray.id, nullptr);
    return out;
}

} // namespace

uint32_t g_collectionStress = 0;
int32_t g_runsUnderWay = 0;
double g_collectionStressSeconds = 0;

void CollectForStress() {
    const auto started = std::chrono::steady_clock::now();
    GC_StressCollect();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
    g_collectionStressSeconds += spent.count();
}

namespace {

// What a run may allocate after a collection before it collects again: as many objects again as the
// collectable generations (0 to 3) held after it, but no more than makes them twice the live data the
// last full collection found (g_liveObjects), and as many heap bytes again as were in use, each at
// least a minimum, so that a run's memory follows its live data and the marking work stays
// proportional to what the run allocates. The oldest generation (the game data, which the game
// collects only at its end) is never marked by these collections and does not widen the allowance.
constexpr int32_t kMinimumObjectAllowance = 1 << 13;
constexpr int64_t kMinimumByteAllowance = int64_t(32) << 20;

// A run collects at the depth the collector's policy chose, but when what that leaves in the
// collectable generations reaches this many percent of the live data the last full collection found
// (at least the minimum allowance), a full collection follows at once. What survives a collection
// of depth 2 or more moves up a generation, and what of it dies there is found only by collections
// deep enough to reach it: without this bound that garbage would count as survivors, widen the
// allowance and so let the memory grow with whichever collections the policy happened to choose.
constexpr int32_t kFullCollectionGrowthPercent = 150;
// The depth of a full collection: the deepest the game runs while it plays.
constexpr int32_t kFullCollectionDepth = kGCOldestGeneration - 1;

// The collectable objects (generations 0 to 3) the last full collection inside a run left: the live
// data the pace measures against. -1 until measured; a new program (VirtualMachine::Init) starts
// unmeasured.
int32_t g_liveObjects = -1;

// What was measured after the last collection, and the collector frame number it belongs to (a
// collection completed since, such as the frame loop's, gives a new measurement). A measurement taken
// elsewhere (a run's first turn) counts its collectable objects as none: they may be mostly garbage
// the frame loop has not collected yet, and the first collection measures what truly survives.
struct Survivors {
    int32_t frame = -1;
    int32_t objects = 0;      // entries of the object table
    int32_t collectable = -1; // of those, objects of generations 0 to 3; -1 until counted
    int64_t bytes = 0;        // the allocator's heap bytes in use
    int64_t data = 0;         // the program's data as its budget counts it (ProgramDataBytes)
};
Survivors g_survivors;

Survivors MeasureSurvivors(bool afterCollection, int64_t data) {
    return Survivors{GCFrameCount, GCObjectTable::LiveCount(), afterCollection ? -1 : 0,
                     MemoryManager_GetTotals().heapBytesInUse, data};
}
Survivors MeasureSurvivors(bool afterCollection) { return MeasureSurvivors(afterCollection, ProgramDataBytes()); }

// The objects of the oldest generation, counted (a walk of the object table) the first time a run
// asks for them: that generation only changes while game data loads, so its count at a run's start
// holds for the whole run. -1 until counted.
int32_t g_oldestObjects = -1;

// The survivors' collectable objects: those of the table outside the oldest generation.
int32_t CollectableSurvivors(Survivors& survivors) {
    if (survivors.collectable < 0) {
        if (g_oldestObjects < 0) g_oldestObjects = GC_GetStats().numObjectsInGeneration[kGCOldestGeneration];
        survivors.collectable = std::max(0, survivors.objects - g_oldestObjects);
    }
    return survivors.collectable;
}

// The verdict of the last collection CollectWhenDue ran when it left the program's data above the
// budget (what the program keeps is above it): that data and the budget it was measured against.
// While the data has not fallen below that budget by the minimum allowance nor grown by it since, a
// turn ends the run at once: a program that keeps its data above the budget, run after run, is
// neither collected again and again for nothing nor let grow, and what the game frees around it (the
// garbage of its compilation, a frame's texts) does not let its runs fill the budget again. A turn
// that finds the data that far within the budget, and a new program (VirtualMachine::Init), end the
// verdict.
struct KeptAboveBudget {
    bool on = false;
    int64_t data = 0;
    int64_t budget = 0;
};
KeptAboveBudget g_kept;

// The objects a run may allocate after the collection that left `survivors` (the minimum aside): as
// many as survived in the collectable generations, but no more than makes them twice the live data.
int32_t ObjectAllowance(Survivors& survivors) {
    const int32_t collectable = CollectableSurvivors(survivors);
    return g_liveObjects >= 0 ? std::min(collectable, 2 * g_liveObjects - collectable) : collectable;
}

// A full collection; g_survivors and g_liveObjects measure what it leaves.
void CollectFull() {
    GCNextDepth = kFullCollectionDepth;
    GC_CollectAtSafePoint();
    g_survivors = MeasureSurvivors(true);
    g_liveObjects = CollectableSurvivors(g_survivors);
}

// A collection of the policy's depth, followed by a full one when what it leaves has outgrown the
// live data of the last full collection. While no full collection has measured that live data, a
// collection the object count calls for is a full one (what the program keeps, its compiled code
// among it, then moves out of the young generation); one the heap bytes call for stays at the
// policy's depth. g_survivors and g_liveObjects then measure what is left.
void CollectWithinBound(bool dueByObjects) {
    if (g_liveObjects < 0 && dueByObjects) {
        CollectFull();
        return;
    }
    GC_CollectAtSafePoint();
    g_survivors = MeasureSurvivors(true);
    if (g_liveObjects < 0) return;
    const int32_t survivors = CollectableSurvivors(g_survivors);
    if (GCLastDepth >= kFullCollectionDepth) {
        g_liveObjects = survivors;
        return;
    }
    const int64_t bound =
        int64_t(std::max(g_liveObjects, kMinimumObjectAllowance)) * kFullCollectionGrowthPercent / 100;
    if (survivors >= bound) CollectFull();
}

} // namespace

void ForgetSurvivors() {
    g_survivors.frame = -1;
    g_oldestObjects = -1;
}

bool CollectWhenDue() {
    const int64_t data = ProgramDataBytes();
    const Survivors now = MeasureSurvivors(false, data);
    const bool overBudget = data > ProgramDataBudget();
    if (data <= ProgramDataBudget() - kMinimumByteAllowance || g_kept.budget != ProgramDataBudget())
        g_kept.on = false;
    if (g_kept.on && data - g_kept.data < kMinimumByteAllowance) return false;
    bool due = false;
    bool dueByObjects = false;
    bool budgetDue = overBudget;
    if (now.frame != g_survivors.frame) {
        g_survivors = now;
    } else {
        const int32_t grown = now.objects - g_survivors.objects;
        const int64_t grownBytes = now.bytes - g_survivors.bytes;
        dueByObjects = grown >= kMinimumObjectAllowance && grown >= ObjectAllowance(g_survivors);
        due = dueByObjects || grownBytes >= std::max(kMinimumByteAllowance, g_survivors.bytes);
        // Above the budget, once the data has grown by the minimum since the last collection.
        budgetDue = overBudget && now.data - g_survivors.data >= kMinimumByteAllowance;
    }
    if (!due && !budgetDue) return true;
    const auto started = std::chrono::steady_clock::now();
    CollectWithinBound(dueByObjects);
    // What the policy's depth left may be garbage of older generations: a full collection decides.
    if (ProgramDataBytes() > ProgramDataBudget() && GCLastDepth < kFullCollectionDepth) CollectFull();
    // The time of a collection the budget alone asked for is the program's own: a program that keeps
    // its data near the budget must not make collections its way past the run time limit.
    if (due) {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
        g_collectionStressSeconds += spent.count();
    }
    g_survivors = MeasureSurvivors(true);
    const int64_t after = ProgramDataBytes();
    g_kept = KeptAboveBudget{after > ProgramDataBudget(), after, ProgramDataBudget()};
    return !g_kept.on;
}

bool CollectAtTurn() {
    if (g_collectionStress != 0)
        CollectForStress();
    else if (GCEnabled)
        return CollectWhenDue();
    return ProgramDataBytes() <= ProgramDataBudget();
}

int64_t g_runWork = 0;

void AddRunWork(int64_t units) {
    if (units > 0) g_runWork += units;
}

bool g_nativeQuickCallsOn = false;

void SetNativeCaller(NativeCaller caller) {
    g_nativeCaller = caller;
    g_nativeQuickCallsOn = g_quickFinder && g_quickCaller == g_nativeCaller;
}

void SetNativeQuickFinder(NativeCaller caller, NativeQuickFinder finder) {
    g_quickCaller = caller;
    g_quickFinder = finder;
    g_nativeQuickCallsOn = g_quickFinder && g_quickCaller == g_nativeCaller;
}

void SetCollectionStress(uint32_t everyInstructions) { g_collectionStress = everyInstructions; }

ScriptValue NewObject(const NameIdRef& constructor, std::initializer_list<ScriptValue> args) {
    CollectionStressPoint();
    RValue* pointers[8];
    ScriptValue id(constructor.id);
    pointers[0] = &id.Raw();
    int n = 1;
    for (const ScriptValue& a : args) pointers[n++] = const_cast<RValue*>(&a.Raw());
    ScriptValue out;
    PLObjectBase* global = Variable_GetGlobalObject();
    Builtin_CallByIndex(global, global, out.Raw(), n, f_new.id, pointers);
    return out;
}

ScriptValue MakeObject(const NameIdRef& constructor, CompiledScriptFunction body,
                       std::initializer_list<ScriptValue> args) {
    // What `new` would call: the method value kept as the global of the script's short name, with
    // `body` as its function, while `new` is still the engine's own.
    const BuiltinFunction* entry = Code_Function_GetEntry(f_new.id);
    PLObjectBase* global = Variable_GetGlobalObject();
    const char* shortName = constructor.id >= kFirstScriptFunctionId ? Script_GetName(constructor.id) : nullptr;
    const int32_t varId = shortName ? Code_Variable_Lookup(shortName) : -1;
    const RValue* cell = global && varId >= 0 ? global->PeekSlot(varId) : nullptr;
    if (!entry || entry->function != F_JS_NewTWCObject || !cell || cell->Kind() != VALUE_OBJECT || !cell->obj ||
        cell->obj->objectType != OBJECT_TYPE_METHOD)
        return NewObject(constructor, args);
    auto* method = static_cast<CScriptRef*>(cell->obj);
    if (method->compiledFn != body || !(method->flags & kObjectFlagConstructor)) return NewObject(constructor, args);
    // The steps of `new` for such a method: a plain object with the method's prototype and script
    // name, then the body with the object as self.
    ScriptValue out;
    PLObjectBase* object = NewConstructedObject(method, out);
    if (!object) return out;
    GCRootScope root(object);
    RValue* pointers[8];
    int n = 0;
    for (const ScriptValue& a : args) pointers[n++] = const_cast<RValue*>(&a.Raw());
    RValue scratch = RValue_MakeUndefined();
    try {
        body(object, global, scratch, n, n ? pointers : nullptr);
    } catch (...) {
        RValue_FreeToUndefined(&scratch);
        throw;
    }
    RValue_FreeToUndefined(&scratch);
    return out;
}

ScriptValue CallBuiltinId(int32_t id, std::initializer_list<ScriptValue> args) {
    CollectionStressPoint();
    RValue* pointers[8];
    int n = 0;
    for (const ScriptValue& a : args) pointers[n++] = const_cast<RValue*>(&a.Raw());
    ScriptValue out;
    PLObjectBase* global = Variable_GetGlobalObject();
    Builtin_CallByIndex(global, global, out.Raw(), n, id, n ? pointers : nullptr);
    return out;
}

ScriptValue StringOf(const RValue& value) {
    if (IsOwnText(value)) return ScriptValue::Copy(value);
    CollectionStressPoint();
    return StringWithinLimit(value);
}

namespace {

// The machines alive, whose instance caches ForgetMadeInstance empties.
std::vector<VirtualMachine*> g_machines;

} // namespace

void ForgetMadeInstance(const PLObjectBase* instance) {
    for (VirtualMachine* machine : g_machines) machine->ForgetInstance(instance);
}

VirtualMachine::VirtualMachine() {
    // The built-ins the machine calls: checked here once. `string` and `new` are the language
    // scripts' own references, filled when the game data loaded; power may be missing.
    if (f_string.id < 0 || f_new.id < 0 || f_newArray.id < 0)
        Error_Runtime("VirtualMachine: the game's language scripts are not loaded");
    int32_t id = -1;
    if (Code_Function_Find("power", &id)) m_powerId = id;
    m_initId = Code_Variable_FindAllocSlot("init");
    m_instanceKeys = InstanceKeys();
    m_expressionNatives = {&m_globals.Raw(), &m_arrayGetNative};
    m_decoded.SetContext({&VirtualMachine::HoldsArrayGet, this, &m_expressionNatives});
    InstallUpvalueFieldsMaker();
    static_assert(std::is_trivially_copyable_v<CallFrame> && std::is_trivially_destructible_v<CallFrame>,
                  "frames are made zeroed by calloc");
    m_frames.reset(static_cast<CallFrame*>(std::calloc(kMaxFrames, sizeof(CallFrame))));
    if (!m_frames) throw std::bad_alloc();
    static_assert(std::is_trivially_copyable_v<InstanceInfo> && std::is_trivially_destructible_v<InstanceInfo>,
                  "instance cache entries are made zeroed by calloc");
    m_instances.reset(static_cast<InstanceInfo*>(std::calloc(size_t(1) << kInstanceCacheBits, sizeof(InstanceInfo))));
    if (!m_instances) throw std::bad_alloc();
    m_invokeSites.reset(NewInvokeSites());
    ForgetClosures();
    GC_AddRootHook(&VirtualMachine::MarkRoots, this);
    g_machines.push_back(this);
    Clear();
}

void VirtualMachine::FreeInstances::operator()(InstanceInfo* table) const { std::free(table); }
void VirtualMachine::FreeFrames::operator()(CallFrame* frames) const { std::free(frames); }

VirtualMachine::~VirtualMachine() {
    std::erase(g_machines, this);
    GC_RemoveRootHook(&VirtualMachine::MarkRoots, this);
    for (RValue& v : m_stack) RValue_FreeToUndefined(&v);
}

void VirtualMachine::MarkRoots(void* machine) {
    VirtualMachine& vm = *static_cast<VirtualMachine*>(machine);
    for (int32_t i = 0; i < vm.m_stackTop; ++i) GC_QueueValue(&vm.m_stack[i]);
    auto queue = [](const PLObjectBase* object) { GC_QueueObject(const_cast<PLObjectBase*>(object), false); };
    for (int32_t i = 0; i < vm.m_frameCount; ++i) {
        const CallFrame& frame = vm.m_frames[i];
        queue(frame.closure);
        queue(frame.function);
        queue(frame.code);
        queue(frame.upvalues);
    }
    GC_QueueValue(&vm.m_globals.Raw());
    GC_QueueValue(&vm.m_globalNames.Raw());
    // The caches know objects by address, and an object this collection frees may leave its address
    // to a new one: they start again empty (no entry is held across an allocation).
    vm.ForgetClosures();
}

void VirtualMachine::ResetStack() {
    for (RValue& v : m_stack) RValue_FreeToUndefined(&v);
    m_stack.assign(kInitialStack, RValue_MakeUndefined());
    m_stackTop = 0;
    for (int32_t i = 0; i < m_frameCount; ++i) m_frames[i] = CallFrame();
    m_frameCount = 0;
}

void VirtualMachine::Init(const ScriptValue& globals, const ScriptValue& globalNames) {
    // A new program: what an earlier one kept above the budget, or kept live, says nothing of it.
    g_kept.on = false;
    g_liveObjects = -1;
    ResetStack();
    m_globals = globals;
    m_globalNames = globalNames;
}

void VirtualMachine::SetGlobal(int32_t number, const RValue& value) {
    // A native property object held there takes the write through its setter.
    const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
    const RValue* item = globals && number >= 0 && number < globals->length ? &globals->items[number] : nullptr;
    if (item && IsPropertyObject(item)) {
        const HandOver handOver(m_constructors);
        Array_SetValue(&m_globals.Raw(), &value, Variable_GetGlobalObject(), number);
        return;
    }
    Array_SetValue(&m_globals.Raw(), &value, Variable_GetGlobalObject(), number);
}

void VirtualMachine::Clear() {
    ResetStack();
    m_globals = NewArray();
    m_globalNames = NewArray();
}

void VirtualMachine::PushGrowing(const RValue& value) {
    // The value may be a slot of the stack that is about to move.
    RValue copy;
    RValue_Copy(&copy, &value);
    m_stack.resize(m_stack.size() * 2, RValue_MakeUndefined());
    m_stack[m_stackTop] = copy;
    ++m_stackTop;
}

int32_t VirtualMachine::NameId(const RValue& name) {
    if (name.Kind() != VALUE_STRING || !name.str) {
        // The text of a struct may come from its own toString.
        const HandOver handOver(m_constructors);
        const ScriptValue text = StringOf(name);
        return Code_Variable_FindAllocSlot(text.Text() ? text.Text() : "");
    }
    NameEntry& entry = m_names[(reinterpret_cast<uintptr_t>(name.str) >> 4) % kNameCacheSize];
    if (entry.name.Raw().Kind() == VALUE_STRING && entry.name.Raw().str == name.str) return entry.id;
    entry.id = Code_Variable_FindAllocSlot(RValue_GetCString(&name));
    entry.name = ScriptValue::Copy(name);
    return entry.id;
}

ScriptValue VirtualMachine::Pop() {
    if (m_stackTop <= 0)
        Error_Runtime("index out of bounds request %d maximum size is %d", -1, static_cast<int>(m_stack.size()));
    --m_stackTop;
    ScriptValue out;
    out.Raw() = m_stack[m_stackTop];
    RValue_SetUndefinedRaw(&m_stack[m_stackTop]);
    return out;
}

const RValue& VirtualMachine::Peek(int distance) const {
    const int32_t index = m_stackTop - 1 - distance;
    if (index < 0 || index >= m_stackTop)
        Error_Runtime("index out of bounds request %d maximum size is %d", index, static_cast<int>(m_stack.size()));
    return m_stack[index];
}

bool VirtualMachine::IsFalsey(const RValue& value) {
    const uint32_t kind = value.Kind();
    if (kind == VALUE_UNDEFINED) return true;
    if (kind == VALUE_STRING) return false;
    return !RValue_ToBool(&value);
}

const VirtualMachine::FunctionInfo* VirtualMachine::FunctionInfoOf(PLObjectBase* function) {
    FunctionInfo& info = FunctionEntry(function);
    if (info.function == function) return &info;
    const RValue* arity = FieldOf(function, v_arity);
    if (!arity) return nullptr;
    PLObjectBase* chunk = FieldObject(function, v_chunk);
    const RValue* code = chunk ? FieldOf(chunk, v_code) : nullptr;
    info.function = function;
    info.arity = arity;
    info.upvalueCount = FieldOf(function, v_upvalueCount);
    info.code = code ? RValue_GetArray(code) : nullptr;
    info.decoded = m_decoded.For(info.code);
    return &info;
}

const ClosureInfo* VirtualMachine::InfoOf(PLObjectBase* closure) {
    ClosureInfo& info = ClosureEntry(closure);
    if (info.closure == closure) return &info;
    // A closure that keeps its captured values in itself has the inline fields its making gave it
    // (vm_captures.h): `funktion` is its second cell.
    const bool deferred = closure->FieldsDeferred();
    const RValue& kept = closure->inlineCells[1];
    PLObjectBase* function = !deferred                     ? FieldObjectAt(closure, 1, v_funktion)
                             : kept.Kind() == VALUE_OBJECT ? kept.obj
                                                           : nullptr;
    const FunctionInfo* shared = function ? FunctionInfoOf(function) : nullptr;
    if (!shared) return nullptr;
    info.closure = closure;
    info.function = function;
    info.arity = shared->arity;
    info.code = shared->code;
    info.decoded = shared->decoded;
    const RValue* upvalues = deferred ? nullptr : FieldAt(closure, 3, v_upvalues);
    info.upvalues = upvalues ? RValue_GetArray(upvalues) : nullptr;
    return &info;
}

void VirtualMachine::RememberClosure(PLObjectBase* closure, PLObjectBase* function,
                                     const RefDynamicArrayOfRValue* upvalues) {
    const FunctionInfo* shared = function ? FunctionInfoOf(function) : nullptr;
    if (shared) RememberClosure(closure, *shared, upvalues);
}

void VirtualMachine::RememberClosure(PLObjectBase* closure, const FunctionInfo& shared,
                                     const RefDynamicArrayOfRValue* upvalues) {
    ClosureInfo& info = ClosureEntry(closure);
    info.closure = closure;
    info.function = shared.function;
    info.arity = shared.arity;
    info.code = shared.code;
    info.upvalues = upvalues;
    info.decoded = shared.decoded;
}

void VirtualMachine::ForgetClosures() {
    for (ClosureInfo& info : m_closures) info = ClosureInfo();
    for (FunctionInfo& info : m_functions) info = FunctionInfo();
    for (NativeEntry& entry : m_natives) entry = NativeEntry();
    m_arrayGetNative = m_arraySetNative = m_arrayLengthNative = m_arrayPushNative = m_arrayPopNative = nullptr;
    ++m_instanceRun;
    m_decoded.Recheck();
}

const InstanceInfo* VirtualMachine::ReadInstance(const RValue& value, InstanceInfo& info) {
    PLObjectBase* object = value.obj;
    if (ObjKindOf(value) != OBJ_INSTANCE) return nullptr;
    info.instance = object;
    info.run = m_instanceRun;
    if (IsCompactInstance(object)) {
        info.SetFields(object);
        info.klass = CompactClass(object);
    } else {
        info.SetFields(FieldObjectAt(object, 2, v_fields));
        info.klass = FieldObjectAt(object, 1, v_klass);
    }
    if (const ClassEntry* known = KnownClass(info.klass))
        info.methods = known->methods;
    else
        info.methods = info.klass ? FieldObject(info.klass, v_methods) : nullptr;
    return &info;
}

const RValue* InstanceInfo::Field(int32_t id) const {
    if (fields && fields == instance) {
        // Its own cells (the property look-ups would make its fields struct first, and find none).
        int32_t hint = 1;
        const RValue* cell = CellIn(fields, nullptr, id, hint);
        return cell && cell->Kind() != VALUE_UNSET ? cell : nullptr;
    }
    if (!fieldMap) return fields ? MemberOf(fields, id) : nullptr;
    const int32_t index = fieldMap->Find(id);
    if (index < 0) return nullptr;
    const RValue* cell = fieldMap->entries[index].value;
    return cell->Kind() != VALUE_UNSET ? cell : nullptr;
}

RValue* InstanceInfo::OwnCell(int32_t id) const {
    if (fieldMap) {
        const int32_t index = fieldMap->Find(id);
        return index >= 0 ? fieldMap->entries[index].value : nullptr;
    }
    // A struct that keeps its fields inline (or has none yet) has no map to remember; an instance
    // keeping its fields in itself is read in place.
    if (fields && fields == instance) {
        int32_t hint = 1;
        return CellIn(fields, nullptr, id, hint);
    }
    return fields && !fields->Slots() ? fields->FindSlot(id) : nullptr;
}

void InstanceInfo::SetFields(PLObjectBase* struct_) {
    fields = struct_;
    fieldMap = struct_ && !struct_->Slots() ? struct_->properties : nullptr;
}

void VirtualMachine::RememberInstance(PLObjectBase* instance, PLObjectBase* fields, PLObjectBase* klass,
                                      PLObjectBase* methods) {
    InstanceInfo& info = InstanceEntry(instance);
    info.instance = instance;
    info.run = m_instanceRun;
    info.SetFields(fields);
    info.klass = klass;
    info.methods = methods;
}

bool VirtualMachine::Call(PLObjectBase* closure, int argCount) {
    const ClosureInfo* info = closure ? InfoOf(closure) : nullptr;
    if (!info) {
        RuntimeError("Can only call functions and classes.");
        return false;
    }
    return OpenFrame(*info, argCount);
}

bool VirtualMachine::OpenFrame(const ClosureInfo& info, int argCount) {
    const RValue* arity = info.arity;
    if (arity->Kind() == VALUE_REAL ? arity->real != argCount : RValue_ToReal(arity) != argCount) {
        RuntimeError("Expected " + std::string(StringOf(*arity).Text()) + " arguments, but got " +
                     std::to_string(argCount));
        return false;
    }
    if (m_frameCount >= kMaxFrames) {
        RuntimeError("Stack overflow.");
        return false;
    }
    PushFrame(info, argCount);
    return true;
}

bool VirtualMachine::CallValue(const RValue& calleeRef, int argCount) {
    // A closure called (or made) before in this run is known by its address.
    if (const ClosureInfo* known = KnownClosure(calleeRef)) return OpenFrame(*known, argCount);
    // So is a native, with its function.
    if (calleeRef.Kind() == VALUE_OBJECT && calleeRef.obj) {
        const NativeEntry& native = NativeEntryOf(calleeRef.obj);
        if (native.native == calleeRef.obj) {
            if (CallNativeQuickly(calleeRef, argCount)) return true;
            return CallNative(native.native, RValue_MakeObject(native.function), argCount);
        }
    }
    const ScriptValue callee = ScriptValue::Copy(calleeRef); // the stack may move
    const int32_t calleeSlot = m_stackTop - argCount - 1;
    if (KnownClass(callee.Raw())) return CallClass(callee, calleeSlot, argCount);
    switch (ObjKindOf(callee.Raw())) {
    case OBJ_BOUND_METHOD: {
        const ScriptValue receiver = FieldCopy(callee.Obj(), v_receiver);
        m_stack[calleeSlot].Assign(receiver.Raw());
        return Call(FieldObject(callee.Obj(), v_methodi), argCount);
    }
    case OBJ_CLASS:
        return CallClass(callee, calleeSlot, argCount);
    case OBJ_CLOSURE:
        return Call(callee.Obj(), argCount);
    case OBJ_NATIVE: {
        const ScriptValue function = FieldCopy(callee.Obj(), v_funktion);
        if (function.Kind() == VALUE_OBJECT && function.Obj()) {
            NativeEntry& entry = NativeEntryOf(callee.Obj());
            entry.native = callee.Obj();
            entry.function = function.Obj();
            entry.quick = g_quickFinder ? g_quickFinder(callee.Obj(), function.Raw(), entry.quickSelf) : nullptr;
        }
        return CallNative(callee.Obj(), function.Raw(), argCount);
    }
    default:
        RuntimeError("Can only call functions and classes.");
        return false;
    }
}

bool VirtualMachine::HoldsArrayGet(const void* machine, int32_t at) {
    const auto* vm = static_cast<const VirtualMachine*>(machine);
    const RefDynamicArrayOfRValue* globals = RValue_GetArray(&vm->m_globals.Raw());
    if (!globals || static_cast<uint32_t>(at) >= static_cast<uint32_t>(globals->length) || !g_quickFinder) return false;
    const RValue& value = globals->items[at];
    if (ObjKindOf(value) != OBJ_NATIVE) return false;
    const RValue* function = FieldOf(value.obj, v_funktion);
    PLObjectBase* self = nullptr;
    return function && g_quickFinder(value.obj, *function, self) == &Array_GetQuick;
}

bool VirtualMachine::CallNative(PLObjectBase* native, const RValue& function, int argCount) {
    if (!g_nativeCaller) {
        RuntimeError("Natives are not available.");
        return false;
    }
    // The native stays on the stack, and holds its function, until the call has returned.
    const int32_t calleeSlot = m_stackTop - argCount - 1;
    ScriptValue result;
    g_nativeCaller(native, function, argCount, m_stack.data() + (m_stackTop - argCount), result.Raw());
    while (m_stackTop > calleeSlot) {
        --m_stackTop;
        RValue_FreeToUndefined(&m_stack[m_stackTop]);
    }
    Push(result);
    return true;
}

bool VirtualMachine::CallClass(const ScriptValue& callee, int32_t calleeSlot, int argCount) {
    PLObjectBase* klass = callee.Obj();
    PLObjectBase* fields = nullptr;
    // The instance keeps its fields in itself (vm_instances.h) unless the class's wider ones did not fit.
    const ClassEntry* before = KnownClass(callee.Raw());
    const ScriptValue instance = MakeInstance(m_constructors, callee, &fields, !before || !before->wide);
    m_stack[calleeSlot].Assign(instance.Raw());
    // Read after the instance is made: a collection meanwhile changes the run stamp.
    if (const ClassEntry* known = KnownClass(callee.Raw())) {
        if (fields) RememberInstance(instance.Obj(), fields, klass, known->methods);
        return Call(known->init, argCount);
    }
    PLObjectBase* methods = FieldObject(klass, v_methods);
    if (fields) RememberInstance(instance.Obj(), fields, klass, methods);
    const RValue* init = methods ? MemberOf(methods, m_initId) : nullptr;
    if (init && init->Kind() != VALUE_UNDEFINED) {
        PLObjectBase* closure = init->Kind() == VALUE_OBJECT ? init->obj : nullptr;
        if (closure && ObjKindOf(*init) == OBJ_CLOSURE) {
            ClassEntry& entry = m_classes[(reinterpret_cast<uintptr_t>(klass) >> 4) % kClassCacheSize];
            entry.klass = klass;
            entry.methods = methods;
            entry.init = closure;
            entry.run = m_instanceRun;
            entry.wide = false;
        }
        return Call(closure, argCount);
    }
    if (argCount != 0) {
        RuntimeError("Expected 0 arguments but got " + std::to_string(argCount));
        return false;
    }
    return true;
}

ScriptValue VirtualMachine::CaptureUpvalue(int32_t slot) {
    return MakeUpvalue(m_constructors, m_stack[slot]);
}

int64_t VirtualMachine::Interpret(const char* source) {
    const ScriptValue scanner = NewObject(f_Scanner, {});
    const ScriptValue compiler = NewObject(f_Compiler, {});
    PLObjectBase* global = Variable_GetGlobalObject();
    RValue ignored = RValue_MakeUndefined();
    ScriptValue function;
    {
        ScriptEntry s("twc_Script_VirtualMachine_interpret", global, global, ignored);
        const ScriptValue tokens = s.CallMethod(scanner, ScriptEntry::Field(scanner, v_Scan),
                                                {ScriptValue(source ? source : ""), ScriptValue(0), ScriptValue(0)});
        function = s.CallMethod(compiler, ScriptEntry::Field(compiler, v_Compile), {tokens});
    }
    RValue_FreeToUndefined(&ignored);
    if (function.Kind() == VALUE_UNDEFINED) return kRunCompileError;
    Init(ScriptEntry::Field(compiler, v_globals), ScriptEntry::Field(compiler, v_globalNames));
    return Execute(function);
}

int64_t VirtualMachine::Execute(const ScriptValue& function) {
    const ScriptValue closure = MakeObject(f_ObjClosure, twc_Script_ObjClosure, {function});
    Push(closure);
    if (!CallValue(closure.Raw(), 0)) return kRunRuntimeError;
    return Run();
}

} // namespace lang
