// A small game written with the compiled-script layer, loaded from a game data file built here: its
// scripts, a constructor with statics and a method, an object event handler and a global script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/object_base.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/core/script/script_exception.h"
#include "tests/support/game_data_writer.h"
#include "tests/support/recording_console.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// The compiled game

NameIdRef v_score{"score", 100000}, v_x{"x", 100001}, v_y{"y", 100002}, v_made{"made", 100003},
    v_caught{"caught", 100004}, v_kind{"kind", 100005}, v_describe{"describe", 100006},
    v_title{"game_title", 100007}, v_runs{"runs", 100008}, v_total{"total", 100009};
// Position is the slot number: SlotVariables writes entry k as slot k, and the load expects score
// at slot 0, x at slot 1 and so on. A new variable goes before the closing nullptr, with the id
// 100000 plus its position, and kSlotCount grows with it.
NameIdRef* g_variableRefs[] = {&v_score, &v_x,     &v_y,    &v_made, &v_caught, &v_kind,
                               &v_describe, &v_title, &v_runs, &v_total, nullptr};
// Must equal the number of references before the nullptr above. Loops over the slots read
// g_variableRefs[k]->name, so a larger count would go through the null pointer.
constexpr int32_t kSlotCount = 10;

NameIdRef f_addOne{"add_one", 0}, f_new{"@@NewTWCObject@@", 0}, f_addScore{"twc_Script_add_score", 0},
    f_risky{"twc_Script_risky", 0}, f_point{"twc_Script_Point", 0}, f_missing{"no_such_function", 0},
    f_other_missing{"nor_this_one", 0};
// The list ends at its first nullptr. Positions 5 and 6 are filled by the test of unresolved
// references, and the last nullptr then still ends the list.
NameIdRef* g_functionRefs[] = {&f_addOne, &f_new, &f_addScore, &f_risky, &f_point, nullptr, nullptr, nullptr};

// Weighting x by ten makes a swap of the two arguments visible: Point(3, 4) gives 34, while (4, 3)
// would give 43.
RValue& twc_Script_describe(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("twc_Script_describe", self, other, result, argc, args);
    return s.Return(s.Self(v_x).Real() * 10 + s.Self(v_y).Real());
}

// function Point(x, y) constructor { static made = 0; static kind = "point"; static describe = ...;
//                                    made += 1; self.x = x; self.y = y; }
RValue& twc_Script_Point(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("twc_Script_Point", self, other, result, argc, args);
    ScriptValue statics;
    // The statics are gathered in a struct of their own on each call, with made at 0.
    // Object_CopyStatic then hands them to the prototype, and the second construction must not put
    // made back to 0.
    PLObjectBase* staticsObject = RValue_NewStruct(&statics.Raw());
    ScriptEntry::Set(staticsObject, v_made.id, 0);
    ScriptEntry::Set(staticsObject, v_kind.id, "point");
    ScriptValue method;
    RValue_MakeMethod(&method.Raw(), twc_Script_describe, nullptr);
    ScriptEntry::Set(staticsObject, v_describe.id, method);
    PLObjectBase* prototype = PLObjectBase_GetPrototype(self);
    Object_CopyStatic(self, prototype, staticsObject);
    // Has to follow the copy, because made gets its start value there. The count lives on the
    // prototype and so is shared by the instances: the first new takes it from 0 to 1, the second
    // from 1 to 2.
    ScriptEntry::Set(prototype, v_made.id, ScriptEntry::Get(prototype, v_made.id).Real() + 1);
    s.SetSelf(v_x, s.Arg(0));
    s.SetSelf(v_y, s.Arg(1));
    return s.Return();
}

RValue& twc_Script_add_score(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("twc_Script_add_score", self, other, result, argc, args);
    // The sum is formed before the call and add_one adds one more, so a score of 10 and an amount
    // of 5 give 16. The result shows that the call went through the built-in and not just through
    // the addition.
    s.SetSelf(v_score, s.Call(f_addOne, {s.Self(v_score).Real() + s.Arg(0).Real()}));
    return s.Return(s.Self(v_score));
}

