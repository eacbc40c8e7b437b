// Cloud files, screenshots, the overlay and the user, persona and app queries over the stand-in Steam
// library.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/services/steam_test_support.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using steamtest::Lines;

// The kind check does not stop the test; a result of another kind is reported under the built-in's
// name and its number is returned all the same.
double Call(const char* name, std::initializer_list<Arg> args) {
    const auto r = CallArgs(name, args);
    EXPECT_EQ(r.v.Kind(), VALUE_REAL) << name;
    return r.v.real;
}
// The text is copied into the returned string before the owned result goes out of scope; a null
// text gives "".
std::string TextOf(const char* name, std::initializer_list<Arg> args) {
    const auto r = CallArgs(name, args);
    EXPECT_EQ(r.v.Kind(), VALUE_STRING) << name;
    const char* text = RValue_GetCString(r.get());
    return text ? text : "";
}

class SteamRemoteStorage : public steamtest::SteamOn {
protected:
    void WriteLocal(const std::filesystem::path& path, const std::string& text) {
        // The save area's folder need not exist yet when a test places its first file there.
        std::filesystem::create_directories(path.parent_path());
        // Binary output of the whole string keeps zero bytes, and the temporary stream closes with
        // the statement, so the next built-in finds the complete file.
        std::ofstream(path, std::ios::binary) << text;
    }
};

// A write takes the size from the text's start, its terminating zero included; a larger size writes the
// text alone, and a negative one is refused by the library (the file keeps what it held).
TEST_F(SteamRemoteStorage, WritesAreClampedToTheDataAndReadsStopAtAZeroByte) {
    Start();
    struct Row {
        int32_t size;
        double result;
        std::string stored;
        int32_t written; // the size the library is given
    };
    // "hello world" has 11 characters and 12 bytes with its terminator. A size of 12 stores that
    // zero as well, while 400 falls back to 11, not 12. The row with -3 comes last and relies on
    // the text stored by the row before it.
    const Row rows[] = {{5, 1, "hello", 5},
                        {11, 1, "hello world", 11},
                        {12, 1, std::string("hello world", 12), 12},
                        {400, 1, "hello world", 11},
                        {-3, 0, "hello world", -3}};
    for (const Row& row : rows) {
        fake->calls.clear();
        EXPECT_EQ(Call("steam_file_write", {"save.txt", "hello world", row.size}), row.result) << row.size;
        EXPECT_EQ(fake->files["save.txt"], row.stored) << row.size;
        // The old file is forgotten before every write, even one that is then refused; the sync
        // platforms are set only after a write that succeeded.
        Lines calls{"FileForget(save.txt)", "FileWrite(save.txt, " + std::to_string(row.written) + ")"};
        if (row.result == 1) calls.push_back("SetSyncPlatforms(save.txt, ffffffff)");
        EXPECT_EQ(fake->calls, calls) << row.size;
    }
    EXPECT_EQ(TextOf("steam_file_read", {"save.txt"}), "hello world");
    Call("steam_file_write", {"save.txt", "hello world", 5});
    EXPECT_EQ(TextOf("steam_file_read", {"save.txt"}), "hello");
    EXPECT_EQ(Call("steam_file_size", {"save.txt"}), 5);
    // The explicit length is needed because a plain literal would end at the zero. All five bytes
    // are in the cloud, but the read returns "ab".
    fake->files["zero.bin"] = std::string("ab\0cd", 5);
    EXPECT_EQ(TextOf("steam_file_read", {"zero.bin"}), "ab");
    fake->files["empty"] = "";
    CapturingConsole console;
    // An empty file and a missing one both read as "", so only the log line tells them apart; the
    // console is set up first to show that the empty file logs nothing.
    EXPECT_EQ(TextOf("steam_file_read", {"empty"}), "");
    EXPECT_EQ(TextOf("steam_file_read", {"missing"}), "");
    EXPECT_EQ(console.pieces, Lines{"File read failed: file does not exist\n"});
    fake->refusedWrites = {"locked"};
    EXPECT_EQ(Call("steam_file_write", {"locked", "x", 1}), 0);
    EXPECT_EQ(Call("steam_file_exists", {"save.txt"}), 1);
    EXPECT_EQ(Call("steam_file_persisted", {"missing"}), 0);
    EXPECT_EQ(Call("steam_file_delete", {"save.txt"}), 1);
    EXPECT_EQ(Call("steam_file_exists", {"save.txt"}), 0);
    EXPECT_EQ(Call("steam_get_quota_total", {}), 1000000);
    EXPECT_EQ(Call("steam_get_quota_free", {}), 750000);
    EXPECT_EQ(Call("steam_is_cloud_enabled_for_account", {}), 1);
    EXPECT_EQ(Call("steam_is_cloud_enabled_for_app", {}), 0);
}

