// Natives called on the machine's quick paths: a native bound to an array built-in runs that
// built-in's quick form on its arguments where they lie on the stack, and a call of a global native
// whose arguments are locals, numbers or an operator on them takes its arguments without pushing
// them. Each program runs three ways, which must give the same output and the same errors: as the
// game runs it, without the decoded form (calls through the general loop), and without quick calls
// (every call through the bridge with copies of its arguments).
#include <string>
#include <vector>

#include "game/console/native_bridge.h"
#include "tests/game/lang/vm_fixture.h"

namespace {

using namespace lang;
using langtest::VmTest;

using NativeCalls = VmTest;
INSTANTIATE_VM_TESTS(NativeCalls);

enum class Way { kGame, kUndecoded, kBridgeOnly };

// Installs the bridge without its quick calls for a scope.
class BridgeOnly {
public:
    explicit BridgeOnly(bool on) : m_on(on) {
        if (m_on) SetNativeQuickFinder(console::NativeExecute, nullptr);
    }
    ~BridgeOnly() {
        if (m_on) SetNativeQuickFinder(console::NativeExecute, console::NativeQuickCallOf);
    }
    BridgeOnly(const BridgeOnly&) = delete;
    BridgeOnly& operator=(const BridgeOnly&) = delete;

private:
    bool m_on;
};

struct NativeCase {
    const char* source;
    const char* output;              // printed lines joined by "|"
    std::vector<std::string> shorts; // the runtime error's records, innermost first (none: no error)
};

// Calls each array native once, on the first line, so that the case's own calls meet natives the
// machine knows from the run (a native's first call in a run goes through the bridge).
constexpr const char* kWarmUp = "{ var w = array(1); set(w, 0, get(w, 0)); push(w, length(w)); pop(w); } ";

class NativeCallsRun : public NativeCalls {
protected:
    // Runs the case each way and checks what it printed and reported.
    void Check(const NativeCase& c) {
        for (const Way way : {Way::kGame, Way::kUndecoded, Way::kBridgeOnly}) {
            SCOPED_TRACE(::testing::Message() << c.source << " (way " << static_cast<int>(way) << ")");
            CallGlobal(v_EmptyErrors, {});
            const ScriptValue function = CompileSource(std::string(kWarmUp) + c.source);
            ASSERT_EQ(function.Kind(), VALUE_OBJECT);
            NewMachine();
            vm->SetDecoding(way != Way::kUndecoded);
            printedBefore = ConsoleLines().size();
            const BridgeOnly bridgeOnly(way == Way::kBridgeOnly);
            const int64_t result = vm->Execute(function);
            EXPECT_EQ(result, c.shorts.empty() ? kRunOk : kRunRuntimeError);
            EXPECT_EQ(Output(), c.output);
            EXPECT_EQ(ErrorShorts(), c.shorts);
            EXPECT_EQ(vm->StackTop(), 0);
        }
    }
};
INSTANTIATE_VM_TESTS(NativeCallsRun);

TEST_P(NativeCallsRun, AReboundGlobalIsCalledAsWhatItNowHolds) {
    const NativeCase cases[] = {
        // The same call site meets get, then length, then pop (which takes no index), then a function.
        {"var a = array(0); push(a, 4); push(a, 5); fun g(x, y) { return y + 10; }"
         " for (var i = 0; i < 4; i = i + 1) { print get(a, 0); if (i == 0) get = length; if (i == 1) get = pop;"
         " if (i == 2) get = g; } print length(a);",
         "4|2|5|10|1",
         {}},
        // A local of the native's name is no global.
        {"{ var get = length; var a = array(3); print get(a, 1); }", "3", {}},
        {"fun f(set) { var a = array(2); print set(a, 1); } f(length);", "2", {}},
        // A global that holds no callable any more.
        {"var a = array(1); get = 5; print get(a, 0);", "", {"1: Can only call functions and classes. script \n"}},
        {"var a = array(1); get = nil; print get(a, 0);", "", {"1: Can only call functions and classes. script \n"}},
        // One native under another's name, with that native's arguments.
        {"var a = array(2, 3); push = get; print push(a, 1); print length(a);", "3|2", {}},
    };
    for (const NativeCase& c : cases) Check(c);
}

TEST_P(NativeCallsRun, ArgumentsOfEveryKindAndCountGiveTheBuiltInsAnswers) {
    const NativeCase cases[] = {
        // Indexes: fractions truncate, numeric strings convert, just below zero reads the first item.
        {"var a = array(3, 7); set(a, 1, 8); print get(a, 1.9); print get(a, \"2\"); print get(a, -0.5);"
         " var i = \"0\"; print get(a, i + 1); var k = 1; print get(a, k + 0.5); print get(a, k - 1);",
         "8|7|7|8|8|7",
         {}},
        // A store past the end grows the array with zeros.
        {"var a = array(2); set(a, 4, 9); print length(a); print get(a, 3); print get(a, 4);", "5|0|9", {}},
        // Counts the quick forms do not take.
        {"var a = array(3, 1); print length(a, 5); print pop(a, 9); print length(a); push(a); print length(a);"
         " push(a, 2, 3); print length(a); print get(a, 3, false);",
         "3|1|2|2|4|3",
         {}},
        {"var a = array(1); print length(); print length(5); print pop(array(0));", "undefined|undefined|undefined",
         {}},
        // Values of every kind in and out of an array.
        {"class C { init() { this.n = 6; } } fun f() { return 1; } var a = array(0); push(a, \"s\"); push(a, a);"
         " push(a, C()); push(a, f); print get(a, 0); print length(get(a, 1)); print get(a, 2).n; print get(a, 3)();"
         " set(a, 0, \"t\" + \"u\"); print get(a, 0); set(a, 1, 2); print pop(a)(); print length(a);"
         " var i = 0; var b = array(1); set(b, i, a); print length(get(b, i));",
         "s|4|6|1|tu|1|3|3",
         {}},
        // Arrays are shared: a change through one name is seen through the other.
        {"var a = array(2); var b = a; set(b, 0, 5); push(b, 6); print get(a, 0); print length(a); print pop(a);"
         " print length(b);",
         "5|3|6|2",
         {}},
        // Calls inside calls, as arguments and as the value of a loop.
        {"var a = array(0); for (var i = 0; i < 5; i = i + 1) push(a, i * i);"
         " for (var i = 1; i < 5; i = i + 1) set(a, i, get(a, i) + get(a, i - 1)); var s = 0;"
         " while (length(a) > 0) s = s + pop(a); print s;",
         "50",
         {}},
    };
    for (const NativeCase& c : cases) Check(c);
}

TEST_P(NativeCallsRun, ErrorsRaisedByTheBuiltInsAndByTheArgumentsAreTheBridgesErrors) {
    const NativeCase cases[] = {
        {"fun f(a, i) { return get(a, i); }\nvar a = array(2);\nprint f(a, 1);\nprint f(a, 2);", "0",
         {"1: array_get :: Index [2] out of range [2] f \n",
          "4: array_get :: Index [2] out of range [2] f \n script \n"}},
        {"var a = array(2); var i = -1; set(a, i, 0);", "",
         {"1: array_set :: variable Index [-1] out of range [2] script \n"}},
        {"var a = array(2); print get(a, -1);", "", {"1: array_get :: Index [-1] out of range [2] script \n"}},
        {"var a = array(2); var n = 2; print get(a, n);", "", {"1: array_get :: Index [2] out of range [2] script \n"}},
        {"var n = 5; print pop(n);", "", {"1: array_pop :: argument 0 is not an array script \n"}},
        {"var n = nil; push(n, 1);", "", {"1: array_push :: argument 0 is not an array script \n"}},
        {"var s = \"s\"; print get(s, 0);", "", {"1: array_get :: argument 0 is not an array 1(00000001) script \n"}},
        {"var a = array(1); set(a, 0);", "", {"1: array_set :: takes 3 arguments script \n"}},
        {"var a = array(1); print get(a, \"x\");", "",
         {"1:  argument 2 incorrect type (string) expecting a Number (PLGI32) script \n"}},
        // An argument's operator that the quick path cannot compute raises its own error.
        {"var a = array(3, 1); var i = \"x\"; print get(a, i - 1);", "", {"1: Operands must be numbers. script \n"}},
        {"var a = array(3, 1); var i = 1; print get(a, i % 0);", "", {"1: unable to mod by 0 script \n"}},
    };
    for (const NativeCase& c : cases) Check(c);
}

// A bridge installed in place of the game's: every native call reaches it, none is made quickly.
int g_bridgeCalls = 0;
void CountingBridge(PLObjectBase* native, const RValue& function, int count, const RValue* arguments,
                    RValue& result) {
    ++g_bridgeCalls;
    console::NativeExecute(native, function, count, arguments, result);
}

TEST_P(NativeCalls, AnotherBridgeTakesEveryNativeCall) {
    const char* source = "var a = array(0); for (var i = 0; i < 3; i = i + 1) { push(a, i); print get(a, i); }"
                         " print length(a);";
    g_bridgeCalls = 0;
    SetNativeCaller(CountingBridge);
    const int64_t result = RunSource(source);
    SetNativeCaller(console::NativeExecute);
    EXPECT_EQ(result, kRunOk);
    EXPECT_EQ(Output(), "0|1|2|3");
    EXPECT_EQ(g_bridgeCalls, 8);
    // With the game's bridge back the quick calls are back too; the program runs as before.
    g_bridgeCalls = 0;
    ASSERT_EQ(RunSource(source), kRunOk);
    EXPECT_EQ(Output(), "0|1|2|3");
    EXPECT_EQ(g_bridgeCalls, 0);
}

} // namespace
