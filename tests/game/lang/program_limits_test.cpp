// The limits a program runs within: the array natives refuse an index or count that the engine's
// 32-bit conversion would wrap and any growth past the array size limit; a long native call counts
// towards the run's clock; the program's data stays within its budget. The size limit and the budget
// are lowered through their test hooks where the real ones would need much memory.
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/gc.h"
#include "engine/core/code/variable_names.h"
#include "game/lang/program_limits.h"
#include "game/lang/vm.h"
#include "tests/game/lang/vm_fixture.h"
#include "tests/support/sanitizer.h"

namespace {

using namespace lang;
using langtest::VmTest;

// A size line of /proc/self/status ("VmRSS:", "VmHWM:") in bytes; 0 when it cannot be read.
int64_t ResidentBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field))) * 1024;
    return 0;
}

// Calls each array native once, so that the program's own calls meet natives the machine knows from
// the run and get, set and push try their quick forms first.
constexpr const char* kWarmUp = "{ var w = array(1); set(w, 0, get(w, 0)); push(w, length(w)); pop(w); } ";

// A program on one line and what it gives: its printed lines joined by "|", or its runtime error.
struct LimitCase {
    const char* source;
    const char* output;
    const char* error; // null: the program runs to its end
};

class ArrayLimits : public VmTest {
  protected:
    void TearDown() override {
        SetMaxArrayItems(0);
        VmTest::TearDown();
    }
    // Runs each case after the warm-up, through the decoded form and through the general loop.
    void Check(std::initializer_list<LimitCase> cases) {
        for (const LimitCase& c : cases) {
            for (const bool decoding : {true, false}) {
                SCOPED_TRACE(::testing::Message() << c.source << (decoding ? "" : " (undecoded)"));
                CallGlobal(v_EmptyErrors, {});
                const ScriptValue function = CompileSource(std::string(kWarmUp) + c.source);
                ASSERT_EQ(function.Kind(), VALUE_OBJECT);
                NewMachine();
                vm->SetDecoding(decoding);
                printedBefore = ConsoleLines().size();
                const int64_t result = vm->Execute(function);
                EXPECT_EQ(Output(), c.output);
                if (c.error) {
                    EXPECT_EQ(result, kRunRuntimeError);
                    EXPECT_EQ(ErrorShorts(),
                              std::vector<std::string>{"1: " + std::string(c.error) + " script \n"});
                } else {
                    EXPECT_EQ(result, kRunOk);
                    EXPECT_TRUE(ErrorShorts().empty());
                }
            }
        }
    }
};
INSTANTIATE_VM_TESTS(ArrayLimits);

TEST_P(ArrayLimits, IndicesAndCountsTheConversionWouldWrapAreRefusedNamingTheNative) {
    // Each would otherwise reach another item, the whole array or a wrapped size.
    Check({
        {"var a = array(2); get(a, 4294967297);", "",
         "get :: index 4294967297 is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); get(a, 2147483648);", "",
         "get :: index 2147483648 is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); get(a, -4294967296);", "",
         "get :: index -4294967296 is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); get(a, 1 << 32);", "",
         "get :: index 4294967296 is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); get(a, 0/0);", "", "get :: index nan is not a number"},
        {"var a = array(2); get(a, 1/0);", "",
         "get :: index inf is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); get(a, \"4294967297\");", "",
         "get :: index 4294967297 is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); set(a, 4294967296, 5);", "",
         "set :: index 4294967296 is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); set(a, -1/0, 5);", "",
         "set :: index -inf is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); set(a, 16777216, 5);", "",
         "set :: index 16777216 is out of range (an array holds at most 16777216 items)"},
        {"array(4294967298);", "",
         "array :: size 4294967298 is out of range (an array holds at most 16777216 items)"},
        {"array(16777217);", "",
         "array :: size 16777217 is out of range (an array holds at most 16777216 items)"},
        {"array(0/0);", "", "array :: size nan is not a number"},
        {"var a = array(2); var b = array(0); copy(b, 4294967296, a, 0, 1);", "",
         "copy :: destination index 4294967296 is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); var b = array(0); copy(b, 0, a, -4294967296, 1);", "",
         "copy :: source index -4294967296 is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); var b = array(0); copy(b, 0, a, 0, 1/0);", "",
         "copy :: length inf is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); var b = array(0); copy(b, 0, a, 0, -4294967295);", "",
         "copy :: length -4294967295 is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); var b = array(0); copy(b, 16777215, a, 0, 2);", "",
         "copy :: the array would hold 16777217 items (an array holds at most 16777216 items)"},
        {"var a = array(2); delete(a, 4294967296, 1);", "",
         "delete :: index 4294967296 is out of range (an array holds at most 16777216 items)"},
        {"var a = array(2); delete(a, 0, 0/0);", "", "delete :: count nan is not a number"},
    });
}

