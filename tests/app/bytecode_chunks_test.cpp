// Bytecode in the game data: the code chunk's entries become the bytecode of their code indices, the
// function and variable chunks patch the references inside it, and the codes run on the interpreter.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/code_chunk.h"
#include "engine/app/game_data_file.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "tests/core/code/vm_test_support.h"
#include "tests/support/bytecode_assembler.h"
#include "tests/support/bytecode_game_file.h"
#include "tests/support/game_data_writer.h"

namespace {

using namespace vm;

class BytecodeChunks : public ::testing::Test {
protected:
    void SetUp() override { GameCodeLink_SetFillFunction(nullptr); }
    void TearDown() override {
        CodeTable_Free();
        GameData_Free();
    }

    static std::vector<uint8_t> File(bc::CodeChunk& code, std::vector<std::pair<std::string, uint32_t>> scripts,
                                     bool older = false) {
        return bc::GameFile(code, scripts, older);
    }
    static size_t CodeChunkAt(const std::vector<uint8_t>& file) { return bc::CodeChunkAt(file); }
    static uint32_t U32At(const std::vector<uint8_t>& file, size_t at) {
        uint32_t v;
        std::memcpy(&v, file.data() + at, 4);
        return v;
    }
    static void PutU32(std::vector<uint8_t>& file, size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); }

    // Loads the file and runs code index 0: what it leaves, or the load's or run's error.
    static std::string LoadAndRun(const std::vector<uint8_t>& file) {
        std::string error;
        if (!GameData_Load(file.data(), file.size(), &error)) return "load error: " + error;
        Variable_CreateGlobalObject(4);
        std::string outcome = "scripts not prepared";
        if (Script_Prepare()) outcome = vmtest::Outcome(Code_GetByIndex(CodeTable_Add(0, 0)));
        Variable_ClearGlobalObject();
        CodeTable_Free();
        GameData_Free();
        return outcome;
    }
};

TEST_F(BytecodeChunks, CodeEntriesRunWithTheirReferencesResolved) {
    // Code 0: total = 40; return twice() (a script); code 1, the script: return total + total.
    bc::Assembler main;
    main.PushI(40).Conv(kTypeInt32, kTypeValue).PopVarNamed(kScopeGlobal, "total").CallNamed("twice", 0).Ret(kTypeValue);
    bc::Assembler twice;
    twice.PushVarNamed(kScopeGlobal, "total").PushVarNamed(kScopeGlobal, "total").Op(kOpAdd, kTypeValue, kTypeValue);
    twice.Ret(kTypeValue);
    bc::CodeChunk code({{"gml_main", main}, {"gml_Script_twice", twice, 0, 0}});
    const std::vector<uint8_t> file = File(code, {{"twice", 1}});
    std::string error;
    ASSERT_TRUE(GameData_Load(file.data(), file.size(), &error)) << error;
    // The compiled game makes the global object as it loads; this game has none.
    Variable_CreateGlobalObject(4);
    ASSERT_TRUE(Script_Prepare());

    CCode* run = Code_GetByIndex(CodeTable_Add(0, 0));
    ASSERT_NE(run, nullptr);
    EXPECT_STREQ(run->name, "gml_main");
    RValue result = RValue_MakeUndefined();
    Code_Execute(nullptr, nullptr, run, &result, 0);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 80.0);
    Variable_ClearGlobalObject();
}

// A game of the prototype object model (header flag 0x8000) has `arguments` as the self variable of
// slot 10000000, also when its variable chunk lists the name in the built-in scope; code reading it
// reads self's value there. Other games keep it a name of the built-in scope.
TEST_F(BytecodeChunks, ThePrototypeObjectModelHasArgumentsAsASelfVariable) {
    for (const bool prototypes : {true, false}) {
        SCOPED_TRACE(prototypes ? "prototype object model" : "plain");
        for (const bool listed : {true, false}) {
            bc::Assembler main;
            if (listed) main.PushVarNamed(kScopeBuiltin, "arguments").Ret(kTypeValue);
            else main.PushI(1).Ret(kTypeInt32);
            bc::CodeChunk code({{"gml_main", main}});
            const std::vector<uint8_t> file =
                bc::GameFile(code, {}, false, prototypes ? 0x8000u : 0u, {"arguments"});
            std::string error;
            ASSERT_TRUE(GameData_Load(file.data(), file.size(), &error)) << error;
            const int32_t id = Code_Variable_Find("arguments");
            if (prototypes) {
                EXPECT_EQ(id, kArgumentsVariableId);
                EXPECT_STREQ(Code_Variable_GetName(kArgumentsVariableId), "arguments");
            } else {
                EXPECT_EQ(id, listed ? kFirstBuiltinScopeVariableId : -1);
            }
            if (listed) {
                Variable_CreateGlobalObject(4);
                RValue holder = RValue_MakeUndefined();
                PLObjectBase* self = RValue_NewStruct(&holder);
                GC_PushRoot(self);
                const RValue value = RValue_MakeReal(42);
                ASSERT_TRUE(Variable_SetOnObject(self, id, kNoIndex, &value));
                EXPECT_EQ(vmtest::Outcome(Code_GetByIndex(CodeTable_Add(0, 0)), {}, self), "real 42");
                GC_PopRoot();
                Variable_ClearGlobalObject();
            }
            CodeTable_Free();
            GameData_Free();
        }
    }
}

