// Hand-assembled chunks run by the virtual machine: the stack, literal, local, jump and call opcodes,
// the elements the loop skips, the operator opcodes' result kinds and values, and how the machine finds the
// built-ins it calls (looked up once, when a machine is made).
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_call_stack.h"
#include "engine/core/script/script_exception.h"
#include "game/console/native_bridge.h"
#include "game/lang/chunk.h"
#include "game/lang/opcodes.h"
#include "game/lang/vm_common.h"
#include "tests/game/lang/vm_fixture.h"

namespace {

using namespace lang;
using langtest::VmTest;

ScriptValue Op(int64_t op) { return Int64(op); }
ScriptValue N(double d) { return ScriptValue(d); }

class VmChunk : public VmTest {
protected:
    // A function object with this code (every element on line 1 unless lines are given).
    ScriptValue Function(const std::vector<ScriptValue>& code, int arity = 0, const char* name = nullptr,
                         std::vector<double> lines = {}) {
        const ScriptValue function = New(f_ObjFunction, {});
        if (lines.empty()) lines.assign(code.size(), 1.0);
        RValue result = RValue_MakeUndefined();
        {
            ScriptEntry s("test_assemble", Global(), Global(), result);
            Chunk_Assign(s, ScriptEntry::Field(function, v_chunk), code, lines);
        }
        RValue_FreeToUndefined(&result);
        ScriptEntry::SetField(function, v_arity, ScriptValue(arity));
        if (name) ScriptEntry::SetField(function, v_name, ScriptValue(name));
        return function;
    }
    // Runs a top-level function on a new machine with empty globals.
    int64_t RunFunction(const ScriptValue& function) {
        CallGlobal(v_EmptyErrors, {});
        vm = std::make_unique<VirtualMachine>();
        printedBefore = ConsoleLines().size();
        return vm->Execute(function);
    }
    ScriptValue Global0() const { return At(vm->Globals(), 0); }

public:
    ScriptValue FunctionOf(const std::vector<ScriptValue>& code) { return Function(code); }
};

INSTANTIATE_VM_TESTS(VmChunk);

TEST_P(VmChunk, LiteralsAndStackOpcodes) {
    const ScriptValue f = Function({Op(OP_NUMBER), N(5),    Op(OP_PRINT),     Op(OP_STRING), ScriptValue("a"),
                                    Op(OP_PRINT),  Op(OP_TRUE), Op(OP_PRINT), Op(OP_FALSE),  Op(OP_PRINT),
                                    Op(OP_NIL),    Op(OP_PRINT), Op(OP_CONSTANT), N(7),      Op(OP_DUPLICATE),
                                    Op(OP_PRINT),  Op(OP_PRINT), Op(OP_NUMBER), N(8),        Op(OP_POP),
                                    Op(OP_NUMBER), N(9),    Op(OP_CLOSE_UPVALUE), Op(OP_NIL), Op(OP_RETURN)});
    ASSERT_EQ(RunFunction(f), kRunOk);
    EXPECT_EQ(Output(), "5|a|1|0|undefined|7|7");
    EXPECT_EQ(vm->StackTop(), 0);
    EXPECT_EQ(vm->FrameCount(), 0);
}

TEST_P(VmChunk, LocalsAndGlobals) {
    // slot 1 = 1, slot 2 = 2; slot 1 = slot 1 + slot 2; print slot 1; global 0 = slot 1.
    const ScriptValue f = Function({Op(OP_NUMBER), N(1), Op(OP_NUMBER), N(2), Op(OP_GET_LOCAL), N(1),
                                    Op(OP_GET_LOCAL), N(2), Op(OP_ADD), Op(OP_SET_LOCAL), N(1), Op(OP_POP),
                                    Op(OP_GET_LOCAL), N(1), Op(OP_PRINT), Op(OP_GET_LOCAL), N(1),
                                    Op(OP_DEFINE_GLOBAL), N(0), Op(OP_NUMBER), N(4), Op(OP_SET_GLOBAL), N(0),
                                    Op(OP_GET_GLOBAL), N(0), Op(OP_ADD), Op(OP_PRINT), Op(OP_NIL), Op(OP_RETURN)});
    ASSERT_EQ(RunFunction(f), kRunOk);
    EXPECT_EQ(Output(), "3|8");
    EXPECT_EQ(Global0().Real(), 4);
    // A global past the end of the table is undefined.
    for (int64_t op : {OP_GET_GLOBAL, OP_SET_GLOBAL}) {
        ASSERT_EQ(RunFunction(Function({Op(OP_NIL), Op(op), N(3), Op(OP_NIL), Op(OP_RETURN)})), kRunRuntimeError);
        EXPECT_EQ(ErrorShorts(), std::vector<std::string>{"1: Undefined variable. script \n"});
    }
}

TEST_P(VmChunk, JumpsAndLoops) {
    // if (cond) print 99; print 7;
    for (const bool cond : {false, true}) {
        const ScriptValue f = Function({Op(cond ? OP_TRUE : OP_FALSE), Op(OP_JUMP_IF_FALSE), N(3), Op(OP_NUMBER),
                                        N(99), Op(OP_PRINT), Op(OP_POP), Op(OP_NUMBER), N(7), Op(OP_PRINT),
                                        Op(OP_NIL), Op(OP_RETURN)});
        ASSERT_EQ(RunFunction(f), kRunOk);
        EXPECT_EQ(Output(), cond ? "99|7" : "7");
    }
    // var i = 0; while (i < 3) { print i; i = i + 1; }
    std::vector<ScriptValue> code = {Op(OP_NUMBER), N(0)};
    const size_t start = code.size();
    code.insert(code.end(), {Op(OP_GET_LOCAL), N(1), Op(OP_NUMBER), N(3), Op(OP_LESS), Op(OP_JUMP_IF_FALSE), N(0)});
    const size_t exitOperand = code.size() - 1;
    code.insert(code.end(), {Op(OP_POP), Op(OP_GET_LOCAL), N(1), Op(OP_PRINT), Op(OP_GET_LOCAL), N(1), Op(OP_NUMBER),
                             N(1), Op(OP_ADD), Op(OP_SET_LOCAL), N(1), Op(OP_POP), Op(OP_LOOP), N(0)});
    code.back() = N(static_cast<double>(code.size() - start));
    code[exitOperand] = N(static_cast<double>(code.size() - exitOperand - 1));
    code.insert(code.end(), {Op(OP_POP), Op(OP_NIL), Op(OP_RETURN)});
    ASSERT_EQ(RunFunction(Function(code)), kRunOk);
    EXPECT_EQ(Output(), "0|1|2");
    // A jump forward over a plain jump.
    ASSERT_EQ(RunFunction(Function({Op(OP_JUMP), N(3), Op(OP_NUMBER), N(1), Op(OP_PRINT), Op(OP_NUMBER), N(2),
                                    Op(OP_PRINT), Op(OP_NIL), Op(OP_RETURN)})),
              kRunOk);
    EXPECT_EQ(Output(), "2");
}

TEST_P(VmChunk, ElementsThatNameNoOpcodeAreSkipped) {
    const ScriptValue f = Function({Op(OP_NUMBER), N(1), Op(55), Op(-1), N(2.5), ScriptValue(), ScriptValue("abc"),
                                    ScriptValue(""), Array({}), N(std::nan("")),
                                    // Near-integral reals and strings that start with digits do match.
                                    N(6.000005), Op(OP_NUMBER), N(2), ScriptValue("6x"), Op(OP_NIL), Op(OP_RETURN)});
    ASSERT_EQ(RunFunction(f), kRunOk);
    EXPECT_EQ(Output(), "1|2");
}

TEST_P(VmChunk, CallsOfClosuresAndNatives) {
    const ScriptValue add = Function({Op(OP_GET_LOCAL), N(1), Op(OP_GET_LOCAL), N(2), Op(OP_ADD), Op(OP_RETURN)}, 2, "add");
    const ScriptValue main = Function({Op(OP_CLOSURE), add, Op(OP_NUMBER), N(1), Op(OP_NUMBER), N(2), Op(OP_CALL), N(2),
                                       Op(OP_PRINT), Op(OP_NIL), Op(OP_RETURN)});
    ASSERT_EQ(RunFunction(main), kRunOk);
    EXPECT_EQ(Output(), "3");
    // The wrong count is reported at the call, before the frame exists.
    const ScriptValue wrong = Function({Op(OP_CLOSURE), add, Op(OP_NUMBER), N(1), Op(OP_CALL), N(1), Op(OP_NIL),
                                        Op(OP_RETURN)});
    ASSERT_EQ(RunFunction(wrong), kRunRuntimeError);
    EXPECT_EQ(ErrorShorts(), std::vector<std::string>{"1: Expected 2 arguments, but got 1 script \n"});
    // A native gets its arguments in order and its result replaces the callee and the arguments.
    const ScriptValue native = New(f_ObjNative, {ScriptValue(lang::f_string.id)});
    const ScriptValue callNative = Function({Op(OP_CONSTANT), native, Op(OP_NUMBER), N(12), Op(OP_CALL), N(1),
                                             Op(OP_STRING), ScriptValue("!"), Op(OP_ADD), Op(OP_PRINT), Op(OP_NIL),
                                             Op(OP_RETURN)});
    ASSERT_EQ(RunFunction(callNative), kRunOk);
    EXPECT_EQ(Output(), "12!");
    // Nine arguments are too many for a native: two console lines, the result undefined.
    std::vector<ScriptValue> nine = {Op(OP_CONSTANT), native};
    for (int i = 0; i < 9; ++i) nine.insert(nine.end(), {Op(OP_NUMBER), N(i)});
    nine.insert(nine.end(), {Op(OP_CALL), N(9), Op(OP_PRINT), Op(OP_NIL), Op(OP_RETURN)});
    ASSERT_EQ(RunFunction(Function(nine)), kRunOk);
    EXPECT_EQ(Output(), "Error at Native function|> Too many arguments.|undefined");
}

TEST_P(VmChunk, ClosuresUpvaluesAndGlobalStoresRunAlikeDecodedAndNot) {
    // The decoded path runs closures, upvalue reads and global stores itself; each chunk gives the
    // same output, errors and heights both ways.
    auto withUpvalues = [&](const std::vector<ScriptValue>& code, int count, const char* name) {
        const ScriptValue function = Keep(Function(code, 0, name));
        ScriptEntry::SetField(function, v_upvalueCount, ScriptValue(count));
        return function;
    };
    // Slots 1 and 2 captured: inner adds them.
    const ScriptValue inner = withUpvalues(
        {Op(OP_GET_UPVALUE), N(0), Op(OP_GET_UPVALUE), N(1), Op(OP_ADD), Op(OP_RETURN)}, 2, "inner");
    // mid passes its own upvalue 0 on to the closure it makes and calls.
    const ScriptValue passOn = withUpvalues({Op(OP_GET_UPVALUE), N(0), Op(OP_RETURN)}, 1, "passOn");
    const ScriptValue mid =
        withUpvalues({Op(OP_CLOSURE), passOn, N(0), N(0), Op(OP_CALL), N(0), Op(OP_RETURN)}, 1, "mid");
    // Reads an upvalue its closure does not have.
    const ScriptValue outside = withUpvalues({Op(OP_GET_UPVALUE), N(3), Op(OP_RETURN)}, 0, "outside");
    // upvalueCount "2": the closure is made by its constructor.
    const ScriptValue oddCount = Keep(Function({Op(OP_GET_UPVALUE), N(1), Op(OP_RETURN)}, 0, "odd"));
    ScriptEntry::SetField(oddCount, v_upvalueCount, ScriptValue("2"));
    struct ChunkCase {
        std::vector<ScriptValue> code;
        const char* output;
        const char* error = ""; // the start of the first error's text
    };
    const ChunkCase chunks[] = {
        {{Op(OP_NUMBER), N(5), Op(OP_NUMBER), N(7), Op(OP_CLOSURE), inner, N(1), N(1), N(1), N(2),
          Op(OP_CALL), N(0), Op(OP_PRINT), Op(OP_NIL), Op(OP_RETURN)},
         "12"},
        {{Op(OP_STRING), ScriptValue("held"), Op(OP_CLOSURE), mid, N(1), N(1), Op(OP_CALL), N(0),
          Op(OP_PRINT), Op(OP_NIL), Op(OP_RETURN)},
         "held"},
        // A closure in a loop, each one called: 0 + 1 + 2.
        {{Op(OP_NUMBER), N(0), Op(OP_NUMBER), N(0), Op(OP_GET_LOCAL), N(2), Op(OP_NUMBER), N(3), Op(OP_LESS),
          Op(OP_JUMP_IF_FALSE), N(23), Op(OP_POP), Op(OP_GET_LOCAL), N(1), Op(OP_CLOSURE), passOn, N(1), N(2),
          Op(OP_CALL), N(0), Op(OP_ADD), Op(OP_SET_LOCAL), N(1), Op(OP_POP), Op(OP_GET_LOCAL), N(2), Op(OP_NUMBER),
          N(1), Op(OP_ADD), Op(OP_SET_LOCAL), N(2), Op(OP_POP), Op(OP_LOOP), N(30), Op(OP_POP), Op(OP_GET_LOCAL),
          N(1), Op(OP_PRINT), Op(OP_NIL), Op(OP_RETURN)},
         "3"},
        {{Op(OP_NUMBER), N(1), Op(OP_NUMBER), N(2), Op(OP_CLOSURE), oddCount, N(1), N(1), N(1), N(2),
          Op(OP_CALL), N(0), Op(OP_PRINT), Op(OP_NIL), Op(OP_RETURN)},
         "2"},
        // Errors: the upvalue operands run past the code's end, a captured slot outside the stack,
        // an upvalue the closure does not have.
        {{Op(OP_NUMBER), N(1), Op(OP_CLOSURE), inner, N(1), N(1), N(1)},
         "",
         "1: Variable Index [7] out of range [7] script"},
        {{Op(OP_CLOSURE), inner, N(1), N(0), N(1), N(9), Op(OP_NIL), Op(OP_RETURN)},
         "",
         "1: index out of bounds request 9 maximum size is 2 script"},
        {{Op(OP_CLOSURE), outside, Op(OP_CALL), N(0), Op(OP_NIL), Op(OP_RETURN)},
         "",
         "1: index out of bounds request 3 maximum size is 0 outside"},
        // Global stores: a number, then a string over it, then a global past the table's end.
        {{Op(OP_NUMBER), N(1), Op(OP_DEFINE_GLOBAL), N(0), Op(OP_STRING), ScriptValue("s"), Op(OP_SET_GLOBAL), N(0),
          Op(OP_POP), Op(OP_GET_GLOBAL), N(0), Op(OP_PRINT), Op(OP_NUMBER), N(2), Op(OP_SET_GLOBAL), N(0),
          Op(OP_GET_GLOBAL), N(0), Op(OP_ADD), Op(OP_PRINT), Op(OP_NUMBER), N(3), Op(OP_SET_GLOBAL), N(1),
          Op(OP_NIL), Op(OP_RETURN)},
         "s|4",
         "1: Undefined variable. script"},
        {{Op(OP_SET_GLOBAL), N(0), Op(OP_NIL), Op(OP_RETURN)}, "", "1: Undefined variable. script"},
    };
    for (const ChunkCase& c : chunks) {
        const ScriptValue main = Keep(Function(c.code));
        std::vector<std::string> outputs, errors;
        std::vector<int> heights;
        for (const bool decoded : {true, false}) {
            CallGlobal(v_EmptyErrors, {});
            vm = std::make_unique<VirtualMachine>();
            vm->SetDecoding(decoded);
            printedBefore = ConsoleLines().size();
            vm->Execute(main);
            outputs.push_back(Output());
            std::string shorts;
            for (const std::string& e : ErrorShorts())
                shorts += e + "|";
            errors.push_back(shorts);
            heights.push_back(vm->StackTop() * 10000 + vm->FrameCount());
        }
        SCOPED_TRACE(testing::Message()
                     << "chunk of " << c.code.size() << " elements: " << outputs[1] << " / " << errors[1]);
        EXPECT_EQ(outputs[1], c.output);
        EXPECT_EQ(errors[1].substr(0, std::string(c.error).size()), c.error);
        EXPECT_EQ(errors[1].empty(), *c.error == '\0');
        EXPECT_EQ(outputs[0], outputs[1]);
        EXPECT_EQ(errors[0], errors[1]);
        EXPECT_EQ(heights[0], heights[1]);
    }
}

TEST_P(VmChunk, RuntimeErrorLinesComeFromEachFramesChunk) {
    // g fails on its line 12; the script calls it on line 20.
    const ScriptValue g = Function({Op(OP_NIL), Op(OP_NEGATE), Op(OP_RETURN)}, 0, "g", {11, 12, 12});
    const ScriptValue main = Function({Op(OP_CLOSURE), g, Op(OP_CALL), N(0), Op(OP_NIL), Op(OP_RETURN)}, 0, nullptr,
                                      {19, 19, 20, 20, 21, 21});
    ASSERT_EQ(RunFunction(main), kRunRuntimeError);
    EXPECT_EQ(ErrorShorts(), (std::vector<std::string>{"12: Operands must be numbers. g \n",
                                                        "20: Operands must be numbers. g \n script \n"}));
}

struct OperatorCase {
    int64_t op;
    ScriptValue a, b;    // b unused for the one-operand opcodes
    uint32_t kind;       // the result's kind; VALUE_UNSET for "Operands must be numbers."
    double value;
};

TEST_P(VmChunk, OperatorResultKindsAndValues) {
    const ScriptValue i7 = Int64(7), i2 = Int64(2), s("s"), nil;
    const double kMin = -9223372036854775808.0;
    const OperatorCase cases[] = {
        {OP_ADD, N(1.5), N(2), VALUE_REAL, 3.5},
        {OP_ADD, i7, i2, VALUE_INT64, 9},
        {OP_ADD, i7, N(0.5), VALUE_REAL, 7.5},
        {OP_ADD, nil, N(1), VALUE_UNSET, 0},
        {OP_SUBTRACT, i2, i7, VALUE_INT64, -5},
        {OP_SUBTRACT, N(1), s, VALUE_UNSET, 0},
        {OP_MULTIPLY, i7, i2, VALUE_INT64, 14},
        {OP_MULTIPLY, N(2), N(0.25), VALUE_REAL, 0.5},
        {OP_DIVIDE, N(7), N(2), VALUE_REAL, 3.5},
        {OP_MODULO, N(7), N(3), VALUE_REAL, 1},
        {OP_INTEGER_DIVIDE, N(-7), N(2), VALUE_REAL, -3},
        {OP_INTEGER_DIVIDE, N(7.9), N(2.9), VALUE_REAL, 3},
        {OP_POWER, N(2), N(10), VALUE_REAL, 1024},
        {OP_POWER, s, N(10), VALUE_UNSET, 0},
        {OP_BITWISE_AND, N(6), N(3), VALUE_INT64, 2},
        {OP_BITWISE_OR, N(6), N(3), VALUE_INT64, 7},
        {OP_BITWISE_XOR, N(6), N(3), VALUE_INT64, 5},
        {OP_BITWISE_XOR, N(1e19), N(0), VALUE_INT64, kMin},
        {OP_BITWISE_XOR, N(std::nan("")), N(0), VALUE_INT64, kMin},
        {OP_SHIFT_LEFT, N(1), N(64), VALUE_INT64, 1},
        {OP_SHIFT_LEFT, N(1), N(-1), VALUE_INT64, kMin},
        {OP_SHIFT_RIGHT, N(-5), N(1), VALUE_INT64, -3},
        {OP_SHIFT_RIGHT, N(10), N(65), VALUE_INT64, 5},
        {OP_SHIFT_RIGHT, N(1), s, VALUE_UNSET, 0},
        {OP_LOGICAL_AND, N(0.6), N(2), VALUE_REAL, 1},
        {OP_LOGICAL_AND, N(0.5), N(2), VALUE_REAL, 0},
        {OP_LOGICAL_OR, N(0), N(2), VALUE_REAL, 1},
        {OP_LOGICAL_XOR, N(1), N(1), VALUE_REAL, 0},
        {OP_LOGICAL_XOR, N(1), nil, VALUE_UNSET, 0},
        {OP_EQUAL, N(1.000005), N(1), VALUE_REAL, 1},
        {OP_EQUAL, ScriptValue("1"), N(1), VALUE_REAL, 1},
        {OP_EQUAL, N(1), nil, VALUE_REAL, 0},
        {OP_NOT_EQUAL, s, N(1), VALUE_REAL, 1},
        {OP_GREATER, N(1.00002), N(1), VALUE_REAL, 1},
        {OP_GREATER, N(1.000005), N(1), VALUE_REAL, 0},
        {OP_GREATER, s, s, VALUE_UNSET, 0},
        {OP_LESS, N(1), N(2), VALUE_REAL, 1},
        {OP_GREATER_EQUAL, N(2), N(2), VALUE_REAL, 1},
        {OP_LESS_EQUAL, N(3), N(2), VALUE_REAL, 0},
        {OP_LESS_EQUAL, nil, N(2), VALUE_UNSET, 0},
    };
    for (const OperatorCase& c : cases) {
        const ScriptValue f = Function({Op(OP_CONSTANT), c.a, Op(OP_CONSTANT), c.b, Op(c.op), Op(OP_DEFINE_GLOBAL),
                                        N(0), Op(OP_NIL), Op(OP_RETURN)});
        const int64_t result = RunFunction(f);
        const std::string label = "opcode " + std::to_string(c.op) + " on " + Element(c.a) + ", " +
                                  Element(c.b);
        if (c.kind == VALUE_UNSET) {
            EXPECT_EQ(result, kRunRuntimeError) << label;
            EXPECT_EQ(ErrorShorts(), std::vector<std::string>{"1: Operands must be numbers. script \n"}) << label;
            continue;
        }
        ASSERT_EQ(result, kRunOk) << label;
        const ScriptValue r = Global0();
        EXPECT_EQ(r.Kind(), c.kind) << label;
        if (r.Kind() == VALUE_INT64)
            EXPECT_EQ(static_cast<double>(r.Raw().i64), c.value) << label;
        else
            EXPECT_EQ(r.Real(), c.value) << label;
    }
}

TEST_P(VmChunk, OneOperandOpcodes) {
    const OperatorCase cases[] = {
        {OP_NEGATE, Int64(5), {}, VALUE_REAL, -5},
        {OP_NEGATE, ScriptValue("5"), {}, VALUE_UNSET, 0},
        {OP_NOT, N(0.5), {}, VALUE_REAL, 1},
        {OP_NOT, N(2), {}, VALUE_REAL, 0},
        {OP_NOT, ScriptValue(), {}, VALUE_UNSET, 0},
        {OP_BITWISE_NOT, N(5.9), {}, VALUE_INT64, -6},
        {OP_BITWISE_NOT, ScriptValue("x"), {}, VALUE_UNSET, 0},
    };
    for (const OperatorCase& c : cases) {
        const ScriptValue f = Function({Op(OP_CONSTANT), c.a, Op(c.op), Op(OP_DEFINE_GLOBAL), N(0), Op(OP_NIL),
                                        Op(OP_RETURN)});
        const int64_t result = RunFunction(f);
        const std::string label = "opcode " + std::to_string(c.op) + " on " + Element(c.a);
        if (c.kind == VALUE_UNSET) {
            EXPECT_EQ(result, kRunRuntimeError) << label;
            continue;
        }
        ASSERT_EQ(result, kRunOk) << label;
        const ScriptValue r = Global0();
        EXPECT_EQ(r.Kind(), c.kind) << label;
        EXPECT_EQ(r.Kind() == VALUE_INT64 ? static_cast<double>(r.Raw().i64) : r.Real(), c.value) << label;
    }
}

TEST_P(VmChunk, AnArrayAsAConditionIsARuntimeError) {
    const ScriptValue f = Function({Op(OP_CONSTANT), Array({}), Op(OP_JUMP_IF_FALSE), N(0), Op(OP_NIL), Op(OP_RETURN)});
    ASSERT_EQ(RunFunction(f), kRunRuntimeError);
    EXPECT_EQ(ErrorShorts(), std::vector<std::string>{"1: bool argument is array script \n"});
    EXPECT_EQ(vm->StackTop(), 0);
}

TEST_P(VmChunk, CodeThatRunsOffItsEndIsARuntimeError) {
    // Also when a call is the code's last instruction: its frame goes on past the end once the callee
    // has returned (a closure, a native).
    const ScriptValue none = Keep(Function({Op(OP_NIL), Op(OP_RETURN)}, 0, "none"));
    const ScriptValue native = Keep(New(f_ObjNative, {ScriptValue(lang::f_string.id)}));
    const std::vector<ScriptValue> codes[] = {
        {Op(OP_NIL)},
        {Op(OP_CLOSURE), none, Op(OP_CALL), N(0)},
        {Op(OP_NUMBER), N(1), Op(OP_CLOSURE), none, Op(OP_CALL), N(0)},
        {Op(OP_CONSTANT), native, Op(OP_NUMBER), N(12), Op(OP_CALL), N(1)},
    };
    for (const std::vector<ScriptValue>& code : codes) {
        ASSERT_EQ(RunFunction(Function(code)), kRunRuntimeError) << code.size();
        ASSERT_EQ(ErrorShorts().size(), 1u) << code.size();
        EXPECT_NE(ErrorShorts()[0].find("out of range"), std::string::npos) << ErrorShorts()[0];
    }
}

// The built-ins the machine calls are looked up when a machine is made, not per instruction.

// Hides the built-in `power` from look-ups by name while it lives (its table entry stays, renamed).
class PowerHidden {
public:
    PowerHidden() {
        int32_t id = -1;
        if (Code_Function_Find("power", &id) && id >= 0 && id < kFirstScriptFunctionId)
            m_entry = const_cast<BuiltinFunction*>(Code_Function_GetEntry(id));
        if (m_entry) m_entry->name[0] = '_';
    }
    ~PowerHidden() {
        if (m_entry) m_entry->name[0] = 'p';
    }
    bool Hidden() const { return m_entry != nullptr; }

private:
    BuiltinFunction* m_entry = nullptr;
};

void FortyTwo(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) { result = RValue_MakeReal(42); }

// 2 ** 3 printed.
ScriptValue PowerCode(VmChunk& t) {
    return t.FunctionOf({Op(OP_NUMBER), N(2), Op(OP_NUMBER), N(3), Op(OP_POWER), Op(OP_PRINT), Op(OP_NIL),
                         Op(OP_RETURN)});
}

TEST_P(VmChunk, AMachineMadeWithoutALanguageBuiltinIsAClearError) {
    NameIdRef* const refs[] = {&f_string, &f_new, &f_newArray};
    for (NameIdRef* ref : refs) {
        const int32_t saved = ref->id;
        ref->id = -1;
        std::string message;
        try {
            VirtualMachine machine;
        } catch (const ScriptRuntimeError& e) {
            message = e.what();
        }
        ref->id = saved;
        EXPECT_NE(message.find("language scripts are not loaded"), std::string::npos) << saved;
    }
    VirtualMachine machine; // the restored ids make a machine again
    EXPECT_EQ(machine.StackTop(), 0);
}

TEST_P(VmChunk, PowerMissingWhenTheMachineStartsIsARuntimeErrorOfItsOpcode) {
    CallGlobal(v_EmptyErrors, {});
    std::unique_ptr<VirtualMachine> without;
    {
        PowerHidden hidden;
        ASSERT_TRUE(hidden.Hidden());
        without = std::make_unique<VirtualMachine>();
    }
    // `power` is back in the table, but the machine looked it up only when it was made.
    ASSERT_EQ(without->Execute(PowerCode(*this)), kRunRuntimeError);
    EXPECT_EQ(ErrorShorts(), std::vector<std::string>{"1: The built-in power is not available. script \n"});
    EXPECT_EQ(without->StackTop(), 0);
    EXPECT_EQ(without->FrameCount(), 0);
    // A machine made now finds it.
    ASSERT_EQ(RunFunction(PowerCode(*this)), kRunOk);
    EXPECT_EQ(Output(), "8");
}

TEST_P(VmChunk, PowerIsCalledThroughTheTableEntryFoundAtStart) {
    // The machine keeps the entry's id, not its body: a body given to the entry after the machine
    // started is the one the opcode calls.
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("power", &id));
    BuiltinFunctionPtr original = nullptr;
    Code_Function_GetEx(id, nullptr, &original, nullptr);
    ASSERT_NE(original, nullptr);
    CallGlobal(v_EmptyErrors, {});
    vm = std::make_unique<VirtualMachine>();
    printedBefore = ConsoleLines().size();
    Code_Function_Replace("power", FortyTwo);
    const int64_t result = vm->Execute(PowerCode(*this));
    Code_Function_Replace("power", original);
    ASSERT_EQ(result, kRunOk);
    EXPECT_EQ(Output(), "42");
}