TEST_P(ArrayLimits, OtherNumbersBehaveAsBefore) {
    Check({
        // Fractions truncate towards zero; numeric strings and booleans read as their numbers.
        {"var a = array(3); set(a, 1, 7); print get(a, 1.9); print get(a, -0.5); print get(a, \"1\"); print "
         "get(a, true);",
         "7|0|7|7", nullptr},
        {"var a = array(2); set(a, 3.5, 1); print length(a); print length(array(2.9));", "4|2", nullptr},
        // A negative size makes an empty array, a negative count removes nothing, copy skips the
        // positions before 0; get and set keep their own errors for a negative index.
        {"print length(array(-3)); var a = array(3); delete(a, 0, -5); print length(a);", "0|3", nullptr},
        {"var a = array(0); push(a, 1); push(a, 2); var b = array(0); copy(b, -1, a, 0, 2); print length(b); "
         "print get(b, 0);",
         "1|2", nullptr},
        {"var a = array(2); set(a, -1, 3);", "", "array_set :: variable Index [-1] out of range [2]"},
    });
}

TEST_P(ArrayLimits, NoArrayGrowsPastTheSizeLimit) {
    SetMaxArrayItems(1000);
    Check({
        {"print length(array(1000));", "1000", nullptr},
        {"array(1001);", "", "array :: size 1001 is out of range (an array holds at most 1000 items)"},
        {"var a = array(0); set(a, 999, 1); print length(a);", "1000", nullptr},
        {"var a = array(0); set(a, 1000, 1);", "",
         "set :: index 1000 is out of range (an array holds at most 1000 items)"},
        {"var a = array(999); push(a, 1); print length(a);", "1000", nullptr},
        {"var a = array(999); push(a, 1, 2);", "",
         "push :: the array would hold 1001 items (an array holds at most 1000 items)"},
        // The storage behind 600 items grows past the limit at the first push; the quick pushes into
        // it stop at the limit.
        {"var a = array(600); var n = 0; while (true) { push(a, n); n = n + 1; }", "",
         "push :: the array would hold 1001 items (an array holds at most 1000 items)"},
        // The same with locals, whose pushes the decoded path runs in place once the first is taken.
        {"{ var a = array(600); var n = 0; while (true) { push(a, n); n = n + 1; } }", "",
         "push :: the array would hold 1001 items (an array holds at most 1000 items)"},
        {"var a = array(10); var b = array(990); copy(b, 990, a, 0, 10); print length(b);", "1000", nullptr},
        {"var a = array(10); var b = array(990); copy(b, 991, a, 0, 10);", "",
         "copy :: the array would hold 1001 items (an array holds at most 1000 items)"},
        // Only the source positions that exist are copied: five, whatever the length asked.
        {"var a = array(10); var b = array(0); copy(b, 995, a, 5, 1000); print length(b);", "1000", nullptr},
        {"var a = array(10); delete(a, 0, 1000); print length(a);", "0", nullptr},
        {"var a = array(10); delete(a, 0, 1001);", "",
         "delete :: count 1001 is out of range (an array holds at most 1000 items)"},
    });
}