TEST_F(BytecodeChunks, StringConstantsAreTheFilesStrings) {
    bc::Assembler greet;
    // The string table holds the scripts' names first: "greet" is the first text.
    greet.PushS(0).Ret(kTypeString);
    bc::CodeChunk code({{"gml_greet", greet}});
    const std::vector<uint8_t> file = File(code, {{"greet", 0}});
    std::string error;
    ASSERT_TRUE(GameData_Load(file.data(), file.size(), &error)) << error;
    RValue result = RValue_MakeUndefined();
    Code_Execute(nullptr, nullptr, Code_GetByIndex(CodeTable_Add(0, 0)), &result, 0);
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    EXPECT_STREQ(result.str->text, "greet");
    RValue_FreeToUndefined(&result);
}

TEST_F(BytecodeChunks, BytecodeOutsideTheFileIsRefused) {
    bc::Assembler a;
    a.PushI(1).Ret(kTypeInt32);
    bc::CodeChunk code({{"gml_main", a}});
    std::vector<uint8_t> file = File(code, {});
    // The first entry's length field: past the end of the file.
    PutU32(file, U32At(file, CodeChunkAt(file) + 12) + 4, 0x7FFFFFF0u);
    std::string error;
    EXPECT_FALSE(GameData_Load(file.data(), file.size(), &error));
    EXPECT_NE(error.find("Code chunk: the bytecode lies outside the game data (entry 0)"), std::string::npos) << error;
}

// Programs over every opcode range of the older numbering, written in both layouts: the same results.
TEST_F(BytecodeChunks, TheOlderLayoutRunsAsTheNewerOne) {
    using Build = std::function<void(bc::Assembler&)>;
    struct Row {
        std::string name;
        Build build;
        std::string expected;
        uint16_t locals = 0;
    };
    std::vector<Row> rows = {
        {"arithmetic", [](bc::Assembler& a) {
             a.PushInt(7).PushInt(5).Op(kOpMul, kTypeInt32, kTypeInt32).PushD(1.5).Op(kOpAdd, kTypeDouble, kTypeInt32);
             a.Ret(kTypeDouble);
         }, "real 36.5"},
        {"dup and negation", [](bc::Assembler& a) {
             a.PushInt(4).Dup(kTypeInt32).Op(kOpMul, kTypeInt32, kTypeInt32).Neg(kTypeInt32).Conv(kTypeInt32, kTypeValue);
             a.Ret(kTypeValue);
         }, "real -16"},
        {"not", [](bc::Assembler& a) { a.PushB(0).Not(kTypeBool).Ret(kTypeBool); }, "bool 1"},
        {"exit", [](bc::Assembler& a) { a.Exit(); }, "undefined"},
        {"a loop over locals", [](bc::Assembler& a) {
             auto top = a.NewLabel(), end = a.NewLabel();
             a.PushInt(0).PopLocal(0, kTypeInt32).PushInt(0).PopLocal(1, kTypeInt32).Bind(top);
             a.PushVar(kScopeLocal, 0).PushInt(10).Set(kCmpLess, kTypeInt32, kTypeValue).BF(end);
             a.PushVar(kScopeLocal, 1).PushVar(kScopeLocal, 0).Op(kOpAdd, kTypeValue, kTypeValue).PopLocal(1);
             a.PushVar(kScopeLocal, 0).PushInt(1).Op(kOpAdd, kTypeInt32, kTypeValue).PopLocal(0).B(top);
             a.Bind(end).PushVar(kScopeLocal, 1).Ret(kTypeValue);
         }, "real 45", 2},
    };
    // Each comparison kind (the six older comparison opcodes): 3 against 5.
    const char* const compared[] = {"bool 1", "bool 1", "bool 0", "bool 1", "bool 0", "bool 0"};
    for (uint32_t kind = kCmpLess; kind <= kCmpGreater; ++kind)
        rows.push_back({"comparison " + std::to_string(kind), [kind](bc::Assembler& a) {
                            a.PushInt(3).PushInt(5).Set(kind, kTypeInt32, kTypeInt32).Ret(kTypeBool);
                        }, compared[kind - 1]});
    for (const Row& row : rows) {
        bc::Assembler a;
        row.build(a);
        for (bool older : {false, true}) {
            bc::CodeChunk code({{"gml_main", a, row.locals}}, older);
            EXPECT_EQ(LoadAndRun(File(code, {}, older)), row.expected) << row.name << (older ? " (older layout)" : "");
        }
    }
    // Named references: a global variable and a script call through both chains, and a string constant.
    for (bool older : {false, true}) {
        bc::Assembler main;
        main.PushInt(40).Conv(kTypeInt32, kTypeValue).PopVarNamed(kScopeGlobal, "total").CallNamed("twice", 0);
        // The first text of the file is the first variable's name.
        main.Conv(kTypeValue, kTypeString).PushS(0).Op(kOpAdd, kTypeString, kTypeString).Ret(kTypeString);
        bc::Assembler twice;
        twice.PushVarNamed(kScopeGlobal, "total").PushVarNamed(kScopeGlobal, "total").Op(kOpAdd, kTypeValue, kTypeValue);
        twice.CallNamed("twice_again", 0).Op(kOpAdd, kTypeValue, kTypeValue).Ret(kTypeValue);
        bc::Assembler again;
        again.PushVarNamed(kScopeGlobal, "total").Ret(kTypeValue);
        bc::CodeChunk code({{"gml_main", main}, {"gml_Script_twice", twice}, {"gml_Script_twice_again", again}}, older);
        EXPECT_EQ(LoadAndRun(File(code, {{"twice", 1}, {"twice_again", 2}}, older)), "string 120total")
            << (older ? "older layout" : "newer layout");
    }
}

