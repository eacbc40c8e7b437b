// The answers this platform gives for services it does not have: achievements and social features,
// advertising, cloud storage, analytics, rating and power saving. Every back end ignores its arguments.
//
// These are the back ends of the platform family's built-ins (platform_builtins.h): a built-in checks
// and reads its arguments, then hands them to the back end of its plain name; where the built-in's own
// answer differs (advertising, rating), the back end's answer is dropped. The back ends by answer:
//   nothing (result left undefined):
//     achievement_event, achievement_get_challenges, achievement_get_info, achievement_get_pic,
//     achievement_load_friends, achievement_load_leaderboard, achievement_load_progress,
//     achievement_reset, achievement_send_challenge, achievement_show, achievement_show_achievements,
//     achievement_show_leaderboards, achievement_show_challenge_notifications, achievement_login,
//     achievement_logout, achievement_post, achievement_post_score, achievement_increment,
//     achievement_map_achievement, achievement_map_leaderboard, openfeint_start,
//     openfeint_send_challenge, openfeint_send_result, openfeint_send_invite, openfeint_send_social,
//     openfeint_set_url, ads_setup, ads_event, ads_event_preload, ads_move, cloud_file_save,
//     cloud_string_save, cloud_synchronise, analytics_event, analytics_event_ext, os_powersave_enable
//   a new empty text: openfeint_accept_challenge
//   the real 0: achievement_login_status, ads_enable, ads_disable, ads_get_display_width,
//     ads_get_display_height, shop_leave_rating
// The family's other hooks are below: the per-frame achievement step and its release at shutdown do
// nothing, posting a queued achievement or score fails, and the CPU-details query gives 0.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

using UnavailableServiceBody = void (*)(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc,
                                        RValue* args);

// The body of the named built-in; null for a name the table does not hold.
UnavailableServiceBody UnavailableService_Body(const char* name);
// Number of built-ins in the table, and the name at a position (null outside).
int32_t UnavailableService_Count();
const char* UnavailableService_Name(int32_t index);

void Achievement_PlatformStep();
void Achievement_PlatformRelease();
bool Achievement_PlatformPost();
double OS_GetCpuDetails();