TEST_F(SteamRemoteStorage, LocalFilesComeFromTheSaveAreaFirst) {
    Start();
    // Only the program folder has the file at first, so this write shows the second place being
    // used. Once a save-area file of the same name exists, it wins.
    WriteLocal(dir / "program" / "level.dat", "from program");
    EXPECT_EQ(Call("steam_file_write_file", {"cloud.dat", "level.dat"}), 1);
    EXPECT_EQ(fake->files["cloud.dat"], "from program");
    // Nine bytes: four letters, a zero, four letters. A local file is uploaded in full, unlike a
    // string read back, which stops at the zero.
    WriteLocal(std::filesystem::path(SaveArea()) / "level.dat", std::string("from\0save", 9));
    EXPECT_EQ(Call("steam_file_write_file", {"cloud.dat", "level.dat"}), 1);
    EXPECT_EQ(fake->files["cloud.dat"], std::string("from\0save", 9));
    CapturingConsole console;
    // A missing local file gives 0 here but -1 for the screenshot, and each has its own log line.
    EXPECT_EQ(Call("steam_file_write_file", {"cloud.dat", "absent.dat"}), 0);
    EXPECT_EQ(Call("steam_send_screenshot", {"absent.png", 64, 32}), -1);
    EXPECT_EQ(console.pieces, (Lines{"Failed to find local file absent.dat\n",
                                     "steam_send_screenshot: failed to find file absent.png\n"}));
    WriteLocal(dir / "program" / "shot.png", "png");
    fake->calls.clear();
    EXPECT_EQ(Call("steam_send_screenshot", {"shot.png", 64, 32}), 7);
    // The library receives the full path that was found, not the name the script gave, and a null
    // in second place.
    EXPECT_EQ(fake->calls, Lines{"AddScreenshotToLibrary(" + (dir / "program" / "shot.png").string() + ", null, 64, 32)"});
}

