// The program's own paths: the executable, the program folder and the temporary folder.
//
// First form: only what start-up calls; the paths work completes the set.
#pragma once

#include <string>

// Start-up step: finds the temporary folder (the built-in variable temp_directory) and returns it.
std::string Paths_InitTempDirectory();
