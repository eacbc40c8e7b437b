// Running programs in tests: source text is compiled by the game's compiler and run by a new virtual
// machine that takes the compiler's globals. What the program printed is read from the console list
// (oldest first), the runtime errors from the error list.
//
// Every test runs twice, once per Collection (TEST_P; INSTANTIATE_VM_TESTS names the two runs):
//   Normal    no collection inside runs, as in the game, which collects between frames;
//   Stressed  a collection of every generation the game collects while it plays (GC_StressCollect)
//             every kStressInterval instructions and before each object or built-in call the machine
//             makes inside a run (lang::SetCollectionStress). What stays alive is the game data (all made
//             before the test, moved to the oldest generation) and what it reaches, the machines'
//             root hooks, and what the fixture keeps: the compiler and the values passed to Keep.
//             Under the sanitizers any value the machine holds out of the collector's sight is then a
//             reported use after free.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/gc.h"
#include "game/lang/vm.h"
#include "tests/game/lang/compiler_fixture.h"

namespace langtest {

enum class Collection { Normal, Stressed };

// Instructions between two forced collections in the Stressed runs.
inline constexpr uint32_t kStressInterval = 1;

// What the game data (and earlier tests) made moves to the oldest generation, where the game keeps its
// data and which it collects only at its end.
inline void MoveAllToOldestGeneration() {
    GCGeneration& oldest = *GC_GetGeneration(kGCOldestGeneration);
    for (int slot = 0; slot < GCObjectTable::Capacity(); ++slot) {
        if (PLObjectBase* object = GCObjectTable::Get(slot)) {
            object->generation = kGCOldestGeneration;
            oldest.slotLow = std::min(oldest.slotLow, slot);
            oldest.slotHigh = std::max(oldest.slotHigh, slot);
        }
    }
}

// A program and what it prints: the printed lines joined by "|".
struct ProgramCase {
    const char* source;
    const char* output;
};

class VmTest : public CompilerTest, public ::testing::WithParamInterface<Collection> {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        if (GetParam() != Collection::Stressed) return;
        MoveAllToOldestGeneration();
        GC_AddRootHook(&VmTest::MarkKept, this);
        lang::SetCollectionStress(kStressInterval);
    }
    void TearDown() override {
        if (GetParam() == Collection::Stressed) {
            lang::SetCollectionStress(0);
            GC_RemoveRootHook(&VmTest::MarkKept, this);
            kept.clear();
        }
        CompilerTest::TearDown();
    }
    // Keeps a value the test holds alive through the Stressed runs' collections, as the game's own
    // variables would keep it.
    const ScriptValue& Keep(const ScriptValue& value) {
        kept.push_back(value);
        return value;
    }

    // Compiles and runs a program; the run's result, or -1 when it did not compile.
    int64_t RunSource(const std::string& source) {
        const ScriptValue function = CompileSource(source);
        if (function.Kind() != VALUE_OBJECT) return lang::kRunCompileError;
        NewMachine();
        printedBefore = ConsoleLines().size();
        return vm->Execute(function);
    }
    void NewMachine() {
        vm = std::make_unique<lang::VirtualMachine>();
        vm->Init(Field(compiler, lang::v_globals), Field(compiler, lang::v_globalNames));
    }
    // The lines printed since the run started, oldest first.
    std::vector<std::string> Printed() const {
        std::vector<std::string> lines = ConsoleLines();
        std::vector<std::string> out;
        for (size_t i = 0; i + printedBefore < lines.size(); ++i) out.insert(out.begin(), lines[i]);
        return out;
    }
    // The printed lines joined by "|", each without its trailing space.
    std::string Output() const {
        std::string out;
        for (std::string line : Printed()) {
            if (!line.empty() && line.back() == ' ') line.pop_back();
            out += (out.empty() ? "" : "|") + line;
        }
        return out;
    }

    // Runs each program: it must run to its end, print its output and report no error.
    void ExpectPrints(std::initializer_list<ProgramCase> cases) {
        for (const ProgramCase& c : cases) {
            EXPECT_EQ(RunSource(c.source), lang::kRunOk) << c.source;
            EXPECT_EQ(Output(), c.output) << c.source;
            EXPECT_TRUE(ErrorShorts().empty()) << c.source;
        }
    }

    // The short texts of the error list's records (the machine's records have no width).
    static std::vector<std::string> ErrorShorts() {
        std::vector<std::string> out;
        const ScriptValue list = GlobalVar(lang::v_CODE_ERROR_ARRAY_LIST);
        for (int32_t i = 0; i < Length(list); ++i) out.push_back(Str(Field(At(list, i), lang::v_short)));
        return out;
    }
    // The column of every record.
    static std::vector<double> ErrorColumns() {
        std::vector<double> out;
        const ScriptValue list = GlobalVar(lang::v_CODE_ERROR_ARRAY_LIST);
        for (int32_t i = 0; i < Length(list); ++i) out.push_back(Field(At(list, i), lang::v_column).Real());
        return out;
    }

    std::unique_ptr<lang::VirtualMachine> vm;
    size_t printedBefore = 0;

private:
    static void MarkKept(void* test) {
        const VmTest& t = *static_cast<const VmTest*>(test);
        GC_QueueValue(&t.compiler.Raw());
        for (const ScriptValue& value : t.kept) GC_QueueValue(&value.Raw());
    }
    std::vector<ScriptValue> kept;
};

inline std::string CollectionName(const ::testing::TestParamInfo<Collection>& info) {
    return info.param == Collection::Stressed ? "Stressed" : "Normal";
}

} // namespace langtest

// Runs every test of a VmTest suite once per Collection.
#define INSTANTIATE_VM_TESTS(Suite)                                                                  \
    INSTANTIATE_TEST_SUITE_P(                                                                        \
        Collection, Suite, ::testing::Values(langtest::Collection::Normal, langtest::Collection::Stressed), \
        langtest::CollectionName)
