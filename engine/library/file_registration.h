// Registration of the File family of built-ins: files, folders, file names, program parameters, the
// environment, INI, HTTP, JSON, zip and CSV.
//
// First forms: the http_* built-ins are registered in their places, and each raises the runtime error
// "<name> is not available yet" until HTTP is built. parameter_count and parameter_string read the
// program parameters (engine/base/program_arguments.h).
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

// Empties both file tables, then appends the family's 64 built-ins to the built-in table in its fixed
// order (which fixes their function ids). Called once at start-up, sixth among the families.
void File_RegisterFunctions();
