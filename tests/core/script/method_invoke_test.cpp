// Calls of bytecode methods from native code (Method_Invoke and accessor calls): the call's locals
// reach the method's environment, the arguments are padded up to the method's "length", and the
// locals outlive the call when the code's flags say so.

#include "engine/core/script/invocation.h"

#include <functional>
#include <string>
#include <vector>

#include "engine/core/code/code_records.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/script/accessors.h"
#include "tests/core/code/vm_test_support.h"

namespace {

using namespace vmtest;

constexpr int32_t kOuterVariable = 100001; // slot 1 of a locals object

// The locals object of the run that called test_locals last.
PLObjectBase* g_seenLocals = nullptr;
void F_TestLocals(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    g_seenLocals = VM_CurrentState() ? VM_CurrentState()->locals : nullptr;
}

class MethodInvoke : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        Code_Function_Add("test_locals", F_TestLocals, 0); // the next id after the fixture's
        RValue_NewStruct(&m_self);
        Values().push_back(m_self);
        g_seenLocals = nullptr;
    }

    // A method running the body as a script (bound to a struct), with "length" when declared is >= 0.
    CScriptRef* MakeMethod(const bc::Assembler& body, double declared = -1, uint32_t flags = 0) {
        RValue method = RValue_MakeUndefined();
        EXPECT_TRUE(Method_MakeFromFunctionId(&method, &m_self, bc::AddScript("method", body, 2, 0, flags)));
        Values().push_back(method);
        auto* ref = static_cast<CScriptRef*>(method.obj);
        if (declared >= 0) ref->AddReal("length", declared, 0);
        return ref;
    }

    // Calls the method through Method_Invoke; describes its result or the error it raised.
    std::string Invoke(CScriptRef* method, std::vector<RValue>& args) {
        std::string outcome;
        const std::string error = ErrorOf([&] {
            RValue result = RValue_MakeUndefined();
            EXPECT_EQ(Method_Invoke(m_self.obj, m_self.obj, &result, method, static_cast<int>(args.size()),
                                    args.empty() ? nullptr : args.data()),
                      0);
            outcome = Describe(result);
            RValue_FreeToUndefined(&result);
        });
        return error == "<no error>" ? outcome : "error: " + error;
    }

    // Calls the method as a method value from bytecode with `args` (reals); describes its result or
    // the error it raised.
    std::string CallFromBytecode(CScriptRef* method, const std::vector<RValue>& args) {
        bc::Assembler caller;
        for (size_t i = args.size(); i-- > 0;) caller.PushD(args[i].real).Conv(kTypeDouble, kTypeValue);
        caller.PushI(-4).Conv(kTypeInt32, kTypeValue); // no instance: the bound struct is self
        Values().push_back(RValue_MakeObject(method));
        caller.PushI(static_cast<int16_t>(Values().size() - 1)).Conv(kTypeInt32, kTypeValue).Call(kTestValue, 1);
        caller.CallValue(static_cast<int32_t>(args.size())).Ret(kTypeValue);
        bc::Code code("caller", caller, 0);
        return Outcome(code.get());
    }

    // Reads an accessor whose getter is the method.
    RValue CallGetter(CScriptRef* method) {
        RValue function = RValue_MakeObject(method);
        RValue accessor = RValue_MakeObject(Accessor_Create());
        GCRootScope root(accessor.obj);
        Accessor_StoreFunction(accessor.obj, 0, &function);
        RValue result = RValue_MakeUndefined();
        Accessor_CallGetter(m_self.obj, &result, &accessor);
        return result;
    }

    RValue m_self = RValue_MakeUndefined();
    static constexpr int32_t m_localsBuiltin = kTestFirst + 1;
};

TEST_F(MethodInvoke, AClosureReadsItsEnvironmentOnEveryNativeCallPath) {
    PLObjectBase* environment = Locals_Create(4);
    GCRootScope root(environment);
    environment->Slots()[1] = RValue_MakeReal(64);
    environment->Slots()[2] = RValue_MakeReal(0);
    bc::Assembler body;
    body.PushVar(kScopeEnclosingLocals, kOuterVariable).Ret(kTypeValue);
    CScriptRef* closure = MakeMethod(body);
    closure->scope = RValue_MakeObject(environment);
    // A setter's result is dropped: this one copies the variable to the next one of its environment.
    bc::Assembler copy;
    copy.PushVar(kScopeEnclosingLocals, kOuterVariable).PopVar(kScopeEnclosingLocals, kOuterVariable + 1);
    CScriptRef* setter = MakeMethod(copy);
    setter->scope = RValue_MakeObject(environment);

    const std::pair<const char*, std::function<std::string()>> paths[] = {
        {"Method_Invoke",
         [&] {
             std::vector<RValue> none;
             return Invoke(closure, none);
         }},
        {"an accessor's getter", [&] { return Describe(CallGetter(closure)); }},
        {"an accessor's setter",
         [&] {
             RValue function = RValue_MakeObject(setter);
             RValue accessor = RValue_MakeObject(Accessor_Create());
             GCRootScope accessorRoot(accessor.obj);
             Accessor_StoreFunction(accessor.obj, 1, &function);
             const RValue value = RValue_MakeReal(1);
             Accessor_CallSetter(m_self.obj, &value, &accessor);
             return Describe(environment->Slots()[2]);
         }},
    };
    for (const auto& [what, call] : paths) EXPECT_EQ(call(), "real 64") << what;
}

