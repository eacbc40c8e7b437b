// The game-data builder and the loader together: a fixture manifest (tests/app/data) is written by the
// builder and loaded against a small compiled game; corrupted copies of what it writes must fail the
// load with a message and without a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/app/game_file_header.h"
#include "engine/app/game_options.h"
#include "engine/app/texture_chunks.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/constants.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/base/settings.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/object_container.h"
#include "engine/platform/timing.h"
#include "tests/core/collector_test_scope.h"
#include "tests/support/recording_console.h"
#include "tools/game_data_builder/manifest.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kFixture = std::string(DOREVU_APP_TESTDATA) + "/fixture.manifest.json";

// The fixture's compiled game.
NameIdRef v_score{"score", 100000}, v_lives{"lives", 100001};
// Both reference tables end with a null entry, which the counts given in FillLink leave out.
NameIdRef* g_variableRefs[] = {&v_score, &v_lives, nullptr};
NameIdRef* g_functionRefs[] = {nullptr};

RValue& twc_Script_hello(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("twc_Script_hello", self, other, result, argc, args);
    return s.Return(s.Arg(0));
}
RValue& twc_Script_Point(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("twc_Script_Point", self, other, result, argc, args);
    return s.Return();
}
// The 7 stored here has no other source in the fixture, so reading it back after a load proves
// that the global script was run.
RValue& twc_GlobalScript_fixture(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("twc_GlobalScript_fixture", self, other, result, argc, args);
    ScriptEntry::SetGlobal(v_score, 7);
    return s.Return();
}

NameIdRef r_hello{"twc_Script_hello", 100000}, r_point{"twc_Script_Point", 100001},
    r_fixture{"twc_GlobalScript_fixture", 100002};
// The order has to follow the code entries of the fixture manifest: the loader compares the names
// entry by entry, and code entry 2 is expected to be twc_GlobalScript_fixture, the third row here.
// The table has no end marker, so its length is known only through scriptCount in FillLink.
ScriptTableEntry g_scriptTable[] = {
    {"twc_Script_hello", twc_Script_hello, &r_hello},
    {"twc_Script_Point", twc_Script_Point, &r_point},
    {"twc_GlobalScript_fixture", twc_GlobalScript_fixture, &r_fixture},
};
ScriptStackFrame* g_callStack = nullptr;

// Hands the loader the compiled side of the game. The counts are written by hand and must change
// together with the tables: two variables, and three scripts with the global script included. The
// link keeps pointers to these file-level arrays, which live as long as the process.
GameCodeLink* FillLink(GameCodeLink* link) {
    link->embeddedData = nullptr;
    link->embeddedDataSize = 0;
    link->globalVariableCount = 2;
    link->instanceVariableCount = 2;
    link->scriptCount = 3;
    link->variableRefs = g_variableRefs;
    link->functionRefs = g_functionRefs;
    link->scriptTable = g_scriptTable;
    link->callStackHead = &g_callStack;
    return link;
}

// Uses EXPECT_TRUE because a fatal assertion cannot be used in a function that returns a value.
// After a failed build the caller therefore goes on with whatever bytes there are, and the test is
// already marked as failed.
Bytes BuildFixture() {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(gamedata::BuildFromManifestFile(kFixture, &bytes, &error)) << error;
    return bytes;
}

// Copies the four bytes instead of casting the pointer, since an offset need not be aligned for a
// uint32_t. There is no bounds check, so the caller must keep at + 4 within the buffer.
uint32_t Get(const Bytes& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Set(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The file offset of a chunk's header (the body starts 8 bytes later); the tags of all chunks.
size_t ChunkAt(const Bytes& b, const char* tag) {
    // The walk starts after the 8 bytes of the container header and steps over each chunk's own 8
    // header bytes plus its length. A chunk at 8 with a length of 100 is followed by one at 116.
    // The condition keeps the header read inside the buffer.
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + Get(b, at + 4))
        if (std::memcmp(b.data() + at, tag, 4) == 0) return at;
    // The failure is recorded but does not stop the test, so the caller carries on with offset 0,
    // the container header.
    ADD_FAILURE() << "no chunk " << tag;
    return 0;
}
// Takes the same walk as ChunkAt but keeps file order and repeated tags, so a comparison with the
// result also catches chunks that are swapped or handled twice.
std::vector<std::string> Tags(const Bytes& b) {
    std::vector<std::string> tags;
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + Get(b, at + 4))
        tags.emplace_back(reinterpret_cast<const char*>(b.data() + at), 4);
    return tags;
}

