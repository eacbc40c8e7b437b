// The program parameters: what parameter_count and parameter_string show. The command-line parser
// (engine/app/program_parameters.h) keeps the tokens of each parse here; the first token is the
// program path as written. At most kMaxProgramParameters are kept. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kMaxProgramParameters = 100;

// The tokens become the program parameters (the first kMaxProgramParameters of them).
void ProgramParameters_Keep(std::vector<std::string> tokens);
// The program parameters become the given arguments without reading switches.
void ProgramParameters_Set(int argc, const char* const* argv);

int32_t ProgramParameters_Count();
// Token index, or the empty text for an index below 0 or not below the count.
std::string ProgramParameters_Get(int32_t index);
