/*
 * Looks up built-in names in one constant table that pairs them with three shared bodies. A caller
 * fetches a function pointer by name and makes the call itself. The same table can be walked by
 * position, with bounds taken from the array, so they follow when rows are added or removed. The
 * platform hooks at the end stand apart from the table, and nothing here keeps state between
 * calls.
 */
#include "engine/services/unavailable_services.h"

#include <cstring>

#include "engine/core/rvalue.h"

namespace {

// Leaves result exactly as it was passed in, so a caller that expects undefined must have set it
// before the call.
void DoesNothing(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                 RValue* /*args*/) {}

void GivesEmptyText(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                    RValue* /*args*/) {
    RValue_SetString(&result, "");
}

void GivesZero(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
               RValue* /*args*/) {
    RValue_SetReal(&result, 0.0);
}

struct Entry {
    const char* name;
    UnavailableServiceBody body;
};

// The first matching row wins, so a repeated name would be counted but never reached by name. Row
// order is also the index that UnavailableService_Name takes.
constexpr Entry kEntries[] = {
    {"achievement_event", DoesNothing},
    {"achievement_get_challenges", DoesNothing},
    {"achievement_get_info", DoesNothing},
    {"achievement_get_pic", DoesNothing},
    {"achievement_load_friends", DoesNothing},
    {"achievement_load_leaderboard", DoesNothing},
    {"achievement_load_progress", DoesNothing},
    {"achievement_reset", DoesNothing},
    {"achievement_send_challenge", DoesNothing},
    {"achievement_show", DoesNothing},
    {"achievement_show_achievements", DoesNothing},
    {"achievement_show_leaderboards", DoesNothing},
    {"achievement_show_challenge_notifications", DoesNothing},
    {"achievement_login", DoesNothing},
    {"achievement_logout", DoesNothing},
    {"achievement_post", DoesNothing},
    {"achievement_post_score", DoesNothing},
    {"achievement_increment", DoesNothing},
    {"achievement_map_achievement", DoesNothing},
    {"achievement_map_leaderboard", DoesNothing},
    {"openfeint_start", DoesNothing},
    {"openfeint_send_challenge", DoesNothing},
    {"openfeint_send_result", DoesNothing},
    {"openfeint_send_invite", DoesNothing},
    {"openfeint_send_social", DoesNothing},
    {"openfeint_set_url", DoesNothing},
    {"openfeint_accept_challenge", GivesEmptyText},
    {"achievement_login_status", GivesZero},
    {"ads_setup", DoesNothing},
    {"ads_event", DoesNothing},
    {"ads_event_preload", DoesNothing},
    {"ads_move", DoesNothing},
    {"ads_enable", GivesZero},
    {"ads_disable", GivesZero},
    {"ads_get_display_width", GivesZero},
    {"ads_get_display_height", GivesZero},
    {"shop_leave_rating", GivesZero},
    {"cloud_file_save", DoesNothing},
    {"cloud_string_save", DoesNothing},
    {"cloud_synchronise", DoesNothing},
    {"analytics_event", DoesNothing},
    {"analytics_event_ext", DoesNothing},
    {"os_powersave_enable", DoesNothing},
};

} // namespace

UnavailableServiceBody UnavailableService_Body(const char* name) {
    // Tested first because strcmp must not be given a null pointer; the match itself is exact and
    // case-sensitive.
    if (name == nullptr) return nullptr;
    for (const Entry& entry : kEntries) {
        if (std::strcmp(entry.name, name) == 0) return entry.body;
    }
    return nullptr;
}

int32_t UnavailableService_Count() {
    return static_cast<int32_t>(sizeof kEntries / sizeof kEntries[0]);
}

const char* UnavailableService_Name(int32_t index) {
    // The name points to a string literal, so it stays valid for the whole run and must not be
    // freed.
    return index >= 0 && index < UnavailableService_Count() ? kEntries[index].name : nullptr;
}

void Achievement_PlatformStep() {}

void Achievement_PlatformRelease() {}

bool Achievement_PlatformPost() {
    return false;
}

double OS_GetCpuDetails() {
    return 0;
}