RValue& twc_Script_risky(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("twc_Script_risky", self, other, result, argc, args);
    // Fail leaves by an exception, so the return below is reached for amounts of 0 and more. The
    // thrown text is what callers compare with e.what().
    if (s.Arg(0).Real() < 0) ScriptEntry::Fail("negative amount");
    return s.Return(s.Arg(0));
}

// Stays -1 if the handler's catch block was not entered. SetUp resets it so that a value from an
// earlier test cannot pass for a new one.
int g_depthInCatch = -1;

// One event run goes through the main kinds of call: a script, the built-in behind new, methods
// read from an instance, and a script that throws. Its results are stored on self, where the test
// can read them after the frame is gone.
RValue& twc_Object_obj_player_Step_0(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc,
                                     RValue** args) {
    ScriptEntry s("twc_Object_obj_player_Step_0", self, other, result, argc, args);
    s.Call(f_addScore, {5});
    // The new built-in takes the constructor's id as its first argument and passes on the rest.
    // f_point.id must therefore be resolved by the load before this handler runs.
    ScriptValue p = s.Call(f_new, {f_point.id, 3, 4});
    ScriptValue q = s.Call(f_new, {f_point.id, 1, 2});
    // p gives 3 * 10 + 4 = 34 and q gives 1 * 10 + 2 = 12, so total becomes 46. Using two
    // instances shows that each describe call reads the x and y of its own self.
    s.SetSelf(v_total, s.CallMethod(p, ScriptEntry::Field(p, v_describe), {}).Real() +
                           s.CallMethod(q, ScriptEntry::Field(q, v_describe), {}).Real());
    // Point writes its count to the prototype and not to self, so reading made through q has to
    // reach the prototype to give 2.
    s.SetSelf(v_made, ScriptEntry::Field(q, v_made));
    s.SetSelf(v_kind, ScriptEntry::Field(p, v_kind));
    try {
        s.Call(f_risky, {-1});
    } catch (const PLTWCException& e) {
        // Taken inside the catch block, when unwinding has already destroyed the ScriptEntry of
        // risky. The depth is 1, this handler's own entry; 2 would mean that the frame of risky
        // was left on the stack.
        g_depthInCatch = ScriptStack_Depth();
        s.SetSelf(v_caught, e.what());
    }
    return s.Return();
}

RValue& twc_GlobalScript_init(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("twc_GlobalScript_init", self, other, result, argc, args);
    ScriptValue runs = ScriptEntry::Global(v_runs);
    // On the first run the global has no number yet, so either empty kind counts as 0 and runs
    // becomes 1. Adding to the old value, instead of storing 1, lets the tests notice a global
    // script that ran twice.
    const bool set = runs.Kind() != VALUE_UNSET && runs.Kind() != VALUE_UNDEFINED;
    ScriptEntry::SetGlobal(v_runs, (set ? runs.Real() : 0) + 1);
    ScriptEntry::SetGlobal(v_title, "Mini");
    return s.Return();
}

// Each entry's reference starts as 100000 + the entry's position.
NameIdRef r_point{"twc_Script_Point", 100000}, r_describe{"twc_Script_describe", 100001},
    r_addScore{"twc_Script_add_score", 100002}, r_risky{"twc_Script_risky", 100003},
    r_step{"twc_Object_obj_player_Step_0", 100004}, r_init{"twc_GlobalScript_init", 100005};
// Position in this table is the code index used by the game data, by kStepCode and by kInitCode.
// Inserting an entry in the middle shifts those constants, the starting ids above and the indexes
// in MiniGameData, so all of them must change together.
ScriptTableEntry g_scriptTable[] = {
    {"twc_Script_Point", twc_Script_Point, &r_point},
    {"twc_Script_describe", twc_Script_describe, &r_describe},
    {"twc_Script_add_score", twc_Script_add_score, &r_addScore},
    {"twc_Script_risky", twc_Script_risky, &r_risky},
    {"twc_Object_obj_player_Step_0", twc_Object_obj_player_Step_0, &r_step},
    {"twc_GlobalScript_init", twc_GlobalScript_init, &r_init},
};
constexpr int32_t kStepCode = 4;
constexpr int32_t kInitCode = 5;
ScriptStackFrame* g_gameCallStack = nullptr;