// The run in the script call stack.

// The call-stack texts of an engine error, innermost first.
std::vector<std::string> StackOf(const PLTWCException& e) {
    std::vector<std::string> out;
    const RValue* texts = e.Value().obj->PeekSlot(Code_Variable_Find("stacktrace"));
    const RefDynamicArrayOfRValue* array = texts ? RValue_GetArray(texts) : nullptr;
    for (int32_t i = 0; array && i < array->length; ++i)
        out.emplace_back(RValue_GetCString(&array->items[i]));
    return out;
}

// The call stack of the last engine error RaiseAndRecord raised.
std::vector<std::string> g_raisedStack;

void RaiseAndRecord() {
    try {
        Error_Runtime("raised inside the run");
    } catch (const PLTWCException& e) {
        g_raisedStack = StackOf(e);
        throw;
    }
}
void RaisingBuiltin(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { RaiseAndRecord(); }
void RaisingNative(PLObjectBase*, const RValue&, int, const RValue*, RValue&) { RaiseAndRecord(); }

TEST_P(VmChunk, EngineErrorsInsideARunShowTheRunAndItsLineInTheirCallStack) {
    const std::string run = kRunScriptName;
    BuiltinFunctionPtr power = nullptr;
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("power", &id));
    Code_Function_GetEx(id, nullptr, &power, nullptr);
    const ScriptValue native = New(f_ObjNative, {ScriptValue(0)});
    const ScriptValue callNative =
        Keep(Function({Op(OP_CONSTANT), native, Op(OP_CALL), N(0), Op(OP_NIL), Op(OP_RETURN)}));
    const ScriptValue front = Keep(New(f_VirtualMachine, {}));
    const struct {
        const char* where;
        std::vector<std::string> stack;
        std::function<int64_t()> act; // the run's result
    } cases[] = {
        // The built-in of opcode 31 (power), whose body keeps its one line.
        {"power", {run + " (line 302)"}, [&] { return RunFunction(PowerCode(*this)); }},
        // A native called by opcode 54, which has no line of its own: the dispatch line stays.
        {"native", {run + " (line 273)"}, [&] { return RunFunction(callNative); }},
        // The run inside the front's execute: the front's script is the next record outward.
        {"front",
         {run + " (line 302)", "twc_Script_VirtualMachine_execute (line 0)"},
         [&] { return CallMethod(front, v_execute, {PowerCode(*this)}).Raw().i64; }},
    };
    Code_Function_Replace("power", RaisingBuiltin);
    SetNativeCaller(RaisingNative);
    for (const auto& c : cases) {
        g_raisedStack.clear();
        CallGlobal(v_EmptyErrors, {});
        // The error becomes a runtime error of the program, as every engine error inside a run does.
        EXPECT_EQ(c.act(), kRunRuntimeError) << c.where;
        EXPECT_EQ(ErrorShorts(), std::vector<std::string>{"1: raised inside the run script \n"}) << c.where;
        EXPECT_EQ(g_raisedStack, c.stack) << c.where;
        EXPECT_EQ(ScriptStack_Head(), nullptr) << c.where; // unlinked when the run ends
    }
    SetNativeCaller(console::NativeExecute);
    Code_Function_Replace("power", power);
    // A run with no frame fails while it sets up, and the error leaves the run.
    vm = std::make_unique<VirtualMachine>();
    std::vector<std::string> stack;
    try {
        vm->Run();
    } catch (const PLTWCException& e) {
        stack = StackOf(e);
    }
    EXPECT_EQ(stack, std::vector<std::string>{run + " (line 270)"});
    EXPECT_EQ(ScriptStack_Head(), nullptr);
}

} // namespace