class GameDataBuilderTest : public ::testing::Test {
protected:
    // The sleep margin is process-wide and loading the fixture's options sets it, so it is saved
    // before any load. The fill function has to be in place before a test loads game data, because
    // that is how the loader reaches the tables above.
    void SetUp() override {
        m_sleepMargin = Timing_SleepMargin();
        Code_Function_FreeAll();
        GameCodeLink_SetFillFunction(FillLink);
    }
    // Runs after a fatal assertion too, so a test that stops halfway leaves no scripts, game data
    // or callbacks to the next one. It also runs after tests that have called GameData_Free
    // themselves, so that call must tolerate being made twice.
    void TearDown() override {
        Script_Free();
        GameData_Free();
        GameFile_SetBuiltinRegistration(nullptr);
        GameCodeLink_SetFillFunction(nullptr);
        Code_Function_FreeAll();
        Code_Constant_FreeAll();
        Timing_SetSleepMargin(m_sleepMargin);
    }

private:
    int32_t m_sleepMargin = 0;
};

// Lives at file level because the registration callback is a lambda without captures and can count
// only in a variable of static lifetime. The test that uses it sets it to 0 first.
int g_registrations = 0;

// Stores an object into a property the way compiled code stores (holder on the root stack, so the
// write barrier sees it).
void StoreAsCompiledCodeDoes(PLObjectBase* holder, const char* name, PLObjectBase* object) {
    // The cell is looked up by the slot number of the name and is added if the holder does not
    // have it yet, so a test can use a property name that the fixture never declares.
    RValue* cell = holder->FindOrAddSlot(Code_Variable_FindAllocSlot(name));
    GCRootScope root(holder);
    const RValue value = RValue_MakeObject(object);
    RValue_Copy(cell, &value);
}

// The collector on, on the main thread, for the scope (also where a headless test run turns it off).
class CollectorOn {
public:
    // The old values are already saved when this body runs, because the default initializers of
    // the members come first.
    CollectorOn() {
        GCEnabled = true;
        GCMultithreaded = false;
        g_Settings.headless = false;
    }
    ~CollectorOn() {
        GCEnabled = m_enabled;
        GCMultithreaded = m_threaded;
        g_Settings.headless = m_headless;
    }
    // A copy would restore the settings a second time, possibly after someone else had changed
    // them.
    CollectorOn(const CollectorOn&) = delete;
    CollectorOn& operator=(const CollectorOn&) = delete;

private:
    // Initialized from the live globals, not from constants, so that scopes can nest: the inner
    // one puts back what the outer one had set.
    bool m_enabled = GCEnabled, m_threaded = GCMultithreaded, m_headless = g_Settings.headless;
};

// After a load the global object (made in the oldest generation) is a root of every collection and
// holds the global container: what only a global refers to survives a full collection, what nothing
// refers to does not.
TEST_F(GameDataBuilderTest, TheLoadedGlobalObjectIsARootOfEveryCollection) {
    const Bytes bytes = BuildFixture();
    std::string error;
    ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    // New objects must go to generation 0 after the load, although the global object itself was
    // made in the oldest one. The two objects created below are therefore young, while their
    // possible holder is old.
    EXPECT_EQ(GC_GetNewGeneration(), 0);
    PLObjectBase* global = Variable_GetGlobalObject();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->generation, kGCOldestGeneration);
    ASSERT_NE(ObjectContainer_GetGlobal(), nullptr);

    // The two objects are created alike and differ only in the store that follows, so a different
    // fate can come only from the reference held by the global object.
    PLObjectBase* kept = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    PLObjectBase* dropped = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    StoreAsCompiledCodeDoes(global, "kept_by_a_global", kept);
    {
        // The inner block ends the scope right after the collection, so the collector settings are
        // back to their old values before the checks.
        CollectorOn collector;
        GC_CollectAll();
    }

    // Looked for in the whole table: the collection moves survivors down into free slots.
    EXPECT_TRUE(CollectorTestScope::Alive(global));
    EXPECT_TRUE(CollectorTestScope::Alive(kept));
    // By now this pointer may refer to freed memory, so it may serve only as an address to look
    // for and must not be followed.
    EXPECT_FALSE(CollectorTestScope::Alive(dropped));
}

