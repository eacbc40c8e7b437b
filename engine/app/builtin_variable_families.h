// The built-in variable families above the code registries, installed into the built-in variable
// table before it is filled: the per-instance variables first, then, after the argument and constant
// variables, the game, room, background, view and input variables and last the platform variables.
//
// Main thread only.
#pragma once

// Installs the families (Variable_BuiltIn_Init registers them). Start-up calls it before the table is
// filled; calling it again changes nothing.
void BuiltinVariables_InstallFamilies();
