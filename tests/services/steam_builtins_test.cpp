// The Steam built-ins: every one of the 81, in registration order with its argument count, answers its
// fallback while Steam is off without reading its arguments (steam_activate_overlay reads its first);
// with the stand-in library started, steam_initialised answers 1 and arguments are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/services/steam_builtins.h"
#include "engine/services/steam_layer.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using builtincall::ErrorOfArgs;
using builtincall::Owned;

// Expected fallbacks: "-1", "0", "int64 -1", "''" (a string without text), "undefined".
struct Expected {
    // Row i must describe table entry i: the first test walks both lists with one index, so a row
    // out of place makes the names after it mismatch too.
    const char* name;
    int32_t count;
    // Compared with the text from Describe, so the kind counts as well as the value: a real -1
    // gives "-1", while a 64-bit -1 gives "int64 -1".
    const char* fallback;
};

// A built-in added to the registration needs a row at the same position here, as the test compares
// the two sizes before any name.
const Expected kExpected[] = {
    {"steam_activate_overlay", 1, "-1"}, {"steam_is_overlay_enabled", 0, "-1"},
    {"steam_is_overlay_activated", 0, "-1"}, {"steam_get_persona_name", 0, "''"},
    {"steam_initialised", 0, "0"}, {"steam_is_cloud_enabled_for_app", 0, "-1"},
    {"steam_is_cloud_enabled_for_account", 0, "-1"}, {"steam_file_persisted", 1, "-1"},
    {"steam_get_quota_total", 0, "-1"}, {"steam_get_quota_free", 0, "-1"}, {"steam_file_write", 3, "-1"},
    {"steam_file_write_file", 2, "-1"}, {"steam_file_read", 1, "''"}, {"steam_file_delete", 1, "-1"},
    {"steam_file_exists", 1, "-1"}, {"steam_file_size", 1, "-1"}, {"steam_file_share", 1, "-1"},
    {"steam_is_screenshot_requested", 0, "-1"}, {"steam_send_screenshot", 3, "-1"},
    {"steam_is_user_logged_on", 0, "-1"}, {"steam_get_user_steam_id", 0, "int64 -1"},
    {"steam_current_game_language", 1, "''"}, {"steam_available_languages", 1, "''"},
    {"steam_activate_overlay_browser", 1, "0"}, {"steam_activate_overlay_user", 2, "0"},
    {"steam_activate_overlay_store", 1, "0"}, {"steam_get_user_persona_name", 1, "0"},
    {"steam_set_achievement", 1, "-1"}, {"steam_get_achievement", 1, "-1"}, {"steam_clear_achievement", 1, "-1"},
    {"steam_set_stat_int", 2, "-1"}, {"steam_set_stat_float", 2, "-1"}, {"steam_set_stat_avg_rate", 3, "-1"},
    {"steam_get_stat_int", 1, "-1"}, {"steam_get_stat_float", 1, "-1"}, {"steam_get_stat_avg_rate", 1, "-1"},
    {"steam_reset_all_stats", 0, "undefined"}, {"steam_reset_all_stats_achievements", 0, "undefined"},
    {"steam_stats_ready", 0, "-1"}, {"steam_create_leaderboard", 3, "-1"}, {"steam_upload_score", 2, "-1"},
    {"steam_download_scores_around_user", 3, "-1"}, {"steam_download_scores", 3, "-1"},
    {"steam_download_friends_scores", 1, "-1"}, {"steam_upload_score_buffer", 3, "-1"},
    {"steam_upload_score_ext", 3, "-1"}, {"steam_upload_score_buffer_ext", 4, "-1"}, {"steam_get_app_id", 0, "-1"},
    {"steam_get_user_account_id", 0, "-1"}, {"steam_ugc_download", 2, "-1"}, {"steam_ugc_create_item", 2, "-1"},
    {"steam_ugc_start_item_update", 2, "undefined"}, {"steam_ugc_set_item_title", 2, "-1"},
    {"steam_ugc_set_item_description", 2, "-1"}, {"steam_ugc_set_item_visibility", 2, "-1"},
    {"steam_ugc_set_item_tags", 2, "-1"}, {"steam_ugc_set_item_content", 2, "-1"},
    {"steam_ugc_set_item_preview", 2, "-1"}, {"steam_ugc_submit_item_update", 2, "-1"},
    {"steam_ugc_get_item_update_progress", 2, "-1"}, {"steam_ugc_subscribe_item", 1, "-1"},
    {"steam_ugc_unsubscribe_item", 1, "-1"}, {"steam_ugc_num_subscribed_items", 0, "-1"},
    {"steam_ugc_get_subscribed_items", 1, "-1"}, {"steam_ugc_get_item_install_info", 2, "-1"},
    {"steam_ugc_get_item_update_info", 2, "-1"}, {"steam_ugc_request_item_details", 2, "-1"},
    {"steam_ugc_create_query_user", 4, "int64 -1"}, {"steam_ugc_create_query_user_ex", 7, "int64 -1"},
    {"steam_ugc_create_query_all", 3, "int64 -1"}, {"steam_ugc_create_query_all_ex", 5, "int64 -1"},
    {"steam_ugc_query_set_cloud_filename_filter", 2, "-1"}, {"steam_ugc_query_set_match_any_tag", 2, "-1"},
    {"steam_ugc_query_set_search_text", 2, "-1"}, {"steam_ugc_query_set_ranked_by_trend_days", 2, "-1"},
    {"steam_ugc_query_add_required_tag", 2, "-1"}, {"steam_ugc_query_add_excluded_tag", 2, "-1"},
    {"steam_ugc_query_set_return_long_description", 2, "-1"}, {"steam_ugc_query_set_return_total_only", 2, "-1"},
    {"steam_ugc_query_set_allow_cached_response", 2, "-1"}, {"steam_ugc_send_query", 1, "-1"},
};

