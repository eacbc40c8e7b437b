// The Steam layer over the stand-in Steam API libraries: the app id file, the lines and states of a
// start without a library, with missing exports (each flat export in turn), without a running client
// and with everything in place, the per-frame service, and the shutdown's lines and wait.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/core/code/game_header.h"
#include "engine/services/steam_interfaces.h"
#include "engine/services/steam_layer.h"
#include "tests/services/fake_steam/fake_steam.h"
#include "tests/services/steam_test_support.h"
#include "tests/support/recording_console.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Waits the layer asked for, in microseconds. The hook below records them and returns at once, so
// the shutdown's one-second wait costs the tests no time.
std::vector<int64_t> g_sleeps;
void RecordSleep(int64_t microseconds) { g_sleeps.push_back(microseconds); }

// Drives Steam_Init directly, without registering built-ins. Each test gets its own folder for
// steam_appid.txt, and Start() returns the log lines that the tests compare piece by piece.
class SteamLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty folder path.
        ASSERT_TRUE(m_temp.Make("steam"));
        folder = m_temp.string();
        Steam_ResetForTests();
        // Several tests reset the layer again halfway and still expect their file in this folder,
        // so the setting has to outlast Steam_ResetForTests.
        Steam_SetAppIdFolder(folder);
        Steam_SetSleepHook(RecordSleep);
        g_sleeps.clear();
        g_Settings.steamLibraryPath.clear();
    }
    void TearDown() override {
        // The reset comes while the recording hook is still in place, so a wait during it would be
        // recorded and not slept.
        Steam_ResetForTests();
        Steam_SetSleepHook(nullptr);
        g_Settings.steamLibraryPath.clear();
        GameHeader_Reset();
        m_temp.Remove();
    }
    // Steam_Init with that app id and library; the lines it wrote.
    Lines Start(int32_t appId, const char* library) {
        // The header holds the id unsigned, so a negative one is stored wrapped; a null library
        // becomes the empty path.
        GameHeader_Facts().steamAppId = static_cast<uint32_t>(appId);
        g_Settings.steamLibraryPath = library ? library : "";
        CapturingConsole console;
        Steam_Init();
        return console.pieces;
    }
    std::string AppIdFile() {
        std::ifstream in(folder + "/steam_appid.txt", std::ios::binary);
        // The marker keeps a file that is absent apart from one that exists but is empty, which
        // would give "".
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
    }
    TempDir m_temp;
    std::string folder;
};

TEST_F(SteamLayer, WithoutALibraryTheGameRunsOnWithoutSteam) {
    struct Row {
        int32_t appId;
        const char* file;
        Lines lines; // before "Steam_Init\n" and the failure's lines
    };
    const Row rows[] = {
        {480, "<none>", {"steamfile:%s/steam_appid.txt\n"}},
        {-480, "<none>", {"steamfile:%s/steam_appid.txt\n", "Steam being initialised with appId 480\n"}},
    };
    for (const Row& row : rows) {
        Steam_ResetForTests();
        std::filesystem::remove(folder + "/steam_appid.txt");
        Lines expected;
        for (const std::string& line : row.lines) {
            // The folder is known only at run time, so it replaces the two characters "%s". In
            // "steamfile:%s/steam_appid.txt" the mark is at 10: the first ten characters stay, the
            // folder follows, and the rest resumes at 12.
            const size_t at = line.find("%s");
            expected.push_back(at == std::string::npos ? line : line.substr(0, at) + folder + line.substr(at + 2));
        }
        // These four lines are the same for both signs of the app id; a negative id only adds its
        // own line ahead of them.
        expected.insert(expected.end(), {"Steam_Init\n", "ERROR: Failed to load steam_api.dll error 2\n",
                                         "Failed LoadSteamLib() call: Error loading steam_api.dll\n",
                                         "SteamInit failed: Error loading steam_api.dll\n"});
        EXPECT_EQ(Start(row.appId, nullptr), expected) << row.appId;
        EXPECT_EQ(AppIdFile(), row.file) << row.appId;
        EXPECT_FALSE(Steam_IsInitialised());
    }
    // The failed state lasts; a library named without a folder is never searched for.
    EXPECT_EQ(Start(480, DOREVU_FAKE_STEAM), Lines{"Steam already initialised\n"});
    // The failed start has to be forgotten first, or the next one would answer "Steam already
    // initialised" and never reach the library.
    Steam_ResetForTests();
    // Index 2 is the third line, after the steamfile line and "Steam_Init". A bare file name ends
    // in the same load error as no library at all.
    EXPECT_EQ(Start(480, "libsteam_api.so")[2], "ERROR: Failed to load steam_api.dll error 2\n");
}

