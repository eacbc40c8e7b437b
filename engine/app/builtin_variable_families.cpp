/*
 * Hands the built-in variable table two callbacks: one registers the per-instance variables, the
 * other the game variables and then the platform ones.
 */
#include "engine/app/builtin_variable_families.h"

#include "engine/app/game_variables.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/services/platform_variables.h"
#include "engine/world/instance_variables.h"

namespace {

void RegisterGlobalFamilies() {
    Variable_Game_Register();
    Pellarin_RegisterVariables();
}

} // namespace

void BuiltinVariables_InstallFamilies() {
    Variable_BuiltIn_SetFamilies(Variable_Instance_Register, RegisterGlobalFamilies);
}
