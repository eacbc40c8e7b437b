// The game-data builder's shaders: the tables derived from a stage's GLSL text, and the shader chunk
// with its per-stage blocks, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/game_data_builder/game_data_image.h"
#include "tools/game_data_builder/shader_source.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The tables in one line each: buffers "name:register:size", variables
// "name:buffer@offset+size:type:columnsxrows[elements]", samplers "name:stage", inputs "SEMANTIC:index".
std::string Describe(const gamedata::ShaderStage& s) {
    std::string out;
    // A buffer ends with a space while the entries of the other tables begin with one, and the
    // expected strings depend on it: a stage with no tables comes out as "| | |", one buffer as
    // "A:0:16 |".
    for (const auto& b : s.buffers) out += b.name + ":" + std::to_string(b.reg) + ":" + std::to_string(b.size) + " ";
    out += "|";
    for (const auto& v : s.variables)
        out += " " + v.name + ":" + std::to_string(v.buffer) + "@" + std::to_string(v.offset) + "+" +
               std::to_string(v.size) + ":" + std::to_string(v.type) + ":" + std::to_string(v.columns) + "x" +
               std::to_string(v.rows) + "[" + std::to_string(v.elements) + "]";
    out += " |";
    for (const auto& p : s.samplers) out += " " + p.name + ":" + std::to_string(p.slot);
    out += " |";
    for (const auto& i : s.inputs) out += " " + i.semantic + ":" + std::to_string(i.index);
    return out;
}

TEST(GameDataShaders, TablesComeFromTheText) {
    struct Case {
        const char* what;
        bool vertex;
        const char* text;
        const char* tables;
    };
    // In the first row, a ends at 4 and b moves up to 16. c fits straight after b's 12 bytes at
    // 28, d takes 32 to 40 and m moves up to 48. Each element of arr takes 16 bytes, so its 3
    // floats cover 48 bytes, and i ends at 164, which rounds up to 176. A plain member has 0
    // elements, not 1. In the second row the commented-out block takes no register, and m[2] takes
    // 2 * 3 * 16 = 96 bytes.
    const Case cases[] = {
        {"std140 offsets: vec3 and arrays on 16, vec2 on 8, the size rounded to 16", false,
         "#version 330 core\n// comment {\nlayout(std140) uniform Globals {\n  float a; vec3 b; float c; vec2 d;\n"
         "  layout(row_major) mat4 m; float arr[3]; int i;\n} globals;\nvoid main() { }\n",
         "Globals:0:176 | a:0@0+4:3:1x1[0] b:0@16+12:3:3x1[0] c:0@28+4:3:1x1[0] d:0@32+8:3:2x1[0]"
         " m:0@48+64:5:4x4[0] arr:0@112+48:3:1x1[3] i:0@160+4:2:1x1[0] | |"},
        {"blocks take registers and samplers stages in order", false,
         "uniform A { bool on; bvec2 two; };\nuniform sampler2D first;\n/* uniform B { float skipped; }; */\n"
         "layout(std140, row_major) uniform B { ivec4 v; mat3 m[2]; };\nuniform lowp sampler2D second;\n",
         "A:0:16 B:1:112 | on:0@0+4:1:1x1[0] two:0@8+8:1:2x1[0] v:1@0+16:2:4x1[0] m:1@16+96:5:3x3[2] |"
         " first:0 second:1 |"},
        {"vertex inputs by semantic and index", true,
         "in vec3 in_POSITION0;\nin vec4 in_COLOR0;\nin vec2 in_TEXCOORD1;\nout vec2 uv;\n"
         "void main() { uv = in_TEXCOORD1; gl_Position = vec4(in_POSITION0, 1.0); }\n",
         "| | | POSITION:0 COLOR:0 TEXCOORD:1"},
        {"a pixel stage's inputs are no table", false, "in vec4 colour;\nout vec4 o;\nvoid main() { o = colour; }\n",
         "| | |"},
        {"function bodies, structs and constants are passed over", true,
         "struct S { float x; };\nconst float k = 1.0;\nfloat f(float v) { if (v > 0.0) { return v; } return k; }\n"
         "void main() { gl_Position = vec4(f(1.0)); }\n",
         "| | |"},
    };
    for (const Case& c : cases) {
        gamedata::ShaderStage stage;
        std::string error;
        // A refusal ends the whole test here, so the rows after it do not run; the two checks
        // below only report and let the loop go on.
        ASSERT_TRUE(gamedata::DeriveShaderStage(c.text, c.vertex, &stage, &error)) << c.what << ": " << error;
        EXPECT_EQ(Describe(stage), c.tables) << c.what;
        // The stage keeps the text as it was given, with its comments and line breaks, not a
        // stripped copy.
        EXPECT_EQ(stage.text, c.text) << c.what;
    }
}

