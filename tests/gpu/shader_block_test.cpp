/*
 * Checks ShaderBlock_Read against blocks built in memory by WriteShaderBlock. Both tests start
 * from the one reflection in Sample: the first reads its block back and compares fields, the
 * second overwrites single words or bytes and expects a refusal. Offsets in the second test are
 * byte positions in the written block, so they must follow any change to the layout.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gpu/shader_block.h"
#include "tests/gpu/shader_block_writer.h"

namespace {

ShaderReflection Sample() {
    ShaderReflection r;
    r.kind = kShaderBlockKindGlsl;
    // Name, register, size in bytes. The registers differ from the positions in the list, so
    // mixing the two up shows.
    r.buffers = {{"Globals", 3, 64}, {"More", 0, 16}};
    // Name, buffer, offset, size, type, columns, rows, elements: palette has 3 elements in 48
    // bytes of buffer 0.
    r.variables = {{"palette[0]", 0, 0, 48, 3, 1, 1, 3}, {"tint", 1, 0, 16, 3, 4, 1, 0}};
    r.samplers = {{"tex", 2}};
    r.inputs = {{"POSITION", 0}, {"TEXCOORD", 1}};
    r.code = "void main() {}";
    return r;
}

// Overwrites four bytes in host byte order without a bounds check, so at + 4 must not exceed the
// block's size.
void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

TEST(ShaderBlockTest, ReadsWhatTheLayoutSays) {
    const std::vector<uint8_t> block = WriteShaderBlock(Sample());
    ShaderReflection r;
    std::string error;
    ASSERT_TRUE(ShaderBlock_Read(block.data(), block.size(), &r, &error)) << error;
    EXPECT_EQ(r.kind, kShaderBlockKindGlsl);
    ASSERT_EQ(r.buffers.size(), 2u);
    EXPECT_EQ(r.buffers[0].name, "Globals");
    EXPECT_EQ(r.buffers[0].reg, 3u);
    EXPECT_EQ(r.buffers[0].size, 64u);
    ASSERT_EQ(r.variables.size(), 2u);
    EXPECT_EQ(r.variables[0].name, "palette"); // the trailing [0] goes
    EXPECT_EQ(r.variables[0].elements, 3u);
    // An index into the buffer list, not a register: 1 means "More", whose register is 0.
    EXPECT_EQ(r.variables[1].buffer, 1u);
    EXPECT_EQ(r.variables[1].columns, 4u);
    ASSERT_EQ(r.samplers.size(), 1u);
    EXPECT_EQ(r.samplers[0].slot, 2u);
    ASSERT_EQ(r.inputs.size(), 2u);
    EXPECT_EQ(r.inputs[1].semantic, "TEXCOORD");
    EXPECT_EQ(r.inputs[1].index, 1u);
    EXPECT_EQ(r.code, "void main() {}");
    // Bytes after the block do not matter.
    std::vector<uint8_t> longer = block;
    longer.resize(block.size() + 100, 0xEE);
    // The same reflection is read into again, so text appended to the first result would fail the
    // comparison below.
    ASSERT_TRUE(ShaderBlock_Read(longer.data(), longer.size(), &r, &error));
    EXPECT_EQ(r.code, "void main() {}");
}

// Each fault is one change to a good block; the reader names the part that is wrong.
TEST(ShaderBlockTest, MalformedBlocksAreRefusedWithTheReason) {
    const std::vector<uint8_t> good = WriteShaderBlock(Sample());
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
        const char* error;
    };
    // Counts and offsets near the top of the 32-bit range would wrap if the bounds were summed in
    // 32 bits.
    const Case cases[] = {
        {"short header", [](std::vector<uint8_t>& b) { b.resize(51); }, "shorter than its header"},
        {"buffer count", [](std::vector<uint8_t>& b) { Put(b, 4, 0x10000000); }, "constant-buffer table"},
        {"buffer table at 0", [](std::vector<uint8_t>& b) { Put(b, 28, 0); }, "constant-buffer table"},
        {"variable table", [](std::vector<uint8_t>& b) { Put(b, 32, 0xFFFFFFF0); }, "variable table"},
        {"sampler count", [](std::vector<uint8_t>& b) { Put(b, 12, 0xFFFFFFFF); }, "sampler table"},
        {"input table", [](std::vector<uint8_t>& b) { Put(b, 44, static_cast<uint32_t>(b.size() - 19)); },
         "vertex-input table"},
        {"text size", [](std::vector<uint8_t>& b) { Put(b, 24, 0xFFFFFFFF); }, "text outside"},
        {"text at 0", [](std::vector<uint8_t>& b) { Put(b, 48, 0); }, "text outside"},
        {"buffer size", [](std::vector<uint8_t>& b) { Put(b, kShaderBlockHeaderSize + 16, kShaderBlockMaxBufferSize + 1); },
         "constant buffer larger than 65536 bytes"},
        {"name past the end",
         [](std::vector<uint8_t>& b) { Put(b, kShaderBlockHeaderSize, static_cast<uint32_t>(b.size())); },
         "constant-buffer name"},
        {"unterminated name",
         [](std::vector<uint8_t>& b) {
             // The sampler's name becomes the last byte of the block, which is not a zero.
             const uint32_t samplers = b[36] | b[37] << 8;
             // The first word of a sampler entry is its name's offset. Only two bytes of the
             // table's offset were read above, which holds while the table starts below 65536.
             Put(b, samplers, static_cast<uint32_t>(b.size() - 1));
             b.back() = 'x';
         },
         "sampler name"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one fault from hiding the next.
        std::vector<uint8_t> block = good;
        c.spoil(block);
        ShaderReflection r;
        // Filled beforehand to show that a refused read leaves no earlier text behind.
        r.code = "stale";
        std::string error;
        EXPECT_FALSE(ShaderBlock_Read(block.data(), block.size(), &r, &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(r.code.empty() && r.buffers.empty()) << c.what;
    }
}

} // namespace
