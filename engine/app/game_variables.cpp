#include "engine/app/game_variables.h"

void Variable_Game_Register() {}
