// Fuzz target for the game-data builder's shader text reader: a stage's GLSL text (the first byte
// chooses the vertex or the pixel stage) to its tables, and when accepted, the stage's block.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/game_data_builder/shader_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    gamedata::ShaderStage stage;
    std::string error;
    if (gamedata::DeriveShaderStage(text, (data[0] & 1) != 0, &stage, &error)) (void)gamedata::WriteShaderBlock(stage);
    return 0;
}
