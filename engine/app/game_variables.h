// The global built-in variables of the running game: room, status, game identity and folders,
// instance counting, room geometry, backgrounds and views (engine/app/room_view_variables.h), input,
// frame rate, date and time, event, error, surface and font. They ignore self.
//
// The game status (score, lives, health, their display switches and captions, the cursor sprite, the
// transition kind and the font texture page size) lives here; the status display, the draw pass and
// saved games read and write it through the functions below.
//
// event_action reads 0: handlers are compiled code without action lists, so the event dispatcher
// keeps no action index. application_surface reads -1 while the draw pass has made no application
// surface.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <ctime>

struct RefString;

// Registers the families in their fixed order (after the argument and constant variables): room ...
// room_persistent, the backgrounds and views, then mouse_x ... font_texture_page_size.
void Variable_Game_Register();

// ---------------------------------------------------------------------------------------------------
// Game status

struct GameStatus {
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100.0;
    bool showScore = true;
    bool showLives = false;
    bool showHealth = false;
    bool scoreDisplaySet = false; // show_score was written by the game (kept in saved games)
    int32_t cursorSprite = -1;
    int32_t transitionKind = 0;
    int32_t fontTexturePageSize = 1024;
};
// The status fields. Plain stores: the no-more-lives and no-more-health events come only from writes
// of the built-in variables.
GameStatus& Game_Status();
// What application_surface reads: the application surface's id (installed by the draw pass).
void Game_SetApplicationSurfaceReader(int32_t (*reader)());

enum class GameCaption { Score, Lives, Health };
// The caption records; null (no caption yet) reads as a string without text.
RefString* Game_GetCaption(GameCaption which);
// Takes a reference of its own to the record (null: none) and releases the one held before.
void Game_SetCaption(GameCaption which, RefString* record);

// ---------------------------------------------------------------------------------------------------
// Working directory

// Called where the game data file's path becomes known. Only the first call computes: the directory is
// the path up to and including its last '/' (or, when it has none, its last '\'); a path without either
// gives the empty text. A non-empty directory is written to the debug console between two rules of '#'.
void Variable_BuiltIn_SetWorkingDirectory(const char* gameFilePath);
// The directory (the empty text before the call).
const char* Variable_BuiltIn_GetWorkingDirectory();
// Forgets the directory so that the next call computes again (tests).
void Variable_BuiltIn_ForgetWorkingDirectory();

// ---------------------------------------------------------------------------------------------------
// Test hook: the calendar the current_* variables read (null: Date_NowTm). When the source fails they
// read a zeroed calendar record.
using GameDateSource = bool (*)(std::tm* out);
void Variable_Game_SetDateSource(GameDateSource source);