// steam_appid.txt is for a library that starts: it is written (the app id's digits, nothing else) only
// once a library with every export has loaded, never through a link of that name.
TEST_F(SteamLayer, TheAppIdFileIsWrittenOnlyForALoadedLibraryAndNeverThroughALink) {
    // The two NO_CLIENT rows separate the conditions: with -480 no file appears, with 480 it does,
    // even though that start goes on to fail for want of a running client.
    const struct {
        const char* library;
        int32_t appId;
        const char* file;
    } rows[] = {
        {nullptr, 480, "<none>"},
        {DOREVU_FAKE_STEAM_PARTIAL, 480, "<none>"},
        {DOREVU_FAKE_STEAM_NO_CLIENT, -480, "<none>"},
        {DOREVU_FAKE_STEAM_NO_CLIENT, 480, "480"},
        {DOREVU_FAKE_STEAM, 480, "480"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.library ? row.library : "(no library)");
        Steam_ResetForTests();
        // Without this the last row would pass on the "480" that the row before it left behind.
        std::filesystem::remove(folder + "/steam_appid.txt");
        Start(row.appId, row.library);
        EXPECT_EQ(AppIdFile(), row.file) << row.appId;
    }

    // A longer id there before is replaced whole.
    Steam_ResetForTests();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // start. Writing 480 over it without truncating would leave "4804567".
    std::ofstream(folder + "/steam_appid.txt") << "1234567";
    Start(480, DOREVU_FAKE_STEAM_NO_CLIENT);
    EXPECT_EQ(AppIdFile(), "480");

    // A link of that name is not followed; the start goes on.
    Steam_ResetForTests();
    // create_symlink throws if the name is taken, so the file of the previous start has to go
    // first.
    std::filesystem::remove(folder + "/steam_appid.txt");
    std::ofstream(folder + "/kept") << "kept";
    std::filesystem::create_symlink(folder + "/kept", folder + "/steam_appid.txt");
    const Lines lines = Start(480, DOREVU_FAKE_STEAM_NO_CLIENT);
    // Reading does follow the link, so "kept" here means that the link's target was not written
    // to.
    EXPECT_EQ(AppIdFile(), "kept");
    // Guards the iterator range below, which reaches up to the fourth line.
    ASSERT_GE(lines.size(), 4u);
    // The first line, with the file's path, is skipped. The InitSafe line after the failed open
    // shows that the start went on to the client.
    EXPECT_EQ(Lines(lines.begin() + 1, lines.begin() + 4),
              (Lines{"Steam_Init\n", "Failed to open " + folder + "/steam_appid.txt\n",
                     "Steam - SteamAPI_InitSafe\n"}));
}

TEST_F(SteamLayer, AppIdZeroStartsNothing) {
    // Even with a complete library at hand, id 0 ends the start before its first log line.
    EXPECT_EQ(Start(0, DOREVU_FAKE_STEAM), Lines{});
    EXPECT_EQ(AppIdFile(), "<none>");
    EXPECT_FALSE(Steam_IsInitialised());
}

TEST_F(SteamLayer, MissingExportsAndAClientThatDoesNotRunFailTheStart) {
    Lines lines = Start(480, DOREVU_FAKE_STEAM_PARTIAL);
    // Skips the steamfile line and "Steam_Init". Both missing names are reported, so the lookup
    // goes through the exports before it gives up and does not stop at the first gap.
    EXPECT_EQ(Lines(lines.begin() + 2, lines.end()),
              (Lines{"ERROR: Failed to find function SteamAPI_RunCallbacks error 2\n",
                     "ERROR: Failed to find function SteamAPI_UnregisterCallResult error 2\n",
                     "Failed LoadSteamLib() call: Failed to find steam api functions\n",
                     "SteamInit failed: Failed to find steam api functions\n"}));
    EXPECT_FALSE(Steam_IsInitialised());

    Steam_ResetForTests();
    lines = Start(480, DOREVU_FAKE_STEAM_NO_CLIENT);
    // "Steam_Init" shows up a second time here: once on entry, among the skipped lines, and again
    // after the client's refusal.
    EXPECT_EQ(Lines(lines.begin() + 2, lines.end()),
              (Lines{"Steam - SteamAPI_InitSafe\n", "SteamAPI_InitSafe() failed\n", "Steam_Init\n",
                     "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n"}));
    EXPECT_FALSE(Steam_IsInitialised());
}

