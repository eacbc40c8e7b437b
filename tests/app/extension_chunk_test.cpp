// The extension chunk read from builder-made game data files into packages, files and functions, its
// refusal of records that do not fit, and the extension tables over what it read: preparation with the
// test extension library, calls by id, lookups by name, and the initialisation and finalisation walks.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/extension_chunk.h"
#include "engine/app/game_data_bytes.h"
#include "engine/core/code/compiled_script.h"
#include "engine/core/code/extension_functions.h"
#include "engine/core/code/scripts.h"
#include "engine/library/extensions.h"
#include "tests/core/collector_test_scope.h"
#include "tests/core/code/vm_test_support.h"
#include "tests/library/external_library_fixture.h"
#include "tests/support/built_file_bytes.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gamedata::ExtensionFileDef;
using gamedata::ExtensionFunctionDef;
using gamedata::ExtensionPackageDef;
using gamedata::GameDataContents;
using testsupport::Chunk;
using testsupport::Set;
using namespace vm;

// In these tests type 1 goes with strings, as in "join", and type 2 with numbers, as in "state".
ExtensionFunctionDef Fn(const std::string& name, uint32_t id, const std::string& external, uint32_t returnType,
                        std::vector<uint32_t> args) {
    ExtensionFunctionDef f;
    f.name = name;
    f.id = id;
    f.externalName = external;
    f.returnType = returnType;
    f.argTypes = std::move(args);
    return f;
}

// Package 0: the test library with its init and final functions, a gap at id 2; slot 1 empty; package
// 2 dropped at preparation; package 3 with a file offset of 0 and a function of 20 argument types.
GameDataContents Game() {
    ExtensionFileDef lib;
    lib.fileName = "libexttest.so";
    lib.initFunction = "init_ext";
    lib.finalFunction = "final_ext";
    // Ids are not positions: with id 2 left out, "state" is at position 2 with id 3 and "join" at
    // position 3 with id 4. "join" and "JOIN" differ only in case, so that a lookup which ignored
    // case would find the wrong one.
    lib.functions = {Fn("init_ext", 0, "ext_init", 2, {}), Fn("final_ext", 1, "ext_final", 2, {}),
                     Fn("state", 3, "ext_state", 2, {}), Fn("join", 4, "ext_join", 1, {1, 1}),
                     Fn("JOIN", 5, "ext_join", 1, {1, 1})};
    ExtensionPackageDef main{"MainExt", "Main", "MainClass", {lib}};

    ExtensionFileDef pellarin;
    pellarin.fileName = "libexttest.so";
    pellarin.initFunction = "pg_init";
    // This init function is bound to ext_final, which sets the library's state to -1. If the
    // dropped package still took part in the init walk, it would run after package 0 and the state
    // would no longer be 7.
    pellarin.functions = {Fn("pg_init", 6, "ext_final", 2, {})};
    ExtensionPackageDef dropped{"PellarinGames", "Store", "", {pellarin}};

    ExtensionFileDef wide;
    wide.fileName = "libexttest.so";
    // The two entries of type 1 tell kept types from dropped ones: index 3 is among the first
    // sixteen and must come back as 1, index 17 is beyond them and must not.
    std::vector<uint32_t> twenty(20, 2);
    twenty[3] = 1;
    twenty[17] = 1;
    wide.functions = {Fn("wide", 7, "ext_w16", 2, twenty)};
    ExtensionPackageDef last{"", "Last", "", {std::nullopt, wide}};

    GameDataContents g;
    g.extensions = {main, std::nullopt, dropped, last};
    return g;
}