// Freeing the game data ends the global object's part as a root, but something else may still reach
// it (a value kept past the game, here an old object that stays a root): what it holds must then live
// as long as it does, through young collections too, and go with it once nothing reaches it.
TEST_F(GameDataBuilderTest, AFreedGlobalObjectStillReachedKeepsWhatItHolds) {
    const Bytes bytes = BuildFixture();
    std::string error;
    ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    PLObjectBase* global = Variable_GetGlobalObject();
    ASSERT_NE(global, nullptr);
    // The generation for new objects is switched just for the keeper and set back at once. This
    // gives a chain from an old root through the old global object to a young one, where the last
    // link crosses generations.
    GC_SetNewGeneration(kGCOldestGeneration);
    PLObjectBase* keeper = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    GC_SetNewGeneration(0);
    // This makes the keeper a root in its own right. Without it nothing would reach the chain once
    // the game data is freed, and the first full collection would take all three objects.
    GC_AddExtraRoot(GC_GetGeneration(kGCOldestGeneration), keeper);
    StoreAsCompiledCodeDoes(keeper, "keeps_the_global", global);
    PLObjectBase* held = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    StoreAsCompiledCodeDoes(global, "held_by_the_global", held);

    GameData_Free();
    // Turned on only when the whole chain is linked and the game data is freed. It stays on to the
    // end of the test body and is undone before TearDown runs.
    CollectorOn collector;
    // Depth 0 comes first, when the held object is still young and only an old object refers to
    // it. The deeper runs follow up to the full one, and the last 3 checks that a partial
    // collection still works after a full one.
    for (const int depth : {0, 1, 3, kGCOldestGeneration, 3}) {
        GC_CollectGenerations(depth);
        EXPECT_TRUE(CollectorTestScope::Alive(global)) << "after a collection of depth " << depth;
        EXPECT_TRUE(CollectorTestScope::Alive(held)) << "after a collection of depth " << depth;
    }
    // Removing the keeper from the root list of its generation cuts the chain at the top. The
    // keeper and the global object are in the oldest generation, so the collection has to go to
    // that depth to take them.
    GC_GetGeneration(kGCOldestGeneration)->Remove(keeper);
    GC_CollectGenerations(kGCOldestGeneration);
    EXPECT_FALSE(CollectorTestScope::Alive(keeper));
    EXPECT_FALSE(CollectorTestScope::Alive(global));
    EXPECT_FALSE(CollectorTestScope::Alive(held));
}

