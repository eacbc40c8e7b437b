// The game family of built-ins (rooms, instances and the game): so far instance_number,
// instance_create_depth, instance_change, instance_destroy, position_destroy, position_change,
// room_goto, room_goto_previous, room_goto_next, room_previous, room_next, room_restart, game_end and
// game_restart, in the family's order; the motion, collision, placement and saved-game built-ins join
// when they exist.
//
// Main thread only.
#pragma once

void Game_RegisterFunctions();
