// The platform family: registration order and argument counts of the platform, live-tile and push
// families, the shared answers of platforms this runtime is not, and the working built-ins (digests,
// Base64, GUI size, application surface, virtual keys, device positions, argument checks of the
// service built-ins, cloud saves, analytics, the pause event and the achievement queue's file).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/core/script_array.h"
#include "engine/gpu/gui_settings.h"
#include "engine/input/virtual_keys.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/platform/machine_id.h"
#include "engine/platform/window_sources.h"
#include "engine/services/platform_builtins.h"
#include "engine/services/platform_registration.h"
#include "engine/services/platform_service_state.h"
#include "engine/storage/save_area.h"
#include "tests/support/environment_scope.h"
#include "tests/support/recording_console.h"

namespace {

namespace fs = std::filesystem;

// A count of -1 stands for a built-in that takes any number of arguments, as with
// analytics_event_ext.
struct Registered {
    const char* name;
    int32_t count;
};

// The platform family's own built-ins, in registration order (the console-platform names and the
// operator built-ins follow them).
constexpr Registered kPlatformFamily[] = {
    {"Pellarin_AddVirtualKey", 5}, {"Pellarin_DeleteVirtualKey", 1}, {"Pellarin_ShowVirtualKey", 1},
    {"Pellarin_HideVirtualKey", 1}, {"virtual_key_add", 5}, {"virtual_key_delete", 1},
    {"virtual_key_show", 1}, {"virtual_key_hide", 1},
    {"achievement_available", 0}, {"Pellarin_AchievementsAvailable", 0}, {"achievement_post", 2},
    {"Pellarin_PostAchievement", 2}, {"achievement_post_score", 2}, {"Pellarin_PostScore", 2},
    {"achievement_increment", 2}, {"achievement_login", 0}, {"Pellarin_LoginAchievements", 0},
    {"achievement_logout", 0}, {"Pellarin_LogoutAchievements", 0}, {"achievement_event", 1},
    {"achievement_get_challenges", 0}, {"achievement_reset", 0}, {"achievement_load_friends", 0},
    {"achievement_show_achievements", 0}, {"achievement_show_leaderboards", 0},
    {"achievement_load_progress", 0}, {"achievement_load_leaderboard", 4}, {"achievement_send_challenge", 5},
    {"achievement_show_challenge_notifications", 3}, {"achievement_get_info", 1}, {"achievement_get_pic", 1},
    {"achievement_show", 2},
    {"cloud_file_save", 2}, {"cloud_string_save", 2}, {"cloud_synchronise", 0},
    {"url_open", 1}, {"Pellarin_OpenURL", 1}, {"url_open_ext", 2}, {"Pellarin_OpenURL_ext", 2},
    {"url_open_full", 3}, {"Pellarin_OpenURL_full", 3}, {"url_get_domain", 1},
    {"ads_setup", 2}, {"ads_event", 1}, {"ads_event_preload", 1}, {"ads_engagement_active", 1},
    {"ads_engagement_available", 1}, {"ads_engagement_launch", 1}, {"ads_set_reward_callback", 1},
    {"ads_interstitial_available", 0}, {"ads_interstitial_display", 0}, {"ads_enable", 3},
    {"Pellarin_EnableAds", 5}, {"ads_disable", 1}, {"Pellarin_DisableAds", 0}, {"ads_move", 3},
    {"ads_get_display_width", 1}, {"ads_get_display_height", 1}, {"shop_leave_rating", 4},
    {"Pellarin_LeaveRating", 4}, {"clickable_add", 6}, {"clickable_add_ext", 8}, {"clickable_change", 4},
    {"clickable_change_ext", 5}, {"clickable_delete", 1}, {"clickable_exists", 1}, {"clickable_set_style", 2},
    {"get_timer", 0}, {"Pellarin_GetTimer", 0}, {"os_get_info", 0}, {"os_get_language", 0},
    {"os_get_region", 0}, {"os_get_config", 0}, {"Pellarin_GetConfig", 0}, {"os_check_permission", 1},
    {"os_request_permission", 1}, {"Pellarin_GetDevice", 0}, {"Pellarin_GetPlatform", 0},
    {"Pellarin_GetSessionKey", 0}, {"Pellarin_GetCPUDetails", 0}, {"code_is_compiled", 0},
    {"display_get_dpi_x", 0}, {"display_get_dpi_y", 0}, {"display_get_gui_width", 0},
    {"display_get_gui_height", 0}, {"display_set_gui_size", 2}, {"display_set_gui_maximise", 2},
    {"display_set_gui_maximize", 2},
    {"achievement_map_achievement", 2}, {"Pellarin_OF_AddAchievement", 2}, {"achievement_map_leaderboard", 3},
    {"Pellarin_OF_AddLeaderboard", 3}, {"openfeint_start", 0}, {"Pellarin_OF_StartDashboard", 0},
    {"openfeint_send_challenge", 3}, {"Pellarin_OF_SendChallenge", 3}, {"openfeint_send_invite", 1},
    {"Pellarin_OF_SendInvite", 1}, {"openfeint_send_social", 3}, {"Pellarin_OF_SendSocial", 3},
    {"openfeint_set_url", 1}, {"Pellarin_OF_SetURL", 1}, {"openfeint_accept_challenge", 0},
    {"Pellarin_OF_AcceptChallenge", 0}, {"openfeint_send_result", 2}, {"Pellarin_OF_SendChallengeResult", 2},
    {"achievement_login_status", 0}, {"Pellarin_OF_IsOnline", 0},
    {"device_mouse_check_button", 2}, {"device_mouse_check_button_pressed", 2},
    {"device_mouse_check_button_released", 2}, {"device_mouse_x", 1}, {"device_mouse_y", 1},
    {"Pellarin_MouseCheckButton", 2}, {"Pellarin_MouseCheckButtonPressed", 2},
    {"Pellarin_MouseCheckButtonReleased", 2}, {"Pellarin_MouseX", 1}, {"Pellarin_MouseY", 1},
    {"device_mouse_raw_x", 1}, {"Pellarin_MouseXRaw", 1}, {"device_mouse_raw_y", 1},
    {"Pellarin_MouseYRaw", 1}, {"device_mouse_x_to_gui", 1}, {"device_mouse_y_to_gui", 1},
    {"device_get_tilt_x", 0}, {"device_get_tilt_y", 0}, {"device_get_tilt_z", 0}, {"Pellarin_GetTiltX", 0},
    {"Pellarin_GetTiltY", 0}, {"Pellarin_GetTiltZ", 0}, {"device_is_keypad_open", 0},
    {"Pellarin_IsKeypadOpen", 0}, {"os_is_paused", 0}, {"window_has_focus", 0}, {"base64_encode", 1},
    {"base64_decode", 1}, {"md5_string_utf8", 1}, {"md5_string_unicode", 1}, {"md5_file", 1},
    {"sha1_string_utf8", 1}, {"sha1_string_unicode", 1}, {"sha1_file", 1}, {"os_is_network_connected", 0},
    {"os_powersave_enable", 1}, {"os_lock_orientation", 1}, {"analytics_event", 1},
    {"analytics_event_ext", -1},
    {"winphone_tile_count", 1}, {"winphone_tile_background_color", 1}, {"winphone_tile_background_colour", 1},
    {"winphone_tile_wide_content", 2}, {"winphone_tile_title", 1}, {"winphone_tile_back_title", 1},
    {"winphone_tile_back_content", 1}, {"winphone_tile_back_content_wide", 1},
    {"winphone_tile_front_image", 1}, {"winphone_tile_front_image_small", 1},
    {"winphone_tile_front_image_wide", 1}, {"winphone_tile_back_image", 1},
    {"winphone_tile_back_image_wide", 1}, {"winphone_tile_icon_image", 1},
    {"winphone_tile_small_icon_image", 1}, {"winphone_tile_small_background_image", 1},
    {"winphone_tile_cycle_images", -1},
    {"twc_release_mode", 1}, {"application_surface_enable", 1}, {"application_surface_is_enabled", 0},
    {"application_surface_draw_enable", 1}, {"application_get_position", 0},
    {"extension_stubfunc_real", 0}, {"extension_stubfunc_string", 0},
};

// The live-tile family: every name answers "not supported", whatever its arguments.
constexpr const char* kLiveTiles[] = {
    "win8_livetile_tile_notification", "win8_livetile_tile_clear", "win8_livetile_badge_notification",
    "win8_livetile_badge_clear", "win8_livetile_queue_enable", "win8_appbar_enable", "win8_appbar_add_element",
    "win8_appbar_remove_element", "win8_share_image", "win8_share_screenshot", "win8_share_file",
    "win8_share_url", "win8_share_text", "win8_settingscharm_add_entry", "win8_settingscharm_add_html_entry",
    "win8_settingscharm_add_xaml_entry", "win8_settingscharm_set_xaml_property",
    "win8_settingscharm_get_xaml_property", "win8_settingscharm_remove_entry", "win8_search_enable",
    "win8_search_disable", "win8_search_add_suggestions", "win8_device_touchscreen_available",
    "win8_secondarytile_pin", "win8_secondarytile_delete", "win8_secondarytile_badge_notification",
    "win8_livetile_notification_begin", "win8_livetile_notification_secondary_begin",
    "win8_livetile_notification_expiry", "win8_livetile_notification_tag", "win8_livetile_notification_text_add",
    "win8_livetile_notification_image_add", "win8_livetile_notification_end",
    "uwp_livetile_tile_clear", "uwp_livetile_badge_notification", "uwp_livetile_badge_clear",
    "uwp_livetile_queue_enable", "uwp_secondarytile_pin", "uwp_secondarytile_delete",
    "uwp_secondarytile_badge_notification", "uwp_secondarytile_tile_clear", "uwp_secondarytile_badge_clear",
    "uwp_livetile_notification_begin", "uwp_livetile_notification_secondary_begin",
    "uwp_livetile_notification_expiry", "uwp_livetile_notification_tag", "uwp_livetile_notification_text_add",
    "uwp_livetile_notification_image_add", "uwp_livetile_notification_end",
    "uwp_livetile_notification_template_add", "uwp_appbar_enable", "uwp_appbar_add_element",
    "uwp_appbar_remove_element", "uwp_device_touchscreen_available",
};
// The number of win8_ names at the front of kLiveTiles: index 32 is the last of them and index 33
// the first uwp_ name. The test of the fixed answers picks the expected console line by this
// border, so a new win8_ name has to go in front of it and raise the number.
constexpr size_t kWin8Count = 33;

// In the order of registration, like the table of the platform family; these six are the last
// entries in the table of built-ins.
constexpr Registered kPush[] = {
    {"push_local_notification", 4}, {"push_get_first_local_notification", 1},
    {"push_get_next_local_notification", 1}, {"push_cancel_local_notification", 1},
    {"push_get_application_badge_number", 0}, {"push_set_application_badge_number", 1},
};

// A value for a call: a real, an int32 or a text.
struct Arg {
    enum Kind { Real, Int32, Text } kind;
    // Holds the value of an Int32 argument as well; a double represents every int32 exactly, so
    // the cast back in Call loses nothing.
    double real = 0;
    // Borrowed and not copied, so it has to outlive the call; the tests pass string literals.
    const char* text = nullptr;
};
// Short forms for the case tables. The kind matters as well as the value: analytics_event_ext
// accepts R(1) as the number of a pair but calls the parameter malformed when given I(1), and
// achievement_increment refuses I(1) as an illegal type.
Arg R(double real) { return {Arg::Real, real, nullptr}; }
Arg I(int32_t n) { return {Arg::Int32, static_cast<double>(n), nullptr}; }
Arg S(const char* text) { return {Arg::Text, 0, text}; }

// What a call gave: its result, its runtime error ("" for none) and the lines of the debug and main
// consoles.
struct Outcome {
    // Starts out as undefined, so a built-in that leaves its result alone is seen to answer
    // undefined.
    RValue result = RValue_MakeUndefined();
    std::string error;
    std::vector<std::string> debugLines;
    std::vector<std::string> mainLines;
    Outcome() = default;
    // The destructor frees the result, and a copy would free the same value a second time; hence a
    // test declares an Outcome and hands it to Call by reference.
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;
    ~Outcome() { result.Free(); }
    // For a result of another kind this gives -12345, a number no test expects, so a comparison
    // fails instead of reading a field that does not apply.
    double Real() const { return result.Kind() == VALUE_REAL ? result.real : -12345; }
    // A result that is not a string gives "" too. A test that expects an empty string therefore
    // has to check the kind separately.
    std::string Text() const {
        const char* text = result.Kind() == VALUE_STRING ? RValue_GetCString(&result) : nullptr;
        return text ? text : "";
    }
};

// Gives each test a folder of its own and newly registered built-ins. Tests run a built-in through
// Call by its registered name and read what it did from an Outcome. Much of the state behind the
// built-ins is global, so SetUp and TearDown reset largely the same things.
class PlatformFamily : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        m_dir = fs::temp_directory_path() / ("dorevu-platform-" + std::to_string(::getpid()));
        // A process that ended early may have left a folder under the same id, so any old content
        // goes first.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "program");
        fs::create_directories(m_dir / "save");
        m_environment.Set("XDG_DATA_HOME", (m_dir / "save").c_str());
        // Both values are read before they are replaced, and TearDown puts them back.
        m_savedProgramFolder = SaveArea_GetProgramFolder();
        m_savedSources = g_WindowSources;
        SaveArea_SetProgramFolder((m_dir / "program").string());
        SaveArea_SetGameName("platform-family");
        Gui_ResetSettings();
        // Without this table virtual_key_add has no slot to give and answers -1, as the end of the
        // virtual key test shows.
        IO_CreateVirtualKeys();
        PauseEvent_Reset();
        AchievementCache_Reset();
        // Emptied before registering, so the first platform name gets index 0; the registration
        // test counts up from there.
        Code_Function_FreeAll();
        // The order of these three calls fixes the indices: platform family with console names and
        // operators, then the live tiles, then push notifications.
        Pellarin_RegisterFunctions();
        LiveTile_RegisterFunctions();
        InitPushFunctions();
    }
    void TearDown() override {
        Code_Function_FreeAll();
        CallStack_Reset();
        AchievementCache_Reset();
        PauseEvent_Reset();
        IO_FreeVirtualKeys();
        Gui_ResetSettings();
        // The hooks that tests install are taken out again, or the next test to change the GUI
        // size would still call into this one.
        Gui_SetViewSetupHook(nullptr);
        PlatformBuiltins_SetAppSurfaceRectQuery(nullptr);
        g_WindowSources = m_savedSources;
        SaveArea_SetProgramFolder(m_savedProgramFolder);
        SaveArea_SetGameName("");
        // Comes after the program folder has been set back, so the save area no longer points into
        // the folder being removed.
        fs::remove_all(m_dir);
    }

    // Null for an unknown name, which Call turns into a test failure that prints the name.
    static const BuiltinFunction* Entry(const char* name) {
        int32_t id = -1;
        if (!Code_Function_Find(name, &id)) return nullptr;
        return Code_Function_GetEntry(id);
    }

    // Calls a registered built-in with the arguments, catching its runtime error and its console lines.
    static void Call(Outcome& out, const char* name, std::vector<Arg> arguments = {}) {
        const BuiltinFunction* entry = Entry(name);
        // A failing ASSERT here returns from Call and not from the test. The Outcome then still
        // holds undefined, so the caller's own checks run on and fail as well.
        ASSERT_NE(entry, nullptr) << name;
        std::vector<RValue> args;
        for (const Arg& a : arguments) {
            // The value is not freed here: it is handed over to args, and the loop at the end of
            // Call frees each one once.
            RValue v = RValue_MakeUndefined();
            if (a.kind == Arg::Real) v = RValue_MakeReal(a.real);
            if (a.kind == Arg::Int32) v = RValue_MakeInt32(static_cast<int32_t>(a.real));
            if (a.kind == Arg::Text) RValue_SetString(&v, a.text);
            args.push_back(v);
        }
        // The slot is not included in the count passed below, so a body still sees the real number
        // of arguments. It also means the argument pointer is valid when a test passes none.
        args.push_back(RValue_MakeUndefined()); // room for a body that reads past the count
        CapturingConsole debug;
        // The two consoles are captured separately, because achievement_event writes its line to
        // this one while the fixed answers of other platforms go to the debug console.
        CapturingConsole main(ErrorConsole);
        try {
            // Declared inside the try block, so it is undone on a thrown error too, before the
            // handler runs.
            CurrentBuiltinScope current(entry);
            entry->function(out.result, nullptr, nullptr, static_cast<int>(arguments.size()), args.data());
        } catch (const ScriptRuntimeError& error) {
            // Just the script error is turned into text; an exception of another type leaves Call
            // and makes the test fail.
            out.error = error.what();
        }
        // Copied out here because the captured lines end with the two console objects.
        out.debugLines = debug.pieces;
        out.mainLines = main.pieces;
        // Reached after an error as well, since the handler falls through to it.
        for (RValue& v : args) v.Free();
    }

    // Open to the tests, which place files under "program" to play the files that come with a
    // game.
    fs::path m_dir;

