// Shader blocks for tests, written by the game-data builder's own writer from an engine-side
// reflection; the kind word is the reflection's (tests also write blocks of other targets).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gpu/shader_block.h"
#include "tools/game_data_builder/game_data_image.h"

inline std::vector<uint8_t> WriteShaderBlock(const ShaderReflection& r) {
    gamedata::ShaderStage s;
    for (const auto& b : r.buffers) s.buffers.push_back({b.name, b.reg, b.size});
    for (const auto& v : r.variables)
        s.variables.push_back({v.name, v.buffer, v.offset, v.size, v.type, v.columns, v.rows, v.elements});
    for (const auto& m : r.samplers) s.samplers.push_back({m.name, m.slot});
    for (const auto& i : r.inputs) s.inputs.push_back({i.semantic, i.index});
    s.text = r.code;
    std::vector<uint8_t> out = gamedata::WriteShaderBlock(s);
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(r.kind >> (8 * i));
    return out;
}