// A method declaring more parameters than it is passed sees the missing ones as undefined, called from
// native code or from bytecode; a "length" that is no sensible count pads nothing.
TEST_F(MethodInvoke, ArgumentsArePaddedUpToTheMethodsLength) {
    struct Row {
        const char* what;
        double declared; // -1: no "length"
        int argc;
        const char* third; // what the method reads as its third argument
    };
    const Row rows[] = {
        {"fewer than declared", 3, 1, "undefined"},
        {"far fewer than declared", 40, 1, "undefined"},
        {"as many as declared", 3, 3, "real 12"},
        {"more than declared", 2, 3, "real 12"},
        {"no length", -1, 1, "error"},
        {"length past any sensible count", 1e9, 1, "error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        bc::Assembler body;
        body.PushVar(kScopeArgumentByIndex, 2).Ret(kTypeValue);
        CScriptRef* method = MakeMethod(body, row.declared);
        std::vector<RValue> args;
        for (int i = 0; i < row.argc; ++i) args.push_back(RValue_MakeReal(10 + i));
        const std::string fromBytecode = CallFromBytecode(method, args);
        EXPECT_EQ(fromBytecode.substr(0, std::string(row.third).size()), row.third) << fromBytecode;
        const std::string invoked = Invoke(method, args);
        EXPECT_EQ(invoked.substr(0, std::string(row.third).size()), row.third) << invoked;
    }
}

// What the method leaves in the arguments it was passed goes back to the caller's values; what it
// leaves in the padding is released with the padded block (a leak check would see it otherwise).
TEST_F(MethodInvoke, APaddedCallHandsTheArgumentsBack) {
    bc::Assembler body;
    body.PushS(kAb).Conv(kTypeString, kTypeValue).PopVar(kScopeArgumentByIndex, 2);
    body.PushD(5).Conv(kTypeDouble, kTypeValue).PopVar(kScopeArgumentByIndex, 0);
    body.PushVar(kScopeArgumentByIndex, 2).Ret(kTypeValue);
    CScriptRef* method = MakeMethod(body, 3);
    std::vector<RValue> args(1);
    RValue_InitString(&args[0], "old");
    RefString* old = args[0].str;
    old->count += 1; // watched past the call
    EXPECT_EQ(Invoke(method, args), "string ab");
    EXPECT_EQ(Describe(args[0]), "real 5");
    EXPECT_EQ(old->count, 1) << "the call released the value it replaced";
    old->Unref();
}

// The call's locals are released when the call ends unless the code keeps them: its locals outlive it
// (any call), or it builds an arguments object (Method_Invoke only).
TEST_F(MethodInvoke, LocalsOutliveTheCallWhenTheCodeSaysSo) {
    struct Row {
        const char* what;
        uint32_t flags;
        bool keptByInvoke;
        bool keptByGetter;
    };
    const Row rows[] = {
        {"no flag", 0, false, false},
        {"arguments object", kCodeFlagArgumentsObject, true, false},
        {"locals outlive the call", kCodeFlagKeepLocals, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        bc::Assembler body;
        body.Call(m_localsBuiltin, 0).Ret(kTypeValue);
        CScriptRef* method = MakeMethod(body, -1, row.flags);
        const std::pair<bool, std::function<void()>> paths[] = {
            {row.keptByInvoke,
             [&] {
                 std::vector<RValue> none;
                 EXPECT_EQ(Invoke(method, none), "undefined");
             }},
            {row.keptByGetter, [&] { CallGetter(method); }},
        };
        for (const auto& [kept, call] : paths) {
            g_seenLocals = nullptr;
            call();
            ASSERT_NE(g_seenLocals, nullptr);
            // A released locals object has lost its class name.
            EXPECT_EQ(g_seenLocals->className != nullptr, kept);
        }
    }
}

} // namespace