TEST_F(GameDataBuilderTest, FixtureLoadsThroughBothPassesAndPrepares) {
    const Bytes bytes = BuildFixture();
    ASSERT_FALSE(bytes.empty());
    // Both consoles are captured before the first load call, since the checks below need the
    // complete output of both passes.
    CapturingConsole release(ReleaseConsole);
    CapturingConsole debug(DebugConsole);
    g_registrations = 0;
    GameFile_SetBuiltinRegistration([] { ++g_registrations; });

    std::string error;
    // The pre-scan has to come first: LoadGameData takes no buffer and works on what was handed
    // over here. The builtin registration is counted between the two calls, which pins it to the
    // first pass.
    ASSERT_TRUE(Code_LoadPreScan(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(g_registrations, 1);
    ASSERT_TRUE(LoadGameData(&error)) << error;
    ASSERT_TRUE(PrepareGame_Finish());

    // One "Process Chunk:" line per chunk, in file order; nothing unknown.
    std::vector<std::string> processed;
    // rfind with position 0 matches only at the start of the line. The prefix is 15 characters
    // long, so substr(15, 4) is exactly the chunk tag.
    for (const std::string& line : release.pieces)
        if (line.rfind("Process Chunk: ", 0) == 0) processed.push_back(line.substr(15, 4));
    EXPECT_EQ(processed, Tags(bytes));
    for (const std::string& line : debug.pieces) EXPECT_EQ(line.find("unknown Chunk"), std::string::npos) << line;
    const std::vector<std::string>& lines = release.pieces;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "InitTWCFunctions\n"), lines.end());
    // Checks the last piece, not just its presence, so any release output after the end of the
    // preparation fails the test.
    EXPECT_EQ(lines.back(), "Finished PrepareGame() \n");

    // Header.
    EXPECT_EQ(GameHeader_GetFormatVersion(), 17);
    EXPECT_TRUE(GameHeader_IsVersionTwoMode());
    EXPECT_STREQ(GameHeader_GetGameName(), "Fixture");
    EXPECT_STREQ(GameHeader_GetDisplayName(), "Fixture Game");
    EXPECT_STREQ(GameHeader_GetConfigName(), "Release");
    EXPECT_EQ(GameHeader_GetGameId(), 4711u);
    EXPECT_EQ(GameHeader_GetGuid()[3], 4u);
    EXPECT_EQ(GameHeader_GetDefaultWindowWidth(), 320);
    EXPECT_EQ(GameHeader_GetInfoFlags(), uint32_t{kGameInfoShowCursor | kGameInfoResizable});
    EXPECT_EQ(GameHeader_GetFunctionClassifications(), 4u);
    // The order differs from plain counting on purpose of the check: a loader that numbered the
    // rooms 0, 1, 2 would fail here.
    EXPECT_EQ(GameHeader_GetRoomOrder(), (std::vector<int32_t>{0, 2, 1}));
    EXPECT_DOUBLE_EQ(GameHeader_GetGameSpeed(), 50.0);
    EXPECT_FALSE(GameHeader_IsDebuggerDisabled() == false);

    // Options.
    EXPECT_TRUE(Options_Get().showCursor);
    EXPECT_TRUE(Options_Get().altEnterFullScreen);
    EXPECT_TRUE(g_OptionAbortOnAllErrors);
    EXPECT_EQ(Options_Get().windowColour, 0x123456u);
    EXPECT_EQ(Timing_SleepMargin(), 3);
    EXPECT_EQ(g_OptionConstantNames, (std::vector<std::string>{"MAXHP", "NOTHING"}));
    EXPECT_NE(Code_Constant_Find("MAXHP"), nullptr);

    // Code, strings, scripts and the global script, which ran.
    EXPECT_TRUE(GameData_IsCodeChunkSeen());
    // Three code entries but only two scripts below: the global script has code and a name, yet
    // does not count as a script.
    ASSERT_EQ(GameData_GetCodeCount(), 3);
    EXPECT_STREQ(GameData_GetCodeName(2), "twc_GlobalScript_fixture");
    EXPECT_GT(GameData_GetStringCount(), 0);
    EXPECT_EQ(Script_GetCount(), 2);
    EXPECT_TRUE(Script_Data(1)->IsConstructor());
    EXPECT_EQ(ScriptEntry::Global(v_score).Real(), 7);

    // Texture pages: the generated block and the one read from its file, with the item table.
    ASSERT_EQ(Texture_GetCount(), 2);
    EXPECT_EQ(std::memcmp(Texture_GetBlock(0), "RAW ", 4), 0);
    // The pixel data starts 16 bytes into the block. The expected bytes contain zeros, so they are
    // compared by length and not as a string.
    EXPECT_EQ(std::memcmp(Texture_GetBlock(1) + 16, "\xff\x00\x00\xff", 4), 0);
    EXPECT_EQ(Texture_GetScale(1), 2u);
    ASSERT_EQ(TexturePageItems_GetCount(), 2);
    int16_t texture = -1;
    // A loaded item carries a 16-bit texture number at byte 20. It must equal the texture id of
    // page 1, and the initial -1 makes sure that the value really comes from the item.
    std::memcpy(&texture, TexturePageItems_Get(0) + 20, 2);
    EXPECT_EQ(texture, Texture_GetId(1));
}

