#include "engine/app/program_parameters.h"

namespace {

std::vector<std::string> g_Parameters;

void Keep(std::vector<std::string> tokens) {
    if (tokens.size() > static_cast<size_t>(kMaxProgramParameters)) tokens.resize(kMaxProgramParameters);
    g_Parameters = std::move(tokens);
}

} // namespace

void ParseCommandLine(const char* line) {
    std::vector<std::string> tokens;
    std::string token;
    bool inToken = false;
    bool quoted = false;
    for (const char* c = line ? line : ""; *c; ++c) {
        if (*c == '"') {
            quoted = !quoted;
            inToken = true;
        } else if ((*c == ' ' || *c == '\t') && !quoted) {
            if (inToken) tokens.push_back(token);
            token.clear();
            inToken = false;
        } else {
            token.push_back(*c);
            inToken = true;
        }
    }
    if (inToken) tokens.push_back(token);
    Keep(std::move(tokens));
}

void ProgramParameters_Set(int argc, const char* const* argv) {
    std::vector<std::string> tokens;
    for (int i = 0; i < argc; ++i) tokens.emplace_back(argv[i] ? argv[i] : "");
    Keep(std::move(tokens));
}

int32_t ProgramParameters_Count() {
    return static_cast<int32_t>(g_Parameters.size());
}

std::string ProgramParameters_Get(int32_t index) {
    if (index < 0 || index >= ProgramParameters_Count()) return std::string();
    return g_Parameters[static_cast<size_t>(index)];
}