private:
    EnvironmentScope m_environment;
    std::string m_savedProgramFolder;
    WindowSources m_savedSources;
};

// ---------------------------------------------------------------------------------------------------
// Registration

TEST_F(PlatformFamily, PlatformNamesRegisterInOrderWithTheirCounts) {
    // One index runs through the whole table, across the platform names, the console names, the
    // operators, the live tiles and the push names. A name added or lost anywhere shifts what
    // follows it and fails from that point on.
    int32_t index = 0;
    for (const Registered& r : kPlatformFamily) {
        const BuiltinFunction* entry = Code_Function_GetEntry(index++);
        // Asserted because the entry is read on the next line; running past the end of the table
        // would otherwise follow a null pointer.
        ASSERT_NE(entry, nullptr) << r.name;
        EXPECT_STREQ(entry->name, r.name);
        EXPECT_EQ(entry->argumentCount, r.count) << r.name;
    }
    // Then the names of the console platforms, each taking any count ...
    const int32_t consoleFirst = index;
    // The offsets therefore run from 0 to 335, and the last landmark below is the last name of the
    // list.
    ASSERT_EQ(ConsolePlatform_NameCount(), 336);
    for (int32_t i = 0; i < ConsolePlatform_NameCount(); ++i) {
        const BuiltinFunction* entry = Code_Function_GetEntry(index++);
        ASSERT_NE(entry, nullptr);
        // Shows that the table follows the list, but not that the list itself is right, as both
        // sides come from the same source. The landmarks below compare with names written out
        // here.
        EXPECT_STREQ(entry->name, ConsolePlatform_Name(i));
        EXPECT_EQ(entry->argumentCount, -1) << entry->name;
    }
    struct Landmark {
        int32_t offset;
        const char* name;
    };
    // Offsets count from the first console name. They fix where a group starts, such as xboxlive
    // at 72 right after the last xboxone name at 71, so a name moved between groups is noticed.
    const Landmark landmarks[] = {
        {0, "ps4_share_screenshot_enable"},       {5, "xboxone_get_user_count"},
        {71, "xboxone_read_player_leaderboard"},  {72, "xboxlive_get_user_count"},
        {136, "uwp_was_terminated"},              {142, "psn_get_leaderboard_score_range"},
        {174, "matchmaking_reset_create_params"}, {195, "video_open"},
        {199, "switch_get_operation_mode"},       {335, "switch_mask_profanity"},
    };
    for (const Landmark& l : landmarks) EXPECT_STREQ(Code_Function_GetEntry(consoleFirst + l.offset)->name, l.name);
    // ... the one name with a blank in it kept as it is ...
    EXPECT_NE(Entry("switch_controller_get_default joycon_assignment"), nullptr);
    // ... and last the operator built-ins, before the live tiles and push notifications.
    for (int32_t i = 0; i < JS_OperatorFunctionCount(); ++i)
        EXPECT_STREQ(Code_Function_GetEntry(index++)->name, JS_OperatorFunctionName(i));
    // Just the names and their places are checked here; the argument counts of the live tiles are
    // left open.
    for (const char* name : kLiveTiles) {
        const BuiltinFunction* entry = Code_Function_GetEntry(index++);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->name, name);
    }
    for (const Registered& r : kPush) {
        const BuiltinFunction* entry = Code_Function_GetEntry(index++);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->name, r.name);
        EXPECT_EQ(entry->argumentCount, r.count);
    }
    // Catches names registered after the push family, which none of the loops above would look at.
    EXPECT_EQ(index, Code_Function_GetCount());
}