class ExtensionChunk : public ExternalLibraryFixture {
public:
    void SetUp() override {
        ExternalLibraryFixture::SetUp();
        Script_Init();
    }
    void TearDown() override {
        // The extension tables go first, while the script table and the library fixture underneath
        // are still set up.
        Extension_FreeAll();
        Script_Init();
        ExternalLibraryFixture::TearDown();
    }
    // Builds the file and reads its extension chunk; `patch` may change the bytes first (given the
    // chunk body's offset).
    bool Load(const GameDataContents& g, const std::function<void(Bytes&, size_t)>& patch = nullptr) {
        // The contents are checked before any patch, so damage is done only to a file that the
        // builder itself accepts.
        EXPECT_EQ(gamedata::CheckGameData(g), "");
        bytes = gamedata::WriteGameData(g);
        error.clear();
        const auto [at, length] = Chunk(bytes, "EXTN");
        // The chunk's offset and length are already fixed here, so a patch may overwrite bytes but
        // must not change their number. The member `bytes` is filled by now, which lets a patch
        // use Package, File and Function to find its target.
        if (patch) patch(bytes, at);
        GameDataView view{bytes.data(), bytes.size()};
        return Extension_Load(bytes.data() + at, length, view, &error);
    }
    // File offsets of package p's record, its file f's record and that file's function k's record.
    uint32_t Package(int p) { return testsupport::Get(bytes, Chunk(bytes, "EXTN").first + 4 + 4 * static_cast<size_t>(p)); }
    // A package record has four words before its file offsets, the last of them, at 12, being the
    // file count. The offset word of file 1 is therefore at 16 + 4 = 20.
    uint32_t File(int p, int f) { return testsupport::Get(bytes, Package(p) + 16 + 4 * static_cast<size_t>(f)); }
    // A file record has five words before its function offsets, with the function count at 16, so
    // the offset word of function 2 is at 20 + 8 = 28.
    uint32_t Function(int p, int f, int k) { return testsupport::Get(bytes, File(p, f) + 20 + 4 * static_cast<size_t>(k)); }

    Bytes bytes;
    std::string error;
};

TEST_F(ExtensionChunk, RecordsBecomePackagesFilesAndFunctions) {
    ASSERT_TRUE(Load(Game())) << error;
    ASSERT_EQ(Extension_PackageCount(), 4);
    EXPECT_EQ(Extension_GetPackage(1), nullptr);
    const CExtensionPackage* main = Extension_GetPackage(0);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->GetFolder(), "MainExt");
    EXPECT_STREQ(main->GetName(), "Main");
    EXPECT_STREQ(main->GetClassName(), "MainClass");
    ASSERT_EQ(main->GetFileCount(), 1);
    const CExtensionFile* file = main->GetFile(0);
    EXPECT_STREQ(file->GetFileName(), "libexttest.so");
    EXPECT_STREQ(file->GetInitFunction(), "init_ext");
    EXPECT_STREQ(file->GetFinalFunction(), "final_ext");
    EXPECT_EQ(file->GetKind(), 1);
    EXPECT_EQ(file->GetConstantCount(), 0);
    ASSERT_EQ(file->GetFunctionCount(), 5);
    // GetFunction takes a position, not an id: position 3 holds id 4 because no function has id 2.
    const CExtensionFunction* join = file->GetFunction(3);
    EXPECT_STREQ(join->GetName(), "join");
    EXPECT_STREQ(join->GetExternalName(), "ext_join");
    EXPECT_EQ(join->GetId(), 4);
    EXPECT_EQ(join->GetKind(), 12);
    EXPECT_EQ(join->GetReturnType(), 1);
    EXPECT_EQ(join->GetArgCount(), 2);
    EXPECT_EQ(join->GetArgType(1), 1);
    // An index at or past the argument count gives type 2 instead of failing.
    EXPECT_EQ(join->GetArgType(2), 2);
    EXPECT_EQ(file->GetFunction(5), nullptr);
    EXPECT_EQ(main->FindFunction("JOIN")->GetId(), 5);
    EXPECT_EQ(main->FindFunction("Join"), nullptr);

    // Text offsets of 0 stay null; a file offset of 0 keeps the file's defaults.
    const CExtensionPackage* last = Extension_GetPackage(3);
    EXPECT_EQ(last->GetFolder(), nullptr);
    EXPECT_EQ(last->GetClassName(), nullptr);
    const CExtensionFile* empty = last->GetFile(0);
    EXPECT_EQ(empty->GetFileName(), nullptr);
    EXPECT_EQ(empty->GetKind(), 0);
    EXPECT_EQ(empty->GetFunctionCount(), 0);
    // Twenty argument types: the count stays, only the first sixteen are kept.
    const CExtensionFunction* wide = last->GetFile(1)->GetFunction(0);
    EXPECT_EQ(wide->GetArgCount(), 20);
    EXPECT_EQ(wide->GetArgType(3), 1);
    // Index 15 is the last one kept and holds 2 itself. 16, 17 and -1 are outside the kept types
    // and give the default 2, although the file has 1 at index 17.
    for (int32_t i : {15, 16, 17, -1}) EXPECT_EQ(wide->GetArgType(i), 2) << i;
}

