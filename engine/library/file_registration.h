// Registration of the File family of built-ins: files, folders, file names, program parameters, the
// environment, INI, HTTP, JSON, zip and CSV.
//
// First forms: parameter_count, parameter_string and the http_* built-ins are registered in their
// places, and each raises the runtime error "<name> is not available yet" until its body is built (the
// parameter table belongs to start-up, HTTP to the request threads).
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

// Empties both file tables, then appends the family's 64 built-ins to the built-in table in its fixed
// order (which fixes their function ids). Called once at start-up, sixth among the families.
void File_RegisterFunctions();
