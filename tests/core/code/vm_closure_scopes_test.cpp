// The closure scopes of the interpreter's variable accesses: the global scope chain (-11), the
// enclosing calls' locals along the scope links (-12), arguments by index of this or an enclosing call
// (-13), and the delete and declare forms of pop on them; and a closure's call linking its locals to
// the closure's environment.

#include "engine/core/code/vm_exec.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/script/arguments_object.h"
#include "tests/core/code/vm_test_support.h"

namespace {

using namespace vmtest;

constexpr int32_t kOuterVariable = 100001; // slot 1 of a locals object

class VMClosureScopes : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        inner = Locals_Create(4);
        outer = Locals_Create(4);
        inner->SetScopeLink(outer);
        GC_PushRoot(outer);
        GC_PushRoot(inner);
    }
    void TearDown() override {
        GC_PopRoots(2);
        VMTest::TearDown();
    }

    // Runs the code with the inner locals object; describes what it leaves or the error it raised.
    std::string Run(const bc::Assembler& a, std::vector<RValue> arguments = {}) {
        bc::Code code("closure_code", a, 4);
        std::string outcome;
        const std::string error = ErrorOf([&] {
            RValue result = RValue_MakeUndefined();
            VM_ExecCode(code.get(), nullptr, nullptr, &result, inner, static_cast<int32_t>(arguments.size()),
                        arguments.empty() ? nullptr : arguments.data());
            outcome = Describe(result);
            RValue_FreeToUndefined(&result);
        });
        for (RValue& v : arguments) RValue_FreeToUndefined(&v);
        return error == "<no error>" ? outcome : "error: " + error;
    }

    static RValue& Slot(PLObjectBase* o, int32_t k) { return o->Slots()[k]; }

    PLObjectBase* inner = nullptr;
    PLObjectBase* outer = nullptr;
};

TEST_F(VMClosureScopes, EnclosingLocalsAreFoundAlongTheScopeLinks) {
    Slot(outer, 1) = RValue_MakeReal(42);
    {
        bc::Assembler a;
        a.PushVar(kScopeEnclosingLocals, kOuterVariable);
        EXPECT_EQ(Run(a), "real 42") << "read through the link";
    }
    {
        bc::Assembler a;
        a.PushD(7).Conv(kTypeDouble, kTypeValue).PopVar(kScopeEnclosingLocals, kOuterVariable);
        EXPECT_EQ(Run(a), "undefined");
        EXPECT_EQ(Describe(Slot(outer, 1)), "real 7") << "written where it was found";
        EXPECT_EQ(Slot(inner, 1).Kind(), VALUE_UNSET) << "the inner locals are not written";
    }
    Slot(inner, 1) = RValue_MakeReal(5);
    {
        bc::Assembler a;
        a.PushVar(kScopeEnclosingLocals, kOuterVariable);
        EXPECT_EQ(Run(a), "real 5") << "the nearest call's variable shadows the outer one";
    }
    {
        bc::Assembler a;
        a.PushVar(kScopeEnclosingLocals, 100003);
        EXPECT_NE(Run(a).find("not set before reading it"), std::string::npos) << "set nowhere";
    }
    {
        bc::Assembler a;
        a.PushVar(kScopeEnclosingLocals, 100009);
        EXPECT_NE(Run(a).find("not set before reading it"), std::string::npos) << "past every slot array";
    }
    {
        bc::Assembler a;
        a.PushD(1).Conv(kTypeDouble, kTypeValue).PopVar(kScopeEnclosingLocals, 100003);
        EXPECT_NE(Run(a).find("Variable set failed"), std::string::npos) << "a store needs a set variable";
    }
}

TEST_F(VMClosureScopes, DeleteHonoursConfigurableAndDeclareMakesUndefined) {
    Slot(outer, 1) = RValue_MakeReal(42);
    Slot(outer, 1).flags &= ~kValueFlagConfigurable;
    {
        bc::Assembler a;
        a.PopVar(kScopeEnclosingLocals, bc::Ref(kOuterVariable), kTypeDelete);
        EXPECT_EQ(Run(a), "bool 0");
        EXPECT_EQ(Describe(Slot(outer, 1)), "real 42") << "not configurable: kept";
    }
    Slot(outer, 1).flags |= kValueFlagConfigurable;
    {
        bc::Assembler a;
        a.PopVar(kScopeEnclosingLocals, bc::Ref(kOuterVariable), kTypeDelete);
        EXPECT_EQ(Run(a), "bool 1");
        EXPECT_EQ(Describe(Slot(outer, 1)), "undefined");
    }
    Slot(outer, 2) = RValue_MakeReal(9);
    {
        // A declaration in this call shadows the enclosing variable from then on.
        bc::Assembler a;
        a.PopVar(kScopeEnclosingLocals, bc::Ref(100002), kTypeUndefined).PushVar(kScopeEnclosingLocals, 100002);
        EXPECT_EQ(Run(a), "undefined");
        EXPECT_EQ(Describe(Slot(outer, 2)), "real 9");
    }
}