// Turns a result into the text form used by the table. Only the reals -1 and 0 get a short form;
// other reals go through std::to_string with six decimals, so 1 becomes "1.000000".
std::string Describe(const Owned& r) {
    switch (r.v.Kind()) {
    case VALUE_REAL: return r.v.real == -1 ? "-1" : r.v.real == 0 ? "0" : std::to_string(r.v.real);
    case VALUE_INT64: return "int64 " + std::to_string(r.v.i64);
    case VALUE_STRING: {
        // A string value may carry a null text pointer, which std::string must not be built from;
        // null and empty text both come out as ''.
        const char* text = RValue_GetCString(r.get());
        return "'" + std::string(text ? text : "") + "'";
    }
    case VALUE_UNDEFINED: return "undefined";
    // A kind that no row expects gives its name, so a mismatch still prints something readable.
    default: return RValue_KindName(r.get());
    }
}

// Calls a built-in with `count` arguments that no reader of its row accepts as they stand: undefined.
Owned CallWithUndefined(const char* name, int32_t count) {
    // The vector gets its full size at once and owns the values until the call returns, so the
    // pointers collected below stay valid. A count of 0 passes an empty list.
    std::vector<Owned> args(static_cast<size_t>(count));
    std::vector<const RValue*> values;
    for (const Owned& a : args) values.push_back(a.get());
    return builtincall::CallValues(name, values);
}

// The Steam state and the function table outlive a single test, so both are emptied before and
// after each one; the entry count and the index walk rely on a table that starts empty.
class SteamBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Steam_ResetForTests();
        Code_Function_FreeAll();
    }
    void TearDown() override {
        Steam_ResetForTests();
        Code_Function_FreeAll();
        // The second test changes the app id and the library path. Left in place, they would make
        // a later registration in this process start Steam.
        GameHeader_Reset();
        g_Settings.steamLibraryPath.clear();
    }
};

TEST_F(SteamBuiltins, WithoutSteamEveryBuiltinGivesItsFallback) {
    CapturingConsole console; // start-up is unchanged: app id 0 says nothing
    Steam_RegisterFunctions();
    EXPECT_TRUE(console.pieces.empty());
    // Fatal on purpose: the loop dereferences one entry per row, so a shorter table must stop the
    // test here.
    ASSERT_EQ(builtincall::EntriesFrom(0).size(), std::size(kExpected));
    int32_t index = 0;
    for (const Expected& e : kExpected) {
        // The index advances before the `continue` below, which keeps rows and entries in step for
        // the skipped built-in too.
        const BuiltinFunction* entry = Code_Function_GetEntry(index++);
        EXPECT_STREQ(entry->name, e.name);
        EXPECT_EQ(entry->argumentCount, e.count) << e.name;
        if (std::string(e.name) == "steam_activate_overlay") continue; // reads its argument first
        // A script error from one built-in becomes a failure under its name, and the loop goes on
        // to the remaining rows.
        try {
            EXPECT_EQ(Describe(CallWithUndefined(e.name, e.count)), e.fallback) << e.name;
        } catch (const ScriptRuntimeError& error) {
            ADD_FAILURE() << e.name << " raised " << error.what();
        }
    }
    EXPECT_EQ(Describe(CallArgs("steam_activate_overlay", {3})), "-1");
    // find() giving 0 means the message begins with this text. The type error comes even with
    // Steam off, because this built-in reads its argument before it looks at the state.
    EXPECT_EQ(ErrorOfArgs("steam_activate_overlay", {"abc"}).find("steam_activate_overlay argument 1 incorrect type"), 0u);
    // A number where the started layer takes a page address raises nothing here: the fallback
    // comes first.
    EXPECT_EQ(Describe(CallArgs("steam_activate_overlay_browser", {5})), "0");
}

TEST_F(SteamBuiltins, WithTheLibraryStartedArgumentsAreRead) {
    // Held unsigned, -480 is 4294966816. The layer takes a negative id as 480 but writes no
    // steam_appid.txt, which suits a test that names no folder for that file.
    GameHeader_Facts().steamAppId = static_cast<uint32_t>(-480);
    g_Settings.steamLibraryPath = DOREVU_FAKE_STEAM;
    {
        CapturingConsole console;
        Steam_RegisterFunctions();
    }
    // Without a started layer the calls below would only meet fallbacks, so nothing after this
    // would tell anything.
    ASSERT_TRUE(Steam_IsInitialised());
    EXPECT_EQ(Describe(CallArgs("steam_initialised", {})), "1.000000");
    // The same built-in took undefined arguments without complaint while Steam was off; now the
    // second one has to be a number.
    EXPECT_EQ(ErrorOfArgs("steam_set_stat_int", {"kills", "many"}).find("steam_set_stat_int argument 2 incorrect type"), 0u);
    // 0 rather than the fallback -1 shows that the call got past the check for a started layer.
    EXPECT_EQ(Describe(CallArgs("steam_set_stat_int", {"kills", 3})), "0"); // the statistics have not arrived
}

} // namespace