// The run time limit inside long native calls: with the limit at 0 the run ends at the clock's first
// turn, which the first long call brings (each counts at least a clock interval of work); without
// that the loop would go on for thousands of instructions first. Collections stay out of it.
class NativeWork : public VmTest {
  protected:
    // Runs the program, decoded or not, on a new machine that `limit` sets up: it must end with the
    // run-too-long error. The lines it printed.
    std::vector<std::string> RunTooLong(const char* source, bool decoding,
                                        const std::function<void(lang::VirtualMachine&)>& limit) {
        CallGlobal(v_EmptyErrors, {});
        const ScriptValue function = CompileSource(source);
        EXPECT_EQ(function.Kind(), VALUE_OBJECT);
        if (function.Kind() != VALUE_OBJECT) return {};
        NewMachine();
        vm->SetDecoding(decoding);
        limit(*vm);
        printedBefore = ConsoleLines().size();
        EXPECT_EQ(vm->Execute(function), kRunRuntimeError);
        EXPECT_EQ(ErrorShorts().size(), 1u);
        if (!ErrorShorts().empty()) {
            EXPECT_NE(ErrorShorts()[0].find("ran too long"), std::string::npos) << ErrorShorts()[0];
        }
        return Printed();
    }
};
INSTANTIATE_TEST_SUITE_P(Collection, NativeWork, ::testing::Values(langtest::Collection::Normal),
                         langtest::CollectionName);

TEST_P(NativeWork, ALongNativeCallBringsTheClocksTurn) {
    const char* const programs[] = {
        "var n = 0; while (true) { n = n + 1; print n; var a = array(5000); }",
        "var a = array(0); var n = 0; while (true) { n = n + 1; print n; set(a, 5000 * n, 1); }",
        "var c = array(1); var b = array(0); var n = 0; while (true) { n = n + 1; print n; copy(b, 5000 * n, "
        "c, 0, 1); }",
    };
    for (const char* source : programs) {
        for (const bool decoding : {true, false}) {
            SCOPED_TRACE(::testing::Message() << source << (decoding ? "" : " (undecoded)"));
            const auto printed = RunTooLong(source, decoding, [](lang::VirtualMachine& m) { m.SetRunTimeLimit(0); });
            EXPECT_EQ(printed, std::vector<std::string>{"1 "});
        }
    }
}

// Joins and the text of a value count their bytes towards the clock as well: each turn of these loops
// makes a text of about 256 KB or more (a clock interval's work), so a step limit of eight intervals
// ends the run within eight turns; without the counting it would go on for hundreds.
TEST_P(NativeWork, LongJoinsAndTextsBringTheClocksTurn) {
    const char* const programs[] = {
        "var s = \"x\"; for (var i = 0; i < 18; i = i + 1) s = s + s;"
        " var n = 0; while (true) { n = n + 1; print n; var t = s + \"y\"; }",
        "var s = \"x\"; for (var i = 0; i < 18; i = i + 1) s = s + s;"
        " var n = 0; while (true) { n = n + 1; print n; var t = s + s; }",
        "var a = array(150000); var n = 0; while (true) { n = n + 1; print n; var t = \"\" + a; }",
    };
    for (const char* source : programs) {
        for (const bool decoding : {true, false}) {
            SCOPED_TRACE(::testing::Message() << source << (decoding ? "" : " (undecoded)"));
            const auto printed = RunTooLong(source, decoding, [](lang::VirtualMachine& m) { m.SetStepLimit(8 * 4096); });
            EXPECT_LE(printed.size(), 8u);
        }
    }
}

// The program's data budget, with the automatic collection off (as in a headless run) and on: the data
// stays within the budget, a collection's minimum allowance and one call's allocation, and a program
// that keeps more than the budget ends with a runtime error. The data is read at every collection's
// start (its highest point) and at the run's end. Each loop turn makes one array of 320 KB and counts
// a thousand instructions besides, and the runs end after a few hundred turns (the step limit), so
// that a machine without the budget would still stop before it took much memory.
class DataBudget : public VmTest {
  protected:
    void SetUp() override {
        VmTest::SetUp();
        langtest::MoveAllToOldestGeneration();
        GC_AddRootHook(&DataBudget::AtCollection, this);
        savedEnabled = GCEnabled;
        savedMultithreaded = GCMultithreaded;
        GCMultithreaded = false;
    }
    void TearDown() override {
        GCEnabled = savedEnabled;
        GCMultithreaded = savedMultithreaded;
        GC_RemoveRootHook(&DataBudget::AtCollection, this);
        SetProgramDataBudget(0);
        VmTest::TearDown();
    }
    static void AtCollection(void* test) {
        auto& t = *static_cast<DataBudget*>(test);
        GC_QueueValue(&t.compiler.Raw());
        t.peak = std::max(t.peak, ProgramDataBytes());
    }

