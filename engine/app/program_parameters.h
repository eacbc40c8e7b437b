// The program parameters: the tokens of the program's command line, in order, as parameter_count and
// parameter_string show them. The first token is the program path as written. At most
// kMaxProgramParameters tokens are kept; each parse replaces the table (also when the program restarts
// itself with a new game file). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kMaxProgramParameters = 100;

// Splits a command line into tokens at blanks and tabs outside double quotes; the grouping quotes are
// removed ("a b" is one token a b). The table becomes those tokens.
void ParseCommandLine(const char* line);
// The table becomes the given arguments (already split, as the process receives them).
void ProgramParameters_Set(int argc, const char* const* argv);

int32_t ProgramParameters_Count();
// Token index, or the empty text for an index below 0 or not below the count.
std::string ProgramParameters_Get(int32_t index);
