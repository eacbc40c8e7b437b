/*
 * Connects script-callable Steam functions to the Steam layer through one constant table, kRows.
 * Registration instantiates F_Steam once per row index, so an incoming call already knows its row
 * and needs no lookup by name. F_Steam then takes one of three paths: the row's fallback while
 * Steam is off, the row's lambda on the caller's arguments, or the lambda on a zero-padded copy
 * when arguments are missing. The lambdas do their own argument reading and store the answer
 * through the small helpers at the top. Steam_Init runs before the rows are registered, but its
 * outcome is tested at each call and not at registration.
 */
#include "engine/services/steam_builtins.h"

#include <cstring>
#include <string>
#include <utility>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/services/steam_layer.h"
#include "engine/services/steam_remote_storage.h"
#include "engine/services/steam_ugc.h"
#include "engine/services/steam_user_stats.h"

namespace {

using F = SteamFallback;

// Takes double, so counts and yes/no answers convert implicitly and reach the script as a real. A
// double holds whole numbers exactly up to 2^53, which is why rows that answer 64-bit ids or
// handles call RValue_SetInt64 instead.
void Real(RValue& r, double value) { RValue_SetReal(&r, value); }
// The reference keeps a returned temporary string alive until RValue_SetString has finished. The
// text is passed without its length, so nothing after an embedded null character can reach the
// result.
void Text(RValue& r, const std::string& text) { RValue_SetString(&r, text.c_str()); }
const char* Str(RValue* a, int i) { return Arg_GetString(a, i); }
int32_t I32(RValue* a, int i) { return Arg_GetInt32(a, i); }
// Reads a signed 32-bit value and reinterprets it modulo 2^32, so a script's -1 arrives as
// 4294967295.
uint32_t U32(RValue* a, int i) { return static_cast<uint32_t>(Arg_GetInt32(a, i)); }
// Used for handles and Steam ids, whose 64 bits do not fit the 32-bit readers above.
int64_t I64(RValue* a, int i) { return Arg_GetInt64(a, i); }
// Shared body of the query rows with the letters "It": argument 0 is the query handle and argument
// 1 the text. The row contributes just the selector, so a new text option needs an enumerator in
// SteamQueryText and a row here.
void QueryText(RValue& r, RValue* a, SteamQueryText what) {
    Real(r, SteamUGC_QuerySetText(I64(a, 0), what, Str(a, 1)));
}
// Counterpart of QueryText for the "Ii" rows. On/off options and day counts both travel as an
// int32, and the selector tells SteamUGC_QuerySetNumber how to take it.
void QueryNumber(RValue& r, RValue* a, SteamQueryNumber what) {
    Real(r, SteamUGC_QuerySetNumber(I64(a, 0), what, I32(a, 1)));
}

// A row's position is its template index in F_Steam. The letters drive ReadArguments alone, while
// the lambda reads for itself, so both must be changed together. A lambda must not capture, or it
// would not convert to the plain function pointer in the row, and must not index at or past the
// row's count. The steam_initialised row can answer a constant 1 because its lambda is reached
// only after F_Steam has found Steam running; its Zero fallback covers the other case.
constexpr SteamBuiltinRow kRows[] = {
    {"steam_activate_overlay", 1, "i", F::MinusOne, true,
     [](RValue& r, RValue* a) { Real(r, SteamOverlay_Activate(I32(a, 0))); }},
    {"steam_is_overlay_enabled", 0, "", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamOverlay_IsEnabled()); }},
    {"steam_is_overlay_activated", 0, "", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamOverlay_IsActivated()); }},
    {"steam_get_persona_name", 0, "", F::EmptyString, false,
     [](RValue& r, RValue* a) { Text(r, SteamUser_PersonaName()); }},
    {"steam_initialised", 0, "", F::Zero, false,
     [](RValue& r, RValue* a) { Real(r, 1); }},
    {"steam_is_cloud_enabled_for_app", 0, "", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamCloud_EnabledForApp()); }},
    {"steam_is_cloud_enabled_for_account", 0, "", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamCloud_EnabledForAccount()); }},
    {"steam_file_persisted", 1, "t", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamCloud_FilePersisted(Str(a, 0))); }},
    {"steam_get_quota_total", 0, "", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamCloud_QuotaTotal()); }},
    {"steam_get_quota_free", 0, "", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamCloud_QuotaFree()); }},
    {"steam_file_write", 3, "tti", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, Steam_FileWrite(Str(a, 0), Str(a, 1), I32(a, 2))); }},
    {"steam_file_write_file", 2, "tt", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamCloud_FileWriteFile(Str(a, 0), Str(a, 1))); }},
    {"steam_file_read", 1, "t", F::EmptyString, false,
     [](RValue& r, RValue* a) { Text(r, SteamCloud_FileRead(Str(a, 0))); }},
    {"steam_file_delete", 1, "t", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamCloud_FileDelete(Str(a, 0))); }},
    {"steam_file_exists", 1, "t", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamCloud_FileExists(Str(a, 0))); }},
    {"steam_file_size", 1, "t", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamCloud_FileSize(Str(a, 0))); }},
    {"steam_file_share", 1, "t", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamCloud_FileShare(Str(a, 0))); }},
    {"steam_is_screenshot_requested", 0, "", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamScreenshot_IsRequested()); }},
    {"steam_send_screenshot", 3, "tii", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamScreenshot_Send(Str(a, 0), I32(a, 1), I32(a, 2))); }},
    {"steam_is_user_logged_on", 0, "", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUser_LoggedOn()); }},
    {"steam_get_user_steam_id", 0, "", F::Int64MinusOne, false,
     [](RValue& r, RValue* a) { RValue_SetInt64(&r, SteamUser_SteamId()); }},
    {"steam_current_game_language", 1, "", F::EmptyString, false,
     [](RValue& r, RValue* a) { Text(r, SteamApp_CurrentLanguage()); }},
    {"steam_available_languages", 1, "", F::EmptyString, false,
     [](RValue& r, RValue* a) { Text(r, SteamApp_AvailableLanguages()); }},
    {"steam_activate_overlay_browser", 1, "t", F::Zero, false,
     [](RValue& r, RValue* a) { Real(r, SteamOverlay_ActivateBrowser(Str(a, 0))); }},
    {"steam_activate_overlay_user", 2, "tI", F::Zero, false,
     [](RValue& r, RValue* a) { Real(r, SteamOverlay_ActivateUser(Str(a, 0), I64(a, 1))); }},
    {"steam_activate_overlay_store", 1, "i", F::Zero, false,
     [](RValue& r, RValue* a) { Real(r, SteamOverlay_ActivateStore(I32(a, 0))); }},
    {"steam_get_user_persona_name", 1, "I", F::Zero, false,
     [](RValue& r, RValue* a) { Real(r, Steam_GetUserPersonaName(I64(a, 0))); }},
    {"steam_set_achievement", 1, "t", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamStats_SetAchievement(Str(a, 0))); }},
    {"steam_get_achievement", 1, "t", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamStats_GetAchievement(Str(a, 0))); }},
    {"steam_clear_achievement", 1, "t", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamStats_ClearAchievement(Str(a, 0))); }},
    {"steam_set_stat_int", 2, "ti", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamStats_SetStatInt(Str(a, 0), I32(a, 1))); }},
    {"steam_set_stat_float", 2, "tr", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamStats_SetStatFloat(Str(a, 0), Arg_GetReal(a, 1))); }},
    {"steam_set_stat_avg_rate", 3, "trr", F::MinusOne, false,
     [](RValue& r, RValue* a) {
         // Both numbers are read as reals, so a fraction such as 2.5 survives on its way to the
         // stats layer.
         Real(r, SteamStats_SetStatAvgRate(Str(a, 0), Arg_GetReal(a, 1), Arg_GetReal(a, 2)));
     }},
    {"steam_get_stat_int", 1, "t", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamStats_GetStatInt(Str(a, 0))); }},
    {"steam_get_stat_float", 1, "t", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamStats_GetStatFloat(Str(a, 0))); }},
    {"steam_get_stat_avg_rate", 1, "t", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamStats_GetStatFloat(Str(a, 0))); }},
    {"steam_reset_all_stats", 0, "", F::Undefined, false,
     [](RValue& r, RValue* a) { SteamStats_ResetAll(false); }},
    {"steam_reset_all_stats_achievements", 0, "", F::Undefined, false,
     [](RValue& r, RValue* a) { SteamStats_ResetAll(true); }},
    {"steam_stats_ready", 0, "", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamStats_Ready()); }},
    {"steam_create_leaderboard", 3, "tii", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, Steam_CreateLeaderboard(Str(a, 0), I32(a, 1), I32(a, 2))); }},
    {"steam_upload_score", 2, "ti", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, Steam_UploadScore(Str(a, 0), I32(a, 1), -1, false)); }},
    {"steam_download_scores_around_user", 3, "tii", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, Steam_DownloadScores(Str(a, 0), 1, I32(a, 1), I32(a, 2))); }},
    {"steam_download_scores", 3, "tii", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, Steam_DownloadScores(Str(a, 0), 0, I32(a, 1), I32(a, 2))); }},
    {"steam_download_friends_scores", 1, "t", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, Steam_DownloadScores(Str(a, 0), 2, 0, 0)); }},
    {"steam_upload_score_buffer", 3, "tii", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, Steam_UploadScore(Str(a, 0), I32(a, 1), I32(a, 2), false)); }},
    {"steam_upload_score_ext", 3, "tib", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, Steam_UploadScore(Str(a, 0), I32(a, 1), -1, Arg_GetBool(a, 2))); }},
    {"steam_upload_score_buffer_ext", 4, "tiib", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, Steam_UploadScore(Str(a, 0), I32(a, 1), I32(a, 2), Arg_GetBool(a, 3))); }},
    {"steam_get_app_id", 0, "", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamApp_Id()); }},
    {"steam_get_user_account_id", 0, "", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUser_AccountId()); }},
    {"steam_ugc_download", 2, "It", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_Download(I64(a, 0), Str(a, 1))); }},
    {"steam_ugc_create_item", 2, "ii", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_CreateItem(I32(a, 0), I32(a, 1))); }},
    {"steam_ugc_start_item_update", 2, "iI", F::Undefined, false,
     [](RValue& r, RValue* a) { RValue_SetInt64(&r, SteamUGC_StartItemUpdate(I32(a, 0), I64(a, 1))); }},
    {"steam_ugc_set_item_title", 2, "It", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_SetItemTitle(I64(a, 0), Str(a, 1))); }},
    {"steam_ugc_set_item_description", 2, "It", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_SetItemDescription(I64(a, 0), Str(a, 1))); }},
    {"steam_ugc_set_item_visibility", 2, "Ii", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_SetItemVisibility(I64(a, 0), I32(a, 1))); }},
    {"steam_ugc_set_item_tags", 2, "Ia", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_SetItemTags(I64(a, 0), a[1])); }},
    {"steam_ugc_set_item_content", 2, "It", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_SetItemContent(I64(a, 0), Str(a, 1))); }},
    {"steam_ugc_set_item_preview", 2, "It", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_SetItemPreview(I64(a, 0), Str(a, 1))); }},
    {"steam_ugc_submit_item_update", 2, "It", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_SubmitItemUpdate(I64(a, 0), Str(a, 1))); }},
    {"steam_ugc_get_item_update_progress", 2, "Ii", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_GetItemUpdateProgress(I64(a, 0), I32(a, 1))); }},
    {"steam_ugc_subscribe_item", 1, "I", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_SubscribeItem(I64(a, 0))); }},
    {"steam_ugc_unsubscribe_item", 1, "I", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_UnsubscribeItem(I64(a, 0))); }},
    {"steam_ugc_num_subscribed_items", 0, "", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_NumSubscribedItems()); }},
    {"steam_ugc_get_subscribed_items", 1, "i", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_GetSubscribedItems(I32(a, 0))); }},
    {"steam_ugc_get_item_install_info", 2, "Ii", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_GetItemInstallInfo(I64(a, 0), I32(a, 1))); }},
    {"steam_ugc_get_item_update_info", 2, "Ii", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_GetItemUpdateInfo(I64(a, 0), I32(a, 1))); }},
    {"steam_ugc_request_item_details", 2, "Ii", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_RequestItemDetails(I64(a, 0), I32(a, 1))); }},
    {"steam_ugc_create_query_user", 4, "iiii", F::Int64MinusOne, false,
     [](RValue& r, RValue* a) {
         // The cast keeps the low 32 bits of the 64-bit Steam id, which are the account number:
         // 76561197960265729 is 0x0110000100000001 and gives 1.
         const auto account = static_cast<uint32_t>(Steam_UserId());
         // The short form fills the last three parameters itself: the current account, 0 and the
         // running app's id. The answer is stored as int64 because a query handle uses all 64 bits
         // and would be rounded as a real.
         RValue_SetInt64(&r, SteamUGC_CreateQueryUser(I32(a, 0), I32(a, 1), I32(a, 2), I32(a, 3), account, 0, Steam_AppId()));
     }},
    {"steam_ugc_create_query_user_ex", 7, "iiiiiii", F::Int64MinusOne, false,
     [](RValue& r, RValue* a) {
         // Same call as the short form, with arguments 4 to 6 supplying the account and the two
         // values after it. They go through U32 because those parameters are unsigned ids.
         RValue_SetInt64(&r, SteamUGC_CreateQueryUser(I32(a, 0), I32(a, 1), I32(a, 2), I32(a, 3), U32(a, 4), U32(a, 5),
                                                      U32(a, 6)));
     }},
    {"steam_ugc_create_query_all", 3, "iii", F::Int64MinusOne, false,
     [](RValue& r, RValue* a) {
         // As with the user query, the short form supplies 0 and the running app's id where the
         // longer row takes arguments 3 and 4.
         RValue_SetInt64(&r, SteamUGC_CreateQueryAll(I32(a, 0), I32(a, 1), I32(a, 2), 0, Steam_AppId()));
     }},
    {"steam_ugc_create_query_all_ex", 5, "iiiii", F::Int64MinusOne, false,
     [](RValue& r, RValue* a) {
         // The caller chooses both trailing ids here, so a script can name an app other than the
         // running one.
         RValue_SetInt64(&r, SteamUGC_CreateQueryAll(I32(a, 0), I32(a, 1), I32(a, 2), U32(a, 3), U32(a, 4)));
     }},
    {"steam_ugc_query_set_cloud_filename_filter", 2, "It", F::MinusOne, false,
     [](RValue& r, RValue* a) { QueryText(r, a, SteamQueryText::CloudFileNameFilter); }},
    {"steam_ugc_query_set_match_any_tag", 2, "Ii", F::MinusOne, false,
     [](RValue& r, RValue* a) { QueryNumber(r, a, SteamQueryNumber::MatchAnyTag); }},
    {"steam_ugc_query_set_search_text", 2, "It", F::MinusOne, false,
     [](RValue& r, RValue* a) { QueryText(r, a, SteamQueryText::SearchText); }},
    {"steam_ugc_query_set_ranked_by_trend_days", 2, "Ii", F::MinusOne, false,
     [](RValue& r, RValue* a) { QueryNumber(r, a, SteamQueryNumber::RankedByTrendDays); }},
    {"steam_ugc_query_add_required_tag", 2, "It", F::MinusOne, false,
     [](RValue& r, RValue* a) { QueryText(r, a, SteamQueryText::RequiredTag); }},
    {"steam_ugc_query_add_excluded_tag", 2, "It", F::MinusOne, false,
     [](RValue& r, RValue* a) { QueryText(r, a, SteamQueryText::ExcludedTag); }},
    {"steam_ugc_query_set_return_long_description", 2, "Ii", F::MinusOne, false,
     [](RValue& r, RValue* a) { QueryNumber(r, a, SteamQueryNumber::ReturnLongDescription); }},
    {"steam_ugc_query_set_return_total_only", 2, "Ii", F::MinusOne, false,
     [](RValue& r, RValue* a) { QueryNumber(r, a, SteamQueryNumber::ReturnTotalOnly); }},
    {"steam_ugc_query_set_allow_cached_response", 2, "Ii", F::MinusOne, false,
     [](RValue& r, RValue* a) { QueryNumber(r, a, SteamQueryNumber::AllowCachedResponse); }},
    {"steam_ugc_send_query", 1, "I", F::MinusOne, false,
     [](RValue& r, RValue* a) { Real(r, SteamUGC_SendQuery(I64(a, 0))); }},
};
// Derived from the array, so registration covers a new row without further edits. It is an int32_t
// to match the template parameter of F_Steam and the integer sequence.
constexpr int32_t kRowCount = static_cast<int32_t>(sizeof kRows / sizeof kRows[0]);
// Stops the build when a row is added or dropped by accident. An intended change must update this
// number too.
static_assert(kRowCount == 81);

