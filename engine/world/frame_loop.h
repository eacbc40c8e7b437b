// The frame loop's room-change code, which the main loop acts on after each frame:
// -1 nothing, a room index to go to, -100 game end, -200 restart, -300 load a saved game, -400 quit.
//
// First form: the code is kept here; the frame loop reads and acts on it once it exists.
#pragma once

inline constexpr int kRoomChangeNone = -1;
inline constexpr int kRoomChangeGameEnd = -100;
inline constexpr int kRoomChangeRestart = -200;
inline constexpr int kRoomChangeLoadGame = -300;
inline constexpr int kRoomChangeQuit = -400;

int Run_GetRoomChangeCode();
void Run_SetRoomChangeCode(int code);
