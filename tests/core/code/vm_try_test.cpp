// Script try blocks in bytecode: a try's hook records where its handlers are; an exception raised or
// thrown inside resumes the run at the catch (or finally) handler with the stack the hook found and
// the exception value on it, also from scripts the try block called and from runs nested in built-ins;
// a finally block passes an exception on; what no try handles, and what the run limit raises, leaves.

#include <functional>

#include "engine/core/code/vm_try.h"
#include "engine/core/script/script_exception.h"
#include "tests/core/code/vm_test_support.h"

namespace {

using namespace vmtest;

// Ids of the try built-ins, registered after the fixture's own.
struct TryIds {
    int32_t hook, unhook, thrower, finishCatch, finishFinally, runInner;
};

// The code that test_run_inner runs (a nested run inside a built-in).
CCode* g_inner = nullptr;
void F_TestRunInner(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue r = bc::Run(g_inner);
    RValue_FreeToUndefined(&result);
    result = r;
}

int g_turns = 0;
void RaiseAtTheThirdTurn(VMState*) {
    if (++g_turns >= 3) Error_Runtime("the run went on too long");
}

void PushReal(bc::Assembler& a, double d) { a.PushD(d).Conv(kTypeDouble, kTypeValue); }

// Where a program's handlers start: filled in by the first of two assemblies, used by the second.
struct Targets {
    int32_t catchAt = -1;
    int32_t finallyAt = -1;
};
using Program = std::function<void(bc::Assembler&, const Targets& use, Targets& found)>;

class VMTry : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        ids.hook = Add("@@try_hook@@", VMTry_Hook, 2);
        ids.unhook = Add("@@try_unhook@@", VMTry_Unhook, 0);
        ids.thrower = Add("@@throw@@", VMTry_Throw, 1);
        ids.finishCatch = Add("@@finish_catch@@", VMTry_FinishCatch, 0);
        ids.finishFinally = Add("@@finish_finally@@", VMTry_FinishFinally, 0);
        ids.runInner = Add("test_run_inner", F_TestRunInner, 0);
    }
    void TearDown() override {
        VM_SetTurnHook(nullptr);
        VMTest::TearDown();
    }

    static int32_t Add(const char* name, BuiltinFunctionPtr f, int32_t count) {
        Code_Function_Add(name, f, count);
        return Code_Function_GetCount() - 1;
    }

    // The hook of a try with these targets (constants, -1 for none); the hook's result is dropped.
    void Hook(bc::Assembler& a, int32_t catchAt, int32_t finallyAt) const {
        a.PushInt(finallyAt).Conv(kTypeInt32, kTypeValue).PushInt(catchAt).Conv(kTypeInt32, kTypeValue);
        a.Call(ids.hook, 2).PopZ(kTypeValue);
    }
    // A call of a built-in without arguments whose result is dropped.
    static void Drop(bc::Assembler& a, int32_t id) { a.Call(id, 0).PopZ(kTypeValue); }
    // Throws the string "ab".
    void ThrowAb(bc::Assembler& a) const { a.PushS(kAb).Conv(kTypeString, kTypeValue).Call(ids.thrower, 1); }

    // Assembles the program twice (the second time with the handlers' offsets) as a code of its own.
    static std::unique_ptr<bc::Code> Make(const char* name, const Program& program) {
        bc::Assembler first;
        Targets found;
        program(first, Targets{0, 0}, found);
        bc::Assembler second;
        Targets again;
        program(second, found, again);
        return std::make_unique<bc::Code>(name, second, 0);
    }

    std::string Run(const Program& program) {
        auto code = Make("try_code", program);
        return Outcome(code->get());
    }

    TryIds ids{};
};

TEST_F(VMTry, ACatchHandlerGetsTheExceptionWithTheHooksStack) {
    const Program caughtError = [this](bc::Assembler& a, const Targets& use, Targets& found) {
        PushReal(a, 5); // below the try: still there at the handler
        Hook(a, use.catchAt, -1);
        PushReal(a, 6); // pushed inside the try: dropped at the handler
        Drop(a, kTestRaise);
        a.PopZ(kTypeValue).PushD(99).Conv(kTypeDouble, kTypeValue).Ret(kTypeValue); // not reached
        found.catchAt = a.Offset();
        Drop(a, ids.unhook);
        Drop(a, ids.finishCatch);
        a.PopZ(kTypeValue).Ret(kTypeValue); // the exception dropped, the value below the try returned
    };
    EXPECT_EQ(Run(caughtError), "real 5");

    const Program caughtThrow = [this](bc::Assembler& a, const Targets& use, Targets& found) {
        Hook(a, use.catchAt, -1);
        ThrowAb(a);
        a.Ret(kTypeValue);
        found.catchAt = a.Offset();
        Drop(a, ids.unhook);
        Drop(a, ids.finishCatch);
        a.Ret(kTypeValue); // the thrown value
    };
    EXPECT_EQ(Run(caughtThrow), "string ab");

    const Program runtimeErrorValue = [this](bc::Assembler& a, const Targets& use, Targets& found) {
        Hook(a, use.catchAt, -1);
        Drop(a, kTestRaise);
        a.Exit();
        found.catchAt = a.Offset();
        Drop(a, ids.unhook);
        Drop(a, ids.finishCatch);
        a.Ret(kTypeValue);
    };
    EXPECT_EQ(Run(runtimeErrorValue), "object") << "a runtime error arrives as its exception struct";
}