// Sizes the padded array in F_Steam, so it must be at least the largest count in kRows. That is 7,
// from steam_ugc_create_query_user_ex; a longer row needs this raised with it.
constexpr int32_t kMaxArguments = 7;

// Reads the row's arguments with their readers (which raise for a wrong type).
void ReadArguments(const SteamBuiltinRow& row, int argc, RValue* args) {
    // Ends at the last letter or the last argument given, whichever comes first. A row may have
    // fewer letters than its count: steam_current_game_language registers one argument with no
    // letters, so that argument is not examined.
    for (int i = 0; row.args[i] && i < argc; ++i) {
        // The values read are thrown away; the calls are made for the errors they raise. Case
        // matters in the letters: 'i' is the 32-bit reader and 'I' the 64-bit one.
        switch (row.args[i]) {
        case 'i': Arg_GetInt32(args, i); break;
        case 'I': Arg_GetInt64(args, i); break;
        case 'r': Arg_GetReal(args, i); break;
        case 'b': Arg_GetBool(args, i); break;
        case 't': Arg_GetString(args, i); break;
        // Besides 'a', an unknown letter also lands here and is passed over without an error.
        default: break; // an array is read as it stands
        }
    }
}

// The int64 -1 has its own case so that the Steam id and query-creating rows keep the int64 kind
// while Steam is off. A real -1 would change the type a script sees. There is no default case, so
// a new enumerator without a case here would leave the result untouched.
void SetFallback(SteamFallback fallback, RValue& result) {
    switch (fallback) {
    case F::MinusOne: RValue_SetReal(&result, -1); break;
    case F::Zero: RValue_SetReal(&result, 0); break;
    case F::Int64MinusOne: RValue_SetInt64(&result, -1); break;
    case F::EmptyString: RValue_SetString(&result, nullptr); break;
    // Nothing is written, so the script sees whatever the caller placed in result before the call.
    case F::Undefined: break;
    }
}