// A library that lacks any one of the flat exports the layer calls is refused, with the line of the
// missing name, and the game runs on without Steam: one stand-in per export, each with that name kept
// out of its exports.
TEST_F(SteamLayer, ALibraryLackingAnyFlatExportIsRefused) {
    // The names come from the list macro itself: each entry is turned into a string, so an export
    // added to the list is tested here without a change to this array.
    const char* const names[] = {
#define STEAM_FLAT_NAME(name, result, params) #name,
        STEAM_FLAT_FUNCTIONS(STEAM_FLAT_NAME)
#undef STEAM_FLAT_NAME
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Steam_ResetForTests();
        const std::string library = std::string(DOREVU_FAKE_STEAM_WITHOUT_DIR) + "/" + name + "/libsteam_api.so";
        ASSERT_TRUE(std::filesystem::exists(library));
        const Lines lines = Start(480, library.c_str());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(Lines(lines.begin() + 2, lines.end()),
                  (Lines{"ERROR: Failed to find function " + std::string(name) + " error 2\n",
                         "Failed LoadSteamLib() call: Failed to find steam api functions\n",
                         "SteamInit failed: Failed to find steam api functions\n"}));
        EXPECT_FALSE(Steam_IsInitialised());
        // A refused library must not leave interface pointers behind in the context.
        EXPECT_EQ(Steam_Context().user, nullptr);
    }
}

TEST_F(SteamLayer, AStartedLayerServesEachFrameAndShutsDownInOrder) {
    const Lines lines = Start(480, DOREVU_FAKE_STEAM);
    // The order is part of the check: each part's start is logged before the user id, and the
    // state is set only after the subscribed items are counted. The piece about
    // g_bSteamInitialised ends without a line break.
    EXPECT_EQ(Lines(lines.begin() + 2, lines.end()),
              (Lines{"Steam - SteamAPI_InitSafe\n", "Steam - SteamClient()->SetWarningMessageHook()\n",
                     "Steam - Steam_UserStats_Init()\n", "Steam - Steam_RemoteStorage_Init()\n",
                     "Steam - Steam_Screenshots_Init()\n", "Steam - Steam_Friends_Init()\n", "Steam - Steam_UGC_Init()\n",
                     "Logged in steam user id 4660\n", "Found 0 subscribed items\n", "g_bSteamInitialised being set to true", "Steam_Init\n", "LoadSteamLib and _steamInit both ok\n"}));
    ASSERT_TRUE(Steam_IsInitialised());
    EXPECT_EQ(Start(480, DOREVU_FAKE_STEAM), Lines{"Steam already initialised\n"});

    // Our own handle keeps the library's state readable after the layer unloads it.
    void* library = ::dlopen(DOREVU_FAKE_STEAM, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    // dlopen on a library already loaded gives another reference to the same copy, so the state
    // returned here is the one the layer is working with.
    FakeSteam* fake = reinterpret_cast<FakeSteam* (*)()>(::dlsym(library, "fake_steam_state"))();
    // Taken as a difference, because the start may already have run callbacks and the state
    // belongs to the library, not to this test.
    const int runsBefore = fake->runs;
    Steam_StoreStatsIfDirty();
    Steam_StoreStatsIfDirty();
    // No statistic was changed, yet each call ran the callbacks once: the frame service does so
    // whether or not there is anything to store.
    EXPECT_EQ(fake->runs - runsBefore, 2);
    EXPECT_FALSE(fake->callbacks.empty());

    CapturingConsole console;
    Steam_Shutdown();
    Lines expected;
    // Builds "Steam_Shutdown1" to "Steam_Shutdown9"; a step that is left out, repeated or moved
    // breaks the comparison.
    for (int i = 1; i <= 9; ++i) expected.push_back("Steam_Shutdown" + std::to_string(i) + "\n");
    EXPECT_EQ(console.pieces, expected);
    EXPECT_EQ(fake->shutdowns, 1);
    EXPECT_TRUE(fake->callbacks.empty()); // every part unregistered its callbacks
    EXPECT_EQ(Steam_Context().user, nullptr);
    // One wait of 1000000 microseconds, which is one second.
    EXPECT_EQ(g_sleeps, std::vector<int64_t>{1000000});
    EXPECT_FALSE(Steam_IsInitialised());
    ::dlclose(library);

    // From here on `fake` must not be touched: the handle that kept its memory loaded has just
    // been closed.
    console.pieces.clear();
    Steam_Shutdown();
    Steam_StoreStatsIfDirty();
    // The single line comes from the second shutdown; the frame service is silent on a layer that
    // is not started.
    EXPECT_EQ(console.pieces, Lines{"Not shutting down steam as it is not initialised\n"});
    EXPECT_EQ(g_sleeps.size(), 1u);
}
} // namespace

