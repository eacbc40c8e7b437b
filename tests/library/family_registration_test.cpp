// The interaction and Misc families register every name in their fixed order with its argument count
// (function ids follow from the order); the groups that only version-2 games, or only games without
// Steam, have appear in their places in those modes only.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/library/interaction_builtins.h"
#include "engine/library/misc_registration.h"
#include "tests/library/builtin_call_support.h"

namespace {

// Tells in which modes a row is expected. Expected() turns each value except Always into a skip,
// so a new value here needs its own test there or its rows will be expected in every mode.
enum class When { Always, VersionTwo, SteamOff };

// One expected entry of the built-in table. The name and count are compared with what registration
// left there, while when only decides whether the row takes part. A count of -1 belongs to
// functions called with a varying number of arguments, such as external_define.
struct Registered {
    const char* name;
    int32_t count;
    When when;
};

// Short names keep the tables below readable. An A row is never skipped, a V2 row is skipped
// outside version-two mode, and a NoSteam row is skipped when Steam is on.
constexpr When A = When::Always;
constexpr When V2 = When::VersionTwo;
constexpr When NoSteam = When::SteamOff;

// Row order is part of the test, since the lists are compared element by element: a new built-in
// goes at the same place here as in its registration. The V2 rows sit where they are registered,
// not in a table of their own. Without version two, keyboard_clear follows mouse_wheel_down
// directly, four places earlier than with it.
constexpr Registered kInteraction[] = {
    {"splash_set_caption", 1, A}, {"splash_set_fullscreen", 1, A}, {"splash_set_border", 1, A},
    {"splash_set_size", 2, A}, {"splash_set_adapt", 1, A}, {"splash_set_top", 1, A},
    {"splash_set_color", 1, A}, {"splash_set_main", 1, A}, {"splash_set_scale", 1, A},
    {"splash_set_cursor", 1, A}, {"splash_set_interrupt", 1, A}, {"splash_set_stop_key", 1, A},
    {"splash_set_stop_mouse", 1, A}, {"splash_show_video", 2, A}, {"splash_show_image", 2, A},
    {"splash_show_text", 2, A}, {"show_image", 3, A}, {"show_video", 3, A}, {"show_text", 4, A},
    {"show_message", 1, A}, {"show_question", 1, A}, {"show_message_async", 1, A},
    {"show_question_async", 1, A}, {"show_error", 2, A}, {"show_info", 0, A}, {"load_info", 1, A},
    {"highscore_clear", 0, A}, {"highscore_add", 2, A}, {"highscore_value", 1, A},
    {"highscore_name", 1, A}, {"draw_highscore", 4, A},
    {"get_integer", 2, A}, {"get_integer_async", 2, A}, {"get_string", 2, A},
    {"get_string_async", 2, A}, {"get_login_async", 2, A}, {"get_open_filename", 2, A},
    {"get_save_filename", 2, A}, {"get_open_filename_ext", 4, A}, {"get_save_filename_ext", 4, A},
    {"keyboard_get_numlock", 0, A}, {"keyboard_set_numlock", 1, A}, {"keyboard_key_press", 1, A},
    {"keyboard_key_release", 1, A}, {"keyboard_set_map", 2, A}, {"keyboard_get_map", 1, A},
    {"keyboard_unset_map", 0, A}, {"keyboard_check", 1, A}, {"keyboard_check_pressed", 1, A},
    {"keyboard_check_released", 1, A}, {"keyboard_check_direct", 1, A}, {"mouse_check_button", 1, A},
    {"mouse_check_button_pressed", 1, A}, {"mouse_check_button_released", 1, A},
    {"mouse_wheel_up", 0, A}, {"mouse_wheel_down", 0, A},
    {"keyboard_virtual_show", 4, V2}, {"keyboard_virtual_hide", 0, V2},
    {"keyboard_virtual_status", 0, V2}, {"keyboard_virtual_height", 0, V2},
    {"keyboard_clear", 1, A}, {"mouse_clear", 1, A}, {"io_clear", 0, A},
    {"device_mouse_dbclick_enable", 0, A}, {"browser_input_capture", 1, A},
    {"gesture_drag_time", 1, V2}, {"gesture_drag_distance", 1, V2}, {"gesture_flick_speed", 1, V2},
    {"gesture_double_tap_time", 1, V2}, {"gesture_double_tap_distance", 1, V2},
    {"gesture_pinch_distance", 1, V2}, {"gesture_pinch_angle_towards", 1, V2},
    {"gesture_pinch_angle_away", 1, V2}, {"gesture_rotate_time", 1, V2},
    {"gesture_rotate_angle", 1, V2}, {"gesture_tap_count", 1, V2},
    {"gesture_get_drag_time", 0, V2}, {"gesture_get_drag_distance", 0, V2},
    {"gesture_get_flick_speed", 0, V2}, {"gesture_get_double_tap_time", 0, V2},
    {"gesture_get_double_tap_distance", 0, V2}, {"gesture_get_pinch_distance", 0, V2},
    {"gesture_get_pinch_angle_towards", 0, V2}, {"gesture_get_pinch_angle_away", 0, V2},
    {"gesture_get_rotate_time", 0, V2}, {"gesture_get_rotate_angle", 0, V2},
    {"gesture_get_tap_count", 0, V2},
};

// Both conditions occur in this family, each moving the rows behind it. With Steam off,
// window_handle has index 7 in the expected list, after the three external_ rows; with Steam on it
// has index 4. The gif_ and gc_ groups shift later rows in the same way when version two is off.
constexpr Registered kMisc[] = {
    {"event_inherited", 0, A}, {"event_perform", 2, A}, {"event_user", 1, A},
    {"event_perform_object", 3, A},
    {"external_define", -1, NoSteam}, {"external_call", -1, NoSteam}, {"external_free", 1, NoSteam},
    {"window_handle", 0, A}, {"window_device", 0, A}, {"show_debug_message", 1, A},
    {"show_debug_overlay", 1, A}, {"debug_event", 1, A}, {"debug_get_callstack", 0, A},
    {"gif_add_surface", 3, V2}, {"gif_save", 2, V2}, {"gif_save_buffer", 1, V2}, {"gif_open", -1, V2},
    {"alarm_set", 2, A}, {"alarm_get", 1, A},
    {"variable_global_exists", 1, A}, {"variable_global_get", 1, A}, {"variable_global_set", 2, A},
    {"variable_instance_exists", 2, A}, {"variable_instance_get", 2, A},
    {"variable_instance_set", 3, A}, {"variable_instance_get_names", 1, A},
    {"variable_instance_names_count", 1, A}, {"variable_struct_exists", 2, A},
    {"variable_struct_get", 2, A}, {"variable_struct_set", 3, A}, {"variable_struct_set_pre", 3, A},
    {"variable_struct_set_post", 3, A}, {"variable_struct_get_names", 1, A},
    {"variable_struct_names_count", 1, A}, {"variable_struct_remove", 2, A},
    {"gc_collect", 0, V2}, {"gc_enable", 1, V2}, {"gc_is_enabled", 0, V2}, {"gc_get_stats", 0, V2},
    {"gc_target_frame_time", 1, V2}, {"gc_get_target_frame_time", 1, V2},
    {"clipboard_has_text", 0, A}, {"clipboard_set_text", 1, A}, {"clipboard_get_text", 0, A},
    {"date_current_datetime", 0, A}, {"date_create_datetime", 6, A}, {"date_valid_datetime", 6, A},
    {"date_inc_year", 2, A}, {"date_inc_month", 2, A}, {"date_inc_week", 2, A},
    {"date_inc_day", 2, A}, {"date_inc_hour", 2, A}, {"date_inc_minute", 2, A},
    {"date_inc_second", 2, A}, {"date_get_year", 1, A}, {"date_get_month", 1, A},
    {"date_get_week", 1, A}, {"date_get_day", 1, A}, {"date_get_hour", 1, A},
    {"date_get_minute", 1, A}, {"date_get_second", 1, A}, {"date_get_weekday", 1, A},
    {"date_get_day_of_year", 1, A}, {"date_get_hour_of_year", 1, A},
    {"date_get_minute_of_year", 1, A}, {"date_get_second_of_year", 1, A},
    {"date_year_span", 2, A}, {"date_month_span", 2, A}, {"date_week_span", 2, A},
    {"date_day_span", 2, A}, {"date_hour_span", 2, A}, {"date_minute_span", 2, A},
    {"date_second_span", 2, A}, {"date_compare_datetime", 2, A}, {"date_compare_date", 2, A},
    {"date_compare_time", 2, A}, {"date_date_of", 1, A}, {"date_time_of", 1, A},
    {"date_datetime_string", 1, A}, {"date_date_string", 1, A}, {"date_time_string", 1, A},
    {"date_days_in_month", 1, A}, {"date_days_in_year", 1, A}, {"date_leap_year", 1, A},
    {"date_is_today", 1, A}, {"date_set_timezone", 1, A}, {"date_get_timezone", 0, A},
    {"game_set_speed", 2, A}, {"game_get_speed", 2, A}, {"extension_get_string", 2, A},
};

// The conditions a list is expected under. Here steam means the outcome, whichever input caused
// it: the header's flag in Enter(), or the separate switch in the test that sets only that.
struct Mode {
    bool versionTwo;
    bool steam;
};

// All four combinations, so each condition is checked alone and together with the other.
constexpr Mode kModes[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// Taking the array by reference keeps its length N, which the range loop needs; a plain pointer
// parameter would lose it.
template <size_t N>
std::vector<std::pair<std::string, int32_t>> Expected(const Registered (&family)[N], Mode mode) {
    // Names are held as std::string so that comparing two lists compares the text and not the
    // addresses of literals.
    std::vector<std::pair<std::string, int32_t>> entries;
    for (const Registered& r : family) {
        // A skipped row leaves no gap: the rows after it move up, just as later ids do when a
        // group is not registered.
        if (r.when == When::VersionTwo && !mode.versionTwo) continue;
        if (r.when == When::SteamOff && mode.steam) continue;
        entries.emplace_back(r.name, r.count);
    }
    return entries;
}

// The built-in table and the header's mode are global, so the fixture saves the mode, lets each
// test change it through Enter(), and puts it back for whatever test runs next.
class FamilyRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        m_versionTwo = GameHeader_IsVersionTwoMode();
        m_steamFlag = GameHeader_Facts().steamFlag;
        Code_Function_FreeAll();
    }
    // The Steam switch is set to false rather than to a saved value, because one test turns it on
    // and SetUp() does not record it.
    void TearDown() override {
        Code_Function_FreeAll();
        GameHeader_SetVersionTwoMode(m_versionTwo);
        GameHeader_Facts().steamFlag = m_steamFlag;
        GameHeader_SetSteamSwitch(false);
    }
    // Has to run before a family is registered, since the mode decides which names are added.
    // Emptying the table also lets a test loop over the modes without entries of the previous pass
    // remaining.
    static void Enter(Mode mode) {
        Code_Function_FreeAll();
        GameHeader_SetVersionTwoMode(mode.versionTwo);
        GameHeader_Facts().steamFlag = mode.steam; // the header's Steam flag
        // With the switch off, the flag set above is the only Steam input; a test that wants the
        // switch on must set it after this call.
        GameHeader_SetSteamSwitch(false);
        // An earlier family, so that positions after it are checked too.
        Code_Function_Add("earlier_family", nullptr, 0);
    }
    // The pointer starts as null, so a lookup that stores nothing is seen by the callers as a
    // missing body.
    static BuiltinFunctionPtr BodyOf(const char* name) {
        BuiltinFunctionPtr body = nullptr;
        Code_Function_GetEx(builtincall::IdOf(name), nullptr, &body, nullptr);
        return body;
    }

private:
    bool m_versionTwo = false;
    bool m_steamFlag = false;
};

