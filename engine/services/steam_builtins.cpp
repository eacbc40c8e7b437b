#include "engine/services/steam_builtins.h"

#include <utility>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/services/steam_layer.h"

namespace {

using F = SteamFallback;

constexpr SteamBuiltinRow kRows[] = {
    {"steam_activate_overlay", 1, "i", F::MinusOne, true},
    {"steam_is_overlay_enabled", 0, "", F::MinusOne, false},
    {"steam_is_overlay_activated", 0, "", F::MinusOne, false},
    {"steam_get_persona_name", 0, "", F::EmptyString, false},
    {"steam_initialised", 0, "", F::Zero, false},
    {"steam_is_cloud_enabled_for_app", 0, "", F::MinusOne, false},
    {"steam_is_cloud_enabled_for_account", 0, "", F::MinusOne, false},
    {"steam_file_persisted", 1, "t", F::MinusOne, false},
    {"steam_get_quota_total", 0, "", F::MinusOne, false},
    {"steam_get_quota_free", 0, "", F::MinusOne, false},
    {"steam_file_write", 3, "tti", F::MinusOne, false},
    {"steam_file_write_file", 2, "tt", F::MinusOne, false},
    {"steam_file_read", 1, "t", F::EmptyString, false},
    {"steam_file_delete", 1, "t", F::MinusOne, false},
    {"steam_file_exists", 1, "t", F::MinusOne, false},
    {"steam_file_size", 1, "t", F::MinusOne, false},
    {"steam_file_share", 1, "t", F::MinusOne, false},
    {"steam_is_screenshot_requested", 0, "", F::MinusOne, false},
    {"steam_send_screenshot", 3, "tii", F::MinusOne, false},
    {"steam_is_user_logged_on", 0, "", F::MinusOne, false},
    {"steam_get_user_steam_id", 0, "", F::Int64MinusOne, false},
    {"steam_current_game_language", 1, "", F::EmptyString, false},
    {"steam_available_languages", 1, "", F::EmptyString, false},
    {"steam_activate_overlay_browser", 1, "t", F::Zero, false},
    {"steam_activate_overlay_user", 2, "tI", F::Zero, false},
    {"steam_activate_overlay_store", 1, "i", F::Zero, false},
    {"steam_get_user_persona_name", 1, "I", F::Zero, false},
    {"steam_set_achievement", 1, "t", F::MinusOne, false},
    {"steam_get_achievement", 1, "t", F::MinusOne, false},
    {"steam_clear_achievement", 1, "t", F::MinusOne, false},
    {"steam_set_stat_int", 2, "ti", F::MinusOne, false},
    {"steam_set_stat_float", 2, "tr", F::MinusOne, false},
    {"steam_set_stat_avg_rate", 3, "trr", F::MinusOne, false},
    {"steam_get_stat_int", 1, "t", F::MinusOne, false},
    {"steam_get_stat_float", 1, "t", F::MinusOne, false},
    {"steam_get_stat_avg_rate", 1, "t", F::MinusOne, false},
    {"steam_reset_all_stats", 0, "", F::Undefined, false},
    {"steam_reset_all_stats_achievements", 0, "", F::Undefined, false},
    {"steam_stats_ready", 0, "", F::MinusOne, false},
    {"steam_create_leaderboard", 3, "tii", F::MinusOne, false},
    {"steam_upload_score", 2, "ti", F::MinusOne, false},
    {"steam_download_scores_around_user", 3, "tii", F::MinusOne, false},
    {"steam_download_scores", 3, "tii", F::MinusOne, false},
    {"steam_download_friends_scores", 1, "t", F::MinusOne, false},
    {"steam_upload_score_buffer", 3, "tii", F::MinusOne, false},
    {"steam_upload_score_ext", 3, "tib", F::MinusOne, false},
    {"steam_upload_score_buffer_ext", 4, "tiib", F::MinusOne, false},
    {"steam_get_app_id", 0, "", F::MinusOne, false},
    {"steam_get_user_account_id", 0, "", F::MinusOne, false},
    {"steam_ugc_download", 2, "It", F::MinusOne, false},
    {"steam_ugc_create_item", 2, "ii", F::MinusOne, false},
    {"steam_ugc_start_item_update", 2, "iI", F::Undefined, false},
    {"steam_ugc_set_item_title", 2, "It", F::MinusOne, false},
    {"steam_ugc_set_item_description", 2, "It", F::MinusOne, false},
    {"steam_ugc_set_item_visibility", 2, "Ii", F::MinusOne, false},
    {"steam_ugc_set_item_tags", 2, "Ia", F::MinusOne, false},
    {"steam_ugc_set_item_content", 2, "It", F::MinusOne, false},
    {"steam_ugc_set_item_preview", 2, "It", F::MinusOne, false},
    {"steam_ugc_submit_item_update", 2, "It", F::MinusOne, false},
    {"steam_ugc_get_item_update_progress", 2, "Ii", F::MinusOne, false},
    {"steam_ugc_subscribe_item", 1, "I", F::MinusOne, false},
    {"steam_ugc_unsubscribe_item", 1, "I", F::MinusOne, false},
    {"steam_ugc_num_subscribed_items", 0, "", F::MinusOne, false},
    {"steam_ugc_get_subscribed_items", 1, "i", F::MinusOne, false},
    {"steam_ugc_get_item_install_info", 2, "Ii", F::MinusOne, false},
    {"steam_ugc_get_item_update_info", 2, "Ii", F::MinusOne, false},
    {"steam_ugc_request_item_details", 2, "Ii", F::MinusOne, false},
    {"steam_ugc_create_query_user", 4, "iiii", F::Int64MinusOne, false},
    {"steam_ugc_create_query_user_ex", 7, "iiiiiii", F::Int64MinusOne, false},
    {"steam_ugc_create_query_all", 3, "iii", F::Int64MinusOne, false},
    {"steam_ugc_create_query_all_ex", 5, "iiiii", F::Int64MinusOne, false},
    {"steam_ugc_query_set_cloud_filename_filter", 2, "It", F::MinusOne, false},
    {"steam_ugc_query_set_match_any_tag", 2, "Ii", F::MinusOne, false},
    {"steam_ugc_query_set_search_text", 2, "It", F::MinusOne, false},
    {"steam_ugc_query_set_ranked_by_trend_days", 2, "Ii", F::MinusOne, false},
    {"steam_ugc_query_add_required_tag", 2, "It", F::MinusOne, false},
    {"steam_ugc_query_add_excluded_tag", 2, "It", F::MinusOne, false},
    {"steam_ugc_query_set_return_long_description", 2, "Ii", F::MinusOne, false},
    {"steam_ugc_query_set_return_total_only", 2, "Ii", F::MinusOne, false},
    {"steam_ugc_query_set_allow_cached_response", 2, "Ii", F::MinusOne, false},
    {"steam_ugc_send_query", 1, "I", F::MinusOne, false},
};
constexpr int32_t kRowCount = static_cast<int32_t>(sizeof kRows / sizeof kRows[0]);
static_assert(kRowCount == 81);

constexpr int32_t kSteamInitialisedRow = 4;

// Reads the row's arguments with their readers (which raise for a wrong type).
void ReadArguments(const SteamBuiltinRow& row, int argc, RValue* args) {
    for (int i = 0; row.args[i] && i < argc; ++i) {
        switch (row.args[i]) {
        case 'i': Arg_GetInt32(args, i); break;
        case 'I': Arg_GetInt64(args, i); break;
        case 'r': Arg_GetReal(args, i); break;
        case 'b': Arg_GetBool(args, i); break;
        case 't': Arg_GetString(args, i); break;
        default: break; // an array is read as it stands
        }
    }
}

void SetFallback(SteamFallback fallback, RValue& result) {
    switch (fallback) {
    case F::MinusOne: RValue_SetReal(&result, -1); break;
    case F::Zero: RValue_SetReal(&result, 0); break;
    case F::Int64MinusOne: RValue_SetInt64(&result, -1); break;
    case F::EmptyString: RValue_SetString(&result, nullptr); break;
    case F::Undefined: break;
    }
}

template <int32_t Row>
void F_Steam(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    const SteamBuiltinRow& row = kRows[Row];
    const bool on = Steam_IsInitialised();
    if (row.readFirst || on) ReadArguments(row, argc, args);
    if (Row == kSteamInitialisedRow && on) {
        RValue_SetReal(&result, 1);
        return;
    }
    SetFallback(row.fallback, result);
}

template <int32_t... Rows>
void RegisterRows(std::integer_sequence<int32_t, Rows...>) {
    (Code_Function_Add(kRows[Rows].name, F_Steam<Rows>, kRows[Rows].count), ...);
}

} // namespace

void Steam_RegisterFunctions() {
    Steam_Init();
    RegisterRows(std::make_integer_sequence<int32_t, kRowCount>());
}

int32_t SteamBuiltins_Count() { return kRowCount; }
const SteamBuiltinRow& SteamBuiltins_Row(int32_t i) { return kRows[i]; }