TEST_F(ExtensionChunk, RecordsThatDoNotFitFailTheLoad) {
    struct Row {
        const char* label;
        // The fixture is passed in because record offsets are known only once Load has written the
        // file.
        std::function<void(ExtensionChunk&, Bytes&, size_t)> patch;
        const char* error;
    };
    // The values sit where a careless bounds check would let them through. A package count of
    // 0x40000000 times 4 bytes is 2^32, which is 0 in 32 bits; a file count of 0xffffffff is -1
    // when signed; a function offset of 0xfffffff0 wraps round once the record size is added. The
    // package offset of size - 8 starts inside the file but leaves less than the 16 bytes of a
    // record, and the folder offset equal to the size is the first one outside.
    const Row rows[] = {
        {"package count", [](ExtensionChunk&, Bytes& b, size_t at) { Set(b, at, 0x40000000); },
         "Extension chunk: the package count runs past the end of the chunk\n"},
        {"package offset", [](ExtensionChunk&, Bytes& b, size_t at) { Set(b, at + 4, static_cast<uint32_t>(b.size() - 8)); },
         "Extension package 0: the package record lies outside the file\n"},
        {"folder text", [](ExtensionChunk& t, Bytes& b, size_t) { Set(b, t.Package(0), static_cast<uint32_t>(b.size())); },
         "Extension package 0: the package record lies outside the file\n"},
        {"file count", [](ExtensionChunk& t, Bytes& b, size_t) { Set(b, t.Package(0) + 12, 0x7fffffff); },
         "Extension package 0: the files run past the end of the file\n"},
        {"negative file count", [](ExtensionChunk& t, Bytes& b, size_t) { Set(b, t.Package(3) + 12, 0xffffffff); },
         "Extension package 3: the files run past the end of the file\n"},
        {"function count", [](ExtensionChunk& t, Bytes& b, size_t) { Set(b, t.File(0, 0) + 16, 0x10000000); },
         "Extension package 0: a file's functions run past the end of the file\n"},
        {"function offset", [](ExtensionChunk& t, Bytes& b, size_t) { Set(b, t.File(0, 0) + 20, 0xfffffff0); },
         "Extension package 0: a function record lies outside the file\n"},
        {"argument count", [](ExtensionChunk& t, Bytes& b, size_t) { Set(b, t.Function(3, 1, 0) + 20, 0x20000000); },
         "Extension package 3: a function's argument types run past the end of the file\n"},
        {"function id", [](ExtensionChunk& t, Bytes& b, size_t) { Set(b, t.Function(0, 0, 2) + 4, 0x7fffffff); },
         "Extension package 0: a function id is out of range\n"},
        {"external name text", [](ExtensionChunk& t, Bytes& b, size_t) { Set(b, t.Function(0, 0, 1) + 16, static_cast<uint32_t>(b.size() + 100)); },
         "Extension package 0: a function record lies outside the file\n"},
    };
    for (const Row& row : rows) {
        // Game() is built anew for each row, so the damage of one row does not carry over to the
        // next.
        EXPECT_FALSE(Load(Game(), [&](Bytes& b, size_t at) { row.patch(*this, b, at); })) << row.label;
        EXPECT_EQ(error, row.error) << row.label;
        // A refused chunk leaves no packages at all, not even the good ones read before the bad
        // record, as in the rows that damage package 3.
        EXPECT_EQ(Extension_PackageCount(), 0) << row.label;
    }
    // A function offset of 0 leaves that function with its defaults.
    ASSERT_TRUE(Load(Game(), [this](Bytes& b, size_t) { Set(b, File(0, 0) + 20 + 4, 0); })) << error;
    const CExtensionFunction* f = Extension_GetPackage(0)->GetFile(0)->GetFunction(1);
    EXPECT_EQ(f->GetName(), nullptr);
    // The default count is -1, which keeps a function without a record apart from one that takes
    // no arguments.
    EXPECT_EQ(f->GetArgCount(), -1);
}

