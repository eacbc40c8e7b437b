// Writes shader blocks in the layout of engine/gpu/shader_block.h, for tests: header, tables, names,
// then the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gpu/shader_block.h"

inline std::vector<uint8_t> WriteShaderBlock(const ShaderReflection& r) {
    std::vector<uint8_t> out(kShaderBlockHeaderSize, 0);
    auto put = [&](size_t at, uint32_t v) {
        if (out.size() < at + 4) out.resize(at + 4, 0);
        for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto table = [&](size_t count, size_t record) {
        const size_t at = count ? out.size() : 0;
        out.resize(out.size() + count * record, 0);
        return at;
    };
    const size_t buffers = table(r.buffers.size(), kShaderBlockBufferRecord);
    const size_t variables = table(r.variables.size(), kShaderBlockVariableRecord);
    const size_t samplers = table(r.samplers.size(), kShaderBlockSamplerRecord);
    const size_t inputs = table(r.inputs.size(), kShaderBlockInputRecord);
    auto text = [&](const std::string& s) {
        const size_t at = out.size();
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        return static_cast<uint32_t>(at);
    };
    put(0, r.kind);
    put(4, static_cast<uint32_t>(r.buffers.size()));
    put(8, static_cast<uint32_t>(r.variables.size()));
    put(12, static_cast<uint32_t>(r.samplers.size()));
    put(20, static_cast<uint32_t>(r.inputs.size()));
    put(28, static_cast<uint32_t>(buffers));
    put(32, static_cast<uint32_t>(variables));
    put(36, static_cast<uint32_t>(samplers));
    put(44, static_cast<uint32_t>(inputs));
    for (size_t i = 0; i < r.buffers.size(); ++i) {
        const size_t at = buffers + i * kShaderBlockBufferRecord;
        put(at, text(r.buffers[i].name));
        put(at + 4, r.buffers[i].reg);
        put(at + 16, r.buffers[i].size);
    }
    for (size_t i = 0; i < r.variables.size(); ++i) {
        const ShaderVariableInfo& v = r.variables[i];
        const size_t at = variables + i * kShaderBlockVariableRecord;
        put(at, text(v.name));
        const uint32_t words[7] = {v.buffer, v.offset, v.size, v.type, v.columns, v.rows, v.elements};
        for (int w = 0; w < 7; ++w) put(at + 4 + 4 * static_cast<size_t>(w), words[w]);
    }
    for (size_t i = 0; i < r.samplers.size(); ++i) {
        const size_t at = samplers + i * kShaderBlockSamplerRecord;
        put(at, text(r.samplers[i].name));
        put(at + 4, r.samplers[i].slot);
    }
    for (size_t i = 0; i < r.inputs.size(); ++i) {
        const size_t at = inputs + i * kShaderBlockInputRecord;
        put(at, text(r.inputs[i].semantic));
        put(at + 4, r.inputs[i].index);
    }
    put(24, static_cast<uint32_t>(r.code.size()));
    put(48, r.code.empty() ? 0 : static_cast<uint32_t>(out.size()));
    out.insert(out.end(), r.code.begin(), r.code.end());
    return out;
}