    int64_t peak = 0;
    bool savedEnabled = false;
    bool savedMultithreaded = true;
};
INSTANTIATE_TEST_SUITE_P(Collection, DataBudget, ::testing::Values(langtest::Collection::Normal),
                         langtest::CollectionName);

TEST_P(DataBudget, TheProgramsDataStaysWithinABoundWithOrWithoutCollection) {
    constexpr int64_t kMB = int64_t(1) << 20;
    const char* const churn =
        "while (true) { var a = array(20000); var i = 0; while (i < 300) { i = i + 1; } }";
    const char* const keep = "var keep = array(0); while (true) { push(keep, array(20000)); var i = 0; while "
                             "(i < 300) { i = i + 1; } }";
    const struct {
        const char* source;
        bool collecting;
        const char* error;
    } cases[] = {
        {churn, false, "uses too much memory"},
        {churn, true, "ran too long"}, // the collections keep it within the budget to the step limit
        {keep, false, "uses too much memory"},
        {keep, true, "uses too much memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.source << (c.collecting ? " (collecting)" : ""));
        CallGlobal(v_EmptyErrors, {});
        GCEnabled = c.collecting;
        if (c.collecting) GC_CollectAtSafePoint(); // what earlier cases left
        const ScriptValue function = CompileSource(c.source);
        ASSERT_EQ(function.Kind(), VALUE_OBJECT);
        NewMachine();
        vm->SetStepLimit(4096 * 200);
        const int64_t base = ProgramDataBytes();
        const int64_t budget = base + 16 * kMB;
        SetProgramDataBudget(budget);
        peak = base;
        EXPECT_EQ(vm->Execute(function), kRunRuntimeError);
        peak = std::max(peak, ProgramDataBytes());
        const std::vector<std::string> errors = ErrorShorts();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        // The budget, what a collection lets the heap grow by before it runs (32 MB), and one call's.
        EXPECT_LE(peak - budget, 34 * kMB);
        GCEnabled = false;
    }
}

// The account follows what the objects hold: a program that keeps objects of one field until the
// budget ends its run makes the process's resident memory grow by no more than the budget let its
// data grow and a margin: what a collection lets the data grow by past the budget before it runs
// (32 MB), and an eighth of the budget for what the account cannot see when it looks (the work list
// of a collection growing into a new block while the old one is still held, the object table
// likewise, heap pages touched ahead). The objects go into an array that grows with them, or into one
// made large at the start, whose heap block then does not grow at all. The peak resident size is read
// from the kernel, reset when the run starts. (Counting 136 bytes an object and collecting for the
// budget by the heap's growth, it grew by more than twice the budget with the growing array and by
// 270 MB with the other.)
TEST_P(DataBudget, KeptObjectsOfOneFieldStayWithinTheBudgetInResidentMemory) {
    if (testsupport::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's own memory makes the figures meaningless";
    constexpr int64_t kMB = int64_t(1) << 20;
    constexpr int64_t kAllowed = 192 * kMB;
    constexpr int64_t kMargin = 32 * kMB + kAllowed / 8;
    const char* const programs[] = {
        "var keep = array(0); var i = 0; while (true) { push(keep, P(i)); i = i + 1; }",
        "var keep = array(4000000); var i = 0; while (true) { set(keep, i, P(i)); i = i + 1; }",
    };
    GCEnabled = true;
    GC_CollectAtSafePoint();
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const ScriptValue function = CompileSource(std::string("class P { init(v) { this.x = v; } }\n") + program);
        ASSERT_EQ(function.Kind(), VALUE_OBJECT);
        NewMachine();
        vm->SetRunTimeLimit(600); // the budget ends it
        vm->SetStepLimit(uint64_t{1} << 40);
        SetProgramDataBudget(ProgramDataBytes() + kAllowed);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from what is resident now
        const int64_t residentBefore = ResidentBytes("VmRSS:");
        ASSERT_GT(residentBefore, 0);
        EXPECT_EQ(vm->Execute(function), kRunRuntimeError);
        const int64_t growth = ResidentBytes("VmHWM:") - residentBefore;
        const std::vector<std::string> errors = ErrorShorts();
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].find("uses too much memory"), std::string::npos) << errors[0];
        EXPECT_LE(growth, kAllowed + kMargin) << "resident memory grew by " << (growth >> 20) << " MB";
        // It did fill the budget: most of what it allowed became resident.
        EXPECT_GE(growth, kAllowed / 2) << "resident memory grew by " << (growth >> 20) << " MB";
        // Lets go of the kept objects (the machine, then the compiler holding the program's globals)
        // and gives their memory back, so that the next case's objects are made afresh.
        vm.reset();
        CompileSource("");
        GCNextDepth = kGCOldestGeneration - 1; // the generations they were promoted to
        GC_CollectAtSafePoint();
        PLObjectBase_FreeReuseLists();
        malloc_trim(0);
    }
    GCEnabled = false;
}