// Compares the function pointers, so a pair has to run the same code and not merely give equal
// answers. url_open_full is registered with three arguments and Pellarin_OpenURL_ext with two, yet
// they share a body, which therefore cannot assume a fixed count.
TEST_F(PlatformFamily, OlderNamesShareTheirTwinsBody) {
    const std::pair<const char*, const char*> twins[] = {
        {"virtual_key_add", "Pellarin_AddVirtualKey"},        {"url_open", "Pellarin_OpenURL"},
        {"url_open_full", "Pellarin_OpenURL_ext"},            {"get_timer", "Pellarin_GetTimer"},
        {"device_mouse_x", "Pellarin_MouseX"},                {"device_mouse_raw_y", "Pellarin_MouseYRaw"},
        {"device_get_tilt_z", "Pellarin_GetTiltZ"},           {"achievement_login_status", "Pellarin_OF_IsOnline"},
        {"shop_leave_rating", "Pellarin_LeaveRating"},        {"display_set_gui_maximise", "display_set_gui_maximize"},
        {"os_get_config", "Pellarin_GetConfig"},              {"achievement_post_score", "Pellarin_PostScore"},
    };
    for (const auto& [name, twin] : twins) EXPECT_EQ(Entry(name)->function, Entry(twin)->function) << twin;
}

// ---------------------------------------------------------------------------------------------------
// The answers of other platforms

