#include "engine/app/game_options.h"

bool g_OptionAbortOnAllErrors = false;
