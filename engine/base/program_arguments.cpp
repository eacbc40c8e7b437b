/*
 * Holds one process-wide list of texts that is replaced as a whole, with Set going through Keep so
 * that the size limit applies to both.
 */
#include "engine/base/program_arguments.h"

#include <utility>

namespace {

std::vector<std::string> g_Parameters;

} // namespace

void ProgramParameters_Keep(std::vector<std::string> tokens) {
    if (tokens.size() > static_cast<size_t>(kMaxProgramParameters)) tokens.resize(kMaxProgramParameters);
    g_Parameters = std::move(tokens);
}

void ProgramParameters_Set(int argc, const char* const* argv) {
    std::vector<std::string> tokens;
    // A null argument becomes an empty text, so the later ones keep their indices.
    for (int i = 0; i < argc; ++i) tokens.emplace_back(argv[i] ? argv[i] : "");
    ProgramParameters_Keep(std::move(tokens));
}

int32_t ProgramParameters_Count() {
    return static_cast<int32_t>(g_Parameters.size());
}

std::string ProgramParameters_Get(int32_t index) {
    if (index < 0 || index >= ProgramParameters_Count()) return std::string();
    return g_Parameters[static_cast<size_t>(index)];
}