TEST_F(PlatformFamily, OtherPlatformsAnswerWithTheirFixedValuesAndLines) {
    const std::string winPhone = "Windows Phone functionality not supported on this platform\n";
    const std::string cycleUsage =
        "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n";
    struct Case {
        const char* name;
        std::vector<Arg> args;
        // When this is set the result number of the row is not looked at.
        bool undefinedResult;
        double result;
        std::string line; // on the debug console; "" for none
        const char* error;
    };
    // Nine file names are the most that winphone_tile_cycle_images accepts, so nine and ten texts
    // lie on the two sides of that limit.
    const std::vector<Arg> nineTexts(9, S("f.png"));
    std::vector<Arg> tenTexts(10, S("f.png"));
    // A wrong call to winphone_tile_title prints its usage and answers 0 without an error, whereas
    // winphone_tile_cycle_images prints its usage and raises one too. The latter tests the type of
    // its first argument alone: "a" followed by 2 passes, 1 followed by "a" does not.
    const Case cases[] = {
        {"xboxone_get_user_count", {}, false, -1, "", ""},
        {"psn_tick", {R(1), S("x"), R(3)}, false, -1, "", ""},
        {"switch_controller_get_default joycon_assignment", {R(0)}, false, -1, "", ""},
        {"video_draw", {}, false, -1, "", ""},
        {"win8_share_url", {S("http://a")}, false, 0, "Windows8 functionality not supported\n", ""},
        {"uwp_appbar_enable", {}, false, 0, "Windows UWP functionality not supported\n", ""},
        {"push_get_application_badge_number", {}, false, -1, "", ""},
        {"push_cancel_local_notification", {R(4)}, false, -1, "", ""},
        {"push_local_notification", {R(1), R(2), S("t"), S("m")}, false, 0,
         "Push notification functionality not supported on this platform\n", ""},
        {"winphone_tile_count", {R(3)}, true, 0, winPhone, ""},
        {"winphone_tile_background_colour", {R(3)}, true, 0, winPhone, ""},
        {"winphone_tile_wide_content", {S("a"), S("b")}, false, 0, winPhone, ""},
        {"winphone_tile_title", {S("Title")}, false, 0, winPhone, ""},
        {"winphone_tile_title", {R(5)}, false, 0, "incorrect arguments to winphone_tile_title( title )\n", ""},
        {"winphone_tile_title", {S("a"), S("b")}, false, 0, "incorrect arguments to winphone_tile_title( title )\n", ""},
        {"winphone_tile_small_background_image", {}, false, 0,
         "incorrect arguments to winphone_tile_small_background_image( filename )\n", ""},
        {"winphone_tile_cycle_images", nineTexts, false, 0, winPhone, ""},
        {"winphone_tile_cycle_images", {S("a"), R(2)}, false, 0, winPhone, ""},
        {"winphone_tile_cycle_images", tenTexts, false, 0, cycleUsage, "Illegal argument count"},
        {"winphone_tile_cycle_images", {R(1), S("a")}, false, 0, cycleUsage, "Illegal argument count"},
        {"winphone_tile_cycle_images", {}, false, 0, cycleUsage, "Illegal argument count"},
    };
    for (const Case& c : cases) {
        // The number of arguments is part of the trace because several rows share a name and
        // differ just in what they pass.
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.args.size()) + " arguments");
        Outcome out;
        Call(out, c.name, c.args);
        EXPECT_EQ(out.error, c.error);
        if (c.undefinedResult) {
            EXPECT_EQ(out.result.Kind(), VALUE_UNDEFINED);
        } else {
            EXPECT_EQ(out.Real(), c.result);
        }
        // The whole list is compared, so a line printed twice fails, and so does any line where
        // none is expected.
        EXPECT_EQ(out.debugLines, c.line.empty() ? std::vector<std::string> {} : std::vector<std::string> {c.line});
    }
}

TEST_F(PlatformFamily, EveryConsolePlatformNameAnswersMinusOne) {
    for (int32_t i = 0; i < ConsolePlatform_NameCount(); ++i) {
        Outcome out;
        // A text and a number are passed to each name, whatever it would take elsewhere: the
        // answer must not depend on them.
        Call(out, ConsolePlatform_Name(i), {S("any"), R(2)});
        EXPECT_EQ(out.Real(), -1) << ConsolePlatform_Name(i);
    }
    // Runs by index and not by name, because the expected line changes at kWin8Count.
    for (size_t i = 0; i < std::size(kLiveTiles); ++i) {
        Outcome out;
        Call(out, kLiveTiles[i]);
        EXPECT_EQ(out.Real(), 0) << kLiveTiles[i];
        // Asserted, as the next check reads the first line.
        ASSERT_EQ(out.debugLines.size(), 1u) << kLiveTiles[i];
        EXPECT_EQ(out.debugLines[0], i < kWin8Count ? "Windows8 functionality not supported\n"
                                                    : "Windows UWP functionality not supported\n");
    }
}

// ---------------------------------------------------------------------------------------------------
// Services this platform lacks: argument checks and fixed answers