class PreparedExtensions : public ExtensionChunk {
public:
    // The walks' temporary instances and the errors they raise are the collector's to free.
    void SetUp() override {
        // The scope opens before the base set-up and closes after the base tear-down, so it spans
        // everything the extension code creates. It is an optional because a plain member would
        // live from construction to destruction instead.
        collector.emplace();
        ExtensionChunk::SetUp();
        // Reading the chunk needs no library, as the tests of the base fixture show, but
        // preparation binds the functions to it, so the file must be in place before
        // Extension_Prepare.
        Install("libexttest.so");
        ASSERT_TRUE(Load(Game())) << error;
        ASSERT_TRUE(Extension_Prepare());
    }
    void TearDown() override {
        ExtensionChunk::TearDown();
        collector.reset();
    }
    std::optional<CollectorTestScope> collector;
    static double CallReal(int32_t id) {
        RValue result = RValue_MakeUndefined();
        EXPECT_TRUE(Extension_Call(id, 0, nullptr, &result)) << id;
        // -12345 marks a result that is not a real; no test expects it, so such a result fails the
        // comparison at the caller.
        const double value = result.Kind() == VALUE_REAL ? result.real : -12345;
        RValue_FreeToUndefined(&result);
        return value;
    }
};

TEST_F(PreparedExtensions, PreparationDefinesEveryFunctionOfTheKeptPackages) {
    // The slot becomes empty and the later packages keep their indexes.
    EXPECT_EQ(Extension_GetPackage(2), nullptr); // "PellarinGames" is dropped
    // Id 7 still counts as the highest, although its function could not be defined.
    EXPECT_EQ(Extension_HighestId(), 7);
    for (int32_t id : {0, 1, 3, 4, 5}) EXPECT_GE(Extension_ExternalId(id), 0) << id;
    EXPECT_EQ(Extension_ExternalId(2), -1);
    EXPECT_EQ(Extension_ExternalId(6), -1);
    // Twenty arguments are more than a definition takes.
    EXPECT_EQ(Extension_ExternalId(7), -1);
    EXPECT_EQ(Extension_GetPackage(0)->GetFile(0)->GetFunction(0)->GetPackage(), Extension_GetPackage(0));

    EXPECT_EQ(Extension_FindFunction("state"), 3);
    EXPECT_EQ(Extension_FindFunction("pg_init"), -1);
    EXPECT_EQ(Extension_FindFunction("nothing"), -1);
    int32_t id = 0;
    ASSERT_TRUE(Code_Function_Find("JOIN", &id));
    // Lookup by name through the code tables gives the id that bytecode uses, 500000 + 5, while
    // Extension_FindFunction gives the bare id.
    EXPECT_EQ(id, 500005);

    RValue args[2] = {RValue_MakeUndefined(), RValue_MakeUndefined()};
    RValue_SetString(&args[0], "left");
    RValue_SetString(&args[1], "right");
    RValue result = RValue_MakeUndefined();
    // CallById takes the id with 500000 added; Extension_Call, used below, takes the bare one.
    ASSERT_TRUE(Extension_CallById(500004, 2, args, &result));
    EXPECT_STREQ(RValue_GetCString(&result), "left+right");
    // The result is reset to undefined here because the loop below passes it to further calls.
    for (RValue* v : {&args[0], &args[1], &result}) RValue_FreeToUndefined(v);

    // A gap and an id beyond the tables are no functions.
    for (int32_t missing : {2, 8, -1}) EXPECT_FALSE(Extension_Call(missing, 0, nullptr, &result)) << missing;
}

TEST_F(PreparedExtensions, InitAndFinalFunctionsRunAtGameStartAndEnd) {
    EXPECT_EQ(CallReal(3), 0);
    EXPECT_TRUE(Extension_RunInitFunctions());
    // The library's state tells which function ran last: 0 before either, 7 after ext_init and -1
    // after ext_final.
    EXPECT_EQ(CallReal(3), 7);
    EXPECT_TRUE(Extension_RunFinalFunctions());
    EXPECT_EQ(CallReal(3), -1);
}