namespace {

using steamtest::SteamOn;

TEST_F(SteamOn, InterfacesComeFromTheAccessorsInFieldOrderAndCallbacksRegisterByPart) {
    Start();
    Lines gets;
    // rfind with position 0 only tests for the prefix, and the names are kept without its four
    // characters.
    for (const std::string& call : fake->calls)
        if (call.rfind("get ", 0) == 0) gets.push_back(call.substr(4));
    EXPECT_EQ(gets, (Lines{"SteamAPI_SteamUser_v023", "SteamAPI_SteamFriends_v017", "SteamAPI_SteamUtils_v010",
                           "SteamAPI_SteamUserStats_v012", "SteamAPI_SteamApps_v008",
                           "SteamAPI_SteamRemoteStorage_v016", "SteamAPI_SteamScreenshots_v003",
                           "SteamAPI_SteamUGC_v017"}));
    std::vector<int> ids;
    for (const auto& [callback, id] : fake->callbacks) {
        ids.push_back(id);
        EXPECT_TRUE(callback->m_nCallbackFlags & CCallbackBase::k_ECallbackFlagsRegistered);
    }
    // The ids stand in the order of registration, not sorted, so parts that start in another order
    // fail here even with the same set of callbacks.
    EXPECT_EQ(ids, (std::vector<int>{1102, 1103, 1101, 2302, 331, 1321, 1322, 3405}));
    EXPECT_TRUE(fake->screenshotsHooked);

    // The client's warnings reach the debug console as they stand.
    ASSERT_NE(fake->warningHook, nullptr);
    CapturingConsole console;
    // Called through the pointer the layer handed to the library, as the client would do; the
    // severity does not appear in the output.
    fake->warningHook(1, "low disk space\n");
    EXPECT_EQ(console.pieces, Lines{"low disk space\n"});
}

TEST_F(SteamOn, AnInterfaceTheClientLacksLeavesItAndTheRestNull) {
    // Has to be set before Start(), which is when the interfaces are fetched. Friends is second in
    // the order: the user pointer before it stays, and the ones after it are left null.
    fake->missingInterfaces = {"SteamAPI_SteamFriends_v017"};
    fake->knownUsers = {{5, "eve"}};
    // Start() itself expects an initialised layer, so a missing interface does not fail the start.
    Start();
    const SteamContext& c = Steam_Context();
    EXPECT_NE(c.user, nullptr);
    EXPECT_EQ(c.friends, nullptr);
    EXPECT_EQ(c.ugc, nullptr);
    using builtincall::CallArgs;
    // With the layer on but no friends interface the name is "Unknown", not the empty text given
    // while Steam is off. Most of the calls below likewise answer 0 instead of -1.
    EXPECT_EQ(RValue_GetCString(CallArgs("steam_get_persona_name", {}).get()), std::string("Unknown"));
    EXPECT_EQ(CallArgs("steam_is_overlay_enabled", {}).v.real, 0);
    EXPECT_EQ(CallArgs("steam_activate_overlay", {1}).v.real, 0);
    // The user interface was fetched before the gap, so this query still gets a real answer.
    EXPECT_EQ(CallArgs("steam_is_user_logged_on", {}).v.real, 1);
    EXPECT_EQ(CallArgs("steam_get_app_id", {}).v.real, 0);
    EXPECT_EQ(CallArgs("steam_ugc_create_item", {480, 0}).v.real, -1);
    EXPECT_EQ(CallArgs("steam_file_exists", {"a"}).v.real, 0);
    EXPECT_EQ(CallArgs("steam_stats_ready", {}).v.real, 0);
    // Nothing waits on interfaces that are not there.
    EXPECT_EQ(Frame(), Lines{});
}

TEST_F(SteamOn, HandlersStillWaitingAreDroppedAtShutdown) {
    Start();
    using builtincall::CallArgs;
    CallArgs("steam_upload_score", {"board", 1}); // a lookup
    CallArgs("steam_ugc_create_item", {480, 0}); // a workshop answer
    // The file must exist in the cloud first, since a share of a missing file is refused without
    // asking the library.
    fake->files["f"] = "x";
    CallArgs("steam_file_share", {"f"}); // a share
    // No frame has run since the calls, so all three answers are still outstanding when the
    // shutdown comes.
    EXPECT_EQ(fake->callResults.size(), 3u);
    {
        CapturingConsole console;
        Steam_Shutdown();
    }
    // Readable after the shutdown because the fixture holds its own handle on the library until
    // TearDown. A handler still listed here would point into a layer that has stopped.
    EXPECT_TRUE(fake->callResults.empty());
    EXPECT_TRUE(fake->callbacks.empty());
}
} // namespace