TEST_F(PlatformFamily, ServiceBuiltinsCheckTheirArgumentsAndAnswerFixedValues) {
    struct Case {
        const char* name;
        std::vector<Arg> args;
        const char* error;       // "" for none
        // The kind is checked even where an error is expected, since it shows what the body had
        // stored in the result before it raised.
        int resultKind;          // VALUE_UNDEFINED, VALUE_REAL or VALUE_STRING
        double real;
    };
    // Advertising slots run from 0 to 4, so 4 passes while 5 and -1 are refused. The achievement
    // and url_open bodies have stored 0 by the time they raise, but the advertising ones leave the
    // result undefined. After the event name analytics_event_ext wants pairs of text and number:
    // "a", 1, 2, 3 fails at the 2, where a text should start the next pair, and a last text
    // without a number is passed over.
    const Case cases[] = {
        {"achievement_post", {S("ach"), R(1)}, "", VALUE_REAL, 0},
        {"achievement_post", {S("ach")}, "Illegal argument count", VALUE_REAL, 0},
        {"achievement_post_score", {R(1), R(1)}, "Illegal argument type", VALUE_REAL, 0},
        {"achievement_increment", {S("ach"), I(1)}, "Illegal argument type", VALUE_REAL, 0},
        {"Pellarin_PostAchievement", {S("ach"), S("1")}, "Illegal argument type", VALUE_REAL, 0},
        {"achievement_available", {}, "", VALUE_REAL, 0},
        {"achievement_login_status", {}, "", VALUE_REAL, 0},
        {"achievement_login", {}, "", VALUE_UNDEFINED, 0},
        {"achievement_load_progress", {}, "", VALUE_REAL, 0},
        {"achievement_load_leaderboard", {S("board"), R(1), R(10), R(0)}, "", VALUE_REAL, 0},
        {"achievement_send_challenge", {S("a"), S("b"), R(1), R(2), S("c")}, "", VALUE_REAL, 0},
        {"achievement_get_info", {S("a")}, "", VALUE_REAL, 0},
        {"achievement_show", {R(1), S("a")}, "", VALUE_UNDEFINED, 0},
        {"achievement_show", {R(1), S("a"), R(2)}, "", VALUE_UNDEFINED, 0},
        {"achievement_map_leaderboard", {S("a"), S("b")}, "", VALUE_UNDEFINED, 0},
        {"openfeint_accept_challenge", {}, "", VALUE_STRING, 0},
        {"openfeint_send_result", {R(1), S("r")}, "", VALUE_UNDEFINED, 0},
        {"ads_disable", {R(4)}, "", VALUE_UNDEFINED, 0},
        {"ads_disable", {R(5)}, "Illegal advertising slot number", VALUE_UNDEFINED, 0},
        {"ads_disable", {R(-1)}, "Illegal advertising slot number", VALUE_UNDEFINED, 0},
        {"Pellarin_DisableAds", {}, "", VALUE_UNDEFINED, 0},
        {"Pellarin_DisableAds", {R(9)}, "Illegal advertising slot number", VALUE_UNDEFINED, 0},
        {"ads_move", {R(10), R(20), R(7)}, "Illegal advertising slot number", VALUE_UNDEFINED, 0},
        {"ads_move", {R(10), R(20), R(0)}, "", VALUE_UNDEFINED, 0},
        {"ads_get_display_width", {R(0)}, "", VALUE_REAL, 0},
        {"ads_get_display_height", {R(5)}, "Illegal advertising slot number", VALUE_UNDEFINED, 0},
        {"ads_enable", {R(0), R(0), R(1)}, "", VALUE_UNDEFINED, 0},
        {"ads_engagement_available", {R(0)}, "", VALUE_REAL, 0},
        {"ads_interstitial_display", {}, "", VALUE_REAL, 0},
        {"shop_leave_rating", {S("a"), S("b"), S("c"), S("d")}, "", VALUE_UNDEFINED, 0},
        {"clickable_add", {R(1), R(2), R(3), R(4), R(5), R(6)}, "", VALUE_UNDEFINED, 0},
        {"analytics_event", {S("started")}, "", VALUE_UNDEFINED, 0},
        {"analytics_event_ext", {S("n"), S("a"), R(1), R(2), R(3)},
         "malformed analytics parameter must be string, number pair", VALUE_UNDEFINED, 0},
        {"analytics_event_ext", {S("n"), S("a"), I(1)},
         "malformed analytics parameter must be string, number pair", VALUE_UNDEFINED, 0},
        {"analytics_event_ext", {S("n"), S("a"), R(1), S("trailing")}, "", VALUE_UNDEFINED, 0},
        {"analytics_event_ext", {S("n")}, "", VALUE_UNDEFINED, 0},
        {"os_powersave_enable", {R(1)}, "", VALUE_UNDEFINED, 0},
        {"os_lock_orientation", {R(1)}, "", VALUE_REAL, 0},
        {"os_check_permission", {S("camera")}, "", VALUE_REAL, 0},
        {"Pellarin_GetDevice", {}, "", VALUE_REAL, -1},
        {"Pellarin_GetSessionKey", {}, "", VALUE_REAL, 0},
        {"code_is_compiled", {}, "", VALUE_REAL, 1},
        {"extension_stubfunc_real", {}, "", VALUE_REAL, 0},
        {"extension_stubfunc_string", {}, "", VALUE_STRING, 0},
        {"device_get_tilt_x", {}, "", VALUE_REAL, 0},
        {"device_is_keypad_open", {}, "", VALUE_REAL, 0},
        {"url_get_domain", {R(1)}, "", VALUE_STRING, 0},
        {"url_open", {}, "Illegal argument count", VALUE_REAL, 0},
        {"url_open", {R(3)}, "Illegal argument type", VALUE_REAL, 0},
        {"url_open", {S("FILE://etc/passwd")}, "file URI protocol not support.", VALUE_REAL, 0},
        {"url_open_ext", {S("file:/x"), S("_blank")}, "file URI protocol not support.", VALUE_REAL, 0},
        {"url_open", {S("no-such-file.html")},
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
         "included file.",
         VALUE_REAL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.args.size()) + " arguments");
        Outcome out;
        Call(out, c.name, c.args);
        EXPECT_EQ(out.error, c.error);
        // Asserted, so the number or text is read below just when the result really has that kind.
        ASSERT_EQ(out.result.Kind(), static_cast<uint32_t>(c.resultKind));
        if (c.resultKind == VALUE_REAL) {
            EXPECT_EQ(out.result.real, c.real);
        }
        if (c.resultKind == VALUE_STRING) {
            // url_get_domain is the one name in the table that answers with text of its own; the
            // other string results are empty.
            EXPECT_EQ(out.Text(), std::strcmp(c.name, "url_get_domain") == 0 ? "localhost" : "");
        }
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(out.debugLines.empty()) << out.debugLines.front();
    }
}

// The line is looked for on the main console, where the test of the fixed answers does not look,
// and it names the function and not the event that was passed.
TEST_F(PlatformFamily, AchievementEventAnnouncesItselfOnTheMainConsole) {
    Outcome out;
    Call(out, "achievement_event", {S("level_done")});
    EXPECT_EQ(out.Real(), 0);
    EXPECT_EQ(out.mainLines, std::vector<std::string> {"Calling F_Pellarin_AchievementEvent\n"});
}

TEST_F(PlatformFamily, CloudSavesAnswerTheNextRequestIdWithoutTakingIt) {
    // Looks at the next request id without using it up. The calls below all answer this same
    // number, and the last peek shows that none of them moved the counter on.
    const int32_t next = AsyncRequest_PeekId();
    for (int i = 0; i < 2; ++i) {
        Outcome out;
        Call(out, "cloud_string_save", {S("data"), S("description")});
        EXPECT_EQ(out.Real(), next);
    }
    Outcome sync;
    Call(sync, "cloud_synchronise");
    EXPECT_EQ(sync.Real(), next);
    EXPECT_EQ(AsyncRequest_PeekId(), next);

    // The stream is a temporary that is closed at the end of the statement, so the text is on disk
    // before the built-in opens the file.
    std::ofstream(m_dir / "program" / "slot.sav") << "saved";
    Outcome file;
    Call(file, "cloud_file_save", {S("slot.sav"), S("slot one")});
    EXPECT_EQ(file.Real(), next);

    struct Failure {
        std::vector<Arg> args;
        const char* error;
        std::vector<std::string> lines;
    };
    // A missing file is no script error: it prints a line and answers 0. A wrong count or type
    // raises an error and prints nothing on the debug console.
    const Failure failures[] = {
        {{S("missing.sav"), S("d")}, "", {"ERROR!!! :: Failed to open file: missing.sav\n"}},
        {{S("slot.sav")}, "Illegal argument count", {}},
        {{R(1), R(2)}, "Illegal argument type", {}},
    };
    for (const Failure& f : failures) {
        Outcome out;
        Call(out, "cloud_file_save", f.args);
        // The answer is 0 in all three cases, also where an error was raised, so a failure can be
        // told from a request id.
        EXPECT_EQ(out.Real(), 0);
        EXPECT_EQ(out.error, f.error);
        EXPECT_EQ(out.debugLines, f.lines);
    }
    Outcome oneString;
    // Unlike cloud_file_save, which refuses numbers, this one lets a number pass in place of the
    // first text.
    Call(oneString, "cloud_string_save", {R(1), S("description")});
    EXPECT_EQ(oneString.error, "");
}

// ---------------------------------------------------------------------------------------------------
// os_get_info's machine id