TEST_F(PreparedExtensions, AScriptOfTheNameGoesFirst) {
    // Static, because the script entry takes a plain function: a lambda that captured a local
    // could not be converted to one.
    static int runs = 0;
    static ScriptTableEntry entry{"twc_Script_init_ext",
                                  [](PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) -> RValue& {
                                      // The walk has to supply an instance for the script to run
                                      // on.
                                      EXPECT_NE(self, nullptr);
                                      ++runs;
                                      return result;
                                  },
                                  nullptr};
    // The script's name is the init function's name with "twc_Script_" in front; that is how the
    // walk finds it.
    Script_Data(Script_AddName("twc_Script_init_ext"))->entry = &entry;
    // The counter outlives the test, so it starts from 0 again when the tests are repeated in one
    // process.
    runs = 0;
    EXPECT_TRUE(Extension_RunInitFunctions());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(CallReal(3), 0); // ext_init did not run
}

TEST_F(PreparedExtensions, AMissingInitFunctionStopsTheWalk) {
    // The names are changed after preparation, so the walk must look up the current name each time
    // it runs.
    Extension_GetPackage(0)->GetFile(0)->SetInitFunction("absent");
    Extension_GetPackage(0)->GetFile(0)->SetFinalFunction("");
    try {
        Extension_RunInitFunctions();
        // Reached only if nothing was thrown; the walk must raise the error, not just return
        // false.
        ADD_FAILURE() << "no error";
    } catch (const ScriptRuntimeError& e) {
        EXPECT_STREQ(e.what(), "Could not locate initialization function absent");
    }
    EXPECT_TRUE(Extension_RunFinalFunctions()); // an empty name is passed over
    // Still 0, so neither ext_init nor ext_final has run.
    EXPECT_EQ(CallReal(3), 0);
}

// Bytecode calls extension functions by 500000 + their id (the first of them at 500000 itself): the
// arguments reach the library, the result replaces them, a gap gives undefined and a call that does
// not match its definition is not made (the external call's result, real 0).
TEST_F(PreparedExtensions, BytecodeCallsExtensionFunctionsById) {
    const char* const strings[] = {"left", "right"};
    static const char* const* table = strings;
    VM_SetStringSource([](int32_t index) { return table[index]; }, 2);
    using Build = std::function<void(bc::Assembler&)>;
    const struct {
        const char* name;
        Build build;
        std::string expected;
    } rows[] = {
        {"the first function, then another", [](bc::Assembler& a) { a.Call(500000, 0).PopZ(kTypeValue).Call(500003, 0).Ret(kTypeValue); },
         "real 7"},
        {"strings in and out", [](bc::Assembler& a) {
             // Arguments are pushed last to first: "right" goes on the stack before "left", and
             // the library receives them as left, right.
             a.PushS(1).Conv(kTypeString, kTypeValue).PushS(0).Conv(kTypeString, kTypeValue).Call(500004, 2).Ret(kTypeValue);
         }, "string left+right"},
        {"a gap", [](bc::Assembler& a) { a.Call(500002, 0).Ret(kTypeValue); }, "undefined"},
        {"beyond the tables", [](bc::Assembler& a) { a.Call(500008, 0).Ret(kTypeValue); }, "undefined"},
        {"a wrong argument count", [](bc::Assembler& a) {
             a.PushS(0).Conv(kTypeString, kTypeValue).Call(500004, 1).Ret(kTypeValue);
         }, "real 0"},
        {"a wrong argument type", [](bc::Assembler& a) {
             // The integer is pushed last and so becomes the first argument, where the definition
             // asks for a string.
             a.PushS(0).Conv(kTypeString, kTypeValue).PushInt(1).Conv(kTypeInt32, kTypeValue).Call(500004, 2);
             a.Ret(kTypeValue);
         }, "real 0"},
    };
    for (const auto& row : rows) {
        bc::Assembler a;
        row.build(a);
        bc::Code code(row.name, a);
        EXPECT_EQ(vmtest::Outcome(code.get()), row.expected) << row.name;
    }
    // The string source reads an array local to this test, so it must not stay installed after the
    // test returns.
    VM_SetStringSource(nullptr, 0);
}

} // namespace
