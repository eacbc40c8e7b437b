// Shared fixture of the bytecode interpreter's tests: a built-in table with test built-ins, a string
// table, a global object, and operands pushed by type (typed constants, or values of any kind through
// a built-in that returns them).
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/value_conversion.h"
#include "engine/library/debug_callstack.h"
#include "tests/support/bytecode_assembler.h"
#include "tests/support/error_of.h"
#include "tests/support/object_runtime_calls.h"

namespace vmtest {

using namespace vm;

// The string table that push of type 6 names.
inline const char* const kStrings[] = {"ab", "cd", "2.9", "10", "abc", "12abc", "3", "true", "x"};
enum StringIndex { kAb, kCd, kTwoNine, kTen, kAbc, kTwelveAbc, kThree, kTrue, kX };

// Values that the built-in "test_value" returns by index (copies).
inline std::vector<RValue>& Values() {
    static std::vector<RValue> values;
    return values;
}

inline void F_TestValue(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_FreeToUndefined(&result);
    RValue_Copy(&result, &Values()[static_cast<size_t>(RValue_ToInt32(&args[0]))]);
}
// The number of arguments and their sum as reals: argc * 1000 + sum.
inline void F_TestCount(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    double sum = 0;
    for (int k = 0; k < argc; ++k) sum += RValue_ToReal(&args[k]);
    RValue_SetReal(&result, argc * 1000 + sum);
}
// Raises a runtime error.
inline void F_TestRaise(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { Error_Runtime("raised by a built-in"); }
// self as an object value.
inline void F_TestSelf(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    RValue_SetObject(&result, self);
}

// The selves that test_record saw, in order.
inline std::vector<PLObjectBase*>& Recorded() {
    static std::vector<PLObjectBase*> recorded;
    return recorded;
}
inline void F_TestRecord(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue*) { Recorded().push_back(self); }
// A copy of its first argument, read without looking at the count (as many variadic bodies read theirs).
inline void F_TestFirst(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_FreeToUndefined(&result);
    RValue_Copy(&result, &args[0]);
}

// Built-in ids of the fixture.
enum BuiltinId { kTestValue, kTestCount, kTestRaise, kTestSelf, kCallstack, kTestRecord, kTestFirst };

// An operand: a typed constant, or (type 5) a value returned by test_value.
struct Item {
    uint32_t type;
    double d = 0;
    int64_t n = 0;
    int32_t stringIndex = 0;
    RValue value = RValue_MakeUndefined();
    const char* text = nullptr; // a string value with this text, made when pushed
};
inline Item D(double d) { return Item{kTypeDouble, d}; }
inline Item F(float f) { return Item{kTypeFloat, f}; }
inline Item I(int32_t n) { return Item{kTypeInt32, 0, n}; }
inline Item L(int64_t n) { return Item{kTypeInt64, 0, n}; }
inline Item B(int32_t b) { return Item{kTypeBool, 0, b}; }
inline Item S(StringIndex s) { return Item{kTypeString, 0, 0, s}; }
inline Item V(RValue v) { return Item{kTypeValue, 0, 0, 0, v}; }
inline Item VReal(double d) { return V(RValue_MakeReal(d)); }
inline Item VInt(int32_t n) { return V(RValue_MakeInt32(n)); }
inline Item VInt64(int64_t n) { return V(RValue_MakeInt64(n)); }
inline Item VBool(bool b) {
    RValue v = RValue_MakeReal(b ? 1.0 : 0.0);
    v.kind = VALUE_BOOL;
    return V(v);
}
inline Item VUndefined() { return V(RValue_MakeUndefined()); }
// A string value, made when it is pushed.
inline Item VString(const char* text) {
    Item item{kTypeValue};
    item.text = text;
    return item;
}

inline void Push(bc::Assembler& a, const Item& item) {
    switch (item.type) {
    case kTypeDouble: a.PushD(item.d); break;
    case kTypeFloat: a.PushF(static_cast<float>(item.d)); break;
    case kTypeInt32: a.PushInt(static_cast<int32_t>(item.n)); break;
    case kTypeInt64: a.PushL(item.n); break;
    case kTypeBool: a.PushB(static_cast<int32_t>(item.n)); break;
    case kTypeString: a.PushS(item.stringIndex); break;
    default: {
        Values().push_back(item.value);
        if (item.text) RValue_InitString(&Values().back(), item.text);
        a.PushI(static_cast<int16_t>(Values().size() - 1)).Conv(kTypeInt32, kTypeValue).Call(kTestValue, 1);
    }
    }
}

// A value as the tables write it: "real 3.5", "int32 3", "int64 3", "bool 1", "string ab", "undefined".
inline std::string Describe(const RValue& v) {
    char text[128];
    switch (v.Kind()) {
    case VALUE_REAL: std::snprintf(text, sizeof text, "real %.17g", v.real); break;
    case VALUE_INT32: std::snprintf(text, sizeof text, "int32 %d", v.i32); break;
    case VALUE_INT64: std::snprintf(text, sizeof text, "int64 %" PRId64, v.i64); break;
    case VALUE_BOOL: std::snprintf(text, sizeof text, "bool %g", v.real); break;
    case VALUE_STRING: return std::string("string ") + (v.str && v.str->text ? v.str->text : "");
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_ARRAY: return "array";
    case VALUE_OBJECT: return "object";
    default: std::snprintf(text, sizeof text, "kind %u", v.Kind()); break;
    }
    return text;
}

// Runs the code and describes what it leaves, or gives the message of the error it raises.
inline std::string Outcome(CCode* code, std::vector<RValue> arguments = {}, PLObjectBase* self = nullptr) {
    std::string outcome;
    const std::string error = ErrorOf([&] {
        RValue result = bc::Run(code, arguments, self);
        outcome = Describe(result);
        RValue_FreeToUndefined(&result);
    });
    return error == "<no error>" ? outcome : "error: " + error;
}
inline std::string Outcome(const bc::Assembler& a, int32_t locals = 0) {
    bc::Code code("test_code", a, locals);
    return Outcome(code.get());
}

// Runs the code with the object runtime's throwers in mind: what it leaves, a thrown error object as
// "name: message", another thrown value as "thrown <value>", any other runtime error as "error: <text>".
inline std::string OutcomeOrThrown(CCode* code) {
    try {
        RValue result = bc::Run(code);
        const std::string text = Describe(result);
        RValue_FreeToUndefined(&result);
        return text;
    } catch (const PLTWCException& e) {
        const RValue& v = e.Value();
        if (v.Kind() != VALUE_OBJECT || !v.obj) return "thrown " + Describe(v);
        if (v.obj->className && std::string(v.obj->className) == "Error")
            return jsrt::Read(v.obj, "name") + ": " + jsrt::Read(v.obj, "message");
        return std::string("error: ") + e.what();
    } catch (const ScriptRuntimeError& e) {
        return std::string("error: ") + e.what();
    }
}

class VMTest : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_FreeAll();
        Code_Function_Add("test_value", F_TestValue, 1);
        Code_Function_Add("test_count", F_TestCount, -1);
        Code_Function_Add("test_raise", F_TestRaise, 0);
        Code_Function_Add("test_self", F_TestSelf, 0);
        Code_Function_Add("debug_get_callstack", F_DebugGetCallstack, -1);
        Code_Function_Add("test_record", F_TestRecord, 0);
        Code_Function_Add("test_first", F_TestFirst, -1);
        Recorded().clear();
        VM_SetStringSource([](int32_t index) { return kStrings[index]; },
                           static_cast<int32_t>(sizeof kStrings / sizeof kStrings[0]));
        Script_Init();
        Variable_CreateGlobalObject(8);
    }
    void TearDown() override {
        for (RValue& v : Values()) RValue_FreeToUndefined(&v);
        Values().clear();
        Script_Free();
        Variable_ClearGlobalObject();
        VM_SetStringSource(nullptr, 0);
        Code_Function_FreeAll();
        EXPECT_EQ(VM_StackBlocksInUse(), 0);
    }
};

} // namespace vmtest