// The link receives pointers to this file's static tables, not temporaries, since the load writes
// the resolved ids back through the references. The script count is taken from the array and
// follows it when entries are added.
GameCodeLink* FillLink(GameCodeLink* link) {
    link->embeddedData = nullptr;
    link->embeddedDataSize = 0;
    link->globalVariableCount = kSlotCount;
    link->instanceVariableCount = kSlotCount;
    link->scriptCount = static_cast<int32_t>(std::size(g_scriptTable));
    link->variableRefs = g_variableRefs;
    link->functionRefs = g_functionRefs;
    link->scriptTable = g_scriptTable;
    link->callStackHead = &g_gameCallStack;
    return link;
}

// Without an argument the result is 1, as if the argument were 0; args is not read in that case.
void AddOne(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    result = RValue_MakeReal(argc > 0 ? RValue_ToReal(&args[0]) + 1 : 1);
}

// ---------------------------------------------------------------------------------------------------
// The game data

std::vector<GameDataWriter::Variable> SlotVariables() {
    // Names come from the compiled references themselves, so the good data agrees with them by
    // construction. A test that wants a mismatch passes its own list.
    std::vector<GameDataWriter::Variable> vars;
    for (int32_t k = 0; k < kSlotCount; ++k) vars.push_back({g_variableRefs[k]->name, VARIABLE_SCOPE_SELF, k});
    return vars;
}

// Built from the compiled table in its order, so code entry k of the data and table entry k bear
// the same name, which the load compares.
std::vector<std::string> CodeNames() {
    std::vector<std::string> names;
    for (const ScriptTableEntry& e : g_scriptTable) names.push_back(e.name);
    return names;
}

// The constructor bit is combined with the code index in one word: the default means code 0 as a
// constructor, and a plain 0 means the same code as an ordinary script.
GameDataWriter MiniGameData(uint32_t pointCodeIndex = 0u | kScriptConstructorBit, uint32_t infoFlags = 0) {
    GameDataWriter w;
    // The unnamed script at position 2 pushes script indexes away from code indexes. add_score is
    // code 2 but script 3, so its id is 100003; risky is code 3 but script 4, so 100004. Without
    // the gap, code that mixed up the two indexes would still pass.
    w.Header(17, 2, infoFlags)
        .Variables(kSlotCount, kSlotCount, SlotVariables())
        .CodeNames(CodeNames())
        .Functions({"add_one", "@@NewTWCObject@@"})
        .Scripts({{"twc_Script_Point", pointCodeIndex},
                  {"twc_Script_describe", 1},
                  {"", 0},
                  {"twc_Script_add_score", 2},
                  {"twc_Script_risky", 3}})
        .GlobalScripts({kInitCode});
    return w;
}

class MiniGame : public ::testing::Test {
protected:
    // The function registry and the fill function are global to the process, so the registry is
    // emptied before it is filled. The operators come first, which means that the index of add_one
    // depends on how many there are and has to be looked up.
    void SetUp() override {
        Code_Function_FreeAll();
        JS_RegisterOperatorFunctions();
        Code_Function_Add("add_one", AddOne, 1);
        GameCodeLink_SetFillFunction(FillLink);
        // The test of unresolved references stores pointers here and does not remove them.
        // Clearing both places keeps those names out of the next test's load.
        g_functionRefs[5] = nullptr;
        g_functionRefs[6] = nullptr;
        g_depthInCatch = -1;
    }
    void TearDown() override {
        Script_Free();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
        Code_Function_FreeAll();
    }

