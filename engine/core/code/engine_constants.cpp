// The engine's own named constants, registered once at start-up in a fixed order (look-ups search from
// the last entry, so the order decides which of two equal names is found).
#include <cstdio>

#include "engine/core/code/constants.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/platform_constants.h"

namespace {

// Names that take consecutive values from `first` upwards.
template <size_t N>
void AddSequence(const char* const (&names)[N], double first) {
    // A name's value is its place in the array plus first, so inserting or reordering names
    // changes the value of the names after that point. N comes from the array itself and needs no
    // separate count.
    for (size_t i = 0; i < N; ++i) Code_Constant_AddReal(names[i], first + static_cast<double>(i));
}

// prefix<from> .. prefix<to>, with values starting at `firstValue`.
void AddNumbered(const char* prefix, int from, int to, double firstValue) {
    // Both ends are included: ("vk_f", 1, 12, 112) gives vk_f1 = 112 up to vk_f12 = 123. A from
    // above to adds nothing. snprintf cuts a name longer than 95 characters instead of writing
    // past the buffer.
    char name[96];
    for (int n = from; n <= to; ++n) {
        std::snprintf(name, sizeof(name), "%s%d", prefix, n);
        Code_Constant_AddReal(name, firstValue + (n - from));
    }
}

// Code_Constant_RegisterAll calls this twice, so each name here is handed over twice with the same
// value, and a look-up gives the same number whichever entry it meets. The falloff, system and
// channel groups each count from 0, so a value has meaning only within its own group.
void AddAudio() {
    static const ConstantReal kAudio[] = {
        {"audio_falloff_none", 0},
        {"audio_falloff_inverse_distance", 1},
        {"audio_falloff_inverse_distance_clamped", 2},
        {"audio_falloff_linear_distance", 3},
        {"audio_falloff_linear_distance_clamped", 4},
        {"audio_falloff_exponent_distance", 5},
        {"audio_falloff_exponent_distance_clamped", 6},
        {"audio_old_system", 0},
        {"audio_new_system", 1},
        {"audio_mono", 0},
        {"audio_stereo", 1},
        {"audio_3d", 2},
    };
    Code_Constant_AddAll(kAudio);
}

// The order here is the numbering for both gesture prefixes: tap is first + 0 and rotate_end, the
// thirteenth, is first + 12. Inserting a name in the middle renumbers the rest in both sets.
const char* const kGestures[] = {
    "tap",         "double_tap",  "drag_start", "dragging",     "drag_end",  "flick",      "pinch_start",
    "pinch_in",    "pinch_out",   "pinch_end",  "rotate_start", "rotating",  "rotate_end",
};

// Joins the prefix to each gesture name, so ("ev_gesture_", 0) gives ev_gesture_tap = 0 and
// ev_gesture_flick = 5.
void AddGestures(const char* prefix, double first) {
    char name[96];
    for (size_t i = 0; i < sizeof(kGestures) / sizeof(kGestures[0]); ++i) {
        std::snprintf(name, sizeof(name), "%s%s", prefix, kGestures[i]);
        Code_Constant_AddReal(name, first + static_cast<double>(i));
    }
}

} // namespace