TEST_F(FamilyRegistration, InteractionNamesInOrderInEachMode) {
    for (const Mode& mode : kModes) {
        // The same assertions run once per mode, so a failure needs this trace to tell which pass
        // it came from.
        SCOPED_TRACE(testing::Message() << "version two " << mode.versionTwo << ", steam " << mode.steam);
        Enter(mode);
        Interaction_RegisterFunctions();
        // Counting starts at 1 to pass over the entry Enter() added.
        EXPECT_EQ(builtincall::EntriesFrom(1), Expected(kInteraction, mode));
        // Matching names and counts do not show that an entry has an implementation, so each body
        // is checked too. The entry from Enter() has a null body and would fail here if it were
        // included.
        for (const auto& [name, count] : builtincall::EntriesFrom(1)) EXPECT_NE(BodyOf(name.c_str()), nullptr) << name;
    }
}

TEST_F(FamilyRegistration, MiscNamesInOrderInEachMode) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(testing::Message() << "version two " << mode.versionTwo << ", steam " << mode.steam);
        Enter(mode);
        Misc_RegisterFunctions();
        EXPECT_EQ(builtincall::EntriesFrom(1), Expected(kMisc, mode));
        for (const auto& [name, count] : builtincall::EntriesFrom(1)) EXPECT_NE(BodyOf(name.c_str()), nullptr) << name;
    }
}