    // The built bytes live until this function returns, so a test must not keep pointers into
    // them. The result is returned instead of asserted because many tests expect the load to be
    // refused.
    bool Load(const GameDataWriter& w, std::string* error) {
        std::vector<uint8_t> bytes = w.Build();
        return GameData_Load(bytes.data(), bytes.size(), error);
    }
    // Script_Prepare needs a loaded game, so it comes second; when both have succeeded, the global
    // script has run. A failed ASSERT ends this helper and not the test that called it.
    void LoadAndPrepare(const GameDataWriter& w) {
        std::string error;
        ASSERT_TRUE(Load(w, &error)) << error;
        ASSERT_TRUE(Script_Prepare());
    }
    // A player instance stand-in: a struct with a score.
    PLObjectBase* NewPlayer(ScriptValue* holder) {
        // The returned pointer is a plain one and the value in holder keeps the struct, so holder
        // must stay in scope as long as the player is used. The score of 10 is the base of the
        // sums the tests expect.
        PLObjectBase* player = RValue_NewStruct(&holder->Raw());
        ScriptEntry::Set(player, v_score.id, 10);
        return player;
    }
};

TEST_F(MiniGame, LoadsResolvesAndRunsItsScripts) {
    LoadAndPrepare(MiniGameData());

    // References: slot k is 100000 + k; functions by their registries.
    for (int32_t k = 0; k < kSlotCount; ++k) EXPECT_EQ(g_variableRefs[k]->id, 100000 + k) << g_variableRefs[k]->name;
    int32_t addOne = -1;
    ASSERT_TRUE(Code_Function_Find("add_one", &addOne));
    EXPECT_EQ(f_addOne.id, addOne);
    EXPECT_EQ(f_addScore.id, 100003); // the data's script index, not the compiled table's position
    EXPECT_EQ(f_point.id, 100000);
    EXPECT_EQ(r_risky.id, 100004);
    EXPECT_EQ(r_step.id, 100000 + kStepCode); // not a script: keeps 100000 + its position

    // The global script ran once, with the global object as self.
    ScriptValue runs = ScriptEntry::Global(v_runs);
    EXPECT_EQ(runs.Real(), 1);
    EXPECT_STREQ(ScriptEntry::Global(v_title).Text(), "Mini");
    ASSERT_EQ(Script_GetGlobalScriptCount(), 1);
    // The global script is recorded by its code index, 5, and not by a script id: it has no entry
    // in the data's script list.
    EXPECT_EQ(Script_GetGlobalScript(0)->index, kInitCode);

    // The event entry through the code runner.
    ScriptValue playerValue;
    PLObjectBase* player = NewPlayer(&playerValue);
    CCode step(kStepCode, 0);
    RValue result = RValue_MakeUndefined();
    // The player is passed as both self and other. A true result also means that the exception of
    // risky ended inside the handler and did not reach the runner.
    EXPECT_TRUE(Code_RunChecked(player, player, &step, &result, 0));
    RValue_FreeToUndefined(&result);

    EXPECT_EQ(ScriptEntry::Get(player, v_score.id).Real(), 16); // add_one(10 + 5)
    EXPECT_EQ(ScriptEntry::Get(player, v_total.id).Real(), 34 + 12);
    EXPECT_EQ(ScriptEntry::Get(player, v_made.id).Real(), 2); // statics copied once, then counted twice
    EXPECT_STREQ(ScriptEntry::Get(player, v_kind.id).Text(), "point");
    EXPECT_STREQ(ScriptEntry::Get(player, v_caught.id).Text(), "negative amount");
    EXPECT_EQ(g_depthInCatch, 1); // risky's frame was unwound; the handler's own frame remains
    EXPECT_EQ(ScriptStack_Depth(), 0);
    EXPECT_EQ(ScriptStack_Head(), nullptr);
}