// Hands the groups over from top to bottom, mixing tables with explicit values and runs whose
// values come from position. A block that is moved changes which of two equal names a look-up
// meets first, so keep the order unless the names involved are unique or their values agree.
void Code_Constant_RegisterAll() {
    // The keywords take negative numbers, with -6 left out between global and local. pi goes
    // through float before it becomes a double, so scripts get about 3.14159274, not the closest
    // double to pi; removing the cast would change computed results.
    static const ConstantReal kKeywordsAndPrimitives[] = {
        {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7},
        {"true", 1}, {"false", 0},
        {"pi", static_cast<double>(3.14159265358979323846f)},
        {"pr_pointlist", 1}, {"pr_linelist", 2}, {"pr_linestrip", 3}, {"pr_trianglelist", 4},
        {"pr_trianglestrip", 5}, {"pr_trianglefan", 6},
    };
    Code_Constant_AddAll(kKeywordsAndPrimitives);

    // Colours hold red in the lowest byte and blue in the third: c_red is 255 and c_blue is 255 *
    // 65536 = 16711680. c_orange, 4235519, is red 255 + green 160 * 256 + blue 64 * 65536.
    // c_ltgray and c_silver are the same colour.
    static const ConstantReal kColours[] = {
        {"c_aqua", 16776960}, {"c_black", 0},          {"c_blue", 16711680},   {"c_dkgray", 4210752},
        {"c_fuchsia", 16711935}, {"c_gray", 8421504},  {"c_green", 32768},     {"c_lime", 65280},
        {"c_ltgray", 12632256}, {"c_maroon", 128},     {"c_navy", 8388608},    {"c_olive", 32896},
        {"c_purple", 8388736}, {"c_red", 255},         {"c_silver", 12632256}, {"c_teal", 8421376},
        {"c_white", 16777215}, {"c_yellow", 65535},    {"c_orange", 4235519},
    };
    Code_Constant_AddAll(kColours);

    // Two numberings share the bm_ prefix: the blend modes from bm_normal to bm_subtract are 0 to
    // 3, and the blend factors from bm_zero on start again at 1. So bm_add equals bm_zero, and
    // bm_subtract equals bm_src_color; the number alone does not tell which was meant.
    static const ConstantReal kBlendAndFilters[] = {
        {"bm_normal", 0}, {"bm_add", 1}, {"bm_max", 2}, {"bm_subtract", 3},
        {"bm_zero", 1}, {"bm_one", 2},
        {"bm_src_color", 3}, {"bm_src_colour", 3},
        {"bm_inv_src_color", 4}, {"bm_inv_src_colour", 4},
        {"bm_src_alpha", 5}, {"bm_inv_src_alpha", 6}, {"bm_dest_alpha", 7}, {"bm_inv_dest_alpha", 8},
        {"bm_dest_color", 9}, {"bm_dest_colour", 9},
        {"bm_inv_dest_colour", 10},
        {"bm_src_alpha_sat", 11},
        {"tf_point", 0}, {"tf_linear", 1}, {"tf_anisotropic", 2},
        {"mip_off", 0}, {"mip_on", 1}, {"mip_markedonly", 2},
    };
    Code_Constant_AddAll(kBlendAndFilters);

    AddAudio();

    // Horizontal and vertical alignment both run 0 to 2, so fa_left equals fa_top. From vk_enter
    // on, the key values are the Windows virtual-key codes, while vk_nokey and vk_anykey are
    // special values below them. vk_enter and vk_return are two names for 13.
    static const ConstantReal kAlignMouseKeys[] = {
        {"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2}, {"fa_top", 0}, {"fa_middle", 1}, {"fa_bottom", 2},
        {"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2}, {"mb_middle", 3},
        {"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13}, {"vk_shift", 16},
        {"vk_control", 17}, {"vk_alt", 18}, {"vk_escape", 27}, {"vk_space", 32}, {"vk_backspace", 8},
        {"vk_tab", 9}, {"vk_pause", 19}, {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_right", 39},
        {"vk_up", 38}, {"vk_down", 40}, {"vk_home", 36}, {"vk_end", 35}, {"vk_delete", 46},
        {"vk_insert", 45}, {"vk_pageup", 33}, {"vk_pagedown", 34},
    };
    Code_Constant_AddAll(kAlignMouseKeys);
    // Gives vk_f1 = 112 to vk_f12 = 123.
    AddNumbered("vk_f", 1, 12, 112);
    // Gives vk_numpad0 = 96 to vk_numpad9 = 105, which ends just below vk_multiply = 106 in the
    // next table.
    AddNumbered("vk_numpad", 0, 9, 96);
    // The left and right modifier keys have codes of their own, 160 to 165 in left-right pairs,
    // apart from the general vk_shift, vk_control and vk_alt above.
    static const ConstantReal kMoreKeys[] = {
        {"vk_divide", 111}, {"vk_multiply", 106}, {"vk_subtract", 109}, {"vk_add", 107},
        {"vk_decimal", 110}, {"vk_lshift", 160}, {"vk_lcontrol", 162}, {"vk_lalt", 164},
        {"vk_rshift", 161}, {"vk_rcontrol", 163}, {"vk_ralt", 165},
    };
    Code_Constant_AddAll(kMoreKeys);

    static const char* const kGamepad[] = {
        "gp_face1",  "gp_face2",  "gp_face3",     "gp_face4",     "gp_shoulderl", "gp_shoulderr", "gp_shoulderlb",
        "gp_shoulderrb", "gp_select", "gp_start", "gp_stickl",   "gp_stickr",    "gp_padu",      "gp_padd",
        "gp_padl",   "gp_padr",   "gp_axislh",    "gp_axislv",    "gp_axisrh",    "gp_axisrv",
    };
    // Twenty names from gp_face1 = 32769 to gp_axisrv = 32788. This range lies far above the
    // keyboard codes, so a button number cannot be taken for a vk_ value.
    AddSequence(kGamepad, 32769);

    // The entries are not in numeric order, so the values are written out and this table cannot
    // become a sequence. ev_clean_up and ev_cleanup are two spellings of 12 and must stay equal.
    static const ConstantReal kEventTypes[] = {
        {"ev_create", 0}, {"ev_destroy", 1}, {"ev_clean_up", 12}, {"ev_step", 3}, {"ev_alarm", 2},
        {"ev_keyboard", 5}, {"ev_mouse", 6}, {"ev_collision", 4}, {"ev_other", 7}, {"ev_draw", 8},
        {"ev_keypress", 9}, {"ev_keyrelease", 10}, {"ev_trigger", 11}, {"ev_cleanup", 12},
        {"ev_gesture", 13}, {"ev_pre_create", 14},
    };
    Code_Constant_AddAll(kEventTypes);

    // These numbers are separate from the event types above: ev_left_button is 0 just as ev_create
    // is. The run has a gap at 14 and 15 before the first joystick's directions.
    static const ConstantReal kMouseEvents[] = {
        {"ev_left_button", 0}, {"ev_right_button", 1}, {"ev_middle_button", 2}, {"ev_no_button", 3},
        {"ev_left_press", 4}, {"ev_right_press", 5}, {"ev_middle_press", 6}, {"ev_left_release", 7},
        {"ev_right_release", 8}, {"ev_middle_release", 9}, {"ev_mouse_enter", 10}, {"ev_mouse_leave", 11},
        {"ev_global_press", 12}, {"ev_global_release", 13}, {"ev_joystick1_left", 16},
        {"ev_joystick1_right", 17}, {"ev_joystick1_up", 18}, {"ev_joystick1_down", 19},
    };
    Code_Constant_AddAll(kMouseEvents);
    // Gives ev_joystick1_button1 = 21 to ev_joystick1_button8 = 28; 20 has no name here.
    AddNumbered("ev_joystick1_button", 1, 8, 21);
    static const ConstantReal kJoystick2[] = {
        {"ev_joystick2_left", 31}, {"ev_joystick2_right", 32}, {"ev_joystick2_up", 33}, {"ev_joystick2_down", 34},
    };
    Code_Constant_AddAll(kJoystick2);
    // Gives 36 to 43. The second joystick repeats the first one's layout 15 higher: left 16
    // becomes 31, and button1 21 becomes 36.
    AddNumbered("ev_joystick2_button", 1, 8, 36);
    // Three runs of three, left, right and middle, for held, pressed and released: 50 to 52, 53 to
    // 55 and 56 to 58. The wheel follows at 60 after a gap.
    static const ConstantReal kGlobalMouse[] = {
        {"ev_global_left_button", 50}, {"ev_global_right_button", 51}, {"ev_global_middle_button", 52},
        {"ev_global_left_press", 53}, {"ev_global_right_press", 54}, {"ev_global_middle_press", 55},
        {"ev_global_left_release", 56}, {"ev_global_right_release", 57}, {"ev_global_middle_release", 58},
        {"ev_mouse_wheel_up", 60}, {"ev_mouse_wheel_down", 61},
    };
    Code_Constant_AddAll(kGlobalMouse);

    static const ConstantReal kOtherEvents[] = {
        {"ev_outside", 0}, {"ev_boundary", 1}, {"ev_game_start", 2}, {"ev_game_end", 3},
        {"ev_room_start", 4}, {"ev_room_end", 5}, {"ev_no_more_lives", 6}, {"ev_animation_end", 7},
        {"ev_end_of_path", 8}, {"ev_no_more_health", 9},
    };
    Code_Constant_AddAll(kOtherEvents);
    // Continues straight after ev_no_more_health = 9: ev_user0 is 10 and ev_user15 is 25, so the
    // event number is the user number plus 10.
    AddNumbered("ev_user", 0, 15, 10);
    Code_Constant_AddReal("ev_close_button", 30);
    // Views 0 to 7 take 40 to 47 here and 50 to 57 in the next call. A ninth boundary view would
    // get 58, which is already ev_animation_update.
    AddNumbered("ev_outside_view", 0, 7, 40);
    AddNumbered("ev_boundary_view", 0, 7, 50);
    // The three ev_step_ names at the end belong to another numbering, which starts again at 0.
    static const ConstantReal kAsyncEvents[] = {
        {"ev_animation_update", 58}, {"ev_animation_event", 59}, {"ev_web_image_load", 60},
        {"ev_web_sound_load", 61}, {"ev_web_async", 62}, {"ev_dialog_async", 63}, {"ev_web_iap", 66},
        {"ev_web_cloud", 67}, {"ev_web_networking", 68}, {"ev_web_steam", 69}, {"ev_social", 70},
        {"ev_push_notification", 71}, {"ev_async_save_load", 72}, {"ev_audio_recording", 73},
        {"ev_audio_playback", 74}, {"ev_system_event", 75}, {"ev_broadcast_message", 76},
        {"ev_step_normal", 0}, {"ev_step_begin", 1}, {"ev_step_end", 2},
    };
    Code_Constant_AddAll(kAsyncEvents);
    // The plain gestures take 0 to 12 and the global ones 64 to 76. The global range overlaps
    // other events, for example ev_global_gesture_tap and ev_gui are both 64, so these numbers are
    // unique only within their own kind.
    AddGestures("ev_gesture_", 0);
    AddGestures("ev_global_gesture_", 64);
    // Shorter names for numbers given above, such as ev_async for ev_web_async = 62 and
    // ev_save_load for ev_async_save_load = 72, with some names repeated unchanged, such as
    // ev_social = 70. Change a repeated value in both tables, as a look-up finds the later one.
    static const ConstantReal kMoreEvents[] = {
        {"ev_async", 62}, {"ev_dialog", 63}, {"ev_gui", 64}, {"ev_iap", 66}, {"ev_cloud", 67},
        {"ev_networking", 68}, {"ev_steam", 69}, {"ev_social", 70}, {"ev_push_notification", 71},
        {"ev_save_load", 72}, {"ev_audio_recording", 73}, {"ev_audio_playback", 74}, {"ev_system_event", 75},
    };
    Code_Constant_AddAll(kMoreEvents);

    // Here fa_ means file attributes, each a single bit, so they can be added: fa_readonly +
    // fa_hidden is 3. They share only the prefix with the alignment constants, not the numbering.
    // The cursors run downwards from cr_default = 0 to -22, with -5 left out.
    static const ConstantReal kFilesAndCursors[] = {
        {"ty_real", 0}, {"ty_string", 1}, {"dll_cdecl", 0}, {"dll_stdcall", 1},
        {"fa_readonly", 1}, {"fa_hidden", 2}, {"fa_sysfile", 4}, {"fa_volumeid", 8}, {"fa_directory", 16},
        {"fa_archive", 32},
        {"cr_default", 0}, {"cr_none", -1}, {"cr_arrow", -2}, {"cr_cross", -3}, {"cr_beam", -4},
        {"cr_size_nesw", -6}, {"cr_size_ns", -7}, {"cr_size_nwse", -8}, {"cr_size_we", -9},
        {"cr_uparrow", -10}, {"cr_hourglass", -11}, {"cr_drag", -12}, {"cr_nodrop", -13}, {"cr_hsplit", -14},
        {"cr_vsplit", -15}, {"cr_multidrag", -16}, {"cr_sqlwait", -17}, {"cr_no", -18}, {"cr_appstart", -19},
        {"cr_help", -20}, {"cr_handpoint", -21}, {"cr_size_all", -22},
    };
    Code_Constant_AddAll(kFilesAndCursors);

    static const char* const kParticleShapes[] = {
        "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",  "pt_shape_star",
        "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
        "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
    };
    // Numbers the fourteen shapes from pt_shape_pixel = 0 to pt_shape_snow = 13.
    AddSequence(kParticleShapes, 0);
    // The numbering restarts at 0 for each group of names, so ps_shape_line = 3 has no relation to
    // pt_shape_line, also 3 by its place in the list above.
    static const ConstantReal kParticleSystems[] = {
        {"ps_distr_linear", 0}, {"ps_distr_gaussian", 1}, {"ps_distr_invgaussian", 2},
        {"ps_shape_rectangle", 0}, {"ps_shape_ellipse", 1}, {"ps_shape_diamond", 2}, {"ps_shape_line", 3},
        {"ps_force_constant", 0}, {"ps_force_linear", 1}, {"ps_force_quadratic", 2},
        {"ps_deflect_vertical", 0}, {"ps_deflect_horizontal", 1},
        {"ps_change_all", 0}, {"ps_change_shape", 1}, {"ps_change_motion", 2},
    };
    Code_Constant_AddAll(kParticleSystems);
    static const char* const kEffects[] = {
        "ef_explosion", "ef_ring", "ef_ellipse", "ef_firework", "ef_smoke", "ef_smokeup",
        "ef_star",      "ef_spark", "ef_flare",  "ef_cloud",    "ef_rain",  "ef_snow",
    };
    // Gives ef_explosion = 0 to ef_snow = 11.
    AddSequence(kEffects, 0);

    // os_win32 and os_windows are two names for 0; os_unknown is -1 so that it stays clear of the
    // real systems.
    static const ConstantReal kDisplayAndOs[] = {
        {"display_landscape", 0}, {"display_portrait", 1}, {"display_landscape_flipped", 2},
        {"display_portrait_flipped", 3},
        {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1},
    };
    Code_Constant_AddAll(kDisplayAndOs);
    // Outside version-2 mode only (the flag of the game data read before, false at the first start-up).
    static const ConstantReal kPsp[] = {{"os_psp", 2}};
    // When this is skipped, 2 has no os_ name from these tables, and os_ios still keeps 3 because
    // the values are explicit.
    if (!GameHeader_IsVersionTwoMode()) Code_Constant_AddAll(kPsp);
    static const ConstantReal kOtherOs[] = {
        {"os_ios", 3}, {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
        {"os_win8native", 9}, {"os_wiiu", 10}, {"os_3ds", 11}, {"os_psvita", 12}, {"os_bb10", 13},
        {"os_ps4", 14}, {"os_xboxone", 15}, {"os_ps3", 16}, {"os_xbox360", 17}, {"os_uwp", 18}, {"os_tvos", 20},
    };
    Code_Constant_AddAll(kOtherOs);

    // The joint values are plain numbers from 0 to 18, with phy_joint_angle = 8 listed before
    // phy_joint_motor_speed = 7. The phy_debug_render_ values are bits to be combined: shapes +
    // joints + coms is 1 + 2 + 4 = 7.
    static const ConstantReal kPhysics[] = {
        {"phy_joint_anchor_1_x", 0}, {"phy_joint_anchor_1_y", 1}, {"phy_joint_anchor_2_x", 2},
        {"phy_joint_anchor_2_y", 3}, {"phy_joint_reaction_force_x", 4}, {"phy_joint_reaction_force_y", 5},
        {"phy_joint_reaction_torque", 6}, {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7},
        {"phy_joint_motor_torque", 9}, {"phy_joint_max_motor_torque", 10}, {"phy_joint_translation", 11},
        {"phy_joint_speed", 12}, {"phy_joint_motor_force", 13}, {"phy_joint_max_motor_force", 14},
        {"phy_joint_length_1", 15}, {"phy_joint_length_2", 16}, {"phy_joint_damping_ratio", 17},
        {"phy_joint_frequency", 18},
        {"phy_debug_render_shapes", 1}, {"phy_debug_render_joints", 2}, {"phy_debug_render_coms", 4},
        {"phy_debug_render_aabb", 8}, {"phy_debug_render_obb", 16}, {"phy_debug_render_core_shapes", 32},
        {"phy_debug_render_collision_pairs", 64},
    };
    Code_Constant_AddAll(kPhysics);

    AddAudio();

    // Most groups start at 0, but ugc_result_success is 1, so it must not be tested as if zero
    // meant success.
    static const ConstantReal kMatricesAndSteam[] = {
        {"matrix_view", 0}, {"matrix_projection", 1}, {"matrix_world", 2},
        {"ov_friends", 0}, {"ov_community", 1}, {"ov_players", 2}, {"ov_settings", 3}, {"ov_gamegroup", 4},
        {"ov_achievements", 5},
        {"lb_sort_none", 0}, {"lb_sort_ascending", 1}, {"lb_sort_descending", 2},
        {"lb_disp_none", 0}, {"lb_disp_numeric", 1}, {"lb_disp_time_sec", 2}, {"lb_disp_time_ms", 3},
        {"ugc_result_success", 1},
        {"ugc_filetype_community", 0}, {"ugc_filetype_microtrans", 1},
        {"ugc_visibility_public", 0}, {"ugc_visibility_friends_only", 1}, {"ugc_visibility_private", 2},
    };
    Code_Constant_AddAll(kMatricesAndSteam);
    static const char* const kUgcQueries[] = {
        "ugc_query_RankedByVote",
        "ugc_query_RankedByPublicationDate",
        "ugc_query_AcceptedForGameRankedByAcceptanceDate",
        "ugc_query_RankedByTrend",
        "ugc_query_FavoritedByFriendsRankedByPublicationDate",
        "ugc_query_CreatedByFriendsRankedByPublicationDate",
        "ugc_query_RankedByNumTimesReported",
        "ugc_query_CreatedByFollowedUsersRankedByPublicationDate",
        "ugc_query_NotYetRated",
        "ugc_query_RankedByTotalVotesAsc",
        "ugc_query_RankedByVotesUp",
        "ugc_query_RankedByTextSearch",
    };
    // The position in the list is the value: ugc_query_RankedByVote is 0 and
    // ugc_query_RankedByTextSearch is 11. The three ugc_ lists below are numbered the same way,
    // each from 0.
    AddSequence(kUgcQueries, 0);
    static const char* const kUgcSortOrders[] = {
        "ugc_sortorder_CreationOrderDesc",    "ugc_sortorder_CreationOrderAsc", "ugc_sortorder_TitleAsc",
        "ugc_sortorder_LastUpdatedDesc",      "ugc_sortorder_SubscriptionDateDesc", "ugc_sortorder_VoteScoreDesc",
        "ugc_sortorder_ForModeration",
    };
    AddSequence(kUgcSortOrders, 0);
    static const char* const kUgcLists[] = {
        "ugc_list_Published",     "ugc_list_VotedOn",  "ugc_list_VotedUp",      "ugc_list_VotedDown",
        "ugc_list_WillVoteLater", "ugc_list_Favorited", "ugc_list_Subscribed", "ugc_list_UsedOrPlayed",
        "ugc_list_Followed",
    };
    AddSequence(kUgcLists, 0);
    static const char* const kUgcMatches[] = {
        "ugc_match_Items",       "ugc_match_Items_Mtx",    "ugc_match_Items_ReadyToUse", "ugc_match_Collections",
        "ugc_match_Artwork",     "ugc_match_Videos",       "ugc_match_Screenshots",      "ugc_match_AllGuides",
        "ugc_match_WebGuides",   "ugc_match_IntegratedGuides", "ugc_match_UsableInGame", "ugc_match_ControllerBindings",
    };
    AddSequence(kUgcMatches, 0);

    static const ConstantReal kTimeAndBuffers[] = {
        {"timezone_local", 0}, {"timezone_utc", 1},
        {"buffer_fixed", 0}, {"buffer_grow", 1}, {"buffer_wrap", 2}, {"buffer_fast", 3}, {"buffer_vbuffer", 4},
    };
    Code_Constant_AddAll(kTimeAndBuffers);
    static const char* const kBufferTypes[] = {
        "buffer_u8",  "buffer_s8",  "buffer_u16",  "buffer_s16",    "buffer_u32", "buffer_s32", "buffer_f16",
        "buffer_f32", "buffer_f64", "buffer_bool", "buffer_string", "buffer_u64", "buffer_text",
    };
    // Starts at 1, not 0: buffer_u8 is 1, buffer_f32 is 8 and buffer_text is 13. The kinds of
    // buffer above are a separate numbering, so buffer_grow is 1 too.
    AddSequence(kBufferTypes, 1);
    static const ConstantReal kBufferSeek[] = {
        {"buffer_seek_start", 0}, {"buffer_seek_relative", 1}, {"buffer_seek_end", 2},
    };
    Code_Constant_AddAll(kBufferSeek);

    // Comes last, so a platform constant with the same name as one above is the one a look-up
    // finds.
    Code_Constant_RegisterPlatform();
}