// A game is given its own form of the machine id (keyed by the runtime and the game name), never the id
// itself: two games' answers tell nothing of each other.
TEST_F(PlatformFamily, OsGetInfoGivesEachGameItsOwnFormOfTheMachineId) {
    // Fixed results for a fixed id: a change in how the id is keyed would give every game a new id
    // on the same machine, and these two lines would show it.
    EXPECT_EQ(OS_KeyedMachineId("3d1219c7c4c5404aaa1f6d2a48adfda4", "Space Game"),
              "6dc45a0609256391c1420d4b681bd262");
    EXPECT_EQ(OS_KeyedMachineId("3d1219c7c4c5404aaa1f6d2a48adfda4", ""), "92395e1b53049ac9f9ab449ff0b77802");

    // Plays a game of the given name: sets the name in the game header, calls the built-in and
    // takes the "udid" entry from the map it returns. Null stands for a header that has no name.
    auto udid = [](const char* game) {
        GameHeader_Facts().gameName = game ? game : "";
        GameHeader_Facts().hasGameName = game != nullptr;
        Outcome out;
        Call(out, "os_get_info");
        // Stays in place when the map or the key is missing, so the comparisons below fail with a
        // readable value.
        std::string text = "<none>";
        // Held while the map and its entry are read. It is taken after the call has returned, and
        // the text is copied into a std::string before the lock ends.
        DsMutexLock lock;
        if (CDS_Map* map = DsMap_Get(static_cast<int32_t>(out.Real()))) {
            RValue key = RValue_MakeUndefined();
            RValue_SetString(&key, "udid");
            if (const DsMapEntry* entry = map->Find(&key)) text = RValue_GetCString(&entry->value);
            key.Free();
        }
        return text;
    };
    const std::string space = udid("Space Game");
    const std::string other = udid("Other Game");
    const std::string unnamed = udid(nullptr);
    // The clean-up comes before the checks, because GTEST_SKIP below leaves the test and would
    // pass it by. It undoes the header changes and frees the maps the three calls made.
    GameHeader_Reset();
    DS_FreeAll();
    const std::string machineId = OS_GetMachineId();
    EXPECT_EQ(space, OS_GetMachineIdFor("Space Game"));
    // A game without a name is treated like one whose name is empty.
    EXPECT_EQ(unnamed, OS_GetMachineIdFor(""));
    // The two checks above hold on any machine; those below need a real id to compare with.
    if (machineId == "NOT SUPPORTED") GTEST_SKIP() << "this machine has no machine id";
    EXPECT_EQ(space, OS_KeyedMachineId(machineId, "Space Game"));
    EXPECT_NE(space, machineId);
    EXPECT_NE(space, other);
    EXPECT_EQ(space.size(), 32u);
}

// ---------------------------------------------------------------------------------------------------
// Digests and Base64

TEST_F(PlatformFamily, DigestsAndBase64) {
    // Lies in the program folder, while saved.txt goes to the save area, so the digests below show
    // that files are found in both places.
    std::ofstream(m_dir / "program" / "bundled.txt") << "bundle";
    {
        std::string text;
        for (int i = 0; i < 300; ++i) text += "file contents\n"; // 4200 bytes: read in several pieces
        // An output stream does not create missing folders, and a folder that already exists is no
        // error here.
        fs::create_directories(fs::path(SaveArea_GetSavePrePend()));
        std::ofstream(fs::path(SaveArea_GetSavePrePend()) / "saved.txt", std::ios::binary) << text;
    }
    struct Case {
        const char* name;
        const char* argument;
        const char* expected;
    };
    // The utf8 and unicode forms give different digests for the same "\xc3\xa9", so the unicode
    // form does not hash the UTF-8 bytes. A file that is absent answers "". Base64 decoding
    // accepts missing padding ("YWI" gives "ab") and ends at a blank ("YWJj ZGVm" gives "abc"); a
    // single "Y" carries just six bits, less than one byte, and gives nothing.
    const Case cases[] = {
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_utf8", "\xc3\xa9", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"md5_string_unicode", "a", "4144e195f46de78a3623da7364d04f11"},
        {"md5_string_unicode", "\xc3\xa9", "ed71e8ffd3d8c47c1a2e22c53cd384aa"},
        {"md5_string_unicode", "\xf0\x9f\x98\x80", "3a027bf5e5541e10f98dc576cc42b991"},
        {"sha1_string_unicode", "a", "0a04b971b03da607ce6c455184037b660ca89f78"},
        {"sha1_string_unicode", "\xf0\x9f\x98\x80", "c7caa935d2910f33488d8a17bd12be06d29cee1c"},
        {"md5_file", "saved.txt", "b8be4c8718f631e539a8ac50ac7747be"},
        {"sha1_file", "saved.txt", "a9c6d4f9031e8f3c0a06c5d57ee820af41903db2"},
        {"md5_file", "bundled.txt", "94377c156735b39dfa4ac607234cb87c"},
        {"sha1_file", "bundled.txt", "d59795de8a4d83834e525b589b2bb0c12e4542c1"},
        {"md5_file", "absent.txt", ""},
        {"sha1_file", "absent.txt", ""},
        {"base64_encode", "ab", "YWI="},
        {"base64_encode", "abc", "YWJj"},
        {"base64_encode", "", ""},
        {"base64_decode", "YWI=", "ab"},
        {"base64_decode", "YWI", "ab"},
        {"base64_decode", "YWJj ZGVm", "abc"},
        {"base64_decode", "Y", ""},
        {"base64_decode", "YQBi", "a"}, // decoded bytes end at their first zero byte
    };
    for (const Case& c : cases) {
        Outcome out;
        Call(out, c.name, {S(c.argument)});
        // Needed beside the text, because Text() gives "" for other kinds too and would hide a
        // wrong kind in the rows that expect "".
        EXPECT_EQ(out.result.Kind(), VALUE_STRING) << c.name << " " << c.argument;
        EXPECT_EQ(out.Text(), c.expected) << c.name << " " << c.argument;
    }
}

// ---------------------------------------------------------------------------------------------------
// GUI size and application surface

TEST_F(PlatformFamily, GuiSizeAndMaximise) {
    // Differs from the sizes set below, so the answers show whether the GUI follows the surface or
    // a size of its own.
    g_AppSurfaceSize.width = 640;
    g_AppSurfaceSize.height = 360;
    // Static, so that a lambda without captures can count in it. It keeps its value when the test
    // is repeated in one process, hence the reset on the next line.
    static int setups = 0;
    setups = 0;
    Gui_SetViewSetupHook([] { ++setups; });

    Outcome set;
    Call(set, "display_set_gui_size", {R(320), R(180)});
    EXPECT_EQ(set.Real(), 0);
    Outcome width, height;
    Call(width, "display_get_gui_width");
    Call(height, "display_get_gui_height");
    EXPECT_EQ(width.Real(), 320);
    EXPECT_EQ(height.Real(), 180);
    EXPECT_EQ(setups, 0); // outside the GUI events the draw pass sets the view up itself

    Outcome maximise;
    // The arguments are x scale, y scale, x offset and y offset. The fourth is left out here, and
    // its setting has to read as no offset and not as 0.
    Call(maximise, "display_set_gui_maximise", {R(2), R(3), R(-10)});
    EXPECT_EQ(maximise.result.Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(g_GuiSettings.maximise);
    EXPECT_EQ(g_GuiSettings.guiScaleX, 2.0f);
    EXPECT_EQ(g_GuiSettings.guiScaleY, 3.0f);
    EXPECT_EQ(g_GuiSettings.guiOffsetX, -10.0f);
    EXPECT_EQ(g_GuiSettings.guiOffsetY, kGuiNoOffset);
    Outcome followsSurface;
    Call(followsSurface, "display_get_gui_width");
    // While maximised the GUI takes the width of the surface, although 320 was set before.
    EXPECT_EQ(followsSurface.Real(), 640);

    // A new size ends maximising and forgets scales and offsets; during the GUI events the view is
    // set up again at once.
    g_GuiSettings.inGui = true;
    Outcome again;
    Call(again, "display_set_gui_size", {R(128), R(128)});
    EXPECT_FALSE(g_GuiSettings.maximise);
    EXPECT_EQ(g_GuiSettings.guiScaleX, 1.0f);
    EXPECT_EQ(g_GuiSettings.guiOffsetX, kGuiNoOffset);
    // The first setup of the test: inGui has just been switched on, and the earlier changes made
    // outside the GUI events did not call the hook.
    EXPECT_EQ(setups, 1);
    Outcome plainMaximise;
    // Called without arguments the scale goes back to 1, and a width of -1 stands for no size of
    // its own, so the 128 set just before is gone.
    Call(plainMaximise, "display_set_gui_maximize");
    EXPECT_EQ(g_GuiSettings.guiScaleX, 1.0f);
    EXPECT_EQ(g_GuiSettings.guiWidth, -1);
    EXPECT_EQ(setups, 2);
}

TEST_F(PlatformFamily, ApplicationSurfaceSwitches) {
    struct Step {
        const char* name;
        double argument;
        int32_t width; // the surface's width at the call
        bool enabled;
        bool autoDraw;
        int32_t savedWidth;
    };
    // The steps build on each other and must stay in this order. An argument counts as on when it
    // is above 0.5, so 0.5 is off and 0.6 on. Turning the surface off stores its current width:
    // 800 in the third step and 1024 in the last. Turning it on at 1024 leaves the stored 800
    // alone.
    const Step steps[] = {
        {"application_surface_draw_enable", 0.5, 800, true, false, -1},
        {"application_surface_draw_enable", 0.6, 800, true, true, -1},
        {"application_surface_enable", 0.2, 800, false, true, 800}, // the size kept while it was on
        {"application_surface_enable", 1, 1024, true, true, 800},   // turned on: the kept size stays
        {"application_surface_enable", 0, 1024, false, true, 1024},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.argument));
        g_AppSurfaceSize.width = s.width;
        Outcome out;
        Call(out, s.name, {R(s.argument)});
        EXPECT_EQ(out.result.Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(g_WindowSources.appSurfaceEnabled, s.enabled);
        EXPECT_EQ(g_WindowSources.appSurfaceAutoDraw, s.autoDraw);
        // Stays at -1 until the surface is turned off for the first time; switching the drawing
        // does not touch it.
        EXPECT_EQ(g_AppSurfaceSize.savedWidth, s.savedWidth);
        Outcome query;
        Call(query, "application_surface_is_enabled");
        EXPECT_EQ(query.Real(), s.enabled ? 1 : 0);
    }

    // Stands in for the window code that knows where the surface is drawn. The four values are
    // edges and not a size: 80 to 560 is a width of 480.
    PlatformBuiltins_SetAppSurfaceRectQuery([](int32_t& l, int32_t& t, int32_t& r, int32_t& b) {
        l = 80;
        t = 0;
        r = 560;
        b = 360;
    });
    Outcome position;
    Call(position, "application_get_position");
    // Asserted together with the length, as the loop below reads the array without checking it
    // again.
    ASSERT_EQ(position.result.Kind(), VALUE_ARRAY);
    ASSERT_EQ(Array_GetLength(position.result.arr), 4);
    const double expected[] = {80, 0, 560, 360};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Array_GetItem(position.result.arr, i)->real, expected[i]);
}