TEST_F(VMTry, ExceptionsLeaveCalledScriptsAndNestedRunsForTheTry) {
    bc::Assembler thrower;
    ThrowAb(thrower);
    thrower.Ret(kTypeValue);
    const int32_t throwingScript = bc::AddScript("thrower", thrower, 0, 0);
    bc::Assembler inner;
    inner.Call(throwingScript, 0).Ret(kTypeValue);
    bc::Code innerCode("inner", inner, 0);
    g_inner = innerCode.get();

    for (const bool nested : {false, true}) {
        const Program program = [&](bc::Assembler& a, const Targets& use, Targets& found) {
            Hook(a, use.catchAt, -1);
            a.Call(nested ? ids.runInner : throwingScript, 0).Ret(kTypeValue);
            found.catchAt = a.Offset();
            Drop(a, ids.unhook);
            Drop(a, ids.finishCatch);
            a.Ret(kTypeValue);
        };
        EXPECT_EQ(Run(program), "string ab") << (nested ? "from a nested run" : "from a called script");
    }
}

TEST_F(VMTry, AFinallyPassesTheExceptionOnAndUncaughtOnesLeave) {
    // The finally of the inner try passes the exception on to the outer try's catch.
    const Program finallyThenCatch = [this](bc::Assembler& a, const Targets& use, Targets& found) {
        Hook(a, use.catchAt, -1);
        Hook(a, -1, use.finallyAt);
        ThrowAb(a);
        a.Ret(kTypeValue);
        found.finallyAt = a.Offset();
        a.PopZ(kTypeValue); // the exception: the finally block has its own use of the stack
        Drop(a, ids.unhook);
        Drop(a, ids.finishFinally); // passes it on
        a.PushD(99).Conv(kTypeDouble, kTypeValue).Ret(kTypeValue);
        found.catchAt = a.Offset();
        Drop(a, ids.unhook);
        Drop(a, ids.finishCatch);
        a.Ret(kTypeValue);
    };
    EXPECT_EQ(Run(finallyThenCatch), "string ab");

    const Program uncaught = [this](bc::Assembler& a, const Targets&, Targets&) {
        ThrowAb(a);
        a.Ret(kTypeValue);
    };
    EXPECT_EQ(Run(uncaught), "error: Unable to find a handler for exception ab\nNO CALLSTACK\n");

    const Program afterUnhook = [this](bc::Assembler& a, const Targets& use, Targets& found) {
        Hook(a, use.catchAt, -1);
        Drop(a, ids.unhook); // the try ended before the throw
        ThrowAb(a);
        a.Ret(kTypeValue);
        found.catchAt = a.Offset();
        a.Ret(kTypeValue);
    };
    EXPECT_EQ(Run(afterUnhook), "error: Unable to find a handler for exception ab\nNO CALLSTACK\n");
}

// The run limit ends the run even inside a try.
TEST_F(VMTry, TheTurnHooksErrorIsNotCaught) {
    VM_SetTurnHook(RaiseAtTheThirdTurn);
    g_turns = 0;
    const Program loopForever = [this](bc::Assembler& a, const Targets& use, Targets& found) {
        bc::Assembler::Label top = a.NewLabel();
        Hook(a, use.catchAt, -1);
        a.Bind(top).B(top);
        found.catchAt = a.Offset();
        Drop(a, ids.unhook);
        Drop(a, ids.finishCatch);
        a.Ret(kTypeValue);
    };
    EXPECT_EQ(Run(loopForever), "error: the run went on too long");
    g_turns = 0;
    // Later runs catch again.
    VM_SetTurnHook(nullptr);
    const Program caught = [this](bc::Assembler& a, const Targets& use, Targets& found) {
        Hook(a, use.catchAt, -1);
        ThrowAb(a);
        a.Ret(kTypeValue);
        found.catchAt = a.Offset();
        a.Ret(kTypeValue);
    };
    EXPECT_EQ(Run(caught), "string ab");
}

TEST_F(VMTry, PreparationChecksTheHandlers) {
    struct Row {
        const char* name;
        Program program;
        std::string reason;
    } rows[] = {
        {"targets from a variable", [this](bc::Assembler& a, const Targets&, Targets&) {
             PushReal(a, 0);
             PushReal(a, 0);
             a.Call(ids.hook, 2).PopZ(kTypeValue).Exit();
         }, "a try's targets are not constants pushed for its hook"},
        {"a target outside the code", [this](bc::Assembler& a, const Targets&, Targets&) {
             Hook(a, 4000, -1);
             a.Exit();
         }, "a try's target leads outside the code's instructions"},
        {"a handler that pops what the hook's stack lacks", [this](bc::Assembler& a, const Targets& use, Targets& found) {
             Hook(a, use.catchAt, -1);
             a.Exit();
             found.catchAt = a.Offset();
             a.PopZ(kTypeValue).PopZ(kTypeValue).Exit();
         }, "popz pops an empty stack"},
    };
    for (const Row& row : rows) {
        const std::string outcome = Run(row.program);
        EXPECT_NE(outcome.find(row.reason), std::string::npos) << row.name << ": " << outcome;
    }
}

} // namespace
