/*
 * Fills the script function table with the platform built-ins and supplies the stubs for services
 * of other platforms. Pellarin_RegisterFunctions runs the group registrars in turn and then binds
 * a long name table to one stub; LiveTile_RegisterFunctions and InitPushFunctions are separate
 * entry points that it does not call. When a script calls a stubbed built-in, the stub writes a
 * fixed number to the result, prints a line to the debug console, or does both. The stubs keep no
 * state between calls. The last two functions let other code walk the console-platform name table
 * by index.
 */
#include "engine/services/platform_registration.h"

#include <iterator>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/services/device_mouse_builtins.h"
#include "engine/services/platform_builtins.h"
#include "engine/services/platform_service_state.h"

namespace {

// Writes the parameter list that the function table expects, so the stubs below differ only in
// name and body. The self and other parameters stay unnamed because no stub looks at the calling
// instances. The bodies and WINPHONE_ONE_TEXT refer to result, argc and args by these names, so
// renaming one here means renaming it there too.
#define STUB(name) \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args)

// Passed as the argument of a "%s" format and not as the format itself, so a percent sign added to
// this text would print as it stands.
constexpr const char* kWinPhoneNotSupported = "Windows Phone functionality not supported on this platform\n";
// The largest number of file names WinPhone_TileCycleImages accepts: 9 pass, 10 are refused. The
// usage text there spells out filename9 by hand and has to change along with this number.
constexpr int kMaxCycleImages = 9;

// Answers -1 without printing and without reading its arguments, so the number and types of the
// arguments make no difference. One function serves the whole of kConsolePlatformNames and cannot
// tell which name the script used.
STUB(Stub_ReturnMinusOne) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, -1);
}

// Answers 0 where Stub_ReturnMinusOne answers -1, and prints on each call, so a script that calls
// it in a loop fills the debug console. The line cannot name the built-in, because all of
// kWin8Names shares this function.
STUB(Win8_NotSupported) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, 0);
    DebugConsole->Output("Windows8 functionality not supported\n");
}

// Follows the pattern of Win8_NotSupported but has its own message, so the console shows which of
// the two name families a script called.
STUB(UWP_NotSupported) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, 0);
    DebugConsole->Output("Windows UWP functionality not supported\n");
}

// Bound to push_local_notification alone. It answers 0 and prints, while the other push built-ins
// answer -1 in silence through Push_ReturnMinusOne.
STUB(Push_NotSupported) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, 0);
    DebugConsole->Output("Push notification functionality not supported on this platform\n");
}

// Has the same body as Stub_ReturnMinusOne but serves only push names, so the push answer can
// change without touching the console-platform names.
STUB(Push_ReturnMinusOne) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, -1);
}

// Leaves result as the caller passed it, unlike the other tile stubs, which set it to 0. It serves
// the tile count and both spellings of the background colour.
STUB(WinPhone_NotSupported) {
    (void)result;
    (void)argc;
    (void)args;
    DebugConsole->Output("%s", kWinPhoneNotSupported);
}

// Differs from WinPhone_NotSupported in setting the result to 0. It does not look at its
// arguments, so it has no usage line.
STUB(WinPhone_TileWideContent) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, 0);
    DebugConsole->Output("%s", kWinPhoneNotSupported);
}

// The one-argument tile stubs: a single string argument gets the not-supported line, anything else
// the stub's own line.
void WinPhoneOneText(RValue& result, int argc, const RValue* args, const char* usageLine) {
    // Set before the arguments are examined, so both outcomes answer 0 and a script cannot tell
    // them apart; only the console line differs.
    RValue_SetReal(&result, 0);
    // The count is tested first, so args[0] is not read when the call has no arguments. One string
    // such as "a.png" prints the not-supported line; one number, or two strings, prints the usage
    // line.
    if (argc == 1 && args[0].Kind() == VALUE_STRING)
        DebugConsole->Output("%s", kWinPhoneNotSupported);
    else
        DebugConsole->Output("%s", usageLine);
}

// A table entry has no place for the usage line, so each expansion makes a separate function with
// the table's signature that hands its own line to WinPhoneOneText.
#define WINPHONE_ONE_TEXT(function, line) \
    STUB(function) { WinPhoneOneText(result, argc, args, line); }