// ---------------------------------------------------------------------------------------------------
// Virtual keys and device positions

TEST_F(PlatformFamily, VirtualKeysTakeFreeSlotsAndCheckTheirHandles) {
    // A handle is the slot number plus one, so the first key has handle 1 and lies in slot 0. The
    // slot stores edges computed from position and size: 10 + 30 = 40 on the right and 20 + 40 =
    // 60 at the bottom.
    Outcome first, second;
    Call(first, "virtual_key_add", {R(10), R(20), R(30), R(40), R(65)});
    Call(second, "Pellarin_AddVirtualKey", {R(0), R(0), R(8), R(8), R(66)});
    EXPECT_EQ(first.Real(), 1);
    EXPECT_EQ(second.Real(), 2);
    // Points into the table itself, so the flags read through it follow the show and hide calls
    // below.
    const VirtualKey* key = IO_GetVirtualKey(0);
    EXPECT_EQ(key->flags, kVirtualKeyInUse); // not shown until asked
    EXPECT_EQ(key->right, 40);
    EXPECT_EQ(key->bottom, 60);
    EXPECT_EQ(key->key, 65);

    Outcome show, hide;
    Call(show, "virtual_key_show", {R(1)});
    EXPECT_EQ(key->flags, kVirtualKeyInUse | kVirtualKeyShown);
    Call(hide, "virtual_key_hide", {R(1)});
    EXPECT_EQ(key->flags, kVirtualKeyInUse);

    // Handles start at 1, so 0 and -3 lie below the range and 129 above it. All three built-ins
    // have to refuse them with the same error.
    for (const double handle : {0.0, -3.0, 129.0}) {
        for (const char* name : {"virtual_key_delete", "virtual_key_show", "virtual_key_hide"}) {
            Outcome bad;
            Call(bad, name, {R(handle)});
            EXPECT_EQ(bad.error, "Illegal virtual key handle") << name << " " << handle;
        }
    }
    Outcome remove, reuse;
    Call(remove, "virtual_key_delete", {R(1)});
    // The freed slot is taken again before a new one further on, so the handle is 1 and not 3.
    Call(reuse, "virtual_key_add", {R(1), R(1), R(1), R(1), R(1)});
    EXPECT_EQ(reuse.Real(), 1);

    // Slots 1 and 2 of the table are taken at this point, so the count starts at 2.
    for (int i = 2; i < kVirtualKeyCount; ++i) ASSERT_NE(IO_AddVirtualKey(), nullptr) << i;
    // Goes on until no slot is offered any more and marks each as in use on the way, so the table
    // is full afterwards whatever the loop before left free.
    for (VirtualKey* k = IO_AddVirtualKey(); k; k = IO_AddVirtualKey()) k->flags = kVirtualKeyInUse;
    Outcome full;
    // The first argument is a text where a number belongs, and still no error comes: the slot is
    // sought before the arguments are read.
    Call(full, "virtual_key_add", {S("not read"), R(0), R(0), R(0), R(0)});
    EXPECT_EQ(full.Real(), -1);
    EXPECT_EQ(full.error, "");
    // The rectangle's far edges wrap round like 32-bit sums.
    IO_ClearVirtualKeys();
    Outcome wide;
    Call(wide, "virtual_key_add", {R(2147483000.0), R(-2147483000.0), R(1000), R(-1000), R(1)});
    // 2147483000 + 1000 is 2147484000, above the largest int32, and wraps to -2147483296. The
    // expected values are computed unsigned, because a signed sum that overflows is undefined in
    // C++.
    EXPECT_EQ(IO_GetVirtualKey(0)->right, static_cast<int32_t>(2147483000u + 1000u));
    EXPECT_EQ(IO_GetVirtualKey(0)->bottom, static_cast<int32_t>(static_cast<uint32_t>(-2147483000) - 1000u));

    // Without a table (before the input start-up, after its shutdown) there is no slot to take.
    IO_FreeVirtualKeys();
    Outcome none;
    Call(none, "virtual_key_add", {R(0), R(0), R(1), R(1), R(1)});
    EXPECT_EQ(none.Real(), -1);
    Outcome noHandle;
    Call(noHandle, "virtual_key_show", {R(1)});
    EXPECT_EQ(noHandle.error, "Illegal virtual key handle");
}

