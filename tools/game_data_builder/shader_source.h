// The tables of a game shader's stage, derived from its GLSL 330 text.
//
// What the text declares at file scope makes the tables; everything else (functions, outputs, the
// pixel stage's inputs, constants) is passed over:
//   - a uniform block, `[layout(std140 ...)] uniform Name { members } [instance];`, is a constant buffer
//     at the next register of the stage (0, 1, ... in order) with one variable per member:
//     `[layout(...)] type name [ '[' count ']' ];` with type one of bool, int, float, bvecN, ivecN,
//     vecN (N 2 to 4) and matN (2 to 4), count 1 to 4096; offsets and sizes are std140's (an array
//     element or a matrix row starts on a 16-byte boundary), the buffer's size rounded up to 16 and
//     at most 65536 bytes;
//   - `uniform sampler2D name;` is a sampler at the next texture stage (0, 1, ... in order);
//   - in the vertex stage, `in type in_<SEMANTIC><index>;` is a vertex input (semantic upper-case,
//     index a whole number): in_TEXCOORD1 is ("TEXCOORD", 1).
// Any other uniform outside a block is refused (the engine sets uniforms through buffers only), and so
// are member types outside that list, several names in one declaration and vertex inputs named
// otherwise. The text itself is outside input: a bad one gives a message, never a crash.
#pragma once

#include <string>

#include "tools/game_data_builder/game_data_image.h"

namespace gamedata {

// Fills the stage's tables and text from `text`. False with the reason in `error` (one line).
bool DeriveShaderStage(const std::string& text, bool vertexStage, ShaderStage* out, std::string* error);

} // namespace gamedata