TEST_F(VMClosureScopes, ArgumentsByIndexOfThisAndEnclosingCalls) {
    // The enclosing call: its locals' slot 0 holds an object whose slot 1 keeps its arguments.
    PLObjectBase* frame = Locals_Create(2);
    PLObjectBase* arguments = Locals_Create(2);
    Slot(arguments, 0) = RValue_MakeReal(10);
    Slot(arguments, 1) = RValue_MakeReal(20);
    Slot(frame, 1) = RValue_MakeObject(arguments);
    Slot(outer, 0) = RValue_MakeObject(frame);
    const int32_t ownSecond = 1, enclosingSecond = (1 << 8) | 1, twoUp = (2 << 8) | 0;
    {
        bc::Assembler a;
        a.PushVar(kScopeArgumentByIndex, ownSecond);
        EXPECT_EQ(Run(a, {RValue_MakeReal(1), RValue_MakeReal(2)}), "real 2");
    }
    {
        bc::Assembler a;
        a.PushVar(kScopeArgumentByIndex, enclosingSecond);
        EXPECT_EQ(Run(a), "real 20");
    }
    {
        bc::Assembler a;
        a.PushD(5).Conv(kTypeDouble, kTypeValue).PopVar(kScopeArgumentByIndex, enclosingSecond);
        EXPECT_EQ(Run(a), "undefined");
        EXPECT_EQ(Describe(Slot(arguments, 1)), "real 5");
    }
    {
        bc::Assembler a;
        a.PushVar(kScopeArgumentByIndex, twoUp);
        EXPECT_NE(Run(a).find("not set before reading it"), std::string::npos) << "no call two links up";
    }
    {
        bc::Assembler a;
        a.PushD(5).Conv(kTypeDouble, kTypeValue).PopVar(kScopeArgumentByIndex, twoUp);
        EXPECT_EQ(Run(a), "error: Unable to find any instance for argument scope '2 / 0'");
    }
    {
        bc::Assembler a;
        a.PushD(5).Conv(kTypeDouble, kTypeValue).PopVar(kScopeArgumentByIndex, 3);
        EXPECT_EQ(Run(a, {RValue_MakeReal(1)}), "error: Unable to find any instance for argument scope '0 / 3'")
            << "past this call's arguments";
    }
    {
        // An arguments object as calls build it keeps its element store in its property map.
        RValue passed[] = {RValue_MakeReal(30), RValue_MakeReal(40)};
        RValue made = RValue_MakeUndefined();
        Slot(outer, 0) = RValue_MakeObject(JS_CreateArgumentsObject(&made, nullptr, 2, passed, true));
        bc::Assembler a;
        a.PushVar(kScopeArgumentByIndex, enclosingSecond);
        EXPECT_EQ(Run(a), "real 40");
    }
}

TEST_F(VMClosureScopes, TheGlobalScopeChainIsReadAndWritten) {
    const int32_t id = 3; // a slot of the global object
    bc::Assembler write;
    write.PushD(3).Conv(kTypeDouble, kTypeValue).PopVar(kScopeGlobalScoped, id);
    EXPECT_EQ(Run(write), "undefined");
    bc::Assembler read;
    read.PushVar(kScopeGlobalScoped, id);
    EXPECT_EQ(Run(read), "real 3");
    bc::Assembler remove;
    remove.PopVar(kScopeGlobalScoped, bc::Ref(id), kTypeDelete);
    EXPECT_EQ(Run(remove), "bool 1");
}

// A closure called as a method value runs with its own locals linked to the closure's environment.
TEST_F(VMClosureScopes, AClosuresCallLinksItsLocalsToItsEnvironment) {
    bc::Assembler body;
    body.PushVar(kScopeEnclosingLocals, kOuterVariable).Ret(kTypeValue);
    RValue closure = RValue_MakeUndefined();
    RValue holder = RValue_MakeUndefined();
    RValue_NewStruct(&holder); // the closure runs bound to it
    Values().push_back(holder);
    ASSERT_TRUE(Method_MakeFromFunctionId(&closure, &holder, bc::AddScript("closure", body, 2, 0)));
    static_cast<CScriptRef*>(closure.obj)->scope = RValue_MakeObject(outer);
    Slot(outer, 1) = RValue_MakeReal(64);
    Values().push_back(closure);
    bc::Assembler call;
    call.PushI(-4).Conv(kTypeInt32, kTypeValue); // no instance: the bound struct is self
    call.PushI(static_cast<int16_t>(Values().size() - 1)).Conv(kTypeInt32, kTypeValue).Call(kTestValue, 1);
    call.CallValue(0);
    bc::Code code("caller", call, 0);
    std::string outcome;
    const std::string error = ErrorOf([&] {
        RValue result = bc::Run(code.get());
        outcome = Describe(result);
        RValue_FreeToUndefined(&result);
    });
    EXPECT_EQ(error, "<no error>");
    EXPECT_EQ(outcome, "real 64");
}

} // namespace