TEST_F(PlatformFamily, RawAndGuiDevicePositions) {
    // Devices 0 and 9 get positions of their own, which shows that the device number really
    // selects the pair.
    g_WindowSources.mouseX[0] = 101;
    g_WindowSources.mouseY[0] = 50;
    g_WindowSources.mouseX[9] = 7;
    g_WindowSources.mouseY[9] = 9;
    // Window to GUI: half size, moved by (10.5, -4.25).
    const float matrix[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 10.5f, -4.25f, 0, 1};
    // The last four numbers of the matrix are the shift: x becomes x * 0.5 + 10.5 and y becomes y
    // * 0.5 - 4.25.
    std::memcpy(g_WindowToGuiMatrix, matrix, sizeof matrix);
    struct Case {
        const char* name;
        double device;
        bool undefinedResult;
        double expected;
    };
    // Raw positions of devices that do not exist answer 0, whereas the GUI forms leave the result
    // undefined. The GUI forms drop the fraction: 50 * 0.5 - 4.25 is 20.75 and answers 20, and 9 *
    // 0.5 - 4.25 is 0.25 and answers 0.
    const Case cases[] = {
        {"device_mouse_raw_x", 0, false, 101}, {"Pellarin_MouseYRaw", 0, false, 50},
        {"device_mouse_raw_x", 9, false, 7},   {"device_mouse_raw_y", -1, false, 0},
        {"device_mouse_raw_x", 10, false, 0},  {"device_mouse_raw_y", 10, false, 0},
        {"device_mouse_raw_x", 11, false, 0},  {"device_mouse_x_to_gui", 0, false, 61},
        {"device_mouse_y_to_gui", 0, false, 20}, {"device_mouse_y_to_gui", 9, false, 0},
        {"device_mouse_x_to_gui", 10, true, 0},  {"device_mouse_y_to_gui", -1, true, 0},
    };
    for (const Case& c : cases) {
        Outcome out;
        Call(out, c.name, {R(c.device)});
        if (c.undefinedResult) {
            EXPECT_EQ(out.result.Kind(), VALUE_UNDEFINED) << c.name << " " << c.device;
        } else {
            EXPECT_EQ(out.Real(), c.expected) << c.name << " " << c.device;
        }
    }
    float gx = 0, gy = 0;
    // The function beneath keeps the fraction: 5 * 0.5 - 4.25 stays -1.75, so the rounding belongs
    // to the built-ins.
    Touch_TransformPoint(3, 5, gx, gy);
    EXPECT_FLOAT_EQ(gx, 12.0f);
    EXPECT_FLOAT_EQ(gy, -1.75f);
}

// ---------------------------------------------------------------------------------------------------
// Pause event and achievement queue

TEST_F(PlatformFamily, PauseEventLastsOneFramePerRequest) {
    // Captures across all the frames. Call has a console of its own, so what is collected here
    // comes from the updates between the calls.
    CapturingConsole debug;
    struct Frame {
        bool request; // a deactivation during the frame before
        double paused;
    };
    // Two requests in a row keep the game paused for two frames, and the first frame without a
    // request ends the pause.
    const Frame frames[] = {{false, 0}, {true, 1}, {true, 1}, {false, 0}, {false, 0}};
    for (const Frame& f : frames) {
        // The request comes before the update, which turns it into the paused state of the frame
        // that follows.
        if (f.request) PauseEvent_Request();
        PellarinFunctions_Update();
        Outcome out;
        Call(out, "os_is_paused");
        EXPECT_EQ(out.Real(), f.paused);
    }
    // Five frames give three lines: one for each requested frame and one when the pause lapses.
    // The last frame, with nothing to end, prints nothing.
    EXPECT_EQ(debug.pieces,
              (std::vector<std::string> {"Pause event has been registered for this frame\n",
                                         "Pause event has been registered for this frame\n",
                                         "Pause event has been unregistered\n"}));
}

TEST_F(PlatformFamily, AchievementQueueRoundTripsItsFile) {
    const fs::path file = fs::path(SaveArea_GetSavePrePend()) / "playerachievementcache.dat";
    fs::create_directories(file.parent_path());
    // Three records: an int32 post, a float post, and one of an unknown kind.
    std::string bytes;
    // Writes the lowest byte first, whatever the byte order of the machine.
    const auto put = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    // A record is the kind, the name with its closing zero byte and a 32-bit value. The length 6
    // for "first" takes in that zero, so this record has 4 + 6 + 4 = 14 bytes. The comma operator
    // keeps the three parts in order.
    put(1), bytes += std::string("first", 6), put(42);
    put(2), bytes += std::string("speed", 6), put(0x3fc00000); // 1.5f
    put(7), bytes += std::string("odd", 4), put(5);
    std::ofstream(file, std::ios::binary) << bytes;

    // Emptied, so the posts checked below can have come from the file alone.
    AchievementCache_Reset();
    PellarinFunctions_Init();
    const std::vector<AchievementPost> posts = AchievementCache_Posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].name, "first");
    EXPECT_EQ(posts[0].value, 42u);
    EXPECT_EQ(posts[1].kind, 2);
    EXPECT_EQ(posts[2].kind, 7);
    EXPECT_FALSE(Achievements_Available());

    // Unavailable: the queue is left alone every frame.
    for (int i = 0; i < 3; ++i) PellarinFunctions_Update();
    // Even the record of an unknown kind stays: unknown kinds are dropped while the queue is being
    // processed, and that does not happen as long as achievements are unavailable.
    EXPECT_EQ(AchievementCache_Posts().size(), 3u);
    EXPECT_EQ(AchievementCache_State(), 0);

    // Removed first, so that what is read back must have been written by PellarinFunctions_Free.
    fs::remove(file);
    PellarinFunctions_Free();
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, bytes);

    // An empty queue leaves the file as it is.
    AchievementCache_Reset();
    std::ofstream(file, std::ios::binary) << "kept";
    // Had the empty queue been written out, the word "kept" would be gone.
    PellarinFunctions_Free();
    std::ifstream kept(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "kept");
}

TEST_F(PlatformFamily, AchievementQueueHandsOverRetriesAndDropsUnknownKinds) {
    // The unknown kind goes in first, so the queue has to get rid of it before it reaches the post
    // it can hand over.
    AchievementCache_Add(7, "odd", 0);
    AchievementCache_Add(1, "score", 10);
    Achievements_SetAvailable(true);
    AchievementCache_Process(); // the unknown kind is dropped, then a pause
    EXPECT_EQ(AchievementCache_Posts().size(), 1u);
    // State 4 is the pause after a dropped or refused post, 0 is ready for the next one and 1 is
    // waiting for an answer.
    EXPECT_EQ(AchievementCache_State(), 4);
    EXPECT_EQ(AchievementCache_Countdown(), 600);
    // These calls use up the countdown of 600 and leave the state at 4; it is the call after them
    // that goes back to 0.
    for (int i = 0; i < 600; ++i) AchievementCache_Process();
    EXPECT_EQ(AchievementCache_State(), 4);
    AchievementCache_Process();
    EXPECT_EQ(AchievementCache_State(), 0);
    AchievementCache_Process(); // handed over
    EXPECT_EQ(AchievementCache_State(), 1);
    // Added while "score" is still waiting for its answer, so that there is something for it to be
    // put behind.
    AchievementCache_Add(1, "later", 3);
    AchievementCache_Answer(false); // refused: goes to the tail, pause
    // The refusal takes effect with this call: "score" moves behind "later", nothing is lost, and
    // the queue pauses again.
    AchievementCache_Process();
    ASSERT_EQ(AchievementCache_Posts().size(), 2u);
    EXPECT_EQ(AchievementCache_Posts()[1].name, "score");
    EXPECT_EQ(AchievementCache_State(), 4);
    // Availability is global, and the other tests here count on achievements being unavailable.
    Achievements_SetAvailable(false);
}

// Ten posts too many are added. The last value kept is the limit minus one, so a full queue turns
// new posts away and does not push out the oldest.
TEST_F(PlatformFamily, AchievementQueueRefusesPostsBeyondItsLimit) {
    for (int i = 0; i < kAchievementCacheLimit + 10; ++i) AchievementCache_Add(1, "p", static_cast<uint32_t>(i));
    const std::vector<AchievementPost> posts = AchievementCache_Posts();
    ASSERT_EQ(posts.size(), static_cast<size_t>(kAchievementCacheLimit));
    EXPECT_EQ(posts.back().value, static_cast<uint32_t>(kAchievementCacheLimit - 1));
}

} // namespace
