// Fuzz target for the bytecode interpreter: random code blocks through preparation and, when the
// preparation accepts them, execution.
//
// The input is cut into up to four code blocks at the marker bytes "\xff\xfe" (each block's bytes are
// its instruction words). The first block is the main code, with four locals and two arguments; each
// block, the first included, is also script 100000 + its position, so that blocks call each other and
// themselves. A few harmless built-ins exist (a sum of the arguments, self, debug_get_callstack, the
// try built-ins as ids 3 to 7, and as ids 8 and 9 makers of an Array object of the arguments and of a
// plain object with a number, a non-writable number and an accessor, for container access), with a
// string table of a few texts and a global object.
//
// Runs end by the interpreter's own limits (the call depth, the nested runs) or by the run limit this
// harness installs as the turn hook: a run of more than 16 turns of its clock (65,536 branches) is ended
// with a runtime error. Blocks that join or repeat strings (add and mul of strings or values) are not
// run, only prepared: a loop of doublings outgrows any memory limit within a few turns. Runtime errors are
// script exceptions and are caught after each run. Inputs of odd length run in bad-reference mode.
// Between inputs the scripts and the global object are made again and the garbage collected.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/code/vm_format.h"
#include "engine/core/code/vm_try.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/object_container.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/value_conversion.h"
#include "engine/library/debug_callstack.h"
#include "tests/fuzz/fuzz_collect.h"
#include "tests/fuzz/fuzz_dictionary.h"

namespace {

const char* const kStrings[] = {"", "ab", "12", "2.5", "true", "x"};

void F_Sum(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    double sum = 0;
    for (int k = 0; k < argc; ++k) sum += RValue_ToReal(&args[k]);
    RValue_SetReal(&result, sum);
}
void F_Self(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) { RValue_SetObject(&result, self); }
void F_Array(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    JS_ArrayConstruct(result, nullptr, nullptr, argc, args);
}
void F_Nothing(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {}
void F_Object(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    result.Free();
    PLObjectBase* o = JS_NewPlainObject(&result);
    o->AddReal("x", 1, kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable);
    o->AddReal("ab", 2, 0);
    o->AddObject("12", Accessor_CreateNative(F_Sum, F_Nothing), kValueFlagEnumerable);
}

int g_turns = 0;
void RunLimit(VMState*) {
    if (++g_turns > 16) Error_Runtime("the run went on too long");
}

bool Init() {
    Code_Function_Add("sum", F_Sum, -1);
    Code_Function_Add("self", F_Self, 0);
    Code_Function_Add("debug_get_callstack", F_DebugGetCallstack, -1);
    Code_Function_Add("@@try_hook@@", VMTry_Hook, 2);
    Code_Function_Add("@@try_unhook@@", VMTry_Unhook, 0);
    Code_Function_Add("@@throw@@", VMTry_Throw, 1);
    Code_Function_Add("@@finish_catch@@", VMTry_FinishCatch, 0);
    Code_Function_Add("@@finish_finally@@", VMTry_FinishFinally, 0);
    Code_Function_Add("array", F_Array, -1);
    Code_Function_Add("object", F_Object, 0);
    VM_SetStringSource([](int32_t index) { return kStrings[index]; }, static_cast<int32_t>(std::size(kStrings)));
    VM_SetTurnHook(RunLimit);
    return true;
}

// Whether the block joins or repeats strings.
bool MakesStrings(const uint8_t* code, size_t length) {
    for (size_t at = 0; at + 4 <= length;) {
        uint32_t word;
        std::memcpy(&word, code + at, 4);
        const uint32_t op = vm::Opcode(word);
        if ((op == vm::kOpAdd || op == vm::kOpMul) &&
            (vm::FirstType(word) >= vm::kTypeValue || vm::SecondType(word) >= vm::kTypeValue))
            return true;
        at += vm::InstructionSize(word);
    }
    return false;
}

// The dictionary: instruction words of every opcode with the usual operand types (the pushes also with
// their extra operand flag), the calls of the harness's built-ins and of the blocks with up to three
// arguments, and the block marker.
void FillDictionary(fuzzdict::Dictionary& dictionary) {
    const uint32_t types[] = {vm::kTypeDouble, vm::kTypeInt32, vm::kTypeInt64, vm::kTypeBool,
                              vm::kTypeValue,  vm::kTypeString, vm::kTypeUndefined, vm::kTypeImmediate};
    const uint32_t seconds[] = {vm::kTypeDouble, vm::kTypeInt32, vm::kTypeValue};
    for (uint32_t op = 0; op <= vm::kOpBreak; ++op)
        for (const uint32_t first : types)
            for (const uint32_t second : seconds) {
                for (const uint32_t other : {second, first}) {
                    const uint32_t word = op << 24 | first << 16 | other << 20;
                    dictionary.AddLittleEndian(word, 4);
                    if (op <= vm::kOpPushI) dictionary.AddLittleEndian(word | vm::kOperandFlag, 4);
                }
            }
    for (uint32_t argc = 0; argc < 4; ++argc)
        for (const uint32_t id : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 100000u, 100001u, 100002u, 100003u})
            dictionary.AddLittleEndian((static_cast<uint64_t>(id) << 32) | vm::kOpCall << 24 | vm::kTypeInt32 << 16 |
                                           vm::kOperandFlag | argc,
                                       8);
    dictionary.Add("\xff\xfe");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdict::WriteIfAsked(FillDictionary);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = Init();
    (void)initialised;

    std::vector<std::vector<uint8_t>> blocks(1);
    for (size_t i = 0; i < size; ++i) {
        if (i + 1 < size && data[i] == 0xff && data[i + 1] == 0xfe && blocks.size() < 4) {
            blocks.emplace_back();
            ++i;
            continue;
        }
        blocks.back().push_back(data[i]);
    }

    Script_Init();
    // The global object with the container a game's load gives it: the shared objects the runtime
    // makes on first use (the method values' prototype, say) are kept there, and forgotten with it.
    ObjectContainer_CreateGlobal(Variable_CreateGlobalObject(8));
    bool run = true;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const int32_t index = Script_AddName("block");
        CCode* code = new CCode(-1, 0);
        code->vmBuffer = new VMBuffer(blocks[k].data(), static_cast<int32_t>(blocks[k].size()));
        code->name = "block";
        code->localCount = 4;
        code->argumentCount = static_cast<int32_t>(k % 3);
        Script_Data(index)->code = code;
        run = run && !MakesStrings(blocks[k].data(), blocks[k].size());
    }
    CCode* main = Script_Data(0)->code;
    const VMEntryCheck& check = main->vmBuffer->CheckEntry(0, main->localCount);
    if (check.refusal.empty() && run) {
        g_turns = 0;
        g_VMBadRefsIgnore = (size & 1) != 0;
        RValue result = RValue_MakeUndefined();
        RValue arguments[2] = {RValue_MakeReal(3), RValue_MakeUndefined()};
        try {
            VM_ExecCode(main, Variable_GetGlobalObject(), Variable_GetGlobalObject(), &result, nullptr, 2, arguments);
        } catch (const ScriptRuntimeError&) {
        }
        RValue_FreeToUndefined(&result);
        for (RValue& argument : arguments) RValue_FreeToUndefined(&argument);
        if (VM_StackBlocksInUse() != 0) __builtin_trap();
    }
    Script_Free();
    ObjectContainer_ClearGlobal();
    Variable_ClearGlobalObject();
    FuzzCollect_Young();
    return 0;
}
