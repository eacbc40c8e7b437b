#include "engine/app/game_strings.h"

int32_t GameData_FindString(const char* /*text*/) { return -1; }
