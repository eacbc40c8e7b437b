// The per-stage shader block of the game data file, and its reader.
//
// A game shader comes as two blocks, one for the vertex stage and one for the pixel stage. Each block
// carries the stage's GLSL 330 text and the tables the engine needs around it: its constant buffers,
// its variables (the uniforms script code sets), its samplers and its vertex inputs. The game-data
// builder writes blocks in this layout; this reader takes them from the loaded file.
//
// Layout. All words are little-endian 32-bit unsigned; every offset counts from the start of the block
// and 0 means "none". Header (52 bytes):
//
//   offset  field
//    0      kind: kShaderBlockKindGlsl ("GLSL" in ASCII, 0x4C534C47) for GLSL text; other values are
//           blocks for other targets, which this engine reads but cannot make shaders from
//    4      number of constant buffers       28  offset of the constant-buffer table
//    8      number of variables              32  offset of the variable table
//   12      number of samplers               36  offset of the sampler table
//   16      entries of a fourth table        40  offset of the fourth table (neither is read: write 0)
//   20      number of vertex inputs          44  offset of the vertex-input table
//   24      size of the text in bytes        48  offset of the text
//
// Tables (records back to back; "name" is the offset of a zero-terminated text inside the block):
//
//   constant buffers, 20 bytes: name, register (0..13), 0, 0, size in bytes
//       One per std140 uniform block of the GLSL text, name = the block's name. The size is the
//       block's std140 size, at most kShaderBlockMaxBufferSize (4,096 sixteen-byte constants).
//   variables, 32 bytes: name, constant-buffer index (in this block's table), byte offset in that
//       buffer, size in bytes, type code, columns, rows, element count (0 when not an array)
//       One per member of a block; offsets and sizes are std140's (an array element or a matrix row
//       starts on a 16-byte boundary, as in Direct3D's constant buffers, which is what uniform
//       setters assume). A trailing "[0]" of an array's name is dropped by the reader. Type codes:
//       1 bool, 2 int, 3 float, 5 float matrix; columns and rows as in the type (float 1 x 1,
//       vec2 2 x 1, mat4 4 x 4).
//   samplers, 12 bytes: name, texture stage (0..7), 0
//       One per sampler2D uniform, name = the uniform's name.
//   fourth table, 12 bytes: not read.
//   vertex inputs, 20 bytes: semantic name, semantic index, 0, 0, 0
//       Vertex blocks only: one per input of the text, which is named in_<SEMANTIC><index>, the
//       semantic upper-case (POSITION, COLOR, NORMAL, TEXCOORD, ...): input "in_TEXCOORD1" has the
//       record ("TEXCOORD", 1).
//
// The text is the GLSL source, `size` bytes at its offset (a terminating zero is not needed and not
// counted). It follows the rules of GpuShaderDesc (gpu_backend.h): its own main(), Direct3D clip space,
// row_major matrices multiplied as v * M, std140 blocks.
//
// The reader checks every count, offset and name against the block's extent and says what is wrong;
// blocks are outside input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kShaderBlockKindGlsl = 0x4C534C47; // "GLSL"
inline constexpr size_t kShaderBlockHeaderSize = 52;
inline constexpr size_t kShaderBlockBufferRecord = 20;
inline constexpr size_t kShaderBlockVariableRecord = 32;
inline constexpr size_t kShaderBlockSamplerRecord = 12;
inline constexpr size_t kShaderBlockInputRecord = 20;
inline constexpr uint32_t kShaderBlockMaxBufferSize = 65536;

struct ShaderConstantBufferInfo {
    std::string name;
    uint32_t reg = 0;
    uint32_t size = 0;
};

struct ShaderVariableInfo {
    std::string name;
    uint32_t buffer = 0; // index into the block's constant buffers
    uint32_t offset = 0, size = 0;
    uint32_t type = 0, columns = 0, rows = 0, elements = 0;
};

struct ShaderSamplerInfo {
    std::string name;
    uint32_t slot = 0;
};

struct ShaderInputInfo {
    std::string semantic;
    uint32_t index = 0;
};

// The in-memory copy of one block.
struct ShaderReflection {
    uint32_t kind = 0;
    std::vector<ShaderConstantBufferInfo> buffers;
    std::vector<ShaderVariableInfo> variables;
    std::vector<ShaderSamplerInfo> samplers;
    std::vector<ShaderInputInfo> inputs;
    std::string code; // the shader text
};

// Reads the block at data; `size` is how many bytes there are from data on (the block may be shorter).
// False with the reason in *error (when given) for a block that does not fit or is malformed; *out is
// then left empty.
bool ShaderBlock_Read(const uint8_t* data, size_t size, ShaderReflection* out, std::string* error);