// Code_Function_Add is handed a bare function with no room for a row number, so the number is
// compiled in as a template parameter. The two object pointers are unnamed because no row uses
// them.
template <int32_t Row>
void F_Steam(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    const SteamBuiltinRow& row = kRows[Row];
    // Tested on each call, so the built-ins exist and answer their fallbacks even when Steam did
    // not start.
    if (!Steam_IsInitialised()) {
        // For a readFirst row a wrongly typed argument raises even while Steam is off. It comes
        // before SetFallback, so in that case no fallback has been written.
        if (row.readFirst) ReadArguments(row, argc, args);
        SetFallback(row.fallback, result);
        return;
    }
    // Surplus arguments are harmless here, since the lambdas index below their row's count.
    if (argc >= row.count) {
        row.on(result, args);
        return;
    }
    // Fewer arguments than registered (a caller that skips the count check): the missing ones read as 0.
    RValue padded[kMaxArguments] = {};
    // Here argc is below row.count and so below kMaxArguments, which keeps the copy inside padded.
    // The test skips memcpy when there is nothing to copy, as args may then be no valid pointer.
    // The copy is bitwise, so strings and arrays are shared with args and not duplicated. With two
    // arguments to steam_upload_score_ext, slots 0 and 1 are copied and slot 2 stays zeroed.
    if (argc > 0) std::memcpy(static_cast<void*>(padded), args, sizeof(RValue) * static_cast<size_t>(argc));
    row.on(result, padded);
}

// The comma fold evaluates left to right, so functions are added in table order. Index 0 adds
// steam_activate_overlay with F_Steam<0> and count 1.
template <int32_t... Rows>
void RegisterRows(std::integer_sequence<int32_t, Rows...>) {
    (Code_Function_Add(kRows[Rows].name, F_Steam<Rows>, kRows[Rows].count), ...);
}

} // namespace

// The result of starting Steam is not consulted: the functions are registered either way, so
// scripts that name them still find them.
void Steam_RegisterFunctions() {
    Steam_Init();
    // The sequence runs from 0 to kRowCount - 1, one F_Steam instantiation for each row.
    RegisterRows(std::make_integer_sequence<int32_t, kRowCount>());
}

int32_t SteamBuiltins_Count() { return kRowCount; }
// There is no range check: i must be from 0 to SteamBuiltins_Count() - 1. The reference points
// into static storage and stays valid for the whole run.
const SteamBuiltinRow& SteamBuiltins_Row(int32_t i) { return kRows[i]; }
