#include "engine/app/game_options.h"

bool g_OptionAbortOnAllErrors = false;
bool g_HeaderObjectRuntime = false;

std::vector<std::string> g_OptionConstantNames;
std::vector<std::string> g_OptionConstantValues;
