// The game family of built-ins (rooms, instances and the game): so far room_goto, room_goto_previous,
// room_goto_next, room_restart, game_end, game_restart, instance_create_depth, instance_destroy and
// instance_number, in the family's order; the motion, collision and placement built-ins join when
// they exist.
//
// Main thread only.
#pragma once

void Game_RegisterFunctions();
