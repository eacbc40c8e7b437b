/*
 * Starts the game with the engine's full set of built-ins, by handing Game_StartFileRegistering a
 * routine that registers functions first, then the variable families.
 */
#include <string>

#include "engine/app/builtin_registration.h"
#include "engine/app/builtin_variable_families.h"
#include "engine/core/code/builtin_variables.h"
#include "game/game_start.h"

namespace {

void RegisterEngineFamilies() {
    InitTWCFunctions();
    BuiltinVariables_InstallFamilies();
    Variable_BuiltIn_Init();
}

} // namespace

bool Game_StartFileWithEngine(const std::string& path, std::string* error) {
    return Game_StartFileRegistering(path, error, RegisterEngineFamilies);
}