// Each usage line repeats the script name under which RegisterWinPhoneTiles adds the function, so
// renaming a built-in means changing both places.
WINPHONE_ONE_TEXT(WinPhone_TileTitle, "incorrect arguments to winphone_tile_title( title )\n")
WINPHONE_ONE_TEXT(WinPhone_TileBackTitle, "incorrect arguments to winphone_tile_back_title( title )\n")
WINPHONE_ONE_TEXT(WinPhone_TileBackContent, "incorrect arguments to winphone_tile_back_content( content )\n")
WINPHONE_ONE_TEXT(WinPhone_TileBackContentWide,
                  "incorrect arguments to winphone_tile_back_content_wide( content )\n")
WINPHONE_ONE_TEXT(WinPhone_TileFrontImage, "incorrect arguments to winphone_tile_front_image( filename )\n")
WINPHONE_ONE_TEXT(WinPhone_TileFrontImageSmall,
                  "incorrect arguments to winphone_tile_front_image_small( filename )\n")
WINPHONE_ONE_TEXT(WinPhone_TileFrontImageWide,
                  "incorrect arguments to winphone_tile_front_image_wide( filename )\n")
WINPHONE_ONE_TEXT(WinPhone_TileBackImage, "incorrect arguments to winphone_tile_back_image( filename )\n")
WINPHONE_ONE_TEXT(WinPhone_TileBackImageWide,
                  "incorrect arguments to winphone_tile_back_image_wide( filename )\n")
WINPHONE_ONE_TEXT(WinPhone_TileIconImage, "incorrect arguments to winphone_tile_icon_image( filename )\n")
WINPHONE_ONE_TEXT(WinPhone_TileSmallIconImage,
                  "incorrect arguments to winphone_tile_small_icon_image( filename )\n")
WINPHONE_ONE_TEXT(WinPhone_TileSmallBackgroundImage,
                  "incorrect arguments to winphone_tile_small_background_image( filename )\n")
#undef WINPHONE_ONE_TEXT

STUB(WinPhone_TileCycleImages) {
    RValue_SetReal(&result, 0);
    // The count and the first argument alone decide. The count comes first in the test, so a call
    // without arguments does not touch args[0]. A single number has an acceptable count but fails
    // on its type.
    if (argc >= 1 && argc <= kMaxCycleImages && args[0].Kind() == VALUE_STRING) {
        // Fetches each string and drops it, since there is no tile to give it to. Later arguments
        // that are not strings are passed over: for ("a.png", 5, "b.png") the loop reads indexes 0
        // and 2, skips 1, and the call still ends with the not-supported line.
        for (int i = 0; i < argc; ++i)
            if (args[i].Kind() == VALUE_STRING) (void)Arg_GetString(args, i);
        DebugConsole->Output("%s", kWinPhoneNotSupported);
        return;
    }
    // Printed before the error is raised, so the expected form of the call reaches the console
    // even if Error_Runtime does not return.
    DebugConsole->Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to "
                         "filename9 )\n");
    // This is the one tile stub that raises a runtime error; the single-text stubs only print
    // their usage line.
    Error_Runtime("Illegal argument count");
}

#undef STUB

// Binds the tile names to their stubs, giving the argument count of each as the last parameter.
// The single-text stubs still check argc themselves, because their choice of console line depends
// on it.
void RegisterWinPhoneTiles() {
    Code_Function_Add("winphone_tile_count", WinPhone_NotSupported, 1);
    Code_Function_Add("winphone_tile_background_color", WinPhone_NotSupported, 1);
    Code_Function_Add("winphone_tile_background_colour", WinPhone_NotSupported, 1);
    Code_Function_Add("winphone_tile_wide_content", WinPhone_TileWideContent, 2);
    Code_Function_Add("winphone_tile_title", WinPhone_TileTitle, 1);
    Code_Function_Add("winphone_tile_back_title", WinPhone_TileBackTitle, 1);
    Code_Function_Add("winphone_tile_back_content", WinPhone_TileBackContent, 1);
    Code_Function_Add("winphone_tile_back_content_wide", WinPhone_TileBackContentWide, 1);
    Code_Function_Add("winphone_tile_front_image", WinPhone_TileFrontImage, 1);
    Code_Function_Add("winphone_tile_front_image_small", WinPhone_TileFrontImageSmall, 1);
    Code_Function_Add("winphone_tile_front_image_wide", WinPhone_TileFrontImageWide, 1);
    Code_Function_Add("winphone_tile_back_image", WinPhone_TileBackImage, 1);
    Code_Function_Add("winphone_tile_back_image_wide", WinPhone_TileBackImageWide, 1);
    Code_Function_Add("winphone_tile_icon_image", WinPhone_TileIconImage, 1);
    Code_Function_Add("winphone_tile_small_icon_image", WinPhone_TileSmallIconImage, 1);
    Code_Function_Add("winphone_tile_small_background_image", WinPhone_TileSmallBackgroundImage, 1);
    // Registered with -1 instead of a fixed count because it takes from one to nine names and
    // checks argc itself.
    Code_Function_Add("winphone_tile_cycle_images", WinPhone_TileCycleImages, -1);
}