TEST_F(MiniGame, ScriptsRunByIdWithTheirArguments) {
    LoadAndPrepare(MiniGameData());
    ScriptValue playerValue;
    PLObjectBase* player = NewPlayer(&playerValue);
    RValue args[1] = {RValue_MakeReal(7)};
    RValue result = RValue_MakeUndefined();
    // Runs the script without an event around it: 10 + 7, plus the one from add_one, gives 18.
    ASSERT_TRUE(Script_RunByIndex(f_addScore.id, player, player, 1, &result, args));
    EXPECT_EQ(RValue_ToReal(&result), 18);
    EXPECT_FALSE(Script_RunByIndex(100002, player, player, 0, &result, nullptr)); // empty slot
    // The lookup takes the bare name, without the twc_Script_ prefix that the data carries, and
    // the name returned below is bare too.
    EXPECT_EQ(Script_FindId("Point"), 100000);
    EXPECT_STREQ(Script_GetName(100004), "risky");
    RValue_FreeToUndefined(&result);
}

TEST_F(MiniGame, UncaughtRuntimeErrorEndsInTheUnhandledHandler) {
    LoadAndPrepare(MiniGameData());
    // The statement runs in a child process, since the handler is expected to end it. The test
    // passes if the exit code is 1 and the error output contains the message.
    EXPECT_EXIT(
        {
            RValue args[1] = {RValue_MakeReal(-3)};
            RValue result = RValue_MakeUndefined();
            PLObjectBase* global = Variable_GetGlobalObject();
            try {
                Script_RunByIndex(f_risky.id, global, global, 1, &result, args);
            } catch (const PLTWCException& e) {
                // The handler is called only if the text is right and the frames are unwound. In
                // the other cases, and if the script does not throw or the handler returns,
                // control reaches exit(3), which does not match the expected code 1.
                if (std::strcmp(e.what(), "negative amount") == 0 && ScriptStack_Depth() == 0)
                    Exception_Unhandled(&e.Value());
            }
            std::exit(3);
        },
        ::testing::ExitedWithCode(1), "negative amount");
}

TEST_F(MiniGame, ConstructorWithoutBit31FailsClearlyAtNew) {
    // The load accepts the missing bit, because code index 0 is valid for an ordinary script; the
    // refusal comes when new runs.
    LoadAndPrepare(MiniGameData(0));
    ScriptValue playerValue;
    PLObjectBase* player = NewPlayer(&playerValue);
    CCode step(kStepCode, 0);
    RValue result = RValue_MakeUndefined();
    try {
        // The handler's try block covers only the call of risky, so an error raised by the earlier
        // new leaves the handler and passes through the runner to this test.
        Code_RunChecked(player, player, &step, &result, 0);
        ADD_FAILURE() << "new on a script without the constructor bit succeeded";
    } catch (const PLTWCException& e) {
        EXPECT_STREQ(e.what(), "target function for 'new' must be a constructor");
    }
    RValue_FreeToUndefined(&result);
    EXPECT_EQ(ScriptStack_Depth(), 0);
}

TEST_F(MiniGame, PrototypeFlagDoesNotTouchScriptsWithoutCodeRecords) {
    LoadAndPrepare(MiniGameData(0u | kScriptConstructorBit, kGameInfoPrototypeObjectModel));
    // The flag in the header must not stop the load or the preparation, and a count of 1 shows
    // that the global script still ran exactly once.
    EXPECT_EQ(ScriptEntry::Global(v_runs).Real(), 1);
}

