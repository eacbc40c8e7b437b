// The game family of built-ins: the instance, collision and placement, motion, motion-planning, room
// and game built-ins, registered by Game_RegisterFunctions in the family's fixed order with their
// argument counts (-1: any number). The order is one table; each body comes from the file of its kind
// (instance_builtins, room_game_builtins, saved_game_builtins, collision_builtins, motion_builtins,
// motion_planning_builtins).
//
// Main thread only.
#pragma once

void Game_RegisterFunctions();
