// The command line: its tokens, the switches they carry, and the program parameters.
//
// Tokens: separators are the bytes 1 to 32 (blank and control characters) outside double quotes; a
// double quote toggles quoting and is not copied, so "a b" is one token a b, and a"b c"d is the one
// token ab cd. Bytes of multi-byte UTF-8 characters are ordinary bytes.
// Blanks after the last token make no further token, and an empty line empties the parameter list.
//
// Caps (no fixed buffers): a token keeps at most kMaxCommandLineTokenBytes bytes (the rest of it is
// dropped); every token is read for switches, but the program parameters keep only the first
// kMaxProgramParameters.
//
// The program parameters are what parameter_count and parameter_string show; the first token is the
// program path as written. Each parse replaces them (also when the program restarts itself with a new
// game file). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/program_arguments.h"

inline constexpr size_t kMaxCommandLineTokenBytes = 4095;

// Splits a command line text into tokens (rules above).
std::vector<std::string> CommandLine_Split(const char* line);

// Splits the line, then reads it as ParseCommandLineTokens does.
void ParseCommandLine(const char* line);
// Resets the per-parse start-up settings, reads every switch of the tokens into g_Settings (see
// program_parameters.cpp for the table) and makes the tokens the program parameters. The process's
// argv comes here as it is: the tokens are already split, so no quoting is needed to carry them.
void ParseCommandLineTokens(const std::vector<std::string>& tokens);

// Integer value of a switch argument, as atoi reads it: optional blanks, an optional sign and the
// leading digits; 0 when there are none. Values beyond 32 bits saturate.
int32_t CommandLine_IntValue(const std::string& text);