TEST_F(SteamRemoteStorage, SharesAnswerOnlyInTheLog) {
    Start();
    // Serves whatever the start left waiting, so that the later frame logs the share answers
    // alone.
    Frame();
    fake->files["shared.txt"] = "x";
    CapturingConsole console;
    fake->calls.clear();
    EXPECT_EQ(Call("steam_file_share", {"nothing.txt"}), 0);
    // The existence check comes before any call to the library.
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_EQ(Call("steam_file_share", {"shared.txt"}), 1);
    // Set after the first share and before the second, so the first answer succeeds and the second
    // fails. Both calls still return 1, since that only says the request was sent.
    fake->ioFailures = 1;
    EXPECT_EQ(Call("steam_file_share", {"shared.txt"}), 1);
    fake->loggedOn = false;
    EXPECT_EQ(Call("steam_file_share", {"shared.txt"}), 0);
    EXPECT_EQ(console.pieces, (Lines{"File share failed: \"nothing.txt\" does not exist, must write first\n",
                                     "Uploading shared.txt to cloud...\n", "Uploading shared.txt to cloud...\n",
                                     "File share failed: must be logged on\n"}));
    // Answers arrive with the next frame, in the order of the requests.
    EXPECT_EQ(Frame(), (Lines{"File share success\n", "File share failed : IO Failure\n"}));
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(SteamRemoteStorage, ScreenshotRequestsAndOverlayStateFollowTheirCallbacks) {
    Start();
    Frame();
    EXPECT_EQ(Call("steam_is_screenshot_requested", {}), 0);
    fake->Post(ScreenshotRequested_t{});
    // Two requests before one frame still read as a single 1: the state is a flag, not a count,
    // and reading it clears it, so the second query gives 0.
    fake->Post(ScreenshotRequested_t{});
    fake->Post(GameOverlayActivated_t{1});
    EXPECT_EQ(Frame(), Lines{"Steam overlay now active\n"});
    EXPECT_EQ(Call("steam_is_screenshot_requested", {}), 1);
    EXPECT_EQ(Call("steam_is_screenshot_requested", {}), 0);
    EXPECT_EQ(Call("steam_is_overlay_activated", {}), 1);
    fake->Post(GameOverlayActivated_t{0});
    EXPECT_EQ(Frame(), Lines{"Steam overlay now inactive\n"});
    EXPECT_EQ(Call("steam_is_overlay_activated", {}), 0);
    EXPECT_EQ(Call("steam_is_overlay_enabled", {}), 1);

    struct Row {
        const char* name;
        std::initializer_list<Arg> args;
        double result;
        // Null means that the library must not be called at all for this row.
        const char* call;
    };
    // Overlay numbers 0 and 5 are accepted, while -1 and 6 on either side are refused. The store
    // id is passed on unsigned, so -2 arrives as 4294967294. The user id has to be a 64-bit value:
    // as a real, 76561197960287930 would round to 76561197960287936.
    const Row rows[] = {
        {"steam_activate_overlay", {5}, 1, "ActivateGameOverlay(Achievements)"},
        {"steam_activate_overlay", {0}, 1, "ActivateGameOverlay(Friends)"},
        {"steam_activate_overlay", {6}, 0, nullptr},
        {"steam_activate_overlay", {-1}, 0, nullptr},
        {"steam_activate_overlay_browser", {"https://example.org"}, 1, "ActivateGameOverlayToWebPage(https://example.org, 0)"},
        {"steam_activate_overlay_store", {-2}, 1, "ActivateGameOverlayToStore(4294967294, 0)"},
        {"steam_activate_overlay_user", {"steamid", Arg(valuetext::Int64(76561197960287930))}, 1,
         "ActivateGameOverlayToUser(steamid, 76561197960287930)"},
    };
    for (const Row& row : rows) {
        // Each row compares the complete call list, so the calls of the row before have to go.
        fake->calls.clear();
        EXPECT_EQ(Call(row.name, row.args), row.result) << row.name;
        EXPECT_EQ(fake->calls, row.call ? Lines{row.call} : Lines{}) << row.name;
    }
}

TEST_F(SteamRemoteStorage, UserAndAppQueries) {
    Start();
    EXPECT_EQ(TextOf("steam_get_persona_name", {}), "Player One");
    const auto id = CallArgs("steam_get_user_steam_id", {});
    ASSERT_EQ(id.v.Kind(), VALUE_INT64);
    // The script sees the id as signed 64-bit; the cast brings back the unsigned form that the
    // library uses.
    EXPECT_EQ(static_cast<uint64_t>(id.v.i64), fake->steamId);
    EXPECT_EQ(Call("steam_get_user_account_id", {}), 0x1234);
    EXPECT_EQ(Call("steam_is_user_logged_on", {}), 1);
    EXPECT_EQ(Call("steam_get_app_id", {}), 480);
    EXPECT_EQ(TextOf("steam_current_game_language", {0}), "english");
    EXPECT_EQ(TextOf("steam_available_languages", {0}), "english,german");
}

TEST_F(SteamRemoteStorage, PersonaNamesOfKnownUsersArePostedAtOnce) {
    // User 77 has a name on hand and 78 does not. The quotes in the name check that the event's
    // text is escaped properly, as it is parsed as JSON later.
    fake->knownUsers = {{77, "known \"one\""}};
    Start();
    const int32_t before = AsyncRequest_PeekId();
    const double id = Call("steam_get_user_persona_name", {77});
    // With a counter of 10 before, the known user's call returns 11 and leaves the counter at 11;
    // the unknown user's call then also returns 11 and moves it to 12.
    EXPECT_EQ(id, before + 1);
    EXPECT_EQ(AsyncRequest_PeekId(), before + 1); // the event's record took one id
    const double unknown = Call("steam_get_user_persona_name", {78});
    EXPECT_EQ(unknown, before + 1);
    EXPECT_EQ(AsyncRequest_PeekId(), before + 2);
    // A name that is not known is requested from the client, so no event can follow until an
    // answer comes.
    EXPECT_EQ(fake->calls.back(), "RequestUserInformation(78, 1)");
    Frame();
    auto events = TakeEvents();
    // Only the known user gives an event in this frame. The check is fatal because the next line
    // reads the first element.
    ASSERT_EQ(events.size(), 1u);
    // The whole map is compared, so an extra field would fail as well as a missing one; its id
    // matches the number the call returned.
    EXPECT_EQ(events[0], (std::map<std::string, std::string>{{"id", std::to_string(before + 1)},
                                                             {"event_type", "user_persona_name"},
                                                             {"persona_name", "known \"one\""},
                                                             {"steamid", "77"}}));
}

} // namespace