// The same manifest gives the same bytes; the layout's fixed points are where the format puts them.
TEST_F(GameDataBuilderTest, BuildsAreReproducibleAndLaidOutAsTheFormatSays) {
    const Bytes first = BuildFixture(), second = BuildFixture();
    ASSERT_EQ(first, second);
    EXPECT_EQ(std::memcmp(first.data(), "FORM", 4), 0);
    // The container length leaves out its own 8 header bytes: a file of 1000 bytes stores 992.
    EXPECT_EQ(Get(first, 4), first.size() - 8);
    EXPECT_EQ(Tags(first).front(), "GEN8");
    // The string table names each string's length word; name fields name the text after it.
    const size_t strg = ChunkAt(first, "STRG") + 8;
    const uint32_t firstString = Get(first, strg + 4);
    const uint32_t length = Get(first, firstString);
    // The text starts 4 bytes after the length word and a zero follows it, not counted in the
    // length. For a text of 7 bytes the zero is 11 bytes after the word.
    EXPECT_EQ(first[firstString + 4 + length], 0);
    const size_t gen8 = ChunkAt(first, "GEN8") + 8;
    const uint32_t gameName = Get(first, gen8 + 40);
    EXPECT_STREQ(reinterpret_cast<const char*>(first.data() + gameName), "Fixture");
    // A name field points past the length word, so the length is found 4 bytes before the text: 7
    // for "Fixture".
    EXPECT_EQ(Get(first, gameName - 4), 7u);
    EXPECT_EQ(first[gen8 + 1], 17);
    EXPECT_EQ(Get(first, gen8 + 68) & 0x8000u, 0u);
    // The function chunk is empty; chunks the game does not use are there with no body.
    EXPECT_EQ(Get(first, ChunkAt(first, "FUNC") + 4), 8u);
    for (const char* unused : {"SPRT", "ROOM", "OBJT", "SOND", "FONT", "AUDO"})
        EXPECT_EQ(Get(first, ChunkAt(first, unused) + 4), 0u) << unused;
}

// Corrupted copies of a built file fail the load with a message, free what they read and do not crash.
TEST_F(GameDataBuilderTest, CorruptedCopiesFailWithAMessage) {
    const Bytes good = BuildFixture();
    // The message is a part of the expected error text, not the whole of it. An empty one marks a
    // case whose result is left open and which only has to get through the load without a crash.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> corrupt;
        const char* message;
    };
    // Offsets come from the intact file, because a walk over a copy with a damaged length could
    // miss the chunk.
    auto body = [&good](const char* tag) { return ChunkAt(good, tag) + 8; };
    // Several values are chosen near the top of 32 bits, where a check that adds without widening
    // would wrap. A string at 0x100 with length 0xFFFFFFF0 would seem to end at 0xF4, inside the
    // file, and 0x40000000 texture offsets of 4 bytes would come to 0. The nested Get calls follow
    // offsets: the code name is reached from the chunk to the entry and from there to its text.
    const Case cases[] = {
        {"truncated by a byte", [](Bytes& b) { b.pop_back(); }, "does not match the file size"},
        {"truncated inside a chunk, form length matching",
         [](Bytes& b) {
             // The container length is set to match the shorter file, so the size check passes and
             // the walk over the chunks has to notice the cut.
             b.resize(b.size() / 2);
             Set(b, 4, static_cast<uint32_t>(b.size() - 8));
         },
         "runs past the end"},
        {"only the container", [](Bytes& b) { b.resize(8), Set(b, 4, 0); }, ""},
        {"header chunk length past the end", [&](Bytes& b) { Set(b, ChunkAt(good, "GEN8") + 4, 0x7FFFFFF0u); },
         "runs past the end"},
        {"last chunk one byte too long", [&](Bytes& b) { Set(b, ChunkAt(good, "AUDO") + 4, 1); }, "runs past the end"},
        {"string past the end", [&](Bytes& b) { Set(b, body("STRG") + 4, static_cast<uint32_t>(b.size())); },
         "String chunk"},
        {"string length past the end", [&](Bytes& b) { Set(b, Get(b, body("STRG") + 4), 0xFFFFFFF0u); },
         "String chunk"},
        {"game name past the end", [&](Bytes& b) { Set(b, body("GEN8") + 40, 0xFFFFFF00u); }, "lies outside"},
        {"script record past the end", [&](Bytes& b) { Set(b, body("SCPT") + 4, 0xFFFFFF00u); }, "Script chunk"},
        {"code entry past the end", [&](Bytes& b) { Set(b, body("CODE") + 4, 0xFFFFFF00u); }, "Code chunk"},
        {"variable name past the end", [&](Bytes& b) { Set(b, body("VARI") + 12, 0xFFFFFF00u); }, "Variable chunk"},
        {"option text past the end", [&](Bytes& b) { Set(b, body("OPTN") + 64, 0xFFFFFF00u); }, "Options chunk"},
        {"texture item past the end", [&](Bytes& b) { Set(b, body("TPAG") + 4, static_cast<uint32_t>(b.size() - 10)); },
         "Texture-page item"},
        {"texture image past the end", [&](Bytes& b) { Set(b, Get(b, body("TXTR") + 4) + 8, 0xFFFFFF00u); },
         "image block"},
        {"texture count past the chunk", [&](Bytes& b) { Set(b, body("TXTR"), 0x40000000u); }, "Texture chunk"},
        {"global scripts past the chunk", [&](Bytes& b) { Set(b, body("GLOB"), 1000); }, "Global-script chunk"},
        {"unknown chunk", [&](Bytes& b) { std::memcpy(b.data() + ChunkAt(good, "OPTN"), "OPTX", 4); }, "unknown Chunk OPTX"},
        {"code names disagree with the compiled game",
         [&](Bytes& b) { b[Get(b, Get(b, body("CODE") + 4))] = 'X'; }, "Code entry 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so the faults do not add up and the expected message
        // belongs to one change alone.
        Bytes bytes = good;
        c.corrupt(bytes);
        std::string error;
        const bool loaded = GameData_Load(bytes.data(), bytes.size(), &error);
        if (*c.message == 0) {
            // Nothing to read: an empty container loads no chunk but still disagrees with nothing.
            GameData_Free();
            continue;
        }
        // Non-fatal checks let the remaining cases run after one has failed, and the trace names
        // the case.
        EXPECT_FALSE(loaded);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A failed load must clean up after itself. Nothing frees the data on this path before the
        // next case loads, so leftovers would spill over into it.
        EXPECT_EQ(GameData_GetData(), nullptr);
        EXPECT_EQ(Script_GetCount(), 0);
    }
}

