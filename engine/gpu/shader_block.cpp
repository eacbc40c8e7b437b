/*
 * Turns one raw shader block into a ShaderReflection, checking before it reads. ShaderBlock_Read
 * first proves the header is there, then that each table lies inside the block, and only then
 * walks the records, so the word reads in the loops need no checks of their own. Names are checked
 * one by one, as their offsets come from the records. Everything gathers in a local result that
 * replaces *out only at the end.
 */
#include "engine/gpu/shader_block.h"

#include <cstring>

namespace {

class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Does no bounds check: the caller must have shown that at + 3 is inside the block. Going from
    // the highest byte down gives little-endian on any host, so bytes 34 00 00 00 (hex) read as
    // 52.
    uint32_t Word(size_t at) const {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | m_data[at + static_cast<size_t>(i)];
        return v;
    }
    // Whether `count` records of `record` bytes at `offset` lie inside the block.
    bool TableFits(uint32_t offset, uint32_t count, size_t record) const {
        // An empty table passes with any offset, since no record of it is read.
        if (count == 0) return true;
        if (offset == 0) return false;
        // In 64 bits the sum cannot wrap: offset 0xFFFFFFF0 with one 20-byte record ends at
        // 4294967300, which 32 bits would turn into 4.
        const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * record;
        return end <= m_size;
    }
    // The zero-terminated text at offset (0: empty); false when it leaves the block.
    bool Text(uint32_t offset, std::string* out) const {
        out->clear();
        if (offset == 0) return true;
        if (offset >= m_size) return false;
        // The search stops at the block's end, so an unterminated name is refused instead of read
        // past.
        const void* end = std::memchr(m_data + offset, 0, m_size - offset);
        if (!end) return false;
        out->assign(reinterpret_cast<const char*>(m_data + offset), static_cast<const uint8_t*>(end) - (m_data + offset));
        return true;
    }
    size_t Size() const { return m_size; }

  private:
    const uint8_t* m_data;
    size_t m_size;
};

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

} // namespace

bool ShaderBlock_Read(const uint8_t* data, size_t size, ShaderReflection* out, std::string* error) {
    *out = ShaderReflection();
    if (!data || size < kShaderBlockHeaderSize) return Fail(error, "shader block shorter than its header");
    const Reader r(data, size);
    const uint32_t bufferCount = r.Word(4), variableCount = r.Word(8), samplerCount = r.Word(12);
    const uint32_t inputCount = r.Word(20), codeSize = r.Word(24);
    const uint32_t bufferTable = r.Word(28), variableTable = r.Word(32), samplerTable = r.Word(36);
    const uint32_t inputTable = r.Word(44), codeOffset = r.Word(48);
    if (!r.TableFits(bufferTable, bufferCount, kShaderBlockBufferRecord))
        return Fail(error, "shader block: constant-buffer table outside the block");
    if (!r.TableFits(variableTable, variableCount, kShaderBlockVariableRecord))
        return Fail(error, "shader block: variable table outside the block");
    if (!r.TableFits(samplerTable, samplerCount, kShaderBlockSamplerRecord))
        return Fail(error, "shader block: sampler table outside the block");
    if (!r.TableFits(inputTable, inputCount, kShaderBlockInputRecord))
        return Fail(error, "shader block: vertex-input table outside the block");
    if (!r.TableFits(codeOffset, codeSize, 1)) return Fail(error, "shader block: text outside the block");

    ShaderReflection result;
    result.kind = r.Word(0);
    std::string name;
    for (uint32_t i = 0; i < bufferCount; ++i) {
        const size_t at = bufferTable + i * kShaderBlockBufferRecord;
        if (!r.Text(r.Word(at), &name)) return Fail(error, "shader block: constant-buffer name outside the block");
        // The size makes the buffer's copy in memory when the shader is made.
        if (r.Word(at + 16) > kShaderBlockMaxBufferSize)
            return Fail(error, "shader block: constant buffer larger than 65536 bytes");
        result.buffers.push_back({name, r.Word(at + 4), r.Word(at + 16)});
    }
    for (uint32_t i = 0; i < variableCount; ++i) {
        const size_t at = variableTable + i * kShaderBlockVariableRecord;
        if (!r.Text(r.Word(at), &name)) return Fail(error, "shader block: variable name outside the block");
        // "lights[0]" is stored as "lights", the name a lookup uses.
        if (name.size() >= 3 && name.compare(name.size() - 3, 3, "[0]") == 0) name.resize(name.size() - 3);
        // Buffer index and byte range are copied as they stand; BuildTables (shaders.cpp) skips
        // variables that do not fit their buffer.
        result.variables.push_back({name, r.Word(at + 4), r.Word(at + 8), r.Word(at + 12), r.Word(at + 16),
                                    r.Word(at + 20), r.Word(at + 24), r.Word(at + 28)});
    }
    for (uint32_t i = 0; i < samplerCount; ++i) {
        const size_t at = samplerTable + i * kShaderBlockSamplerRecord;
        if (!r.Text(r.Word(at), &name)) return Fail(error, "shader block: sampler name outside the block");
        result.samplers.push_back({name, r.Word(at + 4)});
    }
    for (uint32_t i = 0; i < inputCount; ++i) {
        const size_t at = inputTable + i * kShaderBlockInputRecord;
        if (!r.Text(r.Word(at), &name)) return Fail(error, "shader block: vertex-input name outside the block");
        result.inputs.push_back({name, r.Word(at + 4)});
    }
    // With no text the offset was not checked, so no pointer is formed from it.
    if (codeSize) result.code.assign(reinterpret_cast<const char*>(data + codeOffset), codeSize);
    *out = std::move(result);
    return true;
}
