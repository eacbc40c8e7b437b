// Bytecode in the game data: the code chunk's entries become the bytecode of their code indices, the
// function and variable chunks patch the references inside it, and the codes run on the interpreter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "tests/support/bytecode_assembler.h"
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

    // A file of the code chunk with its function and variable chunks (built twice: the first build
    // places the code chunk, whose size does not depend on where it lies).
    static std::vector<uint8_t> File(bc::CodeChunk& code, std::vector<std::pair<std::string, uint32_t>> scripts) {
        auto build = [&](uint32_t at) {
            std::vector<uint8_t> body = code.Body(at);
            std::vector<GameDataWriter::Function> functions;
            for (const auto& [name, chain] : code.Functions()) functions.emplace_back(name, chain.references, chain.first);
            std::vector<GameDataWriter::Variable> variables;
            for (const auto& [name, chain] : code.Variables())
                variables.push_back({name, VARIABLE_SCOPE_GLOBAL, static_cast<int32_t>(variables.size()), chain.references,
                                     chain.first});
            GameDataWriter w;
            w.Header(17).Variables(4, 4, variables).Scripts(scripts).Raw("CODE", body).Functions(functions);
            return w.Build();
        };
        std::vector<uint8_t> file = build(0);
        uint32_t at = 8;
        while (std::memcmp(file.data() + at, "CODE", 4) != 0) {
            uint32_t length;
            std::memcpy(&length, file.data() + at + 4, 4);
            at += 8 + length;
        }
        return build(at + 8);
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
    uint32_t at = 8;
    while (std::memcmp(file.data() + at, "CODE", 4) != 0) {
        uint32_t length;
        std::memcpy(&length, file.data() + at + 4, 4);
        at += 8 + length;
    }
    uint32_t entry;
    std::memcpy(&entry, file.data() + at + 12, 4);
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(file.data() + entry + 4, &huge, 4);
    std::string error;
    EXPECT_FALSE(GameData_Load(file.data(), file.size(), &error));
    EXPECT_NE(error.find("Code chunk: the bytecode lies outside the game data (entry 0)"), std::string::npos) << error;
}

} // namespace
