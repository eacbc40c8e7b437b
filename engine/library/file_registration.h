// Registration of the File family of built-ins: files, folders, file names, program parameters, the
// environment, INI, HTTP, JSON, zip and CSV.
//
// The http_* built-ins come from engine/library/http_builtins.h. parameter_count and parameter_string
// read the program parameters (engine/base/program_arguments.h).
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

// Empties both file tables, then appends the family's 64 built-ins to the built-in table in its fixed
// order (which fixes their function ids). Called once at start-up, sixth among the families.
void File_RegisterFunctions();
