// A game data file around an assembled code chunk (tests/support/bytecode_assembler.h): the header, the
// variable chunk with the chunk's variable chains, the scripts, the code chunk and the function chunk
// with its function chains. With `older`, format version 14 and the older layouts of all three.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/variable_names.h"
#include "tests/support/bytecode_assembler.h"
#include "tests/support/game_data_writer.h"

namespace bc {

// The file offset of the code chunk's header in a built file.
inline size_t CodeChunkAt(const std::vector<uint8_t>& file) {
    size_t at = 8;
    while (at + 8 <= file.size() && std::memcmp(file.data() + at, "CODE", 4) != 0) {
        uint32_t length;
        std::memcpy(&length, file.data() + at + 4, 4);
        at += 8 + length;
    }
    return at;
}

// Built twice: the first build places the code chunk, whose size does not depend on where it lies.
// Relative-offset variables are globals in the order of their names, except those named in
// `builtinScope`, which the variable chunk lists as names of the built-in scope (scope and slot -6).
// `infoFlags` go into the header.
inline std::vector<uint8_t> GameFile(CodeChunk& code, const std::vector<std::pair<std::string, uint32_t>>& scripts,
                                     bool older = false, uint32_t infoFlags = 0,
                                     const std::vector<std::string>& builtinScope = {}) {
    auto build = [&](uint32_t at) {
        std::vector<uint8_t> body = code.Body(at);
        std::vector<GameDataWriter::Function> functions, named;
        for (const auto& [name, chain] : code.Functions()) functions.emplace_back(name, chain.references, chain.first);
        std::vector<GameDataWriter::Variable> variables;
        for (const auto& [name, chain] : code.Variables()) {
            const bool builtin = std::find(builtinScope.begin(), builtinScope.end(), name) != builtinScope.end();
            variables.push_back({name, builtin ? VARIABLE_SCOPE_BUILTIN : VARIABLE_SCOPE_GLOBAL,
                                 builtin ? VARIABLE_SCOPE_BUILTIN : static_cast<int32_t>(variables.size()),
                                 chain.references, chain.first});
            named.emplace_back(name, chain.references, chain.first);
        }
        GameDataWriter w;
        if (older) w.Header(14, 2, infoFlags).OlderVariables(named).Scripts(scripts).Raw("CODE", body).OlderFunctions(functions);
        else w.Header(17, 2, infoFlags).Variables(4, 4, variables).Scripts(scripts).Raw("CODE", body).Functions(functions);
        return w.Build();
    };
    return build(static_cast<uint32_t>(CodeChunkAt(build(0))) + 8);
}

} // namespace bc