// The older numbering's words become this interpreter's: the comparisons turn into set with their kind
// in the second byte (flags and all), the rest move by their range, and the operand flag stays.
TEST(OlderBytecode, OpcodesAreRenumbered) {
    const struct {
        uint32_t older;
        uint32_t renumbered;
    } rows[] = {
        {0x52000000u, 0x55004200u}, // comparison 18 with an operand flag: set, second byte 0x42
        {0x11001234u, 0x15000134u}, // comparison 17: set of kind 1
        {0x16000000u, 0x15000600u}, // comparison 22: set of kind 6
        {0x00000000u, 0x00000000u},
        {0xC1052345u, 0xC5052345u}, // 1 -> 5 (pop), flags and fields kept
        {0x10000000u, 0x14000000u}, // 16 -> 20
        {0xB7000003u, 0xB6000003u}, // 23 -> 22 (b), the branch marker kept
        {0x1E000000u, 0x1D000000u}, // 30 -> 29 (exit)
        {0xFF000000u, 0xFF000000u}, // 31 stays
    };
    for (const auto& row : rows) EXPECT_EQ(CodeChunk_RenumberOlderWord(row.older), row.renumbered) << std::hex << row.older;
    // The assembler's older words come back as they were written.
    for (uint32_t op : {0u, 5u, 12u, 20u, 22u, 25u, 29u, 31u}) {
        const uint32_t word = (op << 24) | 0x00050007u;
        EXPECT_EQ(CodeChunk_RenumberOlderWord(bc::OlderWord(word)), word) << op;
    }
}

// Malformed older code chunks are refused with the reason, never run.
TEST_F(BytecodeChunks, MalformedOlderCodeIsRefused) {
    struct Row {
        const char* name;
        uint32_t field; // bytes from the code chunk's body (entry 0 starts at 12), or from the FUNC body
        bool inFunctions;
        uint32_t value;
        const char* message;
    };
    const Row rows[] = {
        {"count past the chunk", 0, false, 1000, "Code chunk: its count runs past the chunk"},
        {"entry outside the file", 4, false, 0xFFFFFFF0u, "Code chunk: entry 0 or its name lies outside the game data"},
        {"length past the file", 16, false, 0x7FFFFFF0u, "Code chunk: the bytecode lies outside the game data (entry 0)"},
        {"ends inside an operand", 16, false, 4, "Code chunk: an instruction runs past the end of its bytecode (entry 0)"},
        {"ends inside a word", 16, false, 2, "Code chunk: an instruction runs past the end of its bytecode (entry 0)"},
        {"function chain outside the file", 8, true, 0xFFFFFF00u, "Reference 0 of twice lies outside the game data"},
    };
    bc::Assembler main;
    main.PushInt(1).PopLocal(0, kTypeInt32).CallNamed("twice", 0).Ret(kTypeValue);
    bc::Assembler twice;
    twice.PushInt(2).Ret(kTypeInt32);
    for (const Row& row : rows) {
        bc::CodeChunk code({{"gml_main", main}, {"gml_Script_twice", twice}}, true);
        std::vector<uint8_t> file = File(code, {{"twice", 1}}, true);
        size_t at = CodeChunkAt(file) + 8;
        if (row.inFunctions) {
            at = CodeChunkAt(file) + 8 + U32At(file, CodeChunkAt(file) + 4);
            ASSERT_EQ(std::memcmp(file.data() + at, "FUNC", 4), 0);
            at += 8;
        }
        PutU32(file, at + row.field, row.value);
        const std::string outcome = LoadAndRun(file);
        EXPECT_NE(outcome.find(row.message), std::string::npos) << row.name << ": " << outcome;
    }
    // A local slot the newer layout could not count.
    bc::Assembler far;
    far.PushInt(1).PopLocal(70000, kTypeInt32).Exit();
    bc::CodeChunk code({{"gml_main", far}}, true);
    EXPECT_NE(LoadAndRun(File(code, {}, true)).find("Code chunk: a local slot lies past the 65535 a code can have (entry 0)"),
              std::string::npos);
}

} // namespace