TEST(GameDataShaders, TextsTheTablesCannotComeFromAreRefused) {
    struct Case {
        bool vertex;
        const char* text;
        const char* message;
    };
    // Most messages are fragments, since the loop searches for them inside the error. x[4096] is
    // allowed by its count and fills exactly 4096 * 16 = 65536 bytes, so the error names y, the
    // first member past the size limit; x[4097] already fails on the count.
    const Case cases[] = {
        {false, "out vec4 o;\nuniform vec4 tint;\n", "line 2: uniform \"tint\" is outside a uniform block"},
        {false, "uniform sampler2D a, b;\n", "line 1: one name per uniform declaration"},
        {false, "uniform B {\n  dvec2 x;\n};\n", "line 2: member \"x\" has a type this engine cannot set: \"dvec2\""},
        {false, "uniform B { S s; };\n", "cannot set: \"S\""},
        {false, "uniform B { float x[0]; };\n", "member \"x\" needs a count of 1 to 4096"},
        {false, "uniform B { float x[4097]; };\n", "needs a count of 1 to 4096"},
        {false, "uniform B { float x[4096]; float y; };\n", "grows past 65536 bytes at \"y\""},
        {false, "uniform B { float x, y; };\n", "\"type name;\" or \"type name[count];\""},
        {false, "uniform B { };\n", "uniform block \"B\" has no members"},
        {false, "uniform B { float x; }\nvoid main() {}\n", "should end with \"};\" or \"} name;\""},
        {false, "uniform B { float x\n", "a block member without its \";\""},
        {false, "uniform B { float x; ", "uniform block \"B\" without its \"}\""},
        {true, "in vec3 position;\n", "vertex input \"position\" should be named in_<SEMANTIC><index>"},
        {true, "in vec3 in_POSITION;\n", "in_<SEMANTIC><index>"},
        {true, "in vec3 in_0;\n", "in_<SEMANTIC><index>"},
        {true, "in vec3 in_Position0;\n", "in_<SEMANTIC><index>"},
        {true, "in vec3 in_COLOR99999;\n", "in_<SEMANTIC><index>"},
        {false, "void main() {\n", "line 1: \"{\" without its \"}\""},
        {false, "}\n", "\"}\" without its \"{\""},
        {false, "out vec4 o\n", "declaration without an end"},
        {false, "/* never closed\n", "comment without an end"},
        {false, " \n\t", "the text is empty"},
    };
    for (const Case& c : cases) {
        gamedata::ShaderStage stage;
        std::string error;
        EXPECT_FALSE(gamedata::DeriveShaderStage(c.text, c.vertex, &stage, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    }
    // Fifteen blocks are one too many registers; nine samplers one too many stages.
    std::string blocks, samplers;
    for (int i = 0; i < 15; ++i) blocks += "uniform B" + std::to_string(i) + " { float x" + std::to_string(i) + "; };\n";
    for (int i = 0; i < 9; ++i) samplers += "uniform sampler2D s" + std::to_string(i) + ";\n";
    gamedata::ShaderStage stage;
    std::string error;
    EXPECT_FALSE(gamedata::DeriveShaderStage(blocks, false, &stage, &error));
    EXPECT_NE(error.find("line 15: more than 14 uniform blocks"), std::string::npos) << error;
    EXPECT_FALSE(gamedata::DeriveShaderStage(samplers, false, &stage, &error));
    EXPECT_NE(error.find("line 9: more than 8 samplers"), std::string::npos) << error;
    // A zero byte inside the text.
    EXPECT_FALSE(gamedata::DeriveShaderStage(std::string("void main() {}\0", 15), false, &stage, &error));
    // The text above is built with an explicit length of 15, its 14 characters and the zero,
    // because a string made from the bare literal would stop before the zero and be a valid text.
    EXPECT_NE(error.find("zero byte"), std::string::npos) << error;
}

// The copy allows an offset that is not a multiple of 4. The word is read in the host's byte
// order, which has to be little-endian to agree with Expected::W, and the caller must keep at + 4
// within the bytes.
uint32_t Word(const Bytes& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Walks the chunk headers from byte 8, past the container's own tag and length, stepping over 8
// header bytes and the body each time. A body can start no earlier than 16, so 0 is free to mean
// that the tag was not found; *length is then left as it was.
size_t ChunkBody(const Bytes& file, const char* tag, uint32_t* length) {
    for (size_t at = 8; at + 8 <= file.size(); at += 8 + Word(file, at + 4))
        if (std::memcmp(file.data() + at, tag, 4) == 0) {
            *length = Word(file, at + 4);
            return at + 8;
        }
    return 0;
}

// The expected bytes, spelled out word by word.
struct Expected {
    Bytes b;
    // Puts the low byte of each word first, whatever the host's byte order.
    void W(std::initializer_list<uint32_t> words) {
        for (uint32_t v : words)
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Writes the text with its closing zero. padTo is a size of all the bytes so far, counted from
    // the start of the chunk body, not a width for this text; 0 adds no padding.
    void S(const char* text, size_t padTo = 0) {
        b.insert(b.end(), text, text + std::strlen(text) + 1);
        while (b.size() < padTo) b.push_back(0);
    }
};

TEST(GameDataShaders, ShaderChunkIsWrittenByteForByte) {
    gamedata::GameDataContents game;
    gamedata::ShaderDef s;
    s.name = "shade";
    s.vertex.buffers = {{"B", 0, 16}};
    s.vertex.variables = {{"v", 0, 0, 4, 3, 1, 1, 0}};
    s.vertex.inputs = {{"POSITION", 0}};
    s.vertex.text = "V";
    s.pixel.samplers = {{"t", 0}};
    s.pixel.text = "PP";
    s.attributes = {"in_POSITION0"};
    game.shaders.push_back(s);
    ASSERT_EQ(gamedata::CheckGameData(game), "");
    const Bytes file = gamedata::WriteGameData(game);
    EXPECT_EQ(gamedata::WriteGameData(game), file) << "reproducible";
    uint32_t length = 0;
    const size_t at = ChunkBody(file, "SHDR", &length);
    ASSERT_NE(at, 0u);
    // Names are texts of the string table.
    const uint32_t name = Word(file, at + 8), attribute = Word(file, at + 52);
    EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + name), "shade");
    // The offset points at the characters; the text's length, without the closing zero, is in the
    // word before them.
    EXPECT_EQ(Word(file, name - 4), 5u);
    EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + attribute), "in_POSITION0");

    const auto a = static_cast<uint32_t>(at);
    const uint32_t glsl = 0x4C534C47;
    Expected e;
    e.W({1, a + 8});                                                        // one entry
    // Offsets in the entry count from the start of the file. Its 12 words end at 8 + 48 = 56,
    // where the vertex block begins.
    e.W({name, glsl, 0, 0, 0, 0, 0, 0, a + 56, a + 196, 1, attribute});     // the entry
    // Offsets inside a block count from the block's own start, and an empty table has offset 0.
    // The 13 header words take 52 bytes, so the buffer is at 52, the variable at 72, the input at
    // 104 and the names from 124. The text is at 137, and its length of 1 leaves out the closing
    // zero.
    e.W({glsl, 1, 1, 0, 0, 1, 1, 52, 72, 0, 0, 104, 137});                   // vertex block header
    e.W({124, 0, 0, 0, 16});                                                // buffer "B", register 0, 16 bytes
    e.W({126, 0, 0, 4, 3, 1, 1, 0});                                        // variable "v": float at 0
    e.W({128, 0, 0, 0, 0});                                                 // input POSITION 0
    e.S("B");
    e.S("v");
    e.S("POSITION");
    // The text ends at 56 + 137 + 2 = 195, so one zero byte brings the pixel block to 196.
    e.S("V", 196);                                                          // the text, padded to 4
    // Only the sampler table is filled: it is at 52, its name at 64 and the text at 66. The text
    // ends at 196 + 66 + 3 = 265 and is padded to 268.
    e.W({glsl, 0, 0, 1, 0, 0, 2, 0, 0, 52, 0, 0, 66});                       // pixel block header
    e.W({64, 0, 0});                                                        // sampler "t", stage 0
    e.S("t");
    e.S("PP", 268);
    // The lengths must agree before the bytes are compared, as a wrong length could take the range
    // below past the end of the file.
    ASSERT_EQ(length, e.b.size());
    EXPECT_EQ(Bytes(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + length)), e.b);
}

TEST(GameDataShaders, NoShadersLeaveTheChunkEmpty) {
    const Bytes file = gamedata::WriteGameData(gamedata::GameDataContents());
    // Starts at 1 so that the 0 expected below can only come from the chunk's header; the chunk is
    // still written, with no body and not even a count.
    uint32_t length = 1;
    EXPECT_NE(ChunkBody(file, "SHDR", &length), 0u);
    EXPECT_EQ(length, 0u);
}

} // namespace