TEST_F(FamilyRegistration, TheSteamSwitchAloneDropsTheExternalCalls) {
    Enter({false, false});
    // Enter() left the header's flag false, so the switch is the only thing that can remove the
    // names. The result must equal the list expected with the flag on, that is, without the three
    // external_ rows.
    GameHeader_SetSteamSwitch(true);
    Misc_RegisterFunctions();
    EXPECT_EQ(builtincall::EntriesFrom(1), Expected(kMisc, Mode{false, true}));
}

// Both families go into one table because the pairs come from both. Each paired name is registered
// in every mode, so the mode chosen here does not affect the lookups.
TEST_F(FamilyRegistration, NamesOfOneOperationShareABody) {
    Enter({true, false});
    Interaction_RegisterFunctions();
    Misc_RegisterFunctions();
    const char* pairs[][2] = {
        {"get_string_async", "get_integer_async"},
        {"variable_instance_get", "variable_struct_get"},
        {"variable_instance_set", "variable_struct_set"},
        {"variable_instance_exists", "variable_struct_exists"},
        {"variable_instance_get_names", "variable_struct_get_names"},
        {"variable_instance_names_count", "variable_struct_names_count"},
    };
    // Equal pointers mean one function serves both names. That the bodies are not null is checked
    // by the in-order tests, which cover this mode as well.
    for (const auto& pair : pairs) EXPECT_EQ(BodyOf(pair[0]), BodyOf(pair[1])) << pair[0];
}

} // namespace