// A program whose kept data stays above the budget: its run ends with the error after a collection,
// and every later run of it ends with the same error before its first instruction, without another
// collection and without adding to its data, so that a game calling it every frame is not slowed or
// grown by it. A new program starts without that verdict: its first turn collects what the old one
// left, and it runs.
TEST_P(DataBudget, RunsOfAProgramThatKeepsMoreThanTheBudgetEndAtOnce) {
    constexpr int64_t kMB = int64_t(1) << 20;
    GCEnabled = true;
    GC_CollectAtSafePoint();
    const ScriptValue function = CompileSource("var keep = array(0); var calls = 0;\n"
                                               "fun more() { calls = calls + 1; push(keep, array(20000)); }\n"
                                               "while (true) more();");
    ASSERT_EQ(function.Kind(), VALUE_OBJECT);
    NewMachine();
    vm->SetStepLimit(4096 * 2000);
    SetProgramDataBudget(ProgramDataBytes() + 8 * kMB);
    EXPECT_EQ(vm->Execute(function), kRunRuntimeError);
    auto global = [&](const char* name) {
        const ScriptValue slot = Field(Field(compiler, v_globalTable), NameIdRef{name, Code_Variable_Lookup(name)});
        return At(Field(compiler, v_globals), static_cast<int32_t>(slot.Real()));
    };
    const ScriptValue more = global("more");
    const double calls = global("calls").Real();
    const int64_t data = ProgramDataBytes();
    const uint32_t collections = GC_GetCollectionCounter();
    for (int run = 0; run < 3; ++run) {
        vm->Push(more);
        ASSERT_TRUE(vm->CallValue(more.Raw(), 0));
        EXPECT_EQ(vm->Run(), kRunRuntimeError);
    }
    EXPECT_EQ(global("calls").Real(), calls);
    EXPECT_EQ(GC_GetCollectionCounter(), collections);
    EXPECT_LE(ProgramDataBytes() - data, 64 * 1024); // the error records
    const std::vector<std::string> errors = ErrorShorts();
    ASSERT_GE(errors.size(), 4u);
    for (size_t i = errors.size() - 3; i < errors.size(); ++i)
        EXPECT_EQ(errors[i], "2: The program uses too much memory (more than " +
                                 std::to_string(ProgramDataBudget() >> 20) + " MB). more \n");

    const ScriptValue next = CompileSource("var n = 1; print n;");
    ASSERT_EQ(next.Kind(), VALUE_OBJECT);
    NewMachine();
    EXPECT_EQ(vm->Execute(next), kRunOk);
    EXPECT_LT(ProgramDataBytes(), data - 4 * kMB);
    GCEnabled = false;
}

} // namespace
