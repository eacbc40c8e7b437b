// The global built-in variables of the running game: room, status, game identity and folders,
// instance counting, room geometry, backgrounds and views, input, frame rate, date and time, event,
// error, surface and font.
//
// Main thread only.
#pragma once

// Registers the families in their fixed order (after the argument and constant variables).
void Variable_Game_Register();