// Manifests the builder refuses, each with the place of the problem.
TEST_F(GameDataBuilderTest, RefusesBadManifests) {
    struct Case {
        const char* what;
        const char* text;
        const char* message;
    };
    // Each text is kept valid up to the one thing it tests. An empty header object is accepted, so
    // it serves wherever the header is not the subject. For the same reason the shader and audio
    // cases name existing files for the parts that are not under test; otherwise "cannot read"
    // could come up instead of the expected message.
    const Case cases[] = {
        {"not JSON", "{\"header\": ", "not valid JSON"},
        {"no header", "{}", "has no \"header\""},
        {"unknown key", "{\"header\": {\"nmae\": \"x\"}}", "header: unknown key \"nmae\""},
        {"unknown info flag", "{\"header\": {\"infoFlags\": [\"fast\"]}}", "header.infoFlags[0]: unknown flag"},
        {"prototype flag by number", "{\"header\": {\"infoFlags\": [\"prototype_objects\"]}}", "unknown flag"},
        {"old format version", "{\"header\": {\"formatVersion\": 16}}", "format version 16 is below 17"},
        {"major version 1", "{\"header\": {\"majorVersion\": 1}}", "major version 1 is below 2"},
        {"wrong type", "{\"header\": {\"windowWidth\": \"wide\"}}", "header.windowWidth: should be an integer"},
        {"script of no code", "{\"header\": {}, \"scripts\": [{\"code\": \"ghost\"}]}", "scripts[0].code: \"ghost\""},
        {"code listed twice", "{\"header\": {}, \"code\": [\"a\", \"a\"]}", "code[1]: \"a\" is listed twice"},
        {"global script of no code", "{\"header\": {}, \"globalScripts\": [\"b\"]}", "globalScripts[0]"},
        {"item of no page", "{\"header\": {}, \"textureItems\": [{\"page\": 0}]}", "texture item 0: page 0"},
        {"missing image", "{\"header\": {}, \"texturePages\": [{\"image\": \"none.png\"}]}", "cannot read"},
        {"zero speed", "{\"header\": {\"stepsPerSecond\": 0}}", "header.stepsPerSecond"},
        {"object without name", "{\"header\": {}, \"objects\": [{}]}", "objects[0]: needs a name of its own"},
        {"object named twice", "{\"header\": {}, \"objects\": [{\"name\": \"a\"}, {\"name\": \"a\"}]}",
         "objects[1]: needs a name of its own"},
        {"parent of no object", "{\"header\": {}, \"objects\": [{\"name\": \"a\", \"parent\": \"b\"}]}",
         "objects[0].parent: \"b\" is not an object"},
        {"handler of no code",
         "{\"header\": {}, \"objects\": [{\"name\": \"a\", \"events\": [{\"type\": 3, \"code\": \"ghost\"}]}]}",
         "objects[0].events[0].code: \"ghost\""},
        {"event type 15", "{\"header\": {}, \"objects\": [{\"name\": \"a\", \"events\": [{\"type\": 15}]}]}",
         "object a: event type 15 is not 0 to 14"},
        {"room instance of no object", "{\"header\": {}, \"rooms\": [{\"instances\": [{\"object\": \"ghost\"}]}]}",
         "rooms[0].instances[0].object: \"ghost\" is not an object"},
        {"unknown room key", "{\"header\": {}, \"rooms\": [{\"size\": 3}]}", "rooms[0]: unknown key \"size\""},
        {"shader file missing",
         "{\"header\": {}, \"shaders\": [{\"name\": \"s\", \"vertex\": \"none.vsh\", \"pixel\": \"shaders/plain.fsh\"}]}",
         "shaders[0].vertex: cannot read"},
        {"shader without a pixel stage", "{\"header\": {}, \"shaders\": [{\"name\": \"s\", \"vertex\": \"shaders/plain.vsh\"}]}",
         "shaders[0]: has no \"pixel\" file"},
        {"shaders of one name",
         "{\"header\": {}, \"shaders\": [{\"name\": \"s\", \"vertex\": \"shaders/plain.vsh\", \"pixel\": \"shaders/plain.fsh\"},"
         " {\"name\": \"s\", \"vertex\": \"shaders/plain.vsh\", \"pixel\": \"shaders/plain.fsh\"}]}",
         "shaders[1]: needs a name of its own"},
        {"shader text the tables cannot come from",
         "{\"header\": {}, \"shaders\": [{\"name\": \"s\", \"vertex\": \"shaders/plain.vsh\", \"pixel\": \"shaders/loose.fsh\"}]}",
         "loose.fsh\": line 3: uniform \"tint\" is outside a uniform block"},
        {"sound without a name", "{\"header\": {}, \"sounds\": [{\"kind\": 101}]}", "sounds[0]: needs a name"},
        {"unknown sound key", "{\"header\": {}, \"sounds\": [{\"name\": \"s\", \"loop\": true}]}",
         "sounds[0]: unknown key \"loop\""},
        {"gain not a number", "{\"header\": {}, \"sounds\": [{\"name\": \"s\", \"gain\": \"loud\"}]}",
         "sounds[0].gain: should be a number"},
        {"audio file missing", "{\"header\": {}, \"sounds\": [{\"name\": \"s\", \"audio\": \"none.wav\"}]}",
         "sounds[0].audio: cannot read"},
        {"audio file and audio index",
         "{\"header\": {}, \"sounds\": [{\"name\": \"s\", \"audioIndex\": 0, \"audio\": \"shaders/plain.vsh\"}]}",
         "sounds[0].audio: a sound with an audio index takes no audio file"},
        {"audio file of a group out of range",
         "{\"header\": {}, \"sounds\": [{\"name\": \"s\", \"group\": 1000, \"audio\": \"shaders/plain.vsh\"}]}",
         "sounds[0].group: should lie in 0 .. 999"},
        {"sound of no group", "{\"header\": {}, \"audioGroups\": [\"a\"], \"sounds\": [{\"name\": \"s\", \"group\": 2}]}",
         "sound 0: group 2 is not an audio group"},
        {"audio index of no entry", "{\"header\": {}, \"sounds\": [{\"name\": \"s\", \"audioIndex\": 3}]}",
         "sound 0: audio index 3 is not an audio entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, since a refused manifest may leave the contents partly filled.
        gamedata::GameDataContents game;
        std::string error;
        EXPECT_FALSE(gamedata::ReadManifest(c.text, DOREVU_APP_TESTDATA, &game, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Sounds take their audio files in order as the entries of group 0; the audio folder replaces the
// manifest's folder for them.
TEST_F(GameDataBuilderTest, SoundsTakeTheirAudioEntriesInOrder) {
    // The entries are numbered within each group. Sound a takes entry 0 and b entry 1 of group 0,
    // with the null between them using up a sound index but no entry. Sound c brings its own index
    // and no file, and d starts again at 0 in group 2. The files are shader sources, which works
    // because the manifest reader does not ask for real audio data.
    const std::string text =
        "{\"header\": {}, \"audioGroups\": [\"audiogroup_default\", \"music\", \"sfx\"], \"sounds\": ["
        "{\"name\": \"a\", \"kind\": 100, \"gain\": 0.5, \"audio\": \"plain.vsh\"}, null,"
        "{\"name\": \"b\", \"file\": \"b.ogg\", \"audio\": \"plain.fsh\"},"
        "{\"name\": \"c\", \"group\": 1, \"audioIndex\": 4},"
        "{\"name\": \"d\", \"group\": 2, \"audio\": \"plain.fsh\"}]}";
    gamedata::GameDataContents game;
    std::string error;
    // The manifest folder does not exist, so the files can be found only through the audio folder
    // in the last argument.
    ASSERT_TRUE(gamedata::ReadManifest(text, "/nowhere", &game, &error, std::string(DOREVU_APP_TESTDATA) + "/shaders"))
        << error;
    ASSERT_EQ(game.sounds.size(), 5u);
    ASSERT_EQ(game.audio.size(), 2u);
    ASSERT_EQ(game.groupAudio.size(), 3u); // group 2's file holds sound d
    // Sound c names an entry of group 1 but supplies no data, so the group gets a place in the
    // list without content.
    EXPECT_TRUE(game.groupAudio[1].empty());
    EXPECT_EQ(game.groupAudio[2].size(), 1u);
    EXPECT_EQ(game.sounds[4]->audioIndex, 0);
    EXPECT_EQ(game.sounds[0]->audioIndex, 0);
    EXPECT_EQ(game.sounds[0]->kind, 100);
    EXPECT_FLOAT_EQ(game.sounds[0]->gain, 0.5f);
    EXPECT_EQ(game.sounds[0]->file, "a"); // the name when no file is given
    // The null entry stays in the list as an empty slot, so the sounds after it keep their
    // indices.
    EXPECT_FALSE(game.sounds[1].has_value());
    EXPECT_EQ(game.sounds[2]->audioIndex, 1);
    EXPECT_EQ(game.sounds[2]->kind, 101);
    EXPECT_EQ(game.sounds[2]->file, "b.ogg");
    EXPECT_EQ(game.sounds[3]->group, 1);
    // Index 4 is kept as given although the manifest has no such entry for group 1. In group 0 an
    // index without an entry is refused, as the cases above show.
    EXPECT_EQ(game.sounds[3]->audioIndex, 4);
    EXPECT_EQ(game.audioGroups, (std::vector<std::string>{"audiogroup_default", "music", "sfx"}));

    // The group file frames its audio chunk: offsets count from the file's start.
    const std::vector<uint8_t> group = gamedata::WriteAudioGroupFile(game.audio);
    // 24 bytes cover the fixed fields read below: two headers of 8 bytes, the count and the first
    // offset. The assertion is fatal because those reads have no bounds check of their own.
    ASSERT_GE(group.size(), 24u);
    EXPECT_EQ(std::memcmp(group.data(), "FORM", 4), 0);
    EXPECT_EQ(std::memcmp(group.data() + 8, "AUDO", 4), 0);
    uint32_t length = 0, count = 0, first = 0, firstLength = 0;
    std::memcpy(&length, group.data() + 12, 4);
    std::memcpy(&count, group.data() + 16, 4);
    std::memcpy(&first, group.data() + 20, 4);
    std::memcpy(&firstLength, group.data() + first, 4);
    // The chunk length leaves out both headers, the container's and its own, hence 16.
    EXPECT_EQ(length, group.size() - 16);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(firstLength, game.audio[0].size());
    // Each entry is a length word followed by the file's bytes, so the data begins 4 bytes after
    // the offset.
    EXPECT_EQ(std::memcmp(group.data() + first + 4, game.audio[0].data(), game.audio[0].size()), 0);
}

} // namespace
