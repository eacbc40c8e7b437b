// M-ORB's game for tests, fuzz targets and benchmarks: its scripts started headless on the data file
// the build writes from its manifest (MORB_DATA_FILE, set by the game library's build).
#pragma once

#include <string>

#include "game/game_start.h"

inline bool MorbGame_Start(std::string* error) { return Game_StartFile(MORB_DATA_FILE, error); }