// Broken or mismatched game data is refused with a message naming the problem.
TEST_F(MiniGame, RejectsBadGameData) {
    // The bytes are made by a function when the case's turn comes, and message is a part of the
    // expected error, not the whole text.
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> make;
        const char* message;
    };
    auto good = [] { return MiniGameData().Build(); };
    // Offsets count from the start of the file: bytes 0 to 7 are "FORM" and the length, 8 to 11
    // the first chunk's tag, 12 to 15 its length, and its data begins at 16. So 12 damages the
    // chunk length and 20 the second word of its data.
    auto patched = [good](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good();
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    const Case cases[] = {
        {"empty", [] { return std::vector<uint8_t>(); }, "too short"},
        {"not a form", [good] { auto b = good(); b[0] = 'X'; return b; }, "does not begin with \"FORM\""},
        {"one byte longer", [good] { auto b = good(); b.push_back(0); return b; }, "does not match the file size"},
        {"chunk past end", [patched] { return patched(12, 0x7FFFFFF0u); }, "runs past the end"},
        {"truncated chunk header",
         [] {
             // The form length of 4 agrees with the four bytes that follow, so the size check
             // passes. What remains is a tag with no length word, which the chunk walk has to
             // notice before reading on.
             std::vector<uint8_t> b = {'F', 'O', 'R', 'M', 4, 0, 0, 0, 'G', 'E', 'N', '8'};
             return b;
         },
         "runs past the end"},
        {"string outside", [patched] { return patched(20, 0xFFFFFF00u); }, "String chunk"},
        {"script record outside",
         [] {
             // One record is announced, at offset 0xFFF0, or 65520, far beyond the end of this
             // small file.
             return GameDataWriter().Header(17).Raw("SCPT", {1, 0, 0, 0, 0xF0, 0xFF, 0, 0}).Build();
         },
         "Script chunk: record lies outside"},
        {"script count past chunk",
         [] { return GameDataWriter().Header(17).Raw("SCPT", {9, 0, 0, 0}).Build(); },
         "Script chunk: count runs past"},
        {"unknown tag", [] { return GameDataWriter().Header(17).Raw("ZZZZ", {1}).Build(); }, "unknown Chunk ZZZZ"},
        {"script code index outside",
         [] { return MiniGameData().Scripts({{"twc_Script_Point", 40}}).Build(); },
         "names code index 40 outside"},
        {"script names another entry",
         [] { return MiniGameData().Scripts({{"twc_Script_risky", 2}}).Build(); },
         "which is \"twc_Script_add_score\""},
        {"variable slot disagrees",
         [] { return MiniGameData().Variables(kSlotCount, kSlotCount, {{"health", VARIABLE_SCOPE_SELF, 0}}).Build(); },
         "Variable slot 0 is \"health\" in the game data but \"score\""},
        {"code name disagrees",
         [] { return MiniGameData().CodeNames({"twc_Script_Point", "twc_Script_other"}).Build(); },
         "Code entry 1 is \"twc_Script_other\""},
        {"function chunk names unknown", [] { return MiniGameData().Functions({"ghost"}).Build(); },
         "Unable to find function ghost"},
        {"global script outside", [] { return MiniGameData().GlobalScripts({99}).Build(); },
         "Global script code index 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.make();
        std::string error;
        EXPECT_FALSE(GameData_Load(bytes.data(), bytes.size(), &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The cases share one test, with no TearDown between them, so a refused load has to leave
        // neither data nor scripts behind for the next case.
        EXPECT_EQ(GameData_GetData(), nullptr);
        EXPECT_EQ(Script_GetCount(), 0);
    }
}

// The offset of a word of zeros inside the header chunk of what `make(first)` builds (the header's
// place does not depend on `first`).
uint32_t ZeroWordIn(const std::function<GameDataWriter(uint32_t)>& make) {
    // The search starts at 8, past "FORM" and the length. The result skips the chunk's tag and
    // length, 8 bytes, and then 100 bytes of its data: a header chunk at 8 gives 8 + 8 + 100 =
    // 116.
    const std::vector<uint8_t> bytes = make(0).Build();
    for (size_t at = 8; at + 8 <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, "GEN8", 4) == 0) return static_cast<uint32_t>(at + 8 + 100);
    ADD_FAILURE() << "no header chunk";
    return 0;
}

// Reference chains from the file: a count beyond what the file holds, or a step that stays on its
// word (the built-in at index 0 patches its words to 0, so its chain would walk on the spot), fail the
// load at once.
TEST_F(MiniGame, RejectsReferenceChainsThatCannotEnd) {
    using Make = std::function<GameDataWriter(uint32_t)>;
    auto variableChain = [](uint32_t count) -> Make {
        // The count is captured by value, because the returned function outlives the call that
        // made it. Entry 0 is score, the name the expected messages contain.
        return [count](uint32_t first) {
            std::vector<GameDataWriter::Variable> vars = SlotVariables();
            vars[0].references = count;
            vars[0].first = first;
            return MiniGameData().Variables(kSlotCount, kSlotCount, vars);
        };
    };
    auto functionChain = [](uint32_t count) -> Make {
        return [count](uint32_t first) {
            return MiniGameData().Functions({"add_one", "@@NewTWCObject@@", {"$PRINT", count, first}});
        };
    };
    const struct {
        const char* what;
        Make make;
        const char* message;
    } cases[] = {
        {"variable chain of 2^32-1", variableChain(0xFFFFFFFFu), "references of score (4294967295) are more than"},
        {"variable step of 0", variableChain(3), "Reference 0 of score does not lead on to the next one"},
        {"function chain of 2^32-1", functionChain(0xFFFFFFFFu), "references of $PRINT (4294967295) are more than"},
        {"function step of 0", functionChain(5), "Reference 0 of $PRINT does not lead on to the next one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // Two builds are needed: the first finds where the zero word lies, and the second makes
        // the file whose chain starts at that offset.
        EXPECT_FALSE(Load(c.make(ZeroWordIn(c.make)), &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(GameData_GetData(), nullptr);
    }
    // A single reference needs no next step: it is patched and the game loads.
    std::string error;
    const Make one = functionChain(1);
    EXPECT_TRUE(Load(one(ZeroWordIn(one)), &error)) << error;
}

// The variable counts at the start of the variable chunk are only a hint: any count loads without
// setting aside memory for it. A slot whose id cannot be formed is an unknown variable.
TEST_F(MiniGame, VariableCountsFromTheFileAreNotTrusted) {
    // As signed 32-bit numbers these are the largest value, -1 and a count of 268435456, too many
    // for this file to hold. Slot 3 keeps its name because the names come from the variable
    // entries themselves.
    for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x10000000u}) {
        SCOPED_TRACE(count);
        std::string error;
        EXPECT_TRUE(Load(MiniGameData().Variables(count, count, SlotVariables()), &error)) << error;
        EXPECT_STREQ(Code_Variable_GetName(100003), "made");
    }
    std::vector<GameDataWriter::Variable> vars = SlotVariables();
    // Slot 0x7FFFFFF0 is 2147483632, and adding 100000 gives 2147583632, more than a signed 32-bit
    // id can hold.
    vars.push_back({"far_away", 12345, 0x7FFFFFF0});
    std::string error;
    EXPECT_FALSE(Load(MiniGameData().Variables(kSlotCount, kSlotCount, vars), &error));
    EXPECT_NE(error.find("Unable to find variable far_away"), std::string::npos) << error;
}

// Function references that no registry knows keep the id -1, each named on the debug console; the game
// starts, and a call through such a reference raises when it runs.
TEST_F(MiniGame, UnresolvedFunctionReferencesAreLoggedAndLeftMinusOne) {
    g_functionRefs[5] = &f_missing;
    g_functionRefs[6] = &f_other_missing;
    std::string error;
    {
        CapturingConsole debug;
        ASSERT_TRUE(Load(MiniGameData(), &error)) << error;
        // Searches the captured pieces instead of comparing the whole list, so other console
        // output during the load does not matter.
        for (const char* line : {"Unable to find function no_such_function\n", "Unable to find function nor_this_one\n"})
            EXPECT_NE(std::find(debug.pieces.begin(), debug.pieces.end(), line), debug.pieces.end()) << line;
    }
    // The references start at 0, which could be a real function's index, so -1 shows that the load
    // wrote to them.
    EXPECT_EQ(f_missing.id, -1);
    EXPECT_EQ(f_other_missing.id, -1);
    RValue result = RValue_MakeUndefined();
    std::string raised;
    try {
        ScriptEntry s("twc_Script_caller", nullptr, nullptr, result, 0, nullptr);
        // The load let the reference pass, so this call is where the error must come up; if
        // nothing is thrown, raised stays empty and the comparison below fails.
        s.Call(f_missing, {});
    } catch (const ScriptRuntimeError& e) {
        raised = e.what();
    }
    EXPECT_EQ(raised, "attempting to call invalid built-in function with index -1");
}

} // namespace
