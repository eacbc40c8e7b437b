// Event, alarm and game-speed built-ins of the miscellaneous family: event_inherited, event_perform,
// event_user, event_perform_object, alarm_set, alarm_get, game_set_speed and game_get_speed.
//
// Main thread only.
#pragma once

// event_inherited, event_perform, event_user, event_perform_object.
void Misc_RegisterEventFunctions();
// alarm_set, alarm_get.
void Misc_RegisterAlarmFunctions();
// game_set_speed, game_get_speed.
void Misc_RegisterGameSpeedFunctions();