// Runs the device-mouse registrar, then binds the Pellarin_ names directly to the F_DeviceMouse
// functions. These names have no code of their own, so a change to one of those functions changes
// what they do as well.
void RegisterMouse() {
    DeviceMouse_RegisterFunctions();
    Code_Function_Add("Pellarin_MouseCheckButton", F_DeviceMouseCheckButton, 2);
    Code_Function_Add("Pellarin_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2);
    Code_Function_Add("Pellarin_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2);
    Code_Function_Add("Pellarin_MouseX", F_DeviceMouseX, 1);
    Code_Function_Add("Pellarin_MouseY", F_DeviceMouseY, 1);
    // The raw and GUI position group is registered from here, which is why
    // Pellarin_RegisterFunctions does not list it; a call added there would register the group
    // twice.
    PlatformBuiltins_RegisterDevice();
}

// The names of platforms this runtime does not run on; scripts that ask them get -1.
constexpr const char* const kConsolePlatformNames[] = {
    "ps4_share_screenshot_enable", "ps4_share_video_enable", "ps4_touchpad_mouse_enable",
    "ps4_gamepad_reset_color", "ps4_gamepad_reset_colour", "xboxone_get_user_count", "xboxone_get_user",
    "xboxone_get_activating_user", "xboxone_user_is_active", "xboxone_user_is_guest",
    "xboxone_user_is_signed_in", "xboxone_user_is_remote", "xboxone_gamedisplayname_for_user",
    "xboxone_appdisplayname_for_user", "xboxone_user_id_for_user", "xboxone_agegroup_for_user",
    "xboxone_gamerscore_for_user", "xboxone_reputation_for_user", "xboxone_user_for_pad",
    "xboxone_pad_count_for_user", "xboxone_pad_for_user", "xboxone_sponsor_for_user",
    "xboxone_show_account_picker", "xboxone_sprite_add_from_gamerpicture",
    "xboxone_show_profile_card_for_user", "xboxone_verify_string_async", "xboxone_generate_player_session_id",
    "xboxone_set_savedata_user", "xboxone_get_savedata_user", "xboxone_get_file_error",
    "xboxone_was_terminated", "xboxone_is_suspending", "xboxone_is_constrained", "xboxone_suspend",
    "xboxone_show_help", "xboxone_check_privilege", "xboxone_fire_event", "xboxone_get_stats_for_user",
    "xboxone_stats_setup", "xboxone_stats_set_stat_real", "xboxone_stats_set_stat_int",
    "xboxone_stats_set_stat_string", "xboxone_stats_delete_stat", "xboxone_stats_get_stat",
    "xboxone_stats_get_stat_names", "xboxone_stats_add_user", "xboxone_stats_remove_user",
    "xboxone_stats_flush_user", "xboxone_stats_get_leaderboard", "xboxone_stats_get_social_leaderboard",
    "xboxone_achievements_set_progress", "xboxone_set_rich_presence", "xboxone_matchmaking_create",
    "xboxone_matchmaking_find", "xboxone_matchmaking_start", "xboxone_matchmaking_stop",
    "xboxone_matchmaking_session_get_users", "xboxone_matchmaking_session_leave",
    "xboxone_matchmaking_send_invites", "xboxone_matchmaking_set_joinable_session",
    "xboxone_matchmaking_join_invite", "xboxone_matchmaking_join_session",
    "xboxone_matchmaking_set_find_timeout", "xboxone_chat_add_user_to_channel",
    "xboxone_chat_remove_user_from_channel", "xboxone_chat_set_muted", "xboxone_chat_get_muted",
    "xboxone_chat_add_user", "xboxone_chat_remove_user", "xboxone_chat_set_communication_relationship",
    "xboxone_set_service_configuration_id", "xboxone_read_player_leaderboard", "xboxlive_get_user_count",
    "xboxlive_get_user", "xboxlive_get_activating_user", "xboxlive_user_is_active", "xboxlive_user_is_guest",
    "xboxlive_user_is_signed_in", "xboxlive_user_is_signing_in", "xboxlive_user_is_remote",
    "xboxlive_gamedisplayname_for_user", "xboxlive_appdisplayname_for_user", "xboxlive_gamertag_for_user",
    "xboxlive_user_id_for_user", "xboxlive_agegroup_for_user", "xboxlive_gamerscore_for_user",
    "xboxlive_reputation_for_user", "xboxlive_user_for_pad", "xboxlive_pad_count_for_user",
    "xboxlive_pad_for_user", "xboxlive_sponsor_for_user", "xboxlive_show_account_picker",
    "xboxlive_sprite_add_from_gamerpicture", "xboxlive_show_profile_card_for_user",
    "xboxlive_verify_string_async", "xboxlive_get_token_and_signature", "xboxlive_generate_player_session_id",
    "xboxlive_read_player_leaderboard", "xboxlive_set_savedata_user", "xboxlive_get_savedata_user",
    "xboxlive_get_file_error", "xboxlive_fire_event", "xboxlive_get_stats_for_user", "xboxlive_stats_setup",
    "xboxlive_stats_set_stat_real", "xboxlive_stats_set_stat_int", "xboxlive_stats_set_stat_string",
    "xboxlive_stats_delete_stat", "xboxlive_stats_get_stat", "xboxlive_stats_get_stat_names",
    "xboxlive_stats_add_user", "xboxlive_stats_remove_user", "xboxlive_stats_flush_user",
    "xboxlive_stats_get_leaderboard", "xboxlive_stats_get_social_leaderboard",
    "xboxlive_achievements_set_progress", "xboxlive_set_rich_presence", "xboxlive_matchmaking_create",
    "xboxlive_matchmaking_find", "xboxlive_matchmaking_start", "xboxlive_matchmaking_stop",
    "xboxlive_matchmaking_session_get_users", "xboxlive_matchmaking_session_leave",
    "xboxlive_matchmaking_send_invites", "xboxlive_matchmaking_set_joinable_session",
    "xboxlive_matchmaking_join_invite", "xboxlive_matchmaking_join_session",
    "xboxlive_matchmaking_set_find_timeout", "xboxlive_chat_add_user_to_channel",
    "xboxlive_chat_remove_user_from_channel", "xboxlive_chat_set_muted", "xboxlive_chat_get_muted",
    "xboxlive_chat_add_user", "xboxlive_chat_remove_user", "xboxlive_chat_set_communication_relationship",
    "xboxlive_set_service_configuration_id", "uwp_was_terminated", "uwp_is_suspending", "uwp_is_constrained",
    "uwp_suspend", "uwp_show_help", "uwp_check_privilege", "psn_get_leaderboard_score_range",
    "psn_default_user_name", "psn_name_for_pad", "psn_account_id_for_pad", "psn_unlock_trophy",
    "psn_get_trophy_unlock_state", "psn_init_np_libs", "psn_exit_np_libs", "psn_get_leaderboard_score",
    "psn_post_leaderboard_score", "psn_post_leaderboard_score_comment", "psn_check_np_availability",
    "psn_tick_error_dialog", "psn_get_friends_scores", "psn_name_for_user", "psn_default_user",
    "psn_user_for_pad", "psn_set_content_restriction", "psn_load_modules", "psn_get_avatar_url",
    "psn_get_tus_data", "psn_set_tus_data", "psn_get_tus_variable", "psn_set_tus_variable",
    "psn_delete_tus_data", "psn_content_restriction_add", "psn_mask_profanity", "psn_tick", "psn_init_trophy",
    "psn_init_leaderboard", "psn_np_status", "psn_show_error_dialog", "matchmaking_reset_create_params",
    "matchmaking_add_create_param", "matchmaking_session_create", "matchmaking_session_get_users",
    "matchmaking_session_get_owner", "matchmaking_session_set_closed", "matchmaking_session_set_open",
    "matchmaking_session_set_hidden", "matchmaking_reset_find_params", "matchmaking_add_find_param",
    "matchmaking_session_find", "matchmaking_session_join", "matchmaking_session_leave",
    "matchmaking_session_update", "matchmaking_start", "matchmaking_stop", "matchmaking_session_invite_start",
    "matchmaking_send_invites_no_ui", "matchmaking_send_invites", "matchmaking_tick_invites",
    "matchmaking_join_invite", "video_open", "video_close", "video_draw", "video_set_volume",
    "switch_get_operation_mode", "switch_get_performance_mode", "switch_set_performance_config",
    "switch_set_cpu_boost_mode", "switch_get_performance_config", "switch_language_get_desired_language",
    "switch_set_local_network_mode", "switch_controller_vibration_permitted",
    "switch_controller_show_strap_guide", "switch_controller_support_show",
    "switch_controller_support_set_defaults", "switch_controller_support_set_all",
    "switch_controller_support_set_identification_color",
    "switch_controller_support_set_identification_colour", "switch_controller_support_set_show_explain_text",
    "switch_controller_support_set_show_identification_colors",
    "switch_controller_support_set_show_identification_colours", "switch_controller_support_set_left_justify",
    "switch_controller_support_set_permit_joycon_dual", "switch_controller_support_set_singleplayer_only",
    "switch_controller_support_set_maintain_connections", "switch_controller_support_set_player_min",
    "switch_controller_support_set_player_max", "switch_controller_support_set_explain_text",
    "switch_controller_support_get_player_count", "switch_controller_support_get_selected_id",
    "switch_controller_joycon_set_holdtype", "switch_controller_joycon_get_holdtype",
    "switch_controller_joycon_left_connected", "switch_controller_joycon_right_connected",
    "switch_controller_set_supported_styles", "switch_controller_get_supported_styles",
    "switch_controller_set_handheld_activation_mode", "switch_controller_get_handheld_activation_mode",
    "switch_controller_vibrate_hd", "switch_controller_acceleration", "switch_controller_angular_velocity",
    "switch_controller_direction", "switch_controller_angle", "switch_controller_is_at_rest",
    "switch_controller_get_sixaxis_handle_count", "switch_controller_set_gyro_zero_drift_mode",
    "switch_controller_get_gyro_zero_drift_mode", "switch_controller_is_sensor_fusion_enabled",
    "switch_controller_enable_sensor_fusion", "switch_controller_set_sensor_fusion_params",
    "switch_controller_get_sensor_fusion_params", "switch_controller_reset_sensor_fusion_params",
    "switch_screenshot_disable", "switch_screenshot_enable", "switch_screenshot_set_orientation",
    "switch_recording_enable", "switch_recording_disable", "switch_save_data_mount",
    "switch_save_data_commit", "switch_save_data_unmount", "switch_theme_set", "switch_add_ssl_certificate",
    "switch_accounts_get_accounts", "switch_accounts_get_nickname", "switch_accounts_get_handle",
    "switch_accounts_open_preselected_user", "switch_accounts_open_user", "switch_accounts_close_user",
    "switch_accounts_login_user", "switch_accounts_is_user_open", "switch_accounts_is_user_online",
    "switch_accounts_select_account", "switch_accounts_get_online_token",
    "switch_accounts_network_service_available", "switch_irsensor_get_mode", "switch_irsensor_set_mode",
    "switch_accounts_get_netid", "switch_irsensor_common_config_set_all",
    "switch_irsensor_common_config_set_exposure_time", "switch_irsensor_common_config_set_light_target",
    "switch_irsensor_common_config_set_gain", "switch_irsensor_common_config_is_negative_image_used",
    "switch_irsensor_cluster_config_set_defaults", "switch_irsensor_cluster_config_set_window_of_interest",
    "switch_irsensor_cluster_config_set_object_pixel_count_min",
    "switch_irsensor_cluster_config_set_object_pixel_count_max",
    "switch_irsensor_cluster_config_set_object_intensity_min",
    "switch_irsensor_cluster_config_set_external_light_filtering",
    "switch_irsensor_cluster_create_state_buffer", "switch_irsensor_moment_config_set_defaults",
    "switch_irsensor_moment_config_set_window_of_interest", "switch_irsensor_moment_config_set_preprocess",
    "switch_irsensor_moment_config_set_preprocess_intensity_threshold",
    "switch_irsensor_moment_create_state_buffer", "switch_irsensor_image_config_set_defaults",
    "switch_irsensor_image_config_set_format", "switch_irsensor_image_config_set_orig_format",
    "switch_irsensor_image_config_set_trimming_format", "switch_irsensor_image_config_set_trimming_start",
    "switch_irsensor_image_config_set_external_light_filtering", "switch_irsensor_image_create_state_buffers",
    "switch_irsensor_hand_config_set_mode", "switch_irsensor_hand_create_state_buffers", "switch_bnvib_load",
    "switch_bnvib_unload", "switch_bnvib_get_value", "switch_bnvib_is_looping",
    "switch_bnvib_get_loop_end_position", "switch_bnvib_get_loop_interval",
    "switch_bnvib_get_loop_start_position", "switch_bnvib_get_length", "switch_bnvib_get_sampling_rate",
    "switch_matchmaking_start", "switch_matchmaking_stop", "switch_matchmaking_session_create",
    "switch_matchmaking_session_leave", "switch_matchmaking_session_find", "switch_matchmaking_session_join",
    "switch_matchmaking_session_autojoin", "switch_gameserver_login_user", "switch_gameserver_logout_user",
    "switch_controller_get_default joycon_assignment", "switch_controller_set_default_joycon_assignment",
    "switch_controller_start_lr_assignment", "switch_controller_stop_lr_assignment",
    "switch_leaderboard_get_scores", "switch_leaderboard_post_score", "switch_leaderboard_post_common_data",
    "switch_error_show_os_code", "switch_error_get_os_code_info", "switch_error_begin", "switch_error_end",
    "switch_error_set_application_code", "switch_error_set_dialog_message",
    "switch_error_set_fullscreen_message", "switch_error_set_language_code",
    "switch_free_communication_start", "switch_free_communication_end", "switch_free_communication_available",
    "switch_check_profanity", "switch_mask_profanity",
};

// Bound by LiveTile_RegisterFunctions to Win8_NotSupported, so a name listed here answers 0 and
// prints. Adding a string is enough to stub another built-in; it needs no function of its own.
constexpr const char* const kWin8Names[] = {
    "win8_livetile_tile_notification", "win8_livetile_tile_clear", "win8_livetile_badge_notification",
    "win8_livetile_badge_clear", "win8_livetile_queue_enable", "win8_appbar_enable",
    "win8_appbar_add_element", "win8_appbar_remove_element", "win8_share_image", "win8_share_screenshot",
    "win8_share_file", "win8_share_url", "win8_share_text", "win8_settingscharm_add_entry",
    "win8_settingscharm_add_html_entry", "win8_settingscharm_add_xaml_entry",
    "win8_settingscharm_set_xaml_property", "win8_settingscharm_get_xaml_property",
    "win8_settingscharm_remove_entry", "win8_search_enable", "win8_search_disable",
    "win8_search_add_suggestions", "win8_device_touchscreen_available", "win8_secondarytile_pin",
    "win8_secondarytile_delete", "win8_secondarytile_badge_notification", "win8_livetile_notification_begin",
    "win8_livetile_notification_secondary_begin", "win8_livetile_notification_expiry",
    "win8_livetile_notification_tag", "win8_livetile_notification_text_add",
    "win8_livetile_notification_image_add", "win8_livetile_notification_end",
};

// The uwp_ prefix alone does not tell how a name behaves. Those listed here answer 0 with a
// console line, while uwp_suspend and the other uwp_ names in kConsolePlatformNames answer -1 in
// silence. Keep a name in just one of the tables, or it is registered twice with different
// answers.
constexpr const char* const kUwpNames[] = {
    "uwp_livetile_tile_clear", "uwp_livetile_badge_notification", "uwp_livetile_badge_clear",
    "uwp_livetile_queue_enable", "uwp_secondarytile_pin", "uwp_secondarytile_delete",
    "uwp_secondarytile_badge_notification", "uwp_secondarytile_tile_clear", "uwp_secondarytile_badge_clear",
    "uwp_livetile_notification_begin", "uwp_livetile_notification_secondary_begin",
    "uwp_livetile_notification_expiry", "uwp_livetile_notification_tag", "uwp_livetile_notification_text_add",
    "uwp_livetile_notification_image_add", "uwp_livetile_notification_end",
    "uwp_livetile_notification_template_add", "uwp_appbar_enable", "uwp_appbar_add_element",
    "uwp_appbar_remove_element", "uwp_device_touchscreen_available",
};

} // namespace

// Entry point for the main set of built-ins, run as one fixed sequence of groups. A new group
// registrar has to be called from here, or from a registrar that is, before its names exist for
// scripts. The live-tile and push names are not added here, so their own entry points are needed
// as well.
void Pellarin_RegisterFunctions() {
    // Comes ahead of the registrars, so this set-up has run before the first built-in is added.
    PellarinFunctions_Init();
    PlatformBuiltins_RegisterVirtualKeys();
    PlatformBuiltins_RegisterAchievements();
    PlatformBuiltins_RegisterCloud();
    PlatformBuiltins_RegisterUrls();
    PlatformBuiltins_RegisterAdvertising();
    PlatformBuiltins_RegisterSystem();
    PlatformBuiltins_RegisterSocial();
    RegisterMouse();
    PlatformBuiltins_RegisterServices();
    RegisterWinPhoneTiles();
    PlatformBuiltins_RegisterApplication();
    PlatformBuiltins_RegisterExtensionStubs();
    // The names are string literals, which live as long as the program, so the pointers stay valid
    // whether or not the function table copies them. The -1 stands where other registrations give
    // a count, which suits a stub that ignores its arguments.
    for (const char* name : kConsolePlatformNames) Code_Function_Add(name, Stub_ReturnMinusOne, -1);
    JS_RegisterOperatorFunctions();
}

// Adds the names of kWin8Names and kUwpNames, each table with its own stub. The two loops do not
// depend on each other, since the tables have no name in common.
void LiveTile_RegisterFunctions() {
    for (const char* name : kWin8Names) Code_Function_Add(name, Win8_NotSupported, -1);
    for (const char* name : kUwpNames) Code_Function_Add(name, UWP_NotSupported, -1);
}

// Uses ReleaseConsole straight away, so that console must exist before this is called. The stubs
// it registers differ: Push_NotSupported needs DebugConsole only once a script calls it, and
// Push_ReturnMinusOne needs no console.
void InitPushFunctions() {
    // The text has no newline of its own, unlike the lines the stubs print.
    ReleaseConsole->Output("InitPushFunctions...");
    // The push names are registered with exact counts, from 0 to 4, and not with the -1 used for
    // the name tables, although neither push stub looks at its arguments.
    Code_Function_Add("push_local_notification", Push_NotSupported, 4);
    Code_Function_Add("push_get_first_local_notification", Push_ReturnMinusOne, 1);
    Code_Function_Add("push_get_next_local_notification", Push_ReturnMinusOne, 1);
    Code_Function_Add("push_cancel_local_notification", Push_ReturnMinusOne, 1);
    Code_Function_Add("push_get_application_badge_number", Push_ReturnMinusOne, 0);
    Code_Function_Add("push_set_application_badge_number", Push_ReturnMinusOne, 1);
}

// Has no effect, so it can be called at any time and any number of times.
void Push_NoOp() {}

// Counts the entries of kConsolePlatformNames only; the Windows 8, UWP, push and tile names are
// not included. With ConsolePlatform_Name it allows a loop from 0 up to, but not including, the
// count.
int32_t ConsolePlatform_NameCount() {
    // std::size takes the length from the array's type, so adding a name to the table needs no
    // change here. The cast turns the unsigned size into the signed type used for the index.
    return static_cast<int32_t>(std::size(kConsolePlatformNames));
}

// Returns the name at an index in table order, or null when the index is negative or has reached
// the count. Index 0 gives ps4_share_screenshot_enable, 1 gives ps4_share_video_enable, and -1
// gives null. The text is a string literal, so callers must not free it. Inserting a name in the
// middle of the table shifts the index of those after it, so an index is no lasting identifier.
const char* ConsolePlatform_Name(int32_t index) {
    // Both bounds are tested before the array is read, so an index outside the table does not
    // reach the subscript.
    return index >= 0 && index < ConsolePlatform_NameCount() ? kConsolePlatformNames[index] : nullptr;
}
